/*
 * Builds, normalises and intersects planes stored as (a, b, c, d). It also builds the shadow
 * matrix, which flattens points onto the normalised plane along rays from a light.
 */
#include "math/plane.h"

#include <cmath>

namespace math {

Plane PlaneFromPointNormal(const Vec3& p, const Vec3& n) { return {n.x, n.y, n.z, -Dot(p, n)}; }

Plane PlaneFromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    // Collinear points give a zero cross product, which Normalize keeps zero, so the resulting
    // plane is all zero.
    return PlaneFromPointNormal(p1, Normalize(Cross(p2 - p1, p3 - p1)));
}

Plane PlaneNormalize(const Plane& p) {
    const float len = Length(p.Normal());
    // The negated test also returns a plane with a NaN normal length unchanged.
    if (!(len > 0.0f)) return p;
    return {p.a / len, p.b / len, p.c / len, p.d / len};
}

bool PlaneIntersectLine(const Plane& plane, const Vec3& p1, const Vec3& p2, Vec3* out) {
    const Vec3 dir = p2 - p1;
    const float denom = PlaneDotNormal(plane, dir);
    if (denom == 0.0f) return false;
    const float t = -PlaneDotCoord(plane, p1) / denom;
    // A very small nonzero denom can still overflow t to infinity, so that case is rejected here
    // as well.
    if (!std::isfinite(t)) return false;
    *out = p1 + dir * t;
    return true;
}

Matrix MatrixShadow(const Vec4& light, const Plane& plane) {
    // v * M = k v - (P . v) L, which satisfies P . (v M) = k (P . v) - (P . v) k = 0.
    const Plane p = PlaneNormalize(plane);
    // k = P . L sits on the diagonal, which makes the product of any transformed point with P come
    // out zero.
    const float k = PlaneDot(p, light);
    const float pr[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light.x, light.y, light.z, light.w};
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? k : 0.0f) - pr[i] * l[j];
    return r;
}

}  // namespace math
