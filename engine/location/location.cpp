/*
 * Loads one location from a zip archive and answers queries about it for scripts and the engine.
 * The constructor resolves the path, opens the archive and runs Load, which reads the entries in a
 * fixed order and stops at the first required one that fails, leaving later parts empty. SetView
 * then builds a single view from its "viewNN" entry, applies the view's light group and places the
 * 3D sound listener; Update draws that view every frame. Floors, maps and conversions are
 * delegated to kav::LocationFloors, and every error goes through Report to the pending script
 * error.
 */
#include "location/location.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/bsound.h"
#include "core/services.h"
#include "location/sfx_sound.h"
#include "render/zuravave.h"
#include "resources/paths.h"
#include "resources/search_roots.h"

namespace {

// Source name under which every error of this file is set as pending.
constexpr const char* kSource = "cLocation";

// Function-local static, so the factory exists before its first use and is shared by all
// locations.
LocationLodFactory& LodFactory() {
    static LocationLodFactory factory;
    return factory;
}

// Up to three integers are formatted into a 512-byte buffer; snprintf cuts longer text off.
std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}
// The buffer leaves room for the whole string argument: "Cannot open %s" with "a.loc" gets 14 + 5
// + 16 = 35 bytes, snprintf writes 17 characters and the string is resized to 17; a negative
// result gives an empty text.
std::string FormatS(const char* format, const std::string& s) {
    std::string text(std::strlen(format) + s.size() + 16, '\0');
    int n = std::snprintf(text.data(), text.size(), format, s.c_str());
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

// A path that opens as given is only converted to the native form; otherwise it is looked up
// through the search roots, and the unresolved path is kept when that fails, so the archive open
// reports the error.
std::string ResolveLocationPath(const std::string& path) {
    if (kav::CanOpenForReading(path)) return kav::NativePath(path);
    return kav::ResolvePath(path, false).value_or(path);
}

}  // namespace

// The items' view of the location. It outlives the location when a script keeps an item: the
// location detaches it on destruction and the item then sees no location.
class cLocation::Host : public ItemHost {
public:
    // Holds a raw pointer to the location; Detach nulls it, after which every lookup returns null
    // or -1.
    explicit Host(cLocation* location) : location_(location) {}
    void Detach() { location_ = nullptr; }
    // Indices past the end give null rather than an out-of-range reference.
    const LocationObjectRecord* LocationObject(uint32_t index) const override {
        if (!location_ || index >= location_->objects_.size()) return nullptr;
        return &location_->objects_[index];
    }
    ViewObjectRecord* ViewObject(uint32_t index) override {
        if (!location_ || !location_->view_ || index >= location_->view_->objects.size()) return nullptr;
        return &location_->view_->objects[index];
    }
    // -1 tells callers there is no location or no loaded view, as opposed to a view with 0
    // objects.
    int ViewObjectCount() const override {
        return location_ && location_->view_ ? int(location_->view_->objects.size()) : -1;
    }

private:
    cLocation* location_;
};

// When a 3D sound system is registered it also serves as the plain sound system, so both banks
// load through the same object.
LocationServices LocationServicesFromRegistry() {
    kav::ServiceRegistry& s = kav::Services();
    LocationServices services;
    services.engine = s.engine;
    services.sound = s.sound3D ? std::static_pointer_cast<BSound>(s.sound3D) : s.sound;
    services.sound3D = s.sound3D;
    services.screenWidth = s.resX;
    services.screenHeight = s.resY;
    return services;
}

void cLocation::SetLodFactory(LocationLodFactory factory) { LodFactory() = std::move(factory); }

cLocation::cLocation(const std::string& path) : cLocation(LocationServicesFromRegistry(), path) {}

// host_ is created before Load so items can be handed out at once; Load reports failures instead
// of throwing, so a damaged file still yields a constructed, partly empty location.
cLocation::cLocation(const LocationServices& services, const std::string& path)
    : services_(services), host_(std::make_shared<Host>(this)) {
    path_ = ResolveLocationPath(path);
    archive_ = std::make_unique<kav::FileZipArchive>(path_);
    Load();
}

// Detaching first makes items kept by scripts stop reaching into members that are about to be
// cleared.
cLocation::~cLocation() {
    host_->Detach();
    // Reverse order of loading: light groups, floors, areas, the view, then the rest.
    lightGroups_.clear();
    floors_ = kav::LocationFloors();
    areas_.clear();
    view_.reset();
    locators_.clear();
    objects_.clear();
    lod_.reset();
}

// Every text names the location file (the player must know which file is damaged): the
// texts that do not already carry it get it added.
void cLocation::Report(int line, const std::string& message) const {
    // With an empty path nothing is appended; otherwise " (path)" is added unless the message
    // already contains the path.
    const bool named = path_.empty() || message.find(path_) != std::string::npos;
    kav::SetPendingError(kSource, unsigned(line), named ? message : message + " (" + path_ + ")");
}

kav::Reader cLocation::EntryReader() { return kav::MakeReader(*archive_); }

// A first failure may come from a closed archive; one Reopen from path_ and a second OpenEntry are
// tried before giving up.
bool cLocation::OpenEntryWithRetry(const std::string& entry, const std::string& missing) {
    if (archive_->IsOpen() && archive_->OpenEntry(entry)) return true;
    if (!archive_->Reopen(path_)) {
        Report(__LINE__, FormatS("Cannot open loc file %s", path_));
        return false;
    }
    if (archive_->OpenEntry(entry)) return true;
    Report(__LINE__, missing);
    return false;
}

void cLocation::Load() {
    if (!archive_->IsOpen()) {
        Report(__LINE__, FormatS("Cannot open %s", path_));
        return;
    }
    // With kVersion 8 the entry "version.8" must exist; only its presence is checked and it is
    // closed unread.
    if (!archive_->OpenEntry(Format("version.%d", kVersion))) {
        Report(__LINE__, FormatS("File %s was exported by an old editor - please export it again with a new editor", path_));
        return;
    }
    archive_->CloseEntry();

    if (!archive_->OpenEntry("soundbank")) {
        Report(__LINE__, FormatS("Cannot load sound bank names from file %s", path_));
        return;
    }
    {
        kav::Reader read = EntryReader();
        sounds_ = SoundBank();
        // The bank is reset first, so without a sound service it stays empty rather than keeping
        // older data.
        if (services_.sound) sounds_ = LoadSound(*services_.sound, read);
        archive_->CloseEntry();
    }
    if (archive_->OpenEntry("soundbank3d")) {
        kav::Reader read = EntryReader();
        sounds3D_ = SoundBank3D();
        if (services_.sound3D) sounds3D_ = LoadSound3D(*services_.sound3D, read);
        archive_->CloseEntry();
    } else {
        // Not fatal: the load goes on and the script still gets the error.
        Report(__LINE__, FormatS("[Sound Bank 3d] Missing in %s", path_));
    }

    // The LOD model's bytes are kept; the model is made from a temporary copy by the 3D
    // subsystem's factory, when one is registered.
    if (archive_->OpenEntry("locationlod")) {
        kav::Reader read = EntryReader();
        char buffer[16384];
        // Copies the entry in 16 KiB chunks until the reader returns 0 or a negative count.
        for (int32_t n; (n = read(buffer, int32_t(sizeof buffer))) > 0;) lodEntry_.append(buffer, size_t(n));
        archive_->CloseEntry();
        std::string temp;
        // The factory reads from a file, so the entry is extracted to a temporary file, loaded as
        // absolute path and occluder, and the file is deleted afterwards; without a factory lod_
        // stays empty.
        if (LodFactory() && archive_->ExtractToTemp("locationlod", temp)) {
            lod_ = LodFactory()(temp, true, true);
            kav::DeleteFile(temp);
        }
    }

    if (!archive_->OpenEntry("viewnames")) {
        Report(__LINE__, FormatS("Cannot load view names from file %s", path_));
        return;
    }
    {
        kav::Reader read = EntryReader();
        kav::ViewNames names;
        std::string error;
        bool ok = kav::ReadViewNames(read, path_, names, error);
        archive_->CloseEntry();
        // The names are taken even when the read failed, so a partial list stays usable by
        // SetView.
        viewIndices_ = std::move(names.indices);
        viewLightGroups_ = std::move(names.lightGroups);
        if (!ok) {
            Report(__LINE__, error);
            return;
        }
    }

    if (!archive_->OpenEntry("objects")) {
        Report(__LINE__, FormatS("Cannot load object infos from file %s", path_));
        return;
    }
    {
        kav::Reader read = EntryReader();
        std::string error;
        // The object records define how many objects every view must have; SetView checks that
        // count.
        bool ok = kav::ReadLocationObjects(read, objects_, error);
        archive_->CloseEntry();
        if (!ok) {
            Report(__LINE__, error);
            return;
        }
    }

    uint16_t floorCount = 0;
    // Also sets the locators and light groups and applies group 0, so lights exist before any view
    // is set.
    if (!ReadParametersEntry(floorCount)) return;

    // For each floor, slots the floor already has are skipped, a missing optional map is skipped,
    // and a missing required map gets one reopen before loading stops with the slot's message for
    // that floor number.
    for (uint16_t f = 0; f < floorCount; ++f) {
        kav::cLogic& floor = floors_.AddFloor();
        for (kav::MapSlot slot : {kav::MapSlot::Collision, kav::MapSlot::Floor, kav::MapSlot::Color, kav::MapSlot::ShadowColor,
                             kav::MapSlot::ShadowAlpha, kav::MapSlot::CameraView, kav::MapSlot::SoundVolume}) {
            if (floor.HasSlot(slot)) continue;
            const kav::MapSlotTexts& texts = kav::SlotTexts(slot);
            const std::string entry = kav::SlotEntryName(slot, f);
            if (!archive_->OpenEntry(entry)) {
                if (!texts.required) continue;
                if (!OpenEntryWithRetry(entry, Format(texts.entryMissing, f))) return;
            }
            kav::Reader read = EntryReader();
            std::string error;
            bool ok = floor.LoadSlot(slot, read, f, error);
            archive_->CloseEntry();
            if (!ok) {
                Report(__LINE__, error);
                return;
            }
        }
    }
    // appliedLightGroup_ is set to 0 to match the group applied by ReadParametersEntry, so SetView
    // reapplies lights only for another group.
    floors_.Reset();
    appliedLightGroup_ = 0;
    LoadActiveAreas();
}

// Shared by Load and RestoreParameters. Locators and light groups are replaced even when the read
// fails partway; group 0 is applied and the floor count returned only on success.
bool cLocation::ReadParametersEntry(uint16_t& floorCount) {
    if (!archive_->OpenEntry("parameters")) {
        if (!archive_->Reopen(path_)) {
            Report(__LINE__, FormatS("Cannot open loc file %s", path_));
            return false;
        }
        if (!archive_->OpenEntry("parameters")) {
            Report(__LINE__, "Cannot open parameters");
            return false;
        }
    }
    kav::Reader read = EntryReader();
    kav::LocationParameters parameters;
    std::string error;
    bool ok = kav::ReadParameters(read, parameters, error);
    archive_->CloseEntry();
    locators_ = std::move(parameters.locators);
    lightGroups_ = std::move(parameters.lightGroups);
    if (!ok) {
        Report(__LINE__, error);
        return false;
    }
    SetLights(0);
    floorCount = parameters.floorCount;
    return true;
}

// The entry is optional: without it the area map stays empty and nothing is reported.
void cLocation::LoadActiveAreas() {
    if (!archive_->OpenEntry("activeareas")) return;  // optional
    kav::Reader read = EntryReader();
    std::string error;
    bool ok = kav::ReadActiveAreas(read, areas_, error);
    archive_->CloseEntry();
    if (!ok) Report(__LINE__, error);
}

// Number 3 opens "view03". An empty error on a null result means the failure was already reported;
// otherwise the caller reports it. The entry holds, in order: background, texture bank, u32 object
// count, per object an OBJ block, the tag "ITV" and four i32 bounds, then the camera.
std::shared_ptr<cLocationView> cLocation::BuildView(int number, std::string& error) {
    if (!OpenEntryWithRetry(Format("view%02d", number), Format("Cannot open view #%02d", number))) {
        error.clear();  // already reported
        return nullptr;
    }
    kav::Reader read = EntryReader();
    auto view = std::make_shared<cLocationView>();
    view->number = number;
    gfx::Device* device = services_.engine ? services_.engine->GetDevice() : nullptr;
    // Each failure path closes the entry before returning, so the archive can open the next one.
    auto fail = [&](std::string message) {
        archive_->CloseEntry();
        error = std::move(message);
        return nullptr;
    };
    // Pictures need the device; without one (tools, fuzzing) the view cannot be built.
    if (device) view->background = DkBackground::CreateFromBKG(read, device);
    if (!view->background) return fail(Format("Cannot load background for view #%02d", number));
    // With no device the background is never created, so this line is reached only with a device.
    if (!DkTexture::CreateBankFromFRM(read, device, view->textures))
        return fail(Format("Cannot load texture bank for view #%02d", number));
    uint32_t count = 0;
    if (!kav::ReadU32(read, count)) return fail(Format("Cannot load texture bank for view #%02d", number));
    const std::vector<AnimSoundPtr> sounds = kav::AnimSoundsOf(sounds_);
    for (uint32_t i = 0; i < count; ++i) {
        ViewObjectRecord record;
        record.object = DkObject::CreateFromOBJ(read, view->textures, sounds);
        if (!record.object) {
            char text[128];
            std::snprintf(text, sizeof text, "Cannot load OBJ #%02d from view #%02d:\n", int(i), number);
            // The OBJ reader writes its detail to the error channel; the script gets this summary.
            return fail(std::string(text) + "the OBJ data is damaged or cut short");
        }
        if (!kav::ReadTag(read, "ITV"))
            return fail(Format("Cannot find 'ITV' header for object #%02d in view #%02d", i, number));
        kav::FieldReader f(read);
        record.x0 = f.I32();
        record.y0 = f.I32();
        record.x1 = f.I32();
        record.y1 = f.I32();
        if (!f.Ok()) return fail(Format("Cannot find 'ITV' header for object #%02d in view #%02d", i, number));
        view->objects.push_back(std::move(record));
    }
    view->camera = kav::DkCamera::CreateFromCAM(read);
    if (!view->camera) return fail(Format("Cannot load camera from view #%02d", number));
    archive_->CloseEntry();
    // Priorities are set only once the whole view is built, so the background sorts apart from the
    // objects.
    view->background->SetPriority(kBackgroundPriority);
    for (ViewObjectRecord& record : view->objects) record.object->SetPriority(kObjectPriority);
    return view;
}

// An unknown name reports the list of known names and keeps the current view.
void cLocation::SetView(const std::string& name) {
    auto found = viewIndices_.find(name);
    if (found == viewIndices_.end()) {
        std::vector<std::string> names;
        for (const auto& [n, _] : viewIndices_) names.push_back(n);
        Report(__LINE__, "There is no view named " + name +
                             " in the location.\nThe views have the following names: " +
                             kav::JoinNames(names, ""));
        return;
    }
    const int number = found->second;
    // operator[] yields group 0 for a view without a recorded group.
    const uint16_t group = viewLightGroups_[name];
    // Setting the already loaded view does nothing, so its lights and sounds are not reapplied.
    if (view_ && view_->number == number) return;

    std::string error;
    // The old view is dropped before building, so a failure leaves no view rather than the
    // previous one.
    view_.reset();  // a view that fails to build leaves none
    view_ = BuildView(number, error);
    if (!view_) {
        if (!error.empty()) Report(__LINE__, error);
        return;
    }
    // On a count mismatch the new view stays loaded, but lights, sounds and the listener are left
    // as they were.
    if (view_->objects.size() != objects_.size()) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Consistency problem: view #%02d has %d objects, whilst %d objects were defined in the location",
                      number, int(view_->objects.size()), int(objects_.size()));
        Report(__LINE__, text);
        return;
    }
    if (group != appliedLightGroup_) {
        SetLights(group);
        appliedLightGroup_ = group;
    }
    SetObjectSoundPause(false);
    PlaceListener();
}

// The listener sits on the camera ray through the screen centre: at 1024×768 that is (512, 384).
// Negative resolutions are clamped to 0. Afterwards every 3D sound not already playing is started.
void cLocation::PlaceListener() {
    if (!services_.sound3D || !view_ || !view_->camera) return;
    math::Viewport viewport;
    viewport.width = uint32_t(std::max(services_.screenWidth, 0));
    viewport.height = uint32_t(std::max(services_.screenHeight, 0));
    math::Vec3 origin, dir;
    if (!view_->camera->Ray(viewport.width / 2.0f, viewport.height / 2.0f, viewport, origin, dir)) return;
    BSound3D& sound = *services_.sound3D;
    sound.SetListenerPosition_3D(origin.x, origin.y, origin.z);
    sound.SetListenerOrientation_3D(dir.x, dir.y, dir.z, 0, 1, 0);
    sound.SetDoppler_3D(true);
    sound.ApplyAllChanges_3D();
    for (const auto& sfx : sounds3D_.sounds)
        if (sfx && !sfx->IsPlaying()) sfx->Play();
}

// The first object with that name wins. An unknown name is reported and an item for index 0 is
// returned; when there are no objects, that item's lookups give null through Host.
cItem cLocation::GetItem(const std::string& name) {
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].name == name) return cItem(host_, uint32_t(i));
    std::vector<std::string> names;
    for (const auto& o : objects_) names.push_back(o.name);
    Report(__LINE__, FormatS("Cannot find an object with name '%s'\nThe objects defined in the editor are: ", name) +
                         kav::JoinNames(names, "(no objects found)"));
    return cItem(host_, 0);
}

// Every frame sets the view's camera, advances the object animations by dt and queues the
// background and objects; the LOD model is updated even without a view.
void cLocation::Update(float dt) {
    if (view_) {
        if (services_.engine) services_.engine->SetCamera(view_->camera);
        for (ViewObjectRecord& record : view_->objects) record.object->Animation().Update(dt);
        if (services_.engine) {
            services_.engine->AddObject(view_->background.get());
            for (ViewObjectRecord& record : view_->objects) services_.engine->AddObject(record.object.get());
        }
    }
    if (lod_) lod_->Update(dt, *this);
}

// A locator holds one point per floor, chosen by the current floor; a floor with no point gives a
// default Vec2, and an unknown name is reported with the list of locator names.
math::Vec2 cLocation::GetLocator(const std::string& name) {
    for (const kav::Locator& locator : locators_) {
        if (locator.name != name) continue;
        size_t floor = size_t(floors_.CurrentFloor());
        return floor < locator.points.size() ? locator.points[floor] : math::Vec2{};
    }
    Report(__LINE__, "Locator " + name + " not found in the scene.\nThe exported locators are: " + GetLocators());
    return {};
}

std::string cLocation::GetLocators() const {
    std::vector<std::string> names;
    for (const kav::Locator& locator : locators_) names.push_back(locator.name);
    return kav::JoinNames(names, "(no locators found)");
}

math::Vec2 cLocation::GetCameraPosition() {
    if (!view_ || !view_->camera) {
        Report(__LINE__, "GetCameraPosition called before setting a view!");
        return {};
    }
    return floors_.ConvertWorldToCMapInfinite(view_->camera->Position());
}

void cLocation::SetCurrentFloor(unsigned n) {
    std::string error;
    if (!floors_.SetCurrentFloor(n, error)) Report(__LINE__, error);
}

// Out-of-range groups are reported; a null group is skipped silently. appliedLightGroup_ is not
// changed here.
void cLocation::SetLights(unsigned n) {
    if (n >= lightGroups_.size()) {
        Report(__LINE__, Format("Cannot set lights group %d", n));
        return;
    }
    if (services_.engine && lightGroups_[n]) lightGroups_[n]->Apply(*services_.engine);
}

// Rereads the parameters entry, replacing locators and light groups and applying group 0; the
// floor count is discarded.
bool cLocation::RestoreParameters() {
    uint16_t floorCount = 0;
    return ReadParametersEntry(floorCount);
}

// The path is looked up in the installation and the model is not an occluder.
bool cLocation::LoadLodMesh(const std::string& path) {
    if (!LodFactory()) {
        Report(__LINE__, "Cannot load LOD model " + path + ": no 3D model loader is registered");
        return true;
    }
    lod_ = LodFactory()(path, false, false);
    return true;
}

// The same volume goes to the view's object animations and to every 3D sound.
void cLocation::SetObjectSoundVolume(int volume) {
    if (view_)
        for (ViewObjectRecord& record : view_->objects) record.object->Animation().SetSoundVolume(volume);
    for (const auto& sfx : sounds3D_.sounds)
        if (sfx) sfx->SetVolume(volume);
}

void cLocation::SetObjectSoundPause(bool pause) {
    if (view_)
        for (ViewObjectRecord& record : view_->objects) record.object->Animation().SetSoundPause(pause);
    // The volume is reapplied on pause as well as on resume whenever effectVolume is set.
    if (services_.effectVolume) SetObjectSoundVolume(services_.effectVolume());
}

std::vector<Area> cLocation::QueryActiveAreas(float x, float y, float x0, float y0) const {
    return kav::QueryActiveAreas(areas_, x, y, x0, y0);
}

// --- maps and conversions: the current floor's ---

bool cLocation::QueryCollisionMap(math::Vec2 p) const { return floors_.Current().QueryCollisionMap(p.x, p.y); }
kav::Rgb cLocation::QueryColorMap(math::Vec2 p) const { return floors_.Current().QueryColorMap(p.x, p.y); }
kav::Rgb cLocation::QueryShadowColor(math::Vec2 p) const { return floors_.Current().QueryShadowColor(p.x, p.y); }
float cLocation::QueryShadowAlpha(math::Vec2 p) const { return floors_.Current().QueryShadowAlpha(p.x, p.y); }
float cLocation::QuerySoundVolume(math::Vec2 p) const { return floors_.Current().QuerySoundVolume(p.x, p.y); }
kav::CellPos cLocation::ConvertCMapCoordinates(math::Vec2 p) const {
    return floors_.Current().ConvertCMapCoordinates(p.x, p.y);
}

std::string cLocation::QueryCameraViewMap(math::Vec2 p) {
    std::string error;
    std::string name = floors_.Current().QueryCameraViewMap(p.x, p.y, error);
    if (!error.empty()) Report(__LINE__, error);
    return name;
}

// n names the entry, not the floor: ChangeMap(slot, 2) loads that slot's entry number 2 into the
// current floor. A null floor from CurrentForChange is reported with the slot's missing-entry
// text.
bool cLocation::ChangeMap(kav::MapSlot slot, unsigned n) {
    kav::cLogic* floor = floors_.CurrentForChange();
    const kav::MapSlotTexts& texts = kav::SlotTexts(slot);
    if (!floor) {
        Report(__LINE__, Format(texts.entryMissing, n));
        return false;
    }
    const std::string entry = kav::SlotEntryName(slot, int(n));
    // Same retry as OpenEntryWithRetry, but with the slot's own texts for a failed reopen and a
    // missing entry.
    if (!archive_->IsOpen() || !archive_->OpenEntry(entry)) {
        if (!archive_->Reopen(path_)) {
            Report(__LINE__, FormatS(texts.reopenFailed, path_));
            return false;
        }
        if (!archive_->OpenEntry(entry)) {
            Report(__LINE__, Format(texts.entryMissing, n));
            return false;
        }
    }
    kav::Reader read = EntryReader();
    std::string error;
    bool ok = floor->LoadSlot(slot, read, int(n), error);
    archive_->CloseEntry();
    if (!ok) Report(__LINE__, error);
    return ok;
}

void cLocation::FillCollisionMapBegin(unsigned floor) {
    std::string error;
    if (!floors_.FillCollisionMapBegin(floor, error)) Report(__LINE__, error);
}
void cLocation::FillCollisionMap(math::Vec2 start, math::Vec2 end, bool value) {
    std::string error;
    if (!floors_.FillCollisionMap(start, end, value, error)) Report(__LINE__, error);
}
void cLocation::FillCollisionMapEnd() { floors_.FillCollisionMapEnd(); }

// A non-empty error is reported, but the text is returned either way.
std::string cLocation::SaveCollisionMap(unsigned floor) {
    std::string error;
    std::string text = floors_.SaveCollisionMap(floor, error);
    if (!error.empty()) Report(__LINE__, error);
    return text;
}
bool cLocation::LoadCollisionMap(unsigned floor, const std::string& text) {
    std::string error;
    bool ok = floors_.LoadCollisionMap(floor, text, error);
    // Only failures that come with a message are reported.
    if (!ok && !error.empty()) Report(__LINE__, error);
    return ok;
}

std::vector<math::Vec2> cLocation::ComputeMinPath(math::Vec2 start, math::Vec2 end) {
    std::string error;
    std::vector<math::Vec2> path = floors_.ComputeMinPath(start, end, error);
    if (!error.empty()) Report(__LINE__, error);
    return path;
}

// The device's viewport is preferred; without a device, or when it cannot be read, a viewport of
// the configured resolution is used. No view or camera gives a default Vec2 without a report.
math::Vec2 cLocation::ConvertMouseToCMap(int x, int y) {
    if (!view_ || !view_->camera) return {};
    math::Viewport viewport;
    gfx::Device* device = services_.engine ? services_.engine->GetDevice() : nullptr;
    if (!device || device->GetViewport(&viewport) != gfx::OK) {
        viewport = math::Viewport{};
        viewport.width = uint32_t(std::max(services_.screenWidth, 0));
        viewport.height = uint32_t(std::max(services_.screenHeight, 0));
    }
    return floors_.ConvertMouseToCMap(*view_->camera, viewport, float(x), float(y));
}

// A failed conversion is reported and returns the default-initialised world vector.
math::Vec3 cLocation::ConvertCMapToWorld(math::Vec2 p) {
    math::Vec3 world;
    std::string error;
    if (!floors_.ConvertCMapToWorld(p, world, error)) Report(__LINE__, error);
    return world;
}
math::Vec3 cLocation::ConvertCMapToWorldNoHeight(math::Vec2 p) const { return floors_.ConvertCMapToWorldNoHeight(p); }
math::Vec2 cLocation::ConvertWorldToCMap(const math::Vec3& v) const { return floors_.ConvertWorldToCMap(v); }
math::Vec2 cLocation::ConvertWorldToCMapInfinite(const math::Vec3& v) const {
    return floors_.ConvertWorldToCMapInfinite(v);
}
math::Vec2 cLocation::RecalculateTarget(math::Vec2 p) const { return floors_.RecalculateTarget(p); }
