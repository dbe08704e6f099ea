// Result names and vertex-format layouts (no GL needed).
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/fvf_layout.h"
#include "platform/gfx/gfx_device.h"

using namespace gfx;

// A result code with no name prints as its hexadecimal value.
TEST(GfxTypes, ResultNames) {
    const std::pair<Result, std::string> cases[] = {
        {OK, "D3D_OK"}, {ERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {ERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"}, {ERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {ERR_INVALIDCALL, "D3DERR_INVALIDCALL"}, {ERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {ERR_OUTOFMEMORY, "E_OUTOFMEMORY"}, {ERR_FAIL, "E_FAIL"},
        {Result(0x88760870u), "0x88760870"},
    };
    for (const auto& [r, name] : cases) EXPECT_EQ(ResultName(r), name);
    // The numeric values of these two codes are pinned, not only their names.
    EXPECT_EQ(uint32_t(ERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(uint32_t(ERR_DEVICENOTRESET), 0x88760869u);
}

TEST(GfxTypes, FvfStridesAndOffsets) {
    // An offset of -1 means the format has no such element; weights counts the blend weights.
    struct Case { uint32_t fvf, stride; int normal, psize, diffuse, specular; uint32_t tex0, weights; };
    // For example, FVF_XYZ|FVF_PSIZE|FVF_DIFFUSE has 12 bytes of position, a 4-byte point size at
    // 12 and diffuse at 16, giving a stride of 20.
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
        // FvfStride and the stride inside the full layout must agree for every case.
        EXPECT_EQ(FvfStride(c.fvf), c.stride);
        const FvfLayout l = FvfLayout::From(c.fvf);
        ASSERT_TRUE(l.valid);
        EXPECT_EQ(l.stride, c.stride);
        EXPECT_EQ(l.normalOffset, c.normal);
        EXPECT_EQ(l.psizeOffset, c.psize);
        EXPECT_EQ(l.diffuseOffset, c.diffuse);
        EXPECT_EQ(l.specularOffset, c.specular);
        // Rows without texture sets leave the tex0 column unchecked.
        if (l.texSets) { EXPECT_EQ(l.texOffset[0], c.tex0); }
        EXPECT_EQ(l.weights, c.weights);
    }
    // Texture-coordinate size bits: set 0 with 3 floats, set 1 with 1 float.
    EXPECT_EQ(FvfStride(FVF_XYZ | FVF_TEX2 | (1u << 16) | (3u << 18)), 12u + 12u + 4u);
    // A diffuse colour alone does not make a valid layout.
    EXPECT_FALSE(FvfLayout::From(FVF_DIFFUSE).valid);
}
