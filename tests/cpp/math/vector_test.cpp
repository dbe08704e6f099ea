// Vector arithmetic, including the zero-vector cases that must not produce NaN.
#include <cmath>

#include "math/vector.h"
#include "math_test_util.h"

using namespace math;

TEST(MathVector, Arithmetic) {
    const Vec3 a{1, 2, 3}, b{4, -5, 6};
    EXPECT_EQ(a + b, (Vec3{5, -3, 9}));
    EXPECT_EQ(a - b, (Vec3{-3, 7, -3}));
    EXPECT_EQ(a * 2.0f, (Vec3{2, 4, 6}));
    EXPECT_EQ(-a, (Vec3{-1, -2, -3}));
    // 1*4 + 2*-5 + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(Dot(a, b), 12.0f);
    // (1,2,3) x (4,-5,6) = (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4) by hand.
    EXPECT_EQ(Cross(a, b), (Vec3{27, 6, -13}));
    // Pythagorean quadruples keep the lengths exact: sqrt(4 + 9 + 36) = 7 here, sqrt(9 + 16) = 5
    // and sqrt(4) = 2 below.
    EXPECT_FLOAT_EQ(Length(Vec3{2, 3, 6}), 7.0f);
    EXPECT_FLOAT_EQ(Length(Vec2{3, 4}), 5.0f);
    EXPECT_FLOAT_EQ(Length(Vec4{1, 1, 1, 1}), 2.0f);
    EXPECT_FLOAT_EQ(Dot(Vec4{1, 2, 3, 4}, Vec4{1, 1, 1, 2}), 14.0f);
    // Each component moves a quarter of the way: 0 + 0.25 * 10 = 2.5 and 10 + 0.25 * 10 = 12.5,
    // both exact in float, so EXPECT_EQ holds.
    EXPECT_EQ(Lerp(Vec2{0, 10}, Vec2{10, 20}, 0.25f), (Vec2{2.5f, 12.5f}));
    EXPECT_EQ(Lerp(a, b, 0.0f), a);
    EXPECT_EQ(Lerp(a, b, 1.0f), b);
}

TEST(MathVector, NormalizeKeepsZeroZero) {
    mathtest::ExpectVecNear(Normalize(Vec3{0, 3, 4}), {0, 0.6f, 0.8f});
    // A zero length would divide by zero, so each of the three vector sizes is checked to come
    // back as the exact zero vector.
    EXPECT_EQ(Normalize(Vec3{}), Vec3{});
    EXPECT_EQ(Normalize(Vec2{}), Vec2{});
    EXPECT_EQ(Normalize(Vec4{}), Vec4{});
    // The length is sqrt(8) = 2 sqrt(2), so x and w become 2 / (2 sqrt(2)) = sqrt(0.5), which is
    // not exact in float and is compared within 1e-6.
    const Vec4 n = Normalize(Vec4{2, 0, 0, 2});
    EXPECT_NEAR(n.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(n.w, std::sqrt(0.5f), 1e-6f);
}
