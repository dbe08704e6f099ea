// Matrix helpers, result names and vertex-format layouts (no GL needed).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/gfx/fvf_layout.h"
#include "platform/gfx/gfx_device.h"

using namespace gfx;

namespace {

// Compares element by element and reports the failing row and column.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "at [" << r << "][" << c << "]";
}

// Values fill row by row: entry i goes to row i/4, column i%4. Callers pass exactly 16.
Matrix Rows(std::initializer_list<float> v) {
    Matrix m;
    int i = 0;
    for (float f : v) m.m[i / 4][i % 4] = f, ++i;
    return m;
}

// Multiplies a row vector by the matrix (v * M), so translation sits in row 3. This is the
// convention the expected matrices here are written in.
Vec4 Transform(const Vec4& v, const Matrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

}  // namespace

// Second case: z = (3, 4, 0)/5 = (0.6, 0.8, 0) and x = up × z = (-0.8, 0.6, 0), so y = (0, 0, 1).
// Row 3 is (-x.eye, -y.eye, -z.eye) = (-0.4, -3, -2.2).
TEST(GfxMath, LookAtLHTable) {
    struct Case { Vec3 eye, at, up; Matrix expected; };
    const Case cases[] = {
        {{0, 0, -2000}, {0, 0, 0}, {0, 1, 0}, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2000, 1})},
        {{1, 2, 3}, {4, 6, 3}, {0, 0, 1},
         Rows({-0.8f, 0, 0.6f, 0, 0.6f, 0, 0.8f, 0, 0, 1, 0, 0, -0.4f, -3, -2.2f, 1})},
    };
    for (const Case& c : cases) ExpectMatrixNear(MatrixLookAtLH(c.eye, c.at, c.up), c.expected);
}

TEST(GfxMath, PerspectiveFovLHMapsNearAndFarToDepthZeroAndOne) {
    // The field of view is pi/4, so yScale = cot(pi/8), about 2.4142, and xScale = yScale / (4/3).
    const Matrix p = MatrixPerspectiveFovLH(0.7853982f, 4.0f / 3.0f, 1.0f, 3000.0f);
    EXPECT_NEAR(p.m[1][1], 2.4142135f, 1e-5f);
    EXPECT_NEAR(p.m[0][0], 2.4142135f * 0.75f, 1e-5f);
    EXPECT_NEAR(p.m[2][2], 3000.0f / 2999.0f, 1e-6f);
    EXPECT_NEAR(p.m[3][2], -3000.0f / 2999.0f, 1e-6f);
    // m[2][3] = 1 copies view z into w, which makes the divide by w perspective-correct.
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // At the near plane z' = 3000/2999 - 3000/2999 = 0. At the far plane z' = 3000 * 3000/2999 -
    // 3000/2999 = 3000 and w = 3000, giving 1.
    const Vec4 nearPt = Transform({0, 0, 1, 1}, p), farPt = Transform({0, 0, 3000, 1}, p);
    EXPECT_NEAR(nearPt.z / nearPt.w, 0.0f, 1e-6f);
    EXPECT_NEAR(farPt.z / farPt.w, 1.0f, 1e-5f);
}

TEST(GfxMath, RotationsTranslationScaling) {
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    ExpectMatrixNear(MatrixRotationY(0.5f), Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixRotationX(0.5f), Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixRotationZ(0.5f), Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    ExpectMatrixNear(MatrixTranslation(1, 2, 3), Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    ExpectMatrixNear(MatrixScaling(2, 3, 4), Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    // Row vectors compose left to right: scale first, then translate.
    const Vec4 p = Transform({1, 1, 1, 1}, MatrixScaling(2, 2, 2) * MatrixTranslation(5, 0, 0));
    EXPECT_FLOAT_EQ(p.x, 7.0f);
}

TEST(GfxMath, InverseAndSingular) {
    const Matrix m = MatrixRotationY(0.3f) * MatrixScaling(2, 3, 4) * MatrixTranslation(1, -2, 5);
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(m, &inv, &det));
    // The rotation has determinant 1 and the translation does not change it, so det = 2 * 3 * 4 =
    // 24.
    EXPECT_NEAR(det, 24.0f, 1e-4f);
    ExpectMatrixNear(m * inv, Matrix::Identity(), 1e-5f);
    Matrix untouched = MatrixTranslation(7, 7, 7);
    // A zero scale makes the matrix singular. The call fails, leaves its output untouched and
    // works without the det pointer.
    EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), &untouched));
    ExpectMatrixNear(untouched, MatrixTranslation(7, 7, 7));
}

TEST(GfxMath, MatrixStack) {
    MatrixStack s;
    EXPECT_EQ(s.Top(), Matrix::Identity());
    s.LoadMatrix(MatrixTranslation(1, 0, 0));
    s.Push();
    // After Push the new top starts as a copy of T, so T * S scales the translation 1 to 2.
    s.MultMatrix(MatrixScaling(2, 2, 2));  // top = T * S: translation scaled too
    EXPECT_FLOAT_EQ(s.Top().m[3][0], 2.0f);
    s.LoadMatrix(MatrixTranslation(1, 0, 0));
    s.MultMatrixLocal(MatrixScaling(2, 2, 2));  // top = S * T: translation kept
    EXPECT_FLOAT_EQ(s.Top().m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(s.Top().m[0][0], 2.0f);
    // Pop brings back the T that was on top before Push, not the matrix last loaded at the pushed
    // level.
    s.Pop();
    EXPECT_EQ(s.Top(), MatrixTranslation(1, 0, 0));
    s.Pop();  // never pops the last entry
    EXPECT_EQ(s.Top(), MatrixTranslation(1, 0, 0));
    s.LoadIdentity();
    EXPECT_EQ(s.Top(), Matrix::Identity());
}

// Known codes map to their names. An unknown code prints as 0x followed by eight uppercase hex
// digits.
TEST(GfxTypes, ResultNames) {
    const std::pair<Result, std::string> cases[] = {
        {OK, "D3D_OK"}, {ERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {ERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"}, {ERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {ERR_INVALIDCALL, "D3DERR_INVALIDCALL"}, {ERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {ERR_OUTOFMEMORY, "E_OUTOFMEMORY"}, {ERR_FAIL, "E_FAIL"},
        {Result(0x88760870u), "0x88760870"},
    };
    for (const auto& [r, name] : cases) EXPECT_EQ(ResultName(r), name);
    // The device-loss codes are also held to exact numeric values, not just names.
    EXPECT_EQ(uint32_t(ERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(uint32_t(ERR_DEVICENOTRESET), 0x88760869u);
}

TEST(GfxTypes, FvfStridesAndOffsets) {
    // An offset of -1 means the component is absent. weights counts the blend weights that hold
    // real weights.
    struct Case { uint32_t fvf, stride; int normal, psize, diffuse, specular; uint32_t tex0, weights; };
    // Example: the blended row with normal, diffuse and one texture set has xyz 12 plus one weight
    // 4, so the normal is at 16, diffuse at 28, the texture at 32 and the stride is 40. With
    // FVF_LASTBETA_UBYTE4, the second of two betas is not counted as a weight, so weights is 1.
    const Case cases[] = {
        {0x142, 24, -1, -1, 12, -1, 16, 0},
        {0x144, 28, -1, -1, 16, -1, 20, 0},
        {0x152, 36, 12, -1, 24, -1, 28, 0},
        {FVF_XYZB1 | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1, 40, 16, -1, 28, -1, 32, 1},
        {FVF_XYZB3 | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2, 48, -1, -1, 24, 28, 32, 3},
        {FVF_XYZ | FVF_PSIZE | FVF_DIFFUSE, 20, -1, 12, 16, -1, 0, 0},
        {FVF_XYZB2 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL, 32, 20, -1, -1, -1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        EXPECT_EQ(FvfStride(c.fvf), c.stride);
        const FvfLayout l = FvfLayout::From(c.fvf);
        ASSERT_TRUE(l.valid);
        EXPECT_EQ(l.stride, c.stride);
        EXPECT_EQ(l.normalOffset, c.normal);
        EXPECT_EQ(l.psizeOffset, c.psize);
        EXPECT_EQ(l.diffuseOffset, c.diffuse);
        EXPECT_EQ(l.specularOffset, c.specular);
        // tex0 is checked only when texture sets exist; rows without textures carry 0 there.
        if (l.texSets) { EXPECT_EQ(l.texOffset[0], c.tex0); }
        EXPECT_EQ(l.weights, c.weights);
    }
    // Texture-coordinate size bits: set 0 with 3 floats, set 1 with 1 float.
    EXPECT_EQ(FvfStride(FVF_XYZ | FVF_TEX2 | (1u << 16) | (3u << 18)), 12u + 12u + 4u);
    // A format with no position type cannot be laid out.
    EXPECT_FALSE(FvfLayout::From(FVF_DIFFUSE).valid);
}
