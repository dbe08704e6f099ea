// cLocation: one place of the game, loaded from a location archive. It holds the sound banks,
// the objects and locators, the floors with their maps, the light groups, the active areas and
// at most one loaded view (background, camera, the objects as drawn in that view).
//
// Every operation reports a failure as the pending script error (source cLocation) and still
// returns its default result.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "2d/dk_texture.h"
#include "audio/sound_bank.h"
#include "frame/area.h"
#include "location/camera.h"
#include "location/item.h"
#include "location/location_file.h"
#include "location/location_floors.h"
#include "location/object2d.h"
#include "resources/file_zip_archive.h"

class ZuRavave;
class BSound;
class BSound3D;
class cLocation;

// The view that is loaded: its number, background, camera, the texture bank of its objects
// and one record per location object, in item order.
struct cLocationView {
    int number = -1;
    VPtr<DkBackground> background;
    std::shared_ptr<kav::DkCamera> camera;
    std::vector<DkTexturePtr> textures;
    std::vector<ViewObjectRecord> objects;
};

// The scene's LOD model. The location only keeps and updates it; the 3D subsystem makes it
// through the factory it registers, so this library never links 3D.
class LocationLodModel {
public:
    virtual ~LocationLodModel() = default;
    virtual void Update(float dt, cLocation& location) = 0;
};
// path: the character file; absolute: take the path as given (else look it up in the
// installation); occluder: make its body a depth-only occluder. Empty on failure (the factory
// sets the pending error).
using LocationLodFactory =
    std::function<std::shared_ptr<LocationLodModel>(const std::string& path, bool absolute, bool occluder)>;

// What a location uses of the engine. Null members are allowed: no drawing, no sound.
struct LocationServices {
    std::shared_ptr<ZuRavave> engine;
    std::shared_ptr<BSound> sound;
    std::shared_ptr<BSound3D> sound3D;
    int screenWidth = 1024, screenHeight = 768;
    // The engine's global effects volume (0..63), set as object sound volume when object
    // sounds resume; unset: the volumes are left as they are.
    std::function<int()> effectVolume;
};
// The services registry's engine, sound systems and resolution.
LocationServices LocationServicesFromRegistry();

class cLocation {
public:
    static constexpr int kVersion = 8;
    static constexpr short kBackgroundPriority = 15;
    static constexpr short kObjectPriority = 8;

    explicit cLocation(const std::string& path);
    cLocation(const LocationServices& services, const std::string& path);
    ~cLocation();
    cLocation(const cLocation&) = delete;
    cLocation& operator=(const cLocation&) = delete;

    static void SetLodFactory(LocationLodFactory factory);

    void SetView(const std::string& name);
    cItem GetItem(const std::string& name);
    void Update(float dt);

    math::Vec2 GetLocator(const std::string& name);
    std::string GetLocators() const;
    math::Vec2 GetCameraPosition();

    void SetCurrentFloor(unsigned n);
    int GetCurrentFloor() const { return floors_.CurrentFloor(); }
    int GetNumFloors() const { return int(floors_.Count()); }
    void SetLights(unsigned n);
    bool RestoreParameters();
    bool LoadLodMesh(const std::string& path);
    void SetObjectSoundVolume(int volume);
    void SetObjectSoundPause(bool pause);
    std::vector<Area> QueryActiveAreas(float x, float y, float x0, float y0) const;

    // Map queries on the current floor.
    bool QueryCollisionMap(math::Vec2 p) const;
    kav::Rgb QueryColorMap(math::Vec2 p) const;
    kav::Rgb QueryShadowColor(math::Vec2 p) const;
    float QueryShadowAlpha(math::Vec2 p) const;
    float QuerySoundVolume(math::Vec2 p) const;
    std::string QueryCameraViewMap(math::Vec2 p);
    kav::CellPos ConvertCMapCoordinates(math::Vec2 p) const;
    // Map changes: the entry with number n replaces the current floor's map.
    bool ChangeMap(kav::MapSlot slot, unsigned n);
    void FillCollisionMapBegin(unsigned floor);
    void FillCollisionMap(math::Vec2 start, math::Vec2 end, bool value);
    void FillCollisionMapEnd();
    std::string SaveCollisionMap(unsigned floor);
    bool LoadCollisionMap(unsigned floor, const std::string& text);
    std::vector<math::Vec2> ComputeMinPath(math::Vec2 start, math::Vec2 end);

    // Conversions on the current floor.
    math::Vec2 ConvertMouseToCMap(int x, int y);
    math::Vec3 ConvertCMapToWorld(math::Vec2 p);
    math::Vec3 ConvertCMapToWorldNoHeight(math::Vec2 p) const;
    math::Vec2 ConvertWorldToCMap(const math::Vec3& v) const;
    math::Vec2 ConvertWorldToCMapInfinite(const math::Vec3& v) const;
    math::Vec2 RecalculateTarget(math::Vec2 p) const;

    // For the engine's other parts (characters, tests).
    const kav::LocationFloors& Floors() const { return floors_; }
    const cLocationView* View() const { return view_.get(); }
    const std::vector<LocationObjectRecord>& Objects() const { return objects_; }
    int AppliedLightGroup() const { return appliedLightGroup_; }
    size_t LightGroupCount() const { return lightGroups_.size(); }
    const std::shared_ptr<LocationLodModel>& LodModel() const { return lod_; }
    // The bytes of the entry "locationlod" (empty without one).
    const std::string& LodEntry() const { return lodEntry_; }
    const SoundBank& Sounds() const { return sounds_; }
    const SoundBank3D& Sounds3D() const { return sounds3D_; }
    const std::map<std::string, std::shared_ptr<kav::DkMap>>& ActiveAreas() const { return areas_; }

private:
    class Host;

    void Load();
    bool ReadParametersEntry(uint16_t& floorCount);
    void LoadActiveAreas();
    // Opens the entry; when missing, reopens the archive from the path and tries once more.
    // On failure reports "Cannot open loc file %s" or `missing` and returns false.
    bool OpenEntryWithRetry(const std::string& entry, const std::string& missing);
    kav::Reader EntryReader();
    std::shared_ptr<cLocationView> BuildView(int number, std::string& error);
    void PlaceListener();
    void Report(int line, const std::string& message) const;

    LocationServices services_;
    SoundBank sounds_;
    SoundBank3D sounds3D_;
    std::unique_ptr<kav::FileZipArchive> archive_;
    std::string path_;
    std::map<std::string, int32_t> viewIndices_;
    std::map<std::string, uint16_t> viewLightGroups_;
    std::string lodEntry_;
    std::shared_ptr<LocationLodModel> lod_;
    std::vector<LocationObjectRecord> objects_;
    std::vector<kav::Locator> locators_;
    std::shared_ptr<cLocationView> view_;
    std::map<std::string, std::shared_ptr<kav::DkMap>> areas_;
    kav::LocationFloors floors_;
    std::vector<std::shared_ptr<cLight>> lightGroups_;
    int appliedLightGroup_ = 0;
    std::shared_ptr<Host> host_;  // what the items see; outlives the location safely
};
