// Ray queries. A ray is origin + t * dir with t >= 0; distances are in units of |dir|.
#pragma once
#include "math/plane.h"

namespace math {

struct TriangleHit {
    float u = 0, v = 0;  // hit point = p0 + u (p1 - p0) + v (p2 - p0)
    float dist = 0;      // ray parameter t of the hit point
};

// Ray against a triangle, both faces. Misses behind the origin, rays parallel to the triangle and
// degenerate triangles return false (out untouched); edges and corners count as hits.
bool IntersectTri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& origin, const Vec3& dir,
                  TriangleHit* out);

// Ray against a plane (either side). False when parallel or the plane is behind the origin.
bool IntersectRayPlane(const Plane& plane, const Vec3& origin, const Vec3& dir, float* t);

}  // namespace math
