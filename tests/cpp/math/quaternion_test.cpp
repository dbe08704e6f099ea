// Quaternions: axis-angle, the matrix conversions both ways, products and slerp.
#include <cmath>

#include "math/quaternion.h"
#include "math_test_util.h"

using namespace math;
using mathtest::ExpectMatrixNear;
using mathtest::ExpectQuatNear;

namespace {

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
    if (Dot(a, b) < 0) ExpectQuatNear(a, {-b.x, -b.y, -b.z, -b.w});
    else ExpectQuatNear(a, b);
}

}  // namespace

// Expected quaternions (n sin(a/2), cos(a/2)) from numpy. The angles near pi make the trace negative,
// so each of the x, y and z branches of the matrix-to-quaternion conversion is taken once.
TEST(MathQuaternion, MatrixRoundTrips) {
    struct Case { Vec3 axis; float angle; Quaternion expected; };
    const Case cases[] = {
        {{1, 2, 3}, 0.7f, {0.0916432939f, 0.183286588f, 0.274929882f, 0.939372713f}},
        {{0, 0, 1}, 3.0f, {0, 0, 0.997494987f, 0.0707372017f}},
        {{1, 0, 0}, 3.1f, {0.999783764f, 0, 0, 0.0207948278f}},
        {{0, 1, 0}, -3.1f, {0, -0.999783764f, 0, 0.0207948278f}},
        {{1, 1, 0}, 2.5f, {0.67103346f, 0.67103346f, 0, 0.315322362f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const Quaternion q = QuaternionRotationAxis(c.axis, c.angle);
        ExpectQuatNear(q, c.expected);
        const Matrix m = MatrixRotationQuaternion(q);
        ExpectMatrixNear(m, MatrixRotationAxis(c.axis, c.angle));
        ExpectSameRotation(QuaternionRotationMatrix(m), q);
        ExpectMatrixNear(MatrixRotationQuaternion(QuaternionRotationMatrix(m)), m);
    }
    // The rotation part of a matrix that also translates.
    const Quaternion q = QuaternionRotationAxis({1, 2, 3}, 0.7f);
    ExpectSameRotation(QuaternionRotationMatrix(MatrixRotationQuaternion(q) * MatrixTranslation(5, 6, 7)), q);
    ExpectQuatNear(QuaternionRotationAxis({0, 0, 0}, 1.0f), Quaternion::Identity());
}

TEST(MathQuaternion, ProductRotatesByTheLeftOperandFirst) {
    const Quaternion p = QuaternionRotationAxis({1, 0, 0}, 0.6f), q = QuaternionRotationAxis({0, 1, 1}, -1.1f);
    ExpectMatrixNear(MatrixRotationQuaternion(p * q), MatrixRotationQuaternion(p) * MatrixRotationQuaternion(q));
    ExpectMatrixNear(MatrixRotationQuaternion(q * p), MatrixRotationQuaternion(q) * MatrixRotationQuaternion(p));
    ExpectQuatNear(p * Quaternion::Identity(), p);
}

TEST(MathQuaternion, Normalize) {
    ExpectQuatNear(QuaternionNormalize({0, 3, 0, 4}), {0, 0.6f, 0, 0.8f});
    const Quaternion zero = QuaternionNormalize({0, 0, 0, 0});
    EXPECT_EQ(zero, (Quaternion{0, 0, 0, 0}));
}

TEST(MathQuaternion, SlerpEndpointsAndMidpoints) {
    const Quaternion q1 = QuaternionRotationAxis({1, 2, 3}, 0.7f), q2 = QuaternionRotationAxis({0, 1, 0}, 2.0f);
    ExpectQuatNear(QuaternionSlerp(q1, q2, 0.0f), q1);
    ExpectQuatNear(QuaternionSlerp(q1, q2, 1.0f), q2);
    // numpy: theta = acos(q1.q2), (sin((1-t) theta) q1 + sin(t theta) q2) / sin(theta) at t = 0.3.
    ExpectQuatNear(QuaternionSlerp(q1, q2, 0.3f), {0.0683470416f, 0.419037891f, 0.205041125f, 0.881869642f});
    // Nearly equal rotations take the linear branch and still give the endpoints.
    const Quaternion q3 = QuaternionRotationAxis({1, 2, 3}, 0.701f);
    ExpectQuatNear(QuaternionSlerp(q1, q3, 0.0f), q1);
    ExpectQuatNear(QuaternionSlerp(q1, q3, 1.0f), q3);
    ExpectQuatNear(QuaternionSlerp(q1, q1, 0.5f), q1);
}

TEST(MathQuaternion, SlerpTakesTheShortArc) {
    // 350 degrees about Z is -10 degrees the short way: halfway is -5 degrees, not 175.
    const Quaternion from = Quaternion::Identity();
    const Quaternion to = QuaternionRotationAxis({0, 0, 1}, 350.0f * 3.14159265f / 180.0f);
    ASSERT_LT(Dot(from, to), 0.0f);
    const float half = 2.5f * 3.14159265f / 180.0f;
    ExpectQuatNear(QuaternionSlerp(from, to, 0.5f), {0, 0, -std::sin(half), std::cos(half)});
    // At t = 1 the result is the negated end: the same rotation.
    ExpectQuatNear(QuaternionSlerp(from, to, 1.0f), {-to.x, -to.y, -to.z, -to.w});
    ExpectMatrixNear(MatrixRotationQuaternion(QuaternionSlerp(from, to, 1.0f)), MatrixRotationQuaternion(to));
}
