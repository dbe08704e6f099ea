// Planes a x + b y + c z + d = 0 and the planar-shadow matrix.
#pragma once
#include "math/matrix.h"

namespace math {

struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
    Vec3 Normal() const { return {a, b, c}; }
    bool operator==(const Plane&) const = default;
};

// (a, b, c) = n, d = -p.n; n is used as given (not normalised).
Plane PlaneFromPointNormal(const Vec3& p, const Vec3& n);
// Plane through three points with the unit normal (p2 - p1) x (p3 - p1); all zero when the points
// are collinear.
Plane PlaneFromPoints(const Vec3& p1, const Vec3& p2, const Vec3& p3);
// Scaled so that |(a, b, c)| = 1; a plane with a zero normal stays as it is.
Plane PlaneNormalize(const Plane& p);
// a x + b y + c z + d: signed distance times |normal|.
inline float PlaneDotCoord(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }
inline float PlaneDotNormal(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }
inline float PlaneDot(const Plane& p, const Vec4& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w; }
// Where the infinite line through p1 and p2 meets the plane; false (out untouched) when the line is
// parallel to the plane or p1 == p2.
bool PlaneIntersectLine(const Plane& plane, const Vec3& p1, const Vec3& p2, Vec3* out);

// Flattens geometry onto a plane as seen from a light. light.w = 1: point light at (x, y, z);
// light.w = 0: directional light, (x, y, z) pointing toward the light. The plane's normal must face
// the light, otherwise projected points get a negative w.
Matrix MatrixShadow(const Vec4& light, const Plane& plane);

}  // namespace math
