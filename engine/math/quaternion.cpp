/*
 * Implements the quaternion product, normalisation, conversion to and from rotation matrices, and
 * slerp. Everything uses the row-vector convention, so MatrixRotationQuaternion fills the
 * transpose of the familiar column-vector rotation matrix. QuaternionRotationMatrix reads the same
 * element positions back.
 */
#include "math/quaternion.h"

#include <cmath>

namespace math {

Quaternion operator*(const Quaternion& p, const Quaternion& q) {
    // Hamilton product q p.
    return {q.w * p.x + q.x * p.w + q.y * p.z - q.z * p.y,
            q.w * p.y - q.x * p.z + q.y * p.w + q.z * p.x,
            q.w * p.z + q.x * p.y - q.y * p.x + q.z * p.w,
            q.w * p.w - q.x * p.x - q.y * p.y - q.z * p.z};
}

Quaternion QuaternionNormalize(const Quaternion& q) {
    const float len = std::sqrt(Dot(q, q));
    // A zero or NaN length gives the zero quaternion instead of dividing by it.
    if (!(len > 0.0f)) return {0, 0, 0, 0};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Quaternion QuaternionRotationAxis(const Vec3& axis, float a) {
    const Vec3 n = Normalize(axis);
    // Normalize leaves a zero axis at zero, and that case is caught here.
    if (n == Vec3{}) return Quaternion::Identity();
    const float s = std::sin(a / 2.0f);
    return {n.x * s, n.y * s, n.z * s, std::cos(a / 2.0f)};
}

Quaternion QuaternionRotationMatrix(const Matrix& mat) {
    const auto& m = mat.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // Divide by the largest of 4w, 4x, 4y, 4z to stay away from cancellation.
    if (trace > 0.0f) {
        // With a positive trace, w is the largest component. For the identity, trace is 3, so s =
        // 4 and w = 1, and x, y and z come out 0 from the off-diagonal differences.
        const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
        return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4.0f};
    }
    // Otherwise the branch picks the largest diagonal element, and that element's component
    // becomes the divisor.
    if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;  // 4x
        return {s / 4.0f, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    }
    if (m[1][1] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;  // 4y
        return {(m[0][1] + m[1][0]) / s, s / 4.0f, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    }
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;  // 4z
    return {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4.0f, (m[0][1] - m[1][0]) / s};
}

Matrix MatrixRotationQuaternion(const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix r = Matrix::Identity();
    r.m[0][0] = 1 - 2 * (y * y + z * z); r.m[0][1] = 2 * (x * y + z * w);     r.m[0][2] = 2 * (x * z - y * w);
    r.m[1][0] = 2 * (x * y - z * w);     r.m[1][1] = 1 - 2 * (x * x + z * z); r.m[1][2] = 2 * (y * z + x * w);
    r.m[2][0] = 2 * (x * z + y * w);     r.m[2][1] = 2 * (y * z - x * w);     r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

Quaternion QuaternionSlerp(const Quaternion& q1, const Quaternion& q2, float t) {
    float d = Dot(q1, q2);
    Quaternion b = q2;
    // q and -q are the same rotation, so flipping b makes the interpolation take the shorter arc.
    if (d < 0.0f) {
        d = -d;
        b = {-q2.x, -q2.y, -q2.z, -q2.w};
    }
    float k1 = 1.0f - t, k2 = t;
    // Near d = 1 the angle is so small that sin(theta) approaches zero. In that case the linear
    // weights 1 - t and t set above are kept.
    if (1.0f - d > 0.001f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        k1 = std::sin((1.0f - t) * theta) / s;
        k2 = std::sin(t * theta) / s;
    }
    return {k1 * q1.x + k2 * b.x, k1 * q1.y + k2 * b.y, k1 * q1.z + k2 * b.z, k1 * q1.w + k2 * b.w};
}

}  // namespace math
