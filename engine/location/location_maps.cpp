/*
 * Implements the grid maps of a floor and the cLogic set that holds one of each kind. DkMap,
 * cColorMap and cCameraViewMap are parsed from tagged archive entries: COL run-length rows, and
 * CLR and CVM index bytes with a 256-entry palette or name table. They are queried with [0, 1]
 * coordinates that CellIndex maps to cells. DkCollisionMap wraps a DkMap with a PathFinding that
 * must be rebuilt after any cell change. QueryActiveAreas walks a segment across area maps to
 * report entries and exits, and cLogic loads each MapSlot by number and answers queries with fixed
 * defaults for slots never loaded.
 */
#include "location/location_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/diagnostics.h"
#include "location/floor.h"
#include "location/path_finding.h"

namespace kav {

// Both sides need at least two cells because CellIndex and Snap scale by size - 1. The product is
// taken in 64 bits, so two large sides cannot wrap.
bool ValidMapSize(uint32_t width, uint32_t height) {
    return width >= 2 && height >= 2 && uint64_t(width) * height <= kMaxMapCells;
}

// Maps v in [0, 1] to the nearest of size cells by rounding. With size 5, v 0.5 gives 4 × 0.5 +
// 0.5 = 2.5, which is cell 2, and v 1 gives 4.5, which is cell 4. NaN gives -1, which Get treats
// as outside.
int64_t CellIndex(float v, uint32_t size) {
    const float f = float(size - 1) * v + 0.5f;
    if (std::isnan(f)) return -1;
    // Far outside the map only the side matters.
    if (f >= 4.0e9f) return int64_t(4e9);
    if (f <= -4.0e9f) return -int64_t(4e9);
    return int64_t(f);  // truncation toward zero
}

// Pins any result, NaN's -1 included, to a real cell: with size 5, v 3 gives 12.5, truncated to 12
// and clamped to 4.
uint32_t ClampedCellIndex(float v, uint32_t size) {
    const int64_t i = CellIndex(v, size);
    return uint32_t(std::clamp<int64_t>(i, 0, int64_t(size) - 1));
}

namespace {

// Reads W x H index bytes row by row, so a damaged size costs no more memory than the data
// really present.
bool ReadCells(Reader& read, uint32_t width, uint32_t height, std::vector<uint8_t>& cells) {
    cells.clear();
    for (uint32_t row = 0; row < height; ++row) {
        const size_t at = cells.size();
        cells.resize(at + width);
        if (!ReadExact(read, cells.data() + at, int32_t(width))) return false;
    }
    return true;
}

// Same layout as the strings elsewhere in the archive: a u16 length, then the bytes. A zero length
// reads nothing.
bool ReadString16(Reader& read, std::string& value) {
    uint16_t length;
    if (!ReadU16(read, length)) return false;
    value.resize(length);
    return length == 0 || ReadExact(read, value.data(), length);
}

}  // namespace

// ---- DkMap -----------------------------------------------------------------------------

DkMap::DkMap(uint32_t width, uint32_t height)
    : width_(width), height_(height), cells_(size_t(width) * height, 0) {}

std::shared_ptr<DkMap> DkMap::CreateFromCOL(Reader& read) {
    // Failures are reported through ErrorMessage and a null result, which cLogic::LoadSlot and
    // ReadActiveAreas turn into their own error texts.
    if (!ReadTag(read, "COL")) {
        ErrorMessage("DkMap::CreateFromCOL: Header 'COL' not found");
        return nullptr;
    }
    uint16_t width, height;
    if (!ReadU16(read, width) || !ReadU16(read, height)) {
        ErrorMessage("DkMap::CreateFromCOL: Incomplete line found");
        return nullptr;
    }
    if (!ValidMapSize(width, height)) {
        ErrorMessage("DkMap::CreateFromCOL: Invalid map size %ux%u", unsigned(width),
                     unsigned(height));
        return nullptr;
    }
    auto map = std::make_shared<DkMap>(width, height);
    for (uint32_t row = 0; row < height; ++row) {
        uint16_t runs;
        if (!ReadU16(read, runs)) {
            ErrorMessage("DkMap::CreateFromCOL: Incomplete line found");
            return nullptr;
        }
        uint8_t* line = map->cells_.data() + size_t(row) * width;
        uint32_t filled = 0;
        uint8_t value = 0;
        // Runs alternate clear and set, starting clear. Width 6 with runs 2, 3, 1 gives 0 0 1 1 1
        // 0, and a zero-length first run lets a row begin set.
        for (uint32_t i = 0; i < runs; ++i) {
            uint16_t length;
            // A run past the row's end is refused before anything is written.
            if (!ReadU16(read, length) || filled + length > width) {
                ErrorMessage("DkMap::CreateFromCOL: Incomplete line found");
                return nullptr;
            }
            std::fill(line + filled, line + filled + length, value);
            filled += length;
            value ^= 1;
        }
        // The runs must cover the row exactly; a row that ends short is refused like a truncated
        // one.
        if (filled != width) {
            ErrorMessage("DkMap::CreateFromCOL: Incomplete line found");
            return nullptr;
        }
    }
    return map;
}

bool DkMap::Get(int64_t column, int64_t row) const {
    // Out-of-range cells read as clear, so callers may pass unclamped or negative indices such as
    // CellIndex's -1.
    if (column < 0 || row < 0 || column >= width_ || row >= height_) return false;
    return cells_[size_t(row) * width_ + size_t(column)] != 0;
}

void DkMap::Set(uint32_t column, uint32_t row, bool value) {
    // Writes outside the map are ignored.
    if (column < width_ && row < height_) cells_[size_t(row) * width_ + column] = value ? 1 : 0;
}

CellPos DkMap::CellOf(float x, float y) const {
    return {ClampedCellIndex(x, width_), ClampedCellIndex(y, height_)};
}

// Coordinates outside [0, 1] query the nearest edge cell because CellOf clamps.
bool DkMap::Query(float x, float y) const {
    const CellPos c = CellOf(x, y);
    return Get(c.column, c.row);
}

// ---- cColorMap ---------------------------------------------------------------------------

std::shared_ptr<cColorMap> cColorMap::CreateFromCLR(Reader& read) {
    if (!ReadTag(read, "CLR")) {
        UserErrorBox("Invalid color map");
        return nullptr;
    }
    auto map = std::make_shared<cColorMap>();
    uint16_t width, height;
    if (!ReadU16(read, width) || !ReadU16(read, height)) {
        ErrorMessage("cColorMap::CreateFromCLR: Incomplete map");
        return nullptr;
    }
    if (!ValidMapSize(width, height)) {
        ErrorMessage("cColorMap::CreateFromCLR: Invalid map size %ux%u", unsigned(width),
                     unsigned(height));
        return nullptr;
    }
    map->width_ = width;
    map->height_ = height;
    uint8_t palette[256 * 4];
    if (!ReadCells(read, width, height, map->cells_) || !ReadExact(read, palette, sizeof palette)) {
        ErrorMessage("cColorMap::CreateFromCLR: Incomplete map");
        return nullptr;
    }
    // Each palette entry is four bytes. The third byte goes to the first component and the first
    // byte to the third, the fourth is not read, and each byte is scaled from 0–255 to 0–1.
    for (int i = 0; i < 256; ++i)
        map->palette_[i] = {palette[i * 4 + 2] / 255.0f, palette[i * 4 + 1] / 255.0f,
                            palette[i * 4] / 255.0f};
    return map;
}

Rgb cColorMap::Query(float x, float y) const {
    return palette_[Index(ClampedCellIndex(x, width_), ClampedCellIndex(y, height_))];
}

// ---- cCameraViewMap ----------------------------------------------------------------------

std::shared_ptr<cCameraViewMap> cCameraViewMap::CreateFromCVM(Reader& read) {
    if (!ReadTag(read, "CVM")) {
        UserErrorBox("Invalid cameraview map");
        return nullptr;
    }
    auto map = std::make_shared<cCameraViewMap>();
    uint16_t width, height;
    if (!ReadU16(read, width) || !ReadU16(read, height)) {
        ErrorMessage("cCameraViewMap::CreateFromCVM: Incomplete map");
        return nullptr;
    }
    if (!ValidMapSize(width, height)) {
        ErrorMessage("cCameraViewMap::CreateFromCVM: Invalid map size %ux%u", unsigned(width),
                     unsigned(height));
        return nullptr;
    }
    map->width_ = width;
    map->height_ = height;
    bool ok = ReadCells(read, width, height, map->cells_);
    // All 256 names must be present, even ones no cell uses; one short name fails the whole map.
    for (int i = 0; ok && i < 256; ++i) ok = ReadString16(read, map->names_[i]);
    if (!ok) {
        ErrorMessage("cCameraViewMap::CreateFromCVM: Incomplete map");
        return nullptr;
    }
    return map;
}

const std::string& cCameraViewMap::Query(float x, float y) const {
    return names_[Index(ClampedCellIndex(x, width_), ClampedCellIndex(y, height_))];
}

// ---- DkCollisionMap ----------------------------------------------------------------------

DkCollisionMap::DkCollisionMap(std::shared_ptr<DkMap> map) : map_(std::move(map)) {
    // Path finding is built from the map at construction, so a DkCollisionMap can answer path
    // queries at once.
    RebuildPathFinding();
}

DkCollisionMap::~DkCollisionMap() = default;

// Replaces the whole PathFinding with one built from the current cells; Load and
// cLogic::FillCollisionMapEnd call this after edits.
void DkCollisionMap::RebuildPathFinding() { paths_ = std::make_unique<PathFinding>(*map_); }

// Moves (x, y) onto a set cell when it lies on a clear or outside one. It returns true unchanged
// if its own cell is set, and otherwise picks the nearest set neighbour among the eight.
bool DkCollisionMap::Snap(float& x, float& y) const {
    const uint32_t w = map_->Width(), h = map_->Height();
    // These indices are not clamped, so a point just outside the map can still snap onto an edge
    // cell.
    const int64_t c = CellIndex(x, w), r = CellIndex(y, h);
    if (map_->Get(c, r)) return true;
    static constexpr int kOffsets[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                           {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const float sw = float(w - 1), sh = float(h - 1);
    bool found = false;
    float best = 0;
    int64_t bc = 0, br = 0;
    for (const auto& o : kOffsets) {
        const int64_t nc = c + o[0], nr = r + o[1];
        if (!map_->Get(nc, nr)) continue;  // outside the map or blocked
        // The reference point sits half a cell past the neighbour's own point.
        const float dx = x - (float(nc) + 0.5f) / sw;
        const float dy = y - (float(nr) + 0.5f) / sh;
        const float d2 = dx * dx + dy * dy;
        if (!found || d2 < best) {
            found = true;
            best = d2;
            bc = nc;
            br = nr;
        }
    }
    const float iw = 1.0f / sw, ih = 1.0f / sh;
    // A neighbour is accepted only within two thirds of a squared cell diagonal. On an 11 × 11
    // map, iw = ih = 0.1, so the bound is 0.02 × 2/3 ≈ 0.0133.
    const float bound = (iw * iw + ih * ih) * (2.0f / 3.0f);
    // The negated form refuses a NaN distance too.
    if (!found || !(best <= bound)) return false;
    // The snapped point is the neighbour's own point, its index over size - 1, which CellIndex
    // maps back to that same cell.
    x = float(bc) / sw;
    y = float(br) / sh;
    return true;
}

std::string DkCollisionMap::Save() const {
    const size_t n = size_t(map_->Width()) * map_->Height();
    // One character per cell in row-major order, '1' for set and '0' for clear; a 3 × 2 map gives
    // six characters.
    std::string text(n, '0');
    const uint8_t* cells = map_->Cells();
    for (size_t i = 0; i < n; ++i)
        if (cells[i]) text[i] = '1';
    return text;
}

bool DkCollisionMap::Load(const std::string& text) {
    const size_t n = size_t(map_->Width()) * map_->Height();
    // Text shorter than the map is refused with the cells unchanged; extra characters are ignored.
    if (text.size() < n) return false;
    uint8_t* cells = map_->Cells();
    // Any character other than '1' clears its cell.
    for (size_t i = 0; i < n; ++i) cells[i] = text[i] == '1' ? 1 : 0;
    RebuildPathFinding();
    return true;
}

// ---- active areas ------------------------------------------------------------------------

std::vector<Area> QueryActiveAreas(const std::vector<NamedArea>& areas, float x, float y,
                                   float x0, float y0) {
    // Crossings are listed per area in the vector's order, each as an entry (true) or exit (false)
    // along the walk from (x0, y0) to (x, y).
    std::vector<Area> crossings;
    for (const NamedArea& area : areas) {
        if (!area.map) continue;
        const DkMap& map = *area.map;
        const int64_t sx = CellIndex(x0, map.Width()), sy = CellIndex(y0, map.Height());
        const int64_t ex = CellIndex(x, map.Width()), ey = CellIndex(y, map.Height());
        // When start and end fall in the same cell, there is no walk and no crossing for this
        // area.
        if (sx == ex && sy == ey) continue;
        const float dx = float(ex - sx), dy = float(ey - sy);
        const float length = std::sqrt(dx * dx + dy * dy);
        // Unit steps in cell units: from cell (0, 0) to (3, 4) the length is 5, each step moves
        // (0.6, 0.8), and maxSteps is 9.
        const float stepX = dx / length, stepY = dy / length;
        // The start cell's state is the baseline, so a walk starting inside an area reports no
        // entry for it.
        bool inside = map.Get(sx, sy);
        float px = float(sx), py = float(sy);
        // One step per cell length; the bound only guards against a walk that float
        // rounding could keep from ever passing its end.
        const int64_t maxSteps = int64_t(length) + 4;
        for (int64_t step = 0; step < maxSteps; ++step) {
            px += stepX;
            py += stepY;
            // The last sample may lie a step past the end cell, outside the map: clear.
            const bool set = map.Get(int64_t(px + 0.5f), int64_t(py + 0.5f));
            if (set && !inside) {
                crossings.push_back({area.name, true});
                inside = true;
            } else if (!set && inside) {
                crossings.push_back({area.name, false});
                inside = false;
            }
            // Stops once the sample reaches or passes the end cell, measured by its projection
            // onto the direction of travel.
            if (!((float(ex) - px) * dx + (float(ey) - py) * dy > 0)) break;
        }
    }
    return crossings;
}

std::vector<Area> QueryActiveAreas(const std::map<std::string, std::shared_ptr<DkMap>>& areas,
                                   float x, float y, float x0, float y0) {
    // Copies the areas into a vector in the map's key order, so crossings come out sorted by area
    // name.
    std::vector<NamedArea> ordered;
    ordered.reserve(areas.size());
    for (const auto& [name, map] : areas) ordered.push_back({name, map});
    return QueryActiveAreas(ordered, x, y, x0, y0);
}

// ---- cLogic ------------------------------------------------------------------------------

const MapSlotTexts& SlotTexts(MapSlot slot) {
    // Indexed by int(slot), so the rows must follow the MapSlot order. Each row holds the slot's
    // entry-name pattern, its error texts and a flag.
    static const MapSlotTexts kTexts[] = {
        {"cmap%02d", "Cannot open loc file %s", "Cannot open cmap #%02d",
         "Cannot create cmap #%02d", true},
        {"floor%02d", "Cannot open loc file %s", "Cannot open Floor #%02d",
         "Cannot load floor infos", true},
        {"colmap%02d", "Cannot open loc file %s", "Cannot open colormap #%02d",
         "Cannot create colormap #%02d", false},
        {"shadowcol%02d", "Cannot open shadow color file %s", "Cannot open shadow color map #%02d",
         "Cannot create shadow color map #%02d", false},
        {"shadowalpha%02d", "Cannot open loc file %s", "Cannot open shadow alpha map #%02d",
         "Cannot create shadow alpha map #%02d", false},
        {"cameramap%02d", "Cannot open loc file %s", "Cannot open Cameramap #%02d",
         "Cannot create camera map #%02d", true},
        {"soundvolume%02d", "Cannot open soundvolume file %s", "Cannot open soundvolume map #%02d",
         "Cannot create sound volume map #%02d", false},
    };
    return kTexts[int(slot)];
}

namespace {
std::string FormatNumber(const char* pattern, int number) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, number);
    return buffer;
}
}  // namespace

// With a pattern such as cmap%02d, number 3 gives cmap03.
std::string SlotEntryName(MapSlot slot, int number) {
    return FormatNumber(SlotTexts(slot).entry, number);
}

cLogic::cLogic() = default;
cLogic::~cLogic() = default;

bool cLogic::HasSlot(MapSlot slot) const {
    switch (slot) {
        case MapSlot::Collision: return collision_ != nullptr;
        case MapSlot::Floor: return floor_ != nullptr;
        case MapSlot::Color: return color_ != nullptr;
        case MapSlot::ShadowColor: return shadowColor_ != nullptr;
        case MapSlot::ShadowAlpha: return shadowAlpha_ != nullptr;
        case MapSlot::CameraView: return cameraView_ != nullptr;
        case MapSlot::SoundVolume: return soundVolume_ != nullptr;
    }
    return false;
}

// Parses one slot's map from read and replaces the slot only on success, so a failed load keeps
// any earlier map. The four colour-style slots share the CLR format.
bool cLogic::LoadSlot(MapSlot slot, Reader& read, int number, std::string& error) {
    bool ok = false;
    switch (slot) {
        case MapSlot::Collision:
            if (auto map = DkMap::CreateFromCOL(read)) {
                collision_ = std::make_shared<DkCollisionMap>(std::move(map));
                ok = true;
            }
            break;
        case MapSlot::Floor:
            if (auto floor = DkFloor::CreateFromFLO(read)) {
                floor_ = std::move(floor);
                ok = true;
            }
            break;
        case MapSlot::CameraView:
            if (auto map = cCameraViewMap::CreateFromCVM(read)) {
                cameraView_ = std::move(map);
                ok = true;
            }
            break;
        case MapSlot::Color:
        case MapSlot::ShadowColor:
        case MapSlot::ShadowAlpha:
        case MapSlot::SoundVolume:
            if (auto map = cColorMap::CreateFromCLR(read)) {
                (slot == MapSlot::Color         ? color_
                 : slot == MapSlot::ShadowColor ? shadowColor_
                 : slot == MapSlot::ShadowAlpha ? shadowAlpha_
                                                : soundVolume_) = std::move(map);
                ok = true;
            }
            break;
    }
    // The message fills the slot's createFailed pattern with number.
    if (!ok) error = FormatNumber(SlotTexts(slot).createFailed, number);
    return ok;
}

bool cLogic::QueryCollisionMap(float x, float y) const {
    return collision_ && collision_->Map().Query(x, y);
}

Rgb cLogic::QueryColorMap(float x, float y) const {
    // Slots never loaded answer fixed defaults: mid grey here, black shadow colour, and full (1.0)
    // shadow alpha and sound volume.
    return color_ ? color_->Query(x, y) : Rgb{0.5f, 0.5f, 0.5f};
}

Rgb cLogic::QueryShadowColor(float x, float y) const {
    return shadowColor_ ? shadowColor_->Query(x, y) : Rgb{0, 0, 0};
}

float cLogic::QueryShadowAlpha(float x, float y) const {
    // Alpha and volume maps are read from the first colour component only.
    return shadowAlpha_ ? shadowAlpha_->Query(x, y).r : 1.0f;
}

float cLogic::QuerySoundVolume(float x, float y) const {
    return soundVolume_ ? soundVolume_->Query(x, y).r : 1.0f;
}

std::string cLogic::QueryCameraViewMap(float x, float y, std::string& error) const {
    if (!cameraView_) {
        // Only the camera view query reports a missing map as an error.
        error = "A camera map should have been loaded at this moment";
        return {};
    }
    return cameraView_->Query(x, y);
}

CellPos cLogic::ConvertCMapCoordinates(float x, float y) const {
    return collision_ ? collision_->Map().CellOf(x, y) : CellPos{};
}

bool cLogic::FillCollisionMap(float sx, float sy, float ex, float ey, bool value,
                              std::string& error) {
    // All four coordinates are checked before any cell changes, so one bad coordinate leaves the
    // map untouched.
    for (float v : {sx, sy, ex, ey}) {
        if (!(v >= 0.0f && v <= 1.0f)) {  // NaN is refused too
            char buffer[160];
            std::snprintf(buffer, sizeof buffer,
                          "Invalid coordinate %f for collision map fill (all coordinates "
                          "should be in the range [0, %f]",
                          double(v), 1.0);
            error = buffer;
            return false;
        }
    }
    // A floor without a collision map accepts the fill and does nothing.
    if (!collision_) return true;
    DkMap& map = collision_->Map();
    uint32_t c0 = ClampedCellIndex(sx, map.Width()), c1 = ClampedCellIndex(ex, map.Width());
    uint32_t r0 = ClampedCellIndex(sy, map.Height()), r1 = ClampedCellIndex(ey, map.Height());
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    // The end row and column are excluded. On an 11 × 11 map, (0, 0) to (0.5, 0.5) fills columns
    // and rows 0 to 4, since 0.5 maps to cell 5; a start and end in one cell set nothing.
    for (uint32_t row = r0; row < r1; ++row)
        for (uint32_t column = c0; column < c1; ++column) map.Set(column, row, value);
    return true;
}

void cLogic::FillCollisionMapEnd() {
    // Cells changed by fills reach path finding only here.
    if (collision_) collision_->RebuildPathFinding();
}

// False when there is no collision map or no set cell near enough.
bool cLogic::SnapToCollisionMap(float& x, float& y) const {
    return collision_ && collision_->Snap(x, y);
}

}  // namespace kav
