#include "math/intersect.h"

#include <cmath>

namespace math {

bool IntersectTri(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& origin, const Vec3& dir,
                  TriangleHit* out) {
    // Solve origin + t dir = p0 + u e1 + v e2 by Cramer's rule.
    const Vec3 e1 = p1 - p0, e2 = p2 - p0;
    const Vec3 pv = Cross(dir, e2);
    const float det = Dot(e1, pv);
    // Parallel ray or zero-area triangle: the determinant vanishes relative to the operands' size.
    const float scale = Length(e1) * Length(pv);
    if (!(std::fabs(det) > 1e-6f * scale)) return false;
    const float inv = 1.0f / det;
    const Vec3 tv = origin - p0;
    const float u = Dot(tv, pv) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const Vec3 qv = Cross(tv, e1);
    const float v = Dot(dir, qv) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float t = Dot(e2, qv) * inv;
    if (t < 0.0f) return false;
    *out = {u, v, t};
    return true;
}

bool IntersectRayPlane(const Plane& plane, const Vec3& origin, const Vec3& dir, float* t) {
    const float denom = PlaneDotNormal(plane, dir);
    if (denom == 0.0f) return false;
    const float s = -PlaneDotCoord(plane, origin) / denom;
    if (!(s >= 0.0f) || !std::isfinite(s)) return false;
    *t = s;
    return true;
}

}  // namespace math
