// Rotation quaternions (x, y, z, w) = (sin(a/2) * axis, cos(a/2)), in the same row-vector
// convention as the matrices: MatrixRotationQuaternion(p * q) == MatrixRotationQuaternion(p) *
// MatrixRotationQuaternion(q), i.e. p * q rotates by p first, then by q.
#pragma once
#include "math/matrix.h"

namespace math {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    static Quaternion Identity() { return {}; }
    bool operator==(const Quaternion&) const = default;
};

// p first, then q (the Hamilton product q p).
Quaternion operator*(const Quaternion& p, const Quaternion& q);
inline float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Unit quaternion; a zero quaternion stays zero.
Quaternion QuaternionNormalize(const Quaternion& q);
// Rotation by a about axis (normalised here; a zero axis gives the identity).
Quaternion QuaternionRotationAxis(const Vec3& axis, float a);
// Rotation part of a matrix whose upper 3x3 is a pure rotation.
Quaternion QuaternionRotationMatrix(const Matrix& m);
// Rotation matrix of q; q is used as given, not normalised.
Matrix MatrixRotationQuaternion(const Quaternion& q);
// Spherical interpolation along the shorter arc (q2 is negated when the dot product is negative);
// nearly equal rotations interpolate linearly. The result is not renormalised.
Quaternion QuaternionSlerp(const Quaternion& q1, const Quaternion& q2, float t);

}  // namespace math
