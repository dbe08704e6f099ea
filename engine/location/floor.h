// The walkable floor of a location: an invisible triangle mesh in world space (y up) and the
// rectangle of the floor's maps, whose x-z extent carries the collision-map coordinates:
// collision-map (0, 0) is world (min.x, min.z), (1, 1) is world (max.x, max.z).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/vector.h"
#include "resources/reader.h"

namespace kav {

class DkFloor {
public:
    using Triangle = std::array<uint16_t, 3>;

    DkFloor(std::vector<math::Vec3> vertices, std::vector<Triangle> triangles, math::Vec3 corner1,
            math::Vec3 corner2);

    // "FLO", u16 V, u16 T, V x (x, y, z) f32, T x (u16 v0, v1, v2), then twice "LOC" and a
    // corner (x, y, z). Failures are written to the error channel and give an empty result.
    static std::shared_ptr<DkFloor> CreateFromFLO(Reader& read);

    const math::Vec3& Min() const { return min_; }
    const math::Vec3& Max() const { return max_; }
    const std::vector<math::Vec3>& Vertices() const { return vertices_; }
    const std::vector<Triangle>& Triangles() const { return triangles_; }
    // The area-weighted mean of the triangles' centroid heights.
    float MeanHeight() const { return meanHeight_; }

    // Collision map -> world on the floor's plane y = 0.
    math::Vec3 CMapToWorldNoHeight(float x, float y) const;
    // World -> collision map (v.y ignored), clamped to [0, 1] or not. An axis of zero extent
    // maps to 0.
    math::Vec2 WorldToCMap(const math::Vec3& v) const;
    math::Vec2 WorldToCMapInfinite(const math::Vec3& v) const;

    // The floor height at world (x, z): triangles in file order, the first that contains the
    // point (on an edge counts; only triangles wound with their normal up contain points).
    bool Height(float x, float z, float& y) const;
    // The same trying `triangle` first when it is >= 0; stores the triangle used (-1: none).
    bool Height(float x, float z, float& y, int& triangle) const;
    // Among all triangles containing (x, z), the one whose height is nearest `reference`
    // (the first on ties).
    bool HeightNear(float x, float z, float reference, float& y) const;
    // normalise((v0 - v1) x (v0 - v2)) of the triangle HeightNear picks with reference p.y;
    // (0, 0, 0) when no triangle contains (p.x, p.z).
    math::Vec3 Normal(const math::Vec3& p) const;

    // The first triangle (file order; `triangle` first when >= 0) that a ray hits from its
    // front, in front of the origin. Stores the triangle hit in `triangle` when given.
    bool RayHitMesh(const math::Vec3& origin, const math::Vec3& dir, math::Vec3& hit,
                    int* triangle = nullptr) const;
    // The ray against the floor's box: sides z = min.z, z = max.z, x = min.x, x = max.x and
    // the plane at the mean height, the nearest in front of the origin; y is 0 unless the
    // height plane won. Without any, the point 1e10 along the ray (y 0).
    math::Vec3 RayHitBox(const math::Vec3& origin, const math::Vec3& dir) const;

private:
    // Height of (x, z) on triangle i; false when the triangle does not contain the point.
    bool HeightOn(size_t i, float x, float z, float& y) const;
    bool RayHitsTriangle(size_t i, const math::Vec3& origin, const math::Vec3& dir,
                         math::Vec3& hit) const;
    int NearestTriangle(float x, float z, float reference, float* y) const;

    std::vector<math::Vec3> vertices_;
    std::vector<Triangle> triangles_;
    math::Vec3 min_, max_;
    float meanHeight_ = 0;
};

}  // namespace kav
