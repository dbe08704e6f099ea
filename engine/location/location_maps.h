// The per-floor maps of a location and their file formats: bitmaps (COL) for collision maps
// and active areas, colour maps (CLR) for tints, shadows and sound volumes, camera view maps
// (CVM), and `cLogic`, the set of maps of one floor with its queries.
//
// Every map shares the collision-map coordinates: a point (x, y) in [0, 1] x [0, 1] over the
// floor's rectangle. A map of W x H cells turns a point into the cell
//   column = truncate((W - 1) x + 0.5), row = truncate((H - 1) y + 0.5),
// so maps narrower or lower than 2 cells have no cell rule and are refused by every reader.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/area.h"
#include "resources/reader.h"

namespace kav {

class DkFloor;
class PathFinding;

// Largest map (cells) a file may declare: 16 Mi cells, 4096 x 4096. A COL row of one run
// claims 65535 cells in four bytes, so a tiny file could otherwise ask for 512 MB.
inline constexpr uint64_t kMaxMapCells = uint64_t(1) << 24;

// True when a map of `width` x `height` cells can be read: both at least 2, within the cap.
bool ValidMapSize(uint32_t width, uint32_t height);

// The cell index of coordinate `v` on an axis of `size` cells: truncate((size - 1) v + 0.5)
// in single precision. May lie outside [0, size) for points outside [0, 1]; NaN gives -1.
int64_t CellIndex(float v, uint32_t size);
// The same, clamped into [0, size - 1].
uint32_t ClampedCellIndex(float v, uint32_t size);

struct CellPos {
    uint32_t column = 0, row = 0;
};

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// A bitmap of W x H cells (one byte per cell, 0 or 1, row-major), read from COL data. In a
// collision map a set cell is walkable; in an active area it lies inside the area.
class DkMap {
public:
    DkMap(uint32_t width, uint32_t height);

    // "COL", u16 W, u16 H, then per row a u16 run count and that many u16 run lengths of
    // alternating clear and set cells, starting clear. Failures are written to the error
    // channel and give an empty result.
    static std::shared_ptr<DkMap> CreateFromCOL(Reader& read);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // Cells outside the map read as clear.
    bool Get(int64_t column, int64_t row) const;
    void Set(uint32_t column, uint32_t row, bool value);
    // The cell of a collision-map point, clamped into the map.
    CellPos CellOf(float x, float y) const;
    bool Query(float x, float y) const;

    uint8_t* Cells() { return cells_.data(); }
    const uint8_t* Cells() const { return cells_.data(); }

private:
    uint32_t width_, height_;
    std::vector<uint8_t> cells_;
};

// A map of palette indices with a palette of 256 colours (floats 0..1).
class cColorMap {
public:
    // "CLR", u16 W, u16 H, W x H index bytes, 256 x (blue, green, red, reserved). A bad tag
    // shows "Invalid color map" in an error box; other failures go to the error channel.
    static std::shared_ptr<cColorMap> CreateFromCLR(Reader& read);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The palette colour of the cell of (x, y), clamped into the map.
    Rgb Query(float x, float y) const;
    uint8_t Index(uint32_t column, uint32_t row) const { return cells_[size_t(row) * width_ + column]; }
    const std::array<Rgb, 256>& Palette() const { return palette_; }

private:
    uint32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> cells_;
    std::array<Rgb, 256> palette_{};
};

// A map of name indices with 256 names (view names; empty names allowed).
class cCameraViewMap {
public:
    // "CVM", u16 W, u16 H, W x H index bytes, 256 strings (u16 length + bytes). A bad tag
    // shows "Invalid cameraview map" in an error box; other failures go to the error channel.
    static std::shared_ptr<cCameraViewMap> CreateFromCVM(Reader& read);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const std::string& Query(float x, float y) const;
    uint8_t Index(uint32_t column, uint32_t row) const { return cells_[size_t(row) * width_ + column]; }
    const std::array<std::string, 256>& Names() const { return names_; }

private:
    uint32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> cells_;
    std::array<std::string, 256> names_;
};

// A collision map: its bitmap and the path finder built on it. The build may clear cells of
// the bitmap (thin mixed strips), so the map is changed in place.
class DkCollisionMap {
public:
    explicit DkCollisionMap(std::shared_ptr<DkMap> map);
    ~DkCollisionMap();

    DkMap& Map() { return *map_; }
    const DkMap& Map() const { return *map_; }
    const std::shared_ptr<DkMap>& SharedMap() const { return map_; }
    const PathFinding& Paths() const { return *paths_; }
    // Replaces the path finder by a new build on the current cells.
    void RebuildPathFinding();

    // Moves `x`, `y` onto a walkable cell: kept when its own cell is walkable; otherwise the
    // nearest of the eight walkable neighbours (east first, clockwise in map rows) within
    // the bound, placed on that cell's corner point. False (point unchanged) otherwise.
    bool Snap(float& x, float& y) const;

    // "0"/"1" per cell, row-major.
    std::string Save() const;
    // The reverse ("1" sets a cell, anything else clears it), then a rebuild. A text shorter
    // than W x H characters changes nothing and returns false.
    bool Load(const std::string& text);

private:
    std::shared_ptr<DkMap> map_;
    std::unique_ptr<PathFinding> paths_;
};

// The crossings of the active areas by a walk from (x0, y0) to (x, y), area by area in the
// order given, each area's crossings in walking order.
struct NamedArea {
    std::string name;
    std::shared_ptr<DkMap> map;
};
std::vector<Area> QueryActiveAreas(const std::vector<NamedArea>& areas, float x, float y,
                                   float x0, float y0);
// The same over a location's areas, in name order.
std::vector<Area> QueryActiveAreas(const std::map<std::string, std::shared_ptr<DkMap>>& areas,
                                   float x, float y, float x0, float y0);

// The map slots of a floor, in the order a location loads them.
enum class MapSlot { Collision, Floor, Color, ShadowColor, ShadowAlpha, CameraView, SoundVolume };

// The entry names and messages of a slot: entry "%02d" pattern, then the texts for a failed
// reopen of the archive ("%s": its path), a missing entry and a failed read ("%02d": the
// entry number).
struct MapSlotTexts {
    const char* entry;
    const char* reopenFailed;
    const char* entryMissing;
    const char* createFailed;
    bool required;  // at location load
};
const MapSlotTexts& SlotTexts(MapSlot slot);
std::string SlotEntryName(MapSlot slot, int number);

// The maps of one floor. Each slot may be empty; queries of a missing optional map give the
// defaults below.
class cLogic {
public:
    cLogic();
    ~cLogic();

    // Reads the slot's format from `read` into the slot. On success the new map replaces the
    // old one; on failure the old one stays and `error` gets the slot's creation message
    // for entry `number`. A collision map comes with a new path finder.
    bool LoadSlot(MapSlot slot, Reader& read, int number, std::string& error);
    bool HasSlot(MapSlot slot) const;

    const std::shared_ptr<DkCollisionMap>& CollisionMap() const { return collision_; }
    const std::shared_ptr<cColorMap>& ColorMap() const { return color_; }
    const std::shared_ptr<cColorMap>& ShadowColorMap() const { return shadowColor_; }
    const std::shared_ptr<cColorMap>& ShadowAlphaMap() const { return shadowAlpha_; }
    const std::shared_ptr<cColorMap>& SoundVolumeMap() const { return soundVolume_; }
    const std::shared_ptr<cCameraViewMap>& CameraViewMap() const { return cameraView_; }
    const std::shared_ptr<DkFloor>& Floor() const { return floor_; }
    void SetCollisionMap(std::shared_ptr<DkCollisionMap> map) { collision_ = std::move(map); }
    void SetFloor(std::shared_ptr<DkFloor> floor) { floor_ = std::move(floor); }

    // Without a collision map nothing is walkable.
    bool QueryCollisionMap(float x, float y) const;
    // (0.5, 0.5, 0.5) without a colour map.
    Rgb QueryColorMap(float x, float y) const;
    // (0, 0, 0) without a shadow colour map.
    Rgb QueryShadowColor(float x, float y) const;
    // Red of the cell's colour; 1.0 without the map.
    float QueryShadowAlpha(float x, float y) const;
    float QuerySoundVolume(float x, float y) const;
    // The cell's name. Without a camera view map: empty and `error` set.
    std::string QueryCameraViewMap(float x, float y, std::string& error) const;
    // (column, row) in the collision map; (0, 0) without one.
    CellPos ConvertCMapCoordinates(float x, float y) const;

    // Sets or clears the cells c0 <= column < c1, r0 <= row < r1 of the collision map
    // between the cells of the two points (the last row and column are never reached). No
    // rebuild. A coordinate outside [0, 1] fills nothing and sets `error`.
    bool FillCollisionMap(float sx, float sy, float ex, float ey, bool value,
                          std::string& error);
    // Rebuilds the path finder after fills.
    void FillCollisionMapEnd();
    bool SnapToCollisionMap(float& x, float& y) const;

private:
    std::shared_ptr<DkCollisionMap> collision_;
    std::shared_ptr<cColorMap> color_, shadowColor_, shadowAlpha_, soundVolume_;
    std::shared_ptr<cCameraViewMap> cameraView_;
    std::shared_ptr<DkFloor> floor_;
};

}  // namespace kav
