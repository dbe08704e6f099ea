// Texture formats: the CPU block decoder, and every format drawn 1:1 through the device.
#include <cstring>

#include "gfx_test_env.h"
#include "platform/gfx/texture_formats.h"

using namespace gfx;
using namespace gfxtest;

namespace {

// One decoded texel in the decoder's output byte order: blue, green, red, alpha.
struct Texel { uint8_t b, g, r, a; };

// Reads texel i of a decoded 4x4 block, 64 bytes in row-major order, so indices 0 to 3 are row 0
// and index 4 starts row 1.
Texel At(const uint8_t* bgra, int i) { return {bgra[4 * i], bgra[4 * i + 1], bgra[4 * i + 2], bgra[4 * i + 3]}; }

// Each channel is compared on its own, so a failure names the channel that differs.
void ExpectTexel(const Texel& t, int b, int g, int r, int a) {
    EXPECT_EQ(t.b, b);
    EXPECT_EQ(t.g, g);
    EXPECT_EQ(t.r, r);
    EXPECT_EQ(t.a, a);
}

}  // namespace

TEST(GfxDxtDecode, Dxt1FourAndThreeColourModes) {
    // c0 red > c1 blue: four colours; row 0 indices 0, 1, 2, 3.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint8_t out[64];
    // The colour words are little-endian RGB565: 0x00,0xF8 gives c0 = 0xF800, pure red, and
    // 0x1F,0x00 gives c1 = 0x001F, pure blue. Index byte 0xE4 is 11 10 01 00 read from the low
    // bits up, so row 0 gets indices 0, 1, 2, 3, and the zero bytes put every other row on index
    // 0.
    DecodeDxtBlock(FMT_DXT1, four, out);
    ExpectTexel(At(out, 0), 0, 0, 255, 255);
    ExpectTexel(At(out, 1), 255, 0, 0, 255);
    // Index 2 is (2 c0 + c1) / 3: red 2 * 255 / 3 = 170, blue 255 / 3 = 85. Index 3 swaps them to
    // red 85 and blue 170.
    ExpectTexel(At(out, 2), 85, 0, 170, 255);
    ExpectTexel(At(out, 3), 170, 0, 85, 255);
    ExpectTexel(At(out, 4), 0, 0, 255, 255);  // row 1 all index 0
    // c0 blue <= c1 red: three colours and transparent black.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    DecodeDxtBlock(FMT_DXT1, three, out);
    // With c0 <= c1, index 2 is the midpoint (c0 + c1) / 2, so 255 / 2 rounds down to 127 in red
    // and blue, and index 3 is black with alpha 0.
    ExpectTexel(At(out, 2), 127, 0, 127, 255);
    ExpectTexel(At(out, 3), 0, 0, 0, 0);
}

TEST(GfxDxtDecode, Dxt3ExplicitAlphaAndFourColourMode) {
    uint8_t block[16] = {0x20, 0xF7, 0, 0, 0, 0, 0, 0,  // alpha row 0: 0, 2, 7, 15
                         0x1F, 0x00, 0x00, 0xF8, 0xFF, 0, 0, 0};  // c0 <= c1 but still 4 colours
    uint8_t out[64];
    DecodeDxtBlock(FMT_DXT3, block, out);
    // Alphas are read low nibble first: 0x20 gives texels 0 and 1 the values 0 and 2, and 0xF7
    // gives 7 and 15. Each 4-bit value is multiplied by 17, so 2 becomes 34, 7 becomes 119 and 15
    // becomes 255.
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 34);
    EXPECT_EQ(out[11], 119);
    EXPECT_EQ(out[15], 255);
    // Index byte 0xFF puts all of row 0 on index 3. With c0 blue and c1 red this gives blue 85 and
    // red 170, while the alpha comes from nibble 0.
    ExpectTexel(At(out, 0), 85, 0, 170, 0);  // index 3 = (c0 + 2 c1) / 3
}

TEST(GfxDxtDecode, Dxt5AlphaInterpolationBothModes) {
    struct Case { uint8_t a0, a1, bits0; uint8_t bits1; int expected[4]; };
    // Each texel takes three index bits, least significant first. In the first case 0x0E88 splits
    // into 0, 1, 2, 7; since a0 > a1, index 2 is (6 * 255) / 7 = 218 and index 7 is 255 / 7 = 36.
    // In the second case 0x00BE splits into 6, 7, 2, 0; since a0 <= a1, index 2 is 255 / 5 = 51,
    // index 6 is 0 and index 7 is 255.
    const Case cases[] = {
        {255, 0, 0x88, 0x0E, {255, 0, 218, 36}},  // indices 0, 1, 2, 7 (eight-alpha mode)
        {0, 255, 0xBE, 0x00, {0, 255, 51, 0}},    // indices 6, 7, 2, 0 (six-alpha mode)
    };
    for (const Case& c : cases) {
        // Both colour endpoints are 0xF800 and all colour indices are zero, so every texel is red
        // and only the alpha varies.
        uint8_t block[16] = {c.a0, c.a1, c.bits0, c.bits1, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
        uint8_t out[64];
        DecodeDxtBlock(FMT_DXT5, block, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[4 * i + 3], c.expected[i]) << "texel " << i;
        EXPECT_EQ(out[2], 255);  // colour red
    }
}

class GfxFormats : public GfxTest {};

TEST_F(GfxFormats, EveryFormatDrawsItsColour) {
    // texel holds the raw bytes of one texel, or for block formats one whole 4x4 block. For
    // example the A8R8G8B8 bytes 20 40 FF 80 are blue, green, red, alpha in memory order, giving
    // 0x80FF4020, and A4R4G4B4 alpha nibble 8 widens to 0x88. Block formats get tolerance 2.
    struct Case { Format format; std::vector<uint8_t> texel; Color expected; int tolerance; };
    const Case cases[] = {
        {FMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}, 0x80FF4020, 1},
        {FMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0x00}, 0xFFFF4020, 1},
        {FMT_R8G8B8, {0x20, 0x40, 0xFF}, 0xFFFF4020, 1},
        {FMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FF, 1},
        {FMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000, 1},
        {FMT_A1R5G5B5, {0xE0, 0x03}, 0x0000FF00, 1},
        {FMT_A4R4G4B4, {0x0F, 0x8F}, 0x88FF00FF, 1},
        {FMT_X4R4G4B4, {0x00, 0x0F}, 0xFFFF0000, 1},
        {FMT_R3G3B2, {0xE0}, 0xFFFF0000, 1},
        {FMT_A8, {0x80}, 0x80000000, 1},
        {FMT_L8, {0x40}, 0xFF404040, 1},
        {FMT_A8L8, {0x40, 0x80}, 0x80404040, 1},
        {FMT_A8R3G3B2, {0xE0, 0x80}, 0x80FF0000, 1},
        {FMT_A4L4, {0x8F}, 0x88FFFFFF, 1},
        {FMT_DXT1, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFFFF0000, 2},
        {FMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}, 0x8800FF00, 2},
        {FMT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0}, 0x800000FF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        std::shared_ptr<Texture> tex;
        ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, c.format, POOL_MANAGED, &tex), OK);
        LockedRect lr;
        ASSERT_EQ(tex->Lock(0, &lr, nullptr, 0), OK);
        // A 4x4 block-compressed texture is one block, so a single copy of its 8 or 16 bytes fills
        // it. Other formats copy the texel into all sixteen positions, stepping rows by the pitch.
        const bool blocks = IsBlockCompressed(c.format);
        const int rows = blocks ? 1 : 4, perRow = blocks ? 1 : 4;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < perRow; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * int(c.texel.size()),
                            c.texel.data(), c.texel.size());
        ASSERT_EQ(tex->Unlock(0), OK);
        dev_->SetTexture(0, tex);
        // The white vertex colour leaves the texel as stored, and the quad maps the 4x4 texture
        // one texel per pixel.
        DrawRect(0, 0, 4, 4, 0, 0xFFFFFFFF);
        // Alpha is compared too, so formats without alpha must read back 255 and A1R5G5B5 with its
        // bit clear must read back 0.
        ExpectPixel(1, 1, c.expected, c.tolerance, true);
        ExpectPixel(3, 3, c.expected, c.tolerance, true);
    }
}

TEST_F(GfxFormats, PreTransformedQuadCopiesTexelsOneToOne) {
    std::vector<Color> texels(8 * 8);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = ColorARGB(255, i * 4, 255 - i * 3, (i * 37) & 255);
    auto tex = MakeArgbTexture(8, 8, texels);
    ASSERT_NE(tex, nullptr);
    dev_->SetTexture(0, tex);
    DrawRect(0, 0, 8, 8, 0, 0xFFFFFFFF);
    // A second copy at an offset checks that the mapping does not depend on the quad starting at
    // the origin.
    DrawRect(20, 30, 28, 38, 0, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ExpectPixel(x, y, texels[y * 8 + x], 0);
            ExpectPixel(20 + x, 30 + y, texels[y * 8 + x], 0);
        }
    ExpectPixel(8, 0, 0xFF000000, 0);   // nothing spills past the quad
    ExpectPixel(19, 30, 0xFF000000, 0);
}

TEST_F(GfxFormats, AddressModesWrapClampMirror) {
    auto tex = MakeArgbTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    dev_->SetTexture(0, tex);
    // Four pixels wide, u from 0 to 2: texel centres at u = 0.25, 0.75, 1.25, 1.75.
    const RhwVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 2, 0},
                            {-0.5f, 0.5f, 0, 1, 0xFFFFFFFF, 0, 1}, {3.5f, 0.5f, 0, 1, 0xFFFFFFFF, 2, 1}};
    struct Case { uint32_t mode; Color expected[4]; };
    const Case cases[] = {
        {TADDRESS_WRAP, {0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00}},
        {TADDRESS_CLAMP, {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}},
        {TADDRESS_MIRROR, {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000}},
    };
    // Set once outside the loop; only the U address mode changes between cases.
    dev_->SetVertexShader(kRhwFvf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dev_->SetTextureStageState(0, TSS_ADDRESSU, c.mode);
        // Texel coordinates are u * 2, so the four pixel centres fall at 0.5, 1.5, 2.5 and 3.5 in
        // a two-texel texture. Wrap maps 2.5 back to texel 0, clamp pins both outer centres to
        // texel 1, and mirror reflects 2.5 to 1.5 and 3.5 to 0.5.
        ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), OK);
        for (int x = 0; x < 4; ++x) ExpectPixel(x, 0, c.expected[x], 0);
    }
}

TEST_F(GfxFormats, LockChecksLevelsRectsAndDoubleLocks) {
    std::shared_ptr<Texture> tex;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 0, 0, FMT_R5G6B5, POOL_MANAGED, &tex), OK);
    EXPECT_EQ(tex->LevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    EXPECT_EQ(tex->Width(2), 2u);
    EXPECT_EQ(tex->Height(3), 1u);
    LockedRect lr;
    const Rect inside{1, 1, 3, 2};
    // Level 1 is 4x2, so {1, 1, 3, 2} lies inside it. The pitch is the level's full row stride, 4
    // texels of 2 bytes = 8, not the width of the locked rect.
    ASSERT_EQ(tex->Lock(1, &lr, &inside, 0), OK);
    EXPECT_EQ(lr.pitch, 8);
    EXPECT_EQ(tex->Lock(1, &lr, nullptr, 0), ERR_INVALIDCALL);  // already locked
    EXPECT_EQ(tex->Unlock(1), OK);
    // A second unlock of the same level is refused, so locks and unlocks must pair.
    EXPECT_EQ(tex->Unlock(1), ERR_INVALIDCALL);
    const Rect outside{0, 0, 5, 2};
    // A right edge of 5 exceeds level 1's width of 4, and level 4 does not exist because the
    // levels run from 0 to 3.
    EXPECT_EQ(tex->Lock(1, &lr, &outside, 0), ERR_INVALIDCALL);
    EXPECT_EQ(tex->Lock(4, &lr, nullptr, 0), ERR_INVALIDCALL);
    std::shared_ptr<Texture> none;
    // A zero width and a depth-stencil format are both refused, and the output pointer stays
    // empty.
    EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, FMT_R5G6B5, POOL_MANAGED, &none), ERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, FMT_D24S8, POOL_MANAGED, &none), ERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    // A system-memory texture is CPU only but locks like any other.
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_SYSTEMMEM, &tex), OK);
    ASSERT_EQ(tex->Lock(0, &lr, nullptr, LOCK_READONLY), OK);
    // 16 texels of 4 bytes each.
    EXPECT_EQ(lr.pitch, 64);
    EXPECT_EQ(tex->Unlock(0), OK);
}

TEST_F(GfxFormats, TransformedQuadOnPixelEdgesCopiesTexelsOneToOne) {
    // With identity transforms, screen x = (ndc + 1) * W / 2 and pixel centres sit on
    // integers, so a quad from -0.5 to 7.5 in screen units covers pixels 0..7 exactly.
    std::vector<Color> texels(8 * 8);
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = ColorARGB(255, 255 - i * 4, i * 3, (i * 53) & 255);
    auto tex = MakeArgbTexture(8, 8, texels);
    dev_->SetTexture(0, tex);
    // Lighting is off so the white vertex colour reaches the texture stage unchanged.
    dev_->SetRenderState(RS_LIGHTING, 0);
    // For example nx(7.5) = 7.5 / 64 * 2 - 1 = -0.765625, which maps back to (ndc + 1) * 32 = 7.5.
    auto nx = [](float sx) { return (sx + 0.0f) / kWidth * 2 - 1; };
    // y is flipped because normalised y grows upward: ny(7.5) = 1 - 7.5 / 48 * 2 = 0.6875.
    auto ny = [](float sy) { return 1 - sy / kHeight * 2; };
    struct { float x, y, z; Color c; float u, v; } quad[4] = {
        {nx(-0.5f), ny(-0.5f), 0.5f, 0xFFFFFFFF, 0, 0}, {nx(7.5f), ny(-0.5f), 0.5f, 0xFFFFFFFF, 1, 0},
        {nx(-0.5f), ny(7.5f), 0.5f, 0xFFFFFFFF, 0, 1}, {nx(7.5f), ny(7.5f), 0.5f, 0xFFFFFFFF, 1, 1}};
    dev_->SetVertexShader(0x142);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ExpectPixel(x, y, texels[y * 8 + x], 0);
    // Column 8 and row 8 keep the clear colour, so the quad does not grow by a pixel on its right
    // or bottom edge.
    ExpectPixel(8, 3, 0xFF000000, 0);
    ExpectPixel(3, 8, 0xFF000000, 0);
}

TEST_F(GfxFormats, MipFilterSelectsTheSmallerLevel) {
    std::shared_ptr<Texture> tex;
    // Two levels, 4x4 and 2x2, filled red and green so the colour read back shows which level was
    // sampled.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    for (uint32_t level = 0; level < 2; ++level) {
        LockedRect lr;
        ASSERT_EQ(tex->Lock(level, &lr, nullptr, 0), OK);
        const Color c = level ? 0xFF00FF00 : 0xFFFF0000;
        for (uint32_t y = 0; y < tex->Height(level); ++y)
            for (uint32_t x = 0; x < tex->Width(level); ++x)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch) + x * 4, &c, 4);
        ASSERT_EQ(tex->Unlock(level), OK);
    }
    dev_->SetTexture(0, tex);
    // The mip filter set below stays in force only for this test, because SetUp creates a new
    // device for each test.
    DrawRect(0, 0, 2, 2, 0, 0xFFFFFFFF);  // 4 texels over 2 pixels: level 1 fits
    ExpectPixel(0, 0, 0xFFFF0000, 0);     // no mip filter: level 0 only
    dev_->SetTextureStageState(0, TSS_MIPFILTER, TEXF_POINT);
    DrawRect(0, 0, 2, 2, 0, 0xFFFFFFFF);
    ExpectPixel(0, 0, 0xFF00FF00, 0);
}
