// Matrices: construction helpers, products, inverse, view and projection matrices, the stack.
#include <cmath>

#include "math/matrix.h"
#include "math/matrix_stack.h"
#include "math_test_util.h"

using namespace math;
using mathtest::ExpectMatrixNear;
using mathtest::ExpectVecNear;
using mathtest::Rows;

// Second case: z = norm(at - eye) = (0.6, 0.8, 0), x = up x z = (-0.8, 0.6, 0), y = z x x = (0, 0,
// 1). These axes fill the columns, and the last row is minus each axis dotted with the eye: -0.4,
// -3, -2.2.
TEST(MathMatrix, LookAtLHTable) {
    struct Case { Vec3 eye, at, up; Matrix expected; };
    const Case cases[] = {
        {{0, 0, -2000}, {0, 0, 0}, {0, 1, 0}, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2000, 1})},
        {{1, 2, 3}, {4, 6, 3}, {0, 0, 1},
         Rows({-0.8f, 0, 0.6f, 0, 0.6f, 0, 0.8f, 0, 0, 1, 0, 0, -0.4f, -3, -2.2f, 1})},
    };
    for (const Case& c : cases) ExpectMatrixNear(MatrixLookAtLH(c.eye, c.at, c.up), c.expected);
}

TEST(MathMatrix, PerspectiveFovLHMapsNearAndFarToDepthZeroAndOne) {
    // For a fov of pi/4, ys = 1/tan(pi/8) = 2.4142 and xs = ys / aspect = ys x 0.75. [2][2] =
    // zf/(zf - zn) and [3][2] = -zn zf/(zf - zn), so z = 1 maps to 0 and z = 3000 maps to (9e6 -
    // 3000)/2999/3000 = 1, with w equal to the input z.
    const Matrix p = MatrixPerspectiveFovLH(0.7853982f, 4.0f / 3.0f, 1.0f, 3000.0f);
    EXPECT_NEAR(p.m[1][1], 2.4142135f, 1e-5f);
    EXPECT_NEAR(p.m[0][0], 2.4142135f * 0.75f, 1e-5f);
    EXPECT_NEAR(p.m[2][2], 3000.0f / 2999.0f, 1e-6f);
    EXPECT_NEAR(p.m[3][2], -3000.0f / 2999.0f, 1e-6f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    const Vec4 nearPt = Transform({0, 0, 1, 1}, p), farPt = Transform({0, 0, 3000, 1}, p);
    EXPECT_NEAR(nearPt.z / nearPt.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPt.z / farPt.w, 1.0f, 1e-5f);
}

// Expected values from numpy (/usr/bin/python3): eye (3,4,10), at (1,0,-2), up (0,1,0);
// z = norm(eye - at), x = norm(up x z), y = z x x, rows as in MatrixLookAtLH; projection with
// ys = 1/tan(fovy/2), [2][2] = zf/(zn-zf), [2][3] = -1, [3][2] = zn zf/(zn-zf).
TEST(MathMatrix, RightHandedViewAndProjection) {
    ExpectMatrixNear(MatrixLookAtRH({3, 4, 10}, {1, 0, -2}, {0, 1, 0}),
                     Rows({0.986393924f, -0.0513496166f, 0.156173762f, 0, 0, 0.949967907f, 0.312347524f, 0,
                           -0.164398987f, -0.3080977f, 0.937042571f, 0, -1.3151919f, -0.564845783f,
                           -11.0883371f, 1}));
    // With fovy 1 and aspect 1.5: ys = 1/tan(0.5) = 1.8305, xs = ys / 1.5 = 1.2203, [2][2] =
    // 200/(0.5 - 200) = -1.0025 and [3][2] = 100/(-199.5) = -0.5013.
    const Matrix p = MatrixPerspectiveFovRH(1.0f, 1.5f, 0.5f, 200.0f);
    ExpectMatrixNear(p, Rows({1.22032515f, 0, 0, 0, 0, 1.83048772f, 0, 0, 0, 0, -1.00250627f, -1, 0, 0,
                              -0.501253133f, 0}));
    // The camera looks down -Z: the eye sits at the origin, 'at' straight ahead on -Z.
    const Matrix v = MatrixLookAtRH({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    ExpectVecNear(TransformCoord({0, 0, 10}, v), {0, 0, 0});
    ExpectVecNear(TransformCoord({0, 0, 0}, v), {0, 0, -10});
    ExpectVecNear(TransformCoord({1, 2, 10}, v), {1, 2, 0});
    // Near and far planes to depth 0 and 1.
    EXPECT_NEAR(TransformCoord({0, 0, -0.5f}, p).z, 0.0f, 1e-6f);
    EXPECT_NEAR(TransformCoord({0, 0, -200.0f}, p).z, 1.0f, 1e-5f);
}

TEST(MathMatrix, RotationsTranslationScaling) {
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    // These are row-vector forms: for Y the minus sine sits in [0][2], and for X and Z it sits in
    // the lower row.
    ExpectMatrixNear(MatrixRotationY(0.5f), Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixRotationX(0.5f), Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixRotationZ(0.5f), Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixTranslation(1, 2, 3), Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    ExpectMatrixNear(MatrixScaling(2, 3, 4), Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    // Row vectors compose left to right: scale first, then translate.
    const Vec4 p = Transform({1, 1, 1, 1}, MatrixScaling(2, 2, 2) * MatrixTranslation(5, 0, 0));
    // Scaling first gives 1 x 2 + 5 = 7; translating first would give 12.
    EXPECT_FLOAT_EQ(p.x, 7.0f);
}

// Expected matrices from numpy: the column-vector Rodrigues matrix I + sin(a) K + (1 - cos(a)) K^2
// for the normalised axis, transposed for row vectors.
TEST(MathMatrix, RotationAxisTable) {
    struct Case { Vec3 axis; float angle; Matrix expected; };
    const Case cases[] = {
        {{1, 2, 3}, 0.7f, Rows({0.781639174f, 0.550117231f, -0.293957878f, 0, -0.482929284f, 0.832030134f,
                                0.272956339f, 0, 0.394739798f, -0.0713924994f, 0.916015067f, 0, 0, 0, 0, 1})},
        {{1, 1, 0}, 2.5f, Rows({0.0994281922f, 0.900571808f, -0.423183711f, 0, 0.900571808f, 0.0994281922f,
                                0.423183711f, 0, 0.423183711f, -0.423183711f, -0.801143616f, 0, 0, 0, 0, 1})},
        {{0, 0, 5}, 3.0f, Rows({-0.989992497f, 0.141120008f, 0, 0, -0.141120008f, -0.989992497f, 0, 0, 0, 0,
                                1, 0, 0, 0, 0, 1})},
        {{0, 0, 0}, 1.0f, Matrix::Identity()},  // no axis: no rotation rather than NaN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // The zero axis must give identity rather than NaN, and the last check ties the general
        // form to RotationY.
        ExpectMatrixNear(MatrixRotationAxis(c.axis, c.angle), c.expected);
    }
    ExpectMatrixNear(MatrixRotationAxis({0, 1, 0}, 0.4f), MatrixRotationY(0.4f));
}

TEST(MathMatrix, YawPitchRollRollsFirstThenPitchesThenYaws) {
    const float yaw = 0.3f, pitch = -0.8f, roll = 1.2f;
    const Matrix m = MatrixRotationYawPitchRoll(yaw, pitch, roll);
    // With row vectors the leftmost factor acts first, so roll is applied, then pitch, then yaw.
    ExpectMatrixNear(m, MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw));
    // Yaw alone turns +Z (forward) toward +X.
    ExpectVecNear(TransformNormal({0, 0, 1}, MatrixRotationYawPitchRoll(1.5707964f, 0, 0)), {1, 0, 0});
}

TEST(MathMatrix, TransformCoordDividesByWAndNormalIgnoresTranslation) {
    Matrix m = MatrixTranslation(1, 2, 3);
    m.m[3][3] = 2.0f;  // w = 2 for every point
    // (1, 1, 1) becomes (2, 3, 4) with w = 2, and the division gives (1, 1.5, 2); the normal skips
    // both the translation row and the division.
    ExpectVecNear(TransformCoord({1, 1, 1}, m), {1, 1.5f, 2});
    ExpectVecNear(TransformNormal({1, 1, 1}, m), {1, 1, 1});
    EXPECT_EQ(MatrixTranspose(MatrixTranslation(1, 2, 3)).m[0][3], 1.0f);
    EXPECT_EQ(MatrixTranspose(MatrixTranspose(m)), m);
}

// Inverses and determinants from numpy.linalg.inv / det of the same matrices.
TEST(MathMatrix, InverseTable) {
    struct Case { Matrix m, inverse; float det; };
    const Case cases[] = {
        {Rows({2, 0.5f, -1, 0, 0.3f, 1.5f, 0.2f, 0, -0.7f, 0.1f, 3, 0, 4, -2, 1.5f, 1}),
         Rows({0.608695652f, -0.217391304f, 0.217391304f, 0, -0.141304348f, 0.720108696f, -0.0951086957f, 0,
               0.14673913f, -0.0747282609f, 0.387228261f, 0, -2.9375f, 2.421875f, -1.640625f, 1}),
         7.36f},
        {Rows({1, 2, 3, 4, 0, 1, -1, 2, 3, 0, 1, 1, 2, 1, 0, 5}),
         Rows({-0.0606060606f, 0.272727273f, 0.454545455f, -0.151515152f, 0.272727273f, 1.27272727f,
               0.454545455f, -0.818181818f, 0.212121212f, -0.454545455f, -0.0909090909f, 0.0303030303f,
               -0.0303030303f, -0.363636364f, -0.272727273f, 0.424242424f}),
         -33.0f},
    };
    for (const Case& c : cases) {
        Matrix inv;
        float det = 0;
        // The determinant is checked through both MatrixInverse and MatrixDeterminant, and the
        // inverse against both product orders.
        ASSERT_TRUE(MatrixInverse(c.m, &inv, &det));
        EXPECT_NEAR(det, c.det, 1e-4f);
        EXPECT_NEAR(MatrixDeterminant(c.m), c.det, 1e-4f);
        ExpectMatrixNear(inv, c.inverse);
        ExpectMatrixNear(c.m * inv, Matrix::Identity());
        ExpectMatrixNear(inv * c.m, Matrix::Identity());
    }
}

TEST(MathMatrix, InverseRoundTripAndSingular) {
    const Matrix m = MatrixRotationY(0.3f) * MatrixScaling(2, 3, 4) * MatrixTranslation(1, -2, 5);
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(m, &inv, &det));
    // The rotation and translation each have a determinant of 1, so the determinant is the scale
    // product 2 x 3 x 4 = 24.
    EXPECT_NEAR(det, 24.0f, 1e-4f);
    ExpectMatrixNear(m * inv, Matrix::Identity(), 1e-5f);
    // A singular matrix leaves both outputs untouched.
    Matrix untouched = MatrixTranslation(7, 7, 7);
    float keptDet = 5.0f;
    EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), &untouched, &keptDet));
    // Its second row is twice the first; this call passes no determinant pointer, so that argument
    // is optional.
    EXPECT_FALSE(MatrixInverse(Rows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}), &untouched));
    ExpectMatrixNear(untouched, MatrixTranslation(7, 7, 7));
    EXPECT_EQ(keptDet, 5.0f);
}

// The stack starts at depth 1 with identity; Push copies the top, and Load and Mult act only on
// the top.
TEST(MathMatrix, Stack) {
    MatrixStack s;
    EXPECT_EQ(s.Top(), Matrix::Identity());
    s.LoadMatrix(MatrixTranslation(1, 0, 0));
    s.Push();
    EXPECT_EQ(s.Depth(), 2u);
    // MultMatrix puts the new matrix on the right, so the translation 1 is scaled to 2;
    // MultMatrixLocal puts it on the left, so the translation stays 1.
    s.MultMatrix(MatrixScaling(2, 2, 2));  // top = T * S: translation scaled too
    EXPECT_FLOAT_EQ(s.Top().m[3][0], 2.0f);
    s.LoadMatrix(MatrixTranslation(1, 0, 0));
    s.MultMatrixLocal(MatrixScaling(2, 2, 2));  // top = S * T: translation kept
    EXPECT_FLOAT_EQ(s.Top().m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(s.Top().m[0][0], 2.0f);
    // Pop drops the changed top and brings back the copy of T that Push saved.
    s.Pop();
    EXPECT_EQ(s.Top(), MatrixTranslation(1, 0, 0));
    s.Pop();  // never pops the last entry
    EXPECT_EQ(s.Top(), MatrixTranslation(1, 0, 0));
    EXPECT_EQ(s.Depth(), 1u);
    s.LoadIdentity();
    EXPECT_EQ(s.Top(), Matrix::Identity());
}
