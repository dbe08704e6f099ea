/*
 * Implements LocationFloors: an owned list of per-floor map sets (cLogic) and three indices,
 * current, previous and fill, that select among them. Queries go through Current(), which falls
 * back to an empty cLogic, so conversions give zero results when there is no floor. Editing runs
 * Begin (choose the fill floor), then Fill (any number of rectangles), then End (rebuild that
 * floor's path finding). Conversions chain the floor mesh between mouse rays, world space and [0,
 * 1] collision-map space, and RecalculateTarget uses previous to carry a point between floors.
 */
#include "location/location_floors.h"

#include <cstdio>

#include "location/camera.h"
#include "location/floor.h"

namespace kav {

using math::Vec2;
using math::Vec3;

namespace {

std::string Format(const char* fmt, double a, double b) {
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

// Comparisons with NaN are false, so NaN counts as outside the range.
bool InUnitRange(float v) { return v >= 0.0f && v <= 1.0f; }

Vec2 Clamp01(Vec2 p) {
    // NaN fails f >= 0 and becomes 0; for example (1.3, -0.2) becomes (1, 0).
    auto c = [](float f) { return f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f; };
    return {c(p.x), c(p.y)};
}

}  // namespace

cLogic& LocationFloors::AddFloor() {
    floors_.push_back(std::make_shared<cLogic>());
    return *floors_.back();
}

bool LocationFloors::SetCurrentFloor(unsigned n, std::string& error) {
    if (n >= floors_.size()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Invalid floor number specified: %u", n);
        error = buffer;
        return false;
    }
    // previous_ changes only on success, so RecalculateTarget can map a point from the floor just
    // left.
    previous_ = current_;
    current_ = int(n);
    return true;
}

const cLogic* LocationFloors::FloorAt(int n) const {
    return n >= 0 && size_t(n) < floors_.size() ? floors_[size_t(n)].get() : nullptr;
}

const cLogic& LocationFloors::Current() const {
    // Shared empty map set returned when current_ names no floor, so callers get a reference in
    // every case.
    static const cLogic kNoFloor;
    const cLogic* floor = FloorAt(current_);
    return floor ? *floor : kNoFloor;
}

cLogic* LocationFloors::CurrentForChange() {
    return current_ >= 0 && size_t(current_) < floors_.size() ? floors_[size_t(current_)].get()
                                                              : nullptr;
}

bool LocationFloors::FillCollisionMapBegin(unsigned floor, std::string& error) {
    if (floor >= floors_.size()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Floor %u does not exist", floor);
        error = buffer;
        return false;
    }
    // fill_ keeps this choice until the next Begin or Reset; Fill and End both use it.
    fill_ = int(floor);
    return true;
}

bool LocationFloors::FillCollisionMap(Vec2 start, Vec2 end, bool value, std::string& error) {
    // A fill floor that does not index the list, such as 0 after Reset with no floors, fails
    // without setting error. A negative fill_ turns into a huge size_t and fails too.
    if (size_t(fill_) >= floors_.size()) return false;
    return floors_[size_t(fill_)]->FillCollisionMap(start.x, start.y, end.x, end.y, value, error);
}

void LocationFloors::FillCollisionMapEnd() {
    // Rebuilds the fill floor's path finding once, after all fills, so paths see the edited cells.
    if (size_t(fill_) < floors_.size()) floors_[size_t(fill_)]->FillCollisionMapEnd();
}

std::string LocationFloors::SaveCollisionMap(unsigned floor, std::string& error) const {
    if (floor >= floors_.size()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Floor %d does not exist", int(floor));
        error = buffer;
        return {};
    }
    const auto& cmap = floors_[floor]->CollisionMap();
    // A floor without a collision map yields an empty string and no error.
    return cmap ? cmap->Save() : std::string();
}

bool LocationFloors::LoadCollisionMap(unsigned floor, const std::string& text, std::string& error) {
    if (floor >= floors_.size()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "Floor %d does not exist", int(floor));
        error = buffer;
        return false;
    }
    const auto& cmap = floors_[floor]->CollisionMap();
    // No collision map: false, with error left as it was.
    if (!cmap) return false;
    // Load refuses only text shorter than width × height; the message states both sizes, for
    // example 100 needed for a 10 × 10 map.
    if (!cmap->Load(text)) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer,
                      "The collision map of floor %d needs %zu characters, not %zu", int(floor),
                      size_t(cmap->Map().Width()) * cmap->Map().Height(), text.size());
        error = buffer;
        return false;
    }
    return true;
}

std::vector<Vec2> LocationFloors::ComputeMinPath(Vec2 start, Vec2 end, std::string& error) const {
    if (!InUnitRange(start.x) || !InUnitRange(start.y)) {
        error = Format("Trying to compute a path starting from a point outside the collision "
                       "map: (%f, %f)", start.x, start.y);
        return {};
    }
    if (!InUnitRange(end.x) || !InUnitRange(end.y)) {
        error = Format("Trying to compute a path towards a point outside the collision map: "
                       "(%f, %f)", end.x, end.y);
        return {};
    }
    const auto& cmap = Current().CollisionMap();
    std::vector<PathPoint> points;
    // No collision map or no route gives an empty path with error untouched, unlike the range
    // errors above.
    if (!cmap || !cmap->Paths().ComputeMinPath({start.x, start.y}, {end.x, end.y}, points))
        return {};
    std::vector<Vec2> path;
    path.reserve(points.size());
    for (const PathPoint& p : points) path.push_back({p.x, p.y});
    return path;
}

Vec3 LocationFloors::ConvertCMapToWorldNoHeight(Vec2 p) const {
    const auto& floor = Current().Floor();
    return floor ? floor->CMapToWorldNoHeight(p.x, p.y) : Vec3{};
}

bool LocationFloors::ConvertCMapToWorld(Vec2 p, Vec3& world, std::string& error) const {
    const auto& floor = Current().Floor();
    if (floor) {
        world = floor->CMapToWorldNoHeight(p.x, p.y);
        // Height fills world.y from world.x and world.z; a failure falls through to the error
        // below.
        if (floor->Height(world.x, world.z, world.y)) return true;
    }
    // Without a collision map, ConvertCMapCoordinates gives a default cell, which the message then
    // shows.
    const CellPos cell = Current().ConvertCMapCoordinates(p.x, p.y);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Point (%d,%d) is outside the current floor (%d)",
                  int(cell.column), int(cell.row), current_);
    error = buffer;
    return false;
}

Vec2 LocationFloors::ConvertWorldToCMap(const Vec3& v) const {
    const auto& floor = Current().Floor();
    return floor ? floor->WorldToCMap(v) : Vec2{};
}

Vec2 LocationFloors::ConvertWorldToCMapInfinite(const Vec3& v) const {
    const auto& floor = Current().Floor();
    return floor ? floor->WorldToCMapInfinite(v) : Vec2{};
}

Vec2 LocationFloors::ConvertMouseToCMap(const DkCamera& camera, const math::Viewport& viewport,
                                        float mx, float my) const {
    const auto& floor = Current().Floor();
    Vec3 origin, dir;
    if (!floor || !camera.Ray(mx, my, viewport, origin, dir)) return {};
    Vec3 hit;
    if (floor->RayHitMesh(origin, dir, hit)) return floor->WorldToCMap(hit);
    // Another floor's mesh under the mouse: its point, carried over to the current floor.
    for (size_t i = 0; floors_.size() > 1 && i < floors_.size(); ++i) {
        const auto& other = floors_[i]->Floor();
        // The current floor was already tried above, so it is skipped here.
        if (int(i) == current_ || !other || !other->RayHitMesh(origin, dir, hit)) continue;
        const Vec2 there = other->WorldToCMap(hit);
        // The conversion passes through the world without height, so the hit keeps its plan
        // position; clamping keeps the result inside the current floor's map.
        return Clamp01(floor->WorldToCMap(other->CMapToWorldNoHeight(there.x, there.y)));
    }
    return floor->WorldToCMap(floor->RayHitBox(origin, dir));
}

Vec2 LocationFloors::RecalculateTarget(Vec2 p) const {
    const cLogic* previous = FloorAt(previous_);
    const auto& floor = Current().Floor();
    // Without either mesh the point comes back unchanged. When previous_ equals current_, the
    // round trip goes through the same floor.
    if (!floor || !previous || !previous->Floor()) return p;
    return floor->WorldToCMap(previous->Floor()->CMapToWorldNoHeight(p.x, p.y));
}

}  // namespace kav
