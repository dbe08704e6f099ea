// The floors of a location and the operations that choose among them: the current, previous
// and fill floor, the map operations on a given floor, paths, and every coordinate conversion
// between mouse, collision map and world. `cLocation` holds one and forwards to it.
//
// Operations that can fail return their default result and put the text of the pending
// error into `error`; the caller sets it with its own source and line.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "location/location_maps.h"
#include "location/path_finding.h"
#include "math/project.h"
#include "math/vector.h"

namespace kav {

class DkCamera;

class LocationFloors {
public:
    // Appends an empty floor (the load fills its slots) and returns it.
    cLogic& AddFloor();
    size_t Count() const { return floors_.size(); }
    const std::shared_ptr<cLogic>& Floor(size_t n) const { return floors_[n]; }

    int CurrentFloor() const { return current_; }
    int PreviousFloor() const { return previous_; }
    int FillFloor() const { return fill_; }
    // n < Count(): previous := current, current := n. Else "Invalid floor number specified: %u".
    bool SetCurrentFloor(unsigned n, std::string& error);
    // Current, previous and fill floor back to 0 (after loading).
    void Reset() { current_ = previous_ = fill_ = 0; }
    // The current floor's maps; an empty set (answering every query's default) when the
    // location has no floors.
    const cLogic& Current() const;
    // The current floor's maps to change (map swaps); null when the location has no floors.
    cLogic* CurrentForChange();

    // Collision-map editing on a chosen floor. Unlike the bare choice of a fill floor, a
    // floor that does not exist is refused, so fills never reach past the floors.
    bool FillCollisionMapBegin(unsigned floor, std::string& error);
    bool FillCollisionMap(math::Vec2 start, math::Vec2 end, bool value, std::string& error);
    void FillCollisionMapEnd();
    std::string SaveCollisionMap(unsigned floor, std::string& error) const;
    bool LoadCollisionMap(unsigned floor, const std::string& text, std::string& error);

    // The path on the current floor in collision-map coordinates; empty with an error for a
    // point outside [0, 1] (NaN too) and without one when there is no route.
    std::vector<math::Vec2> ComputeMinPath(math::Vec2 start, math::Vec2 end, std::string& error) const;

    // Conversions on the current floor (Part of the floor: DkFloor). Without a floor mesh
    // the results are zero.
    math::Vec3 ConvertCMapToWorldNoHeight(math::Vec2 p) const;
    // With the floor height at p; a point on no triangle: "Point (%d,%d) is outside the
    // current floor (%d)" with p's collision-map cell.
    bool ConvertCMapToWorld(math::Vec2 p, math::Vec3& world, std::string& error) const;
    math::Vec2 ConvertWorldToCMap(const math::Vec3& v) const;
    math::Vec2 ConvertWorldToCMapInfinite(const math::Vec3& v) const;
    // The collision-map point under the mouse: the camera's ray on the current floor's mesh,
    // else on the other floors' meshes in index order (carried over to the current floor),
    // else on the current floor's box; clamped to [0, 1].
    math::Vec2 ConvertMouseToCMap(const DkCamera& camera, const math::Viewport& viewport,
                                  float mx, float my) const;
    // p on the previous floor re-expressed on the current one (world without height between).
    math::Vec2 RecalculateTarget(math::Vec2 p) const;

private:
    const cLogic* FloorAt(int n) const;

    std::vector<std::shared_ptr<cLogic>> floors_;
    int current_ = 0, previous_ = 0, fill_ = 0;
};

}  // namespace kav
