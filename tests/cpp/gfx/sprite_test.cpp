// The sprite helper: placement, source rectangles, colour modulation and state restore.
#include <cmath>

#include "gfx_test_env.h"

using namespace gfx;
using namespace gfxtest;

// GfxTest supplies the device dev_ and the pixel helpers; this empty subclass only gives the
// sprite tests their own suite name.
class GfxSprite : public GfxTest {};

TEST_F(GfxSprite, DrawTransformPlacesTexelsOnPixelsAndRestoresStates) {
    std::vector<Color> texels(16);
    // Each texel gets its own colour (texel 5, for example, has red 80 and green 175), so a texel
    // drawn on the wrong pixel fails the check.
    for (uint32_t i = 0; i < 16; ++i) texels[i] = ColorARGB(255, 16 * i, 255 - 16 * i, 100);
    texels[15] = 0x00FFFFFF;  // transparent: rejected by the sprite's alpha test
    auto tex = MakeArgbTexture(4, 4, texels);
    std::unique_ptr<Sprite> sprite;
    ASSERT_EQ(CreateSprite(dev_.get(), &sprite), OK);
    // A vertex shader value is set before Begin so the end of the test can check that End puts it
    // back.
    dev_->SetVertexShader(0x152);
    ASSERT_EQ(sprite->Begin(), OK);
    // Begin cannot be nested: a second call before End is rejected.
    EXPECT_EQ(sprite->Begin(), ERR_INVALIDCALL);
    // A null source rectangle draws the whole 4x4 texture, and the translation puts texel (0,0) on
    // pixel (10,5).
    ASSERT_EQ(sprite->DrawTransform(tex, nullptr, MatrixTranslation(10, 5, 0), 0xFFFFFFFF), OK);
    const Rect src{1, 1, 3, 3};
    // The source rectangle {1,1,3,3} picks the 2x2 block starting at texel (1,1), drawn with its
    // corner at pixel (30,5).
    ASSERT_EQ(sprite->DrawTransform(tex, &src, MatrixTranslation(30, 5, 0), 0xFFFFFFFF), OK);
    ASSERT_EQ(sprite->End(), OK);
    // End without an open Begin is rejected.
    EXPECT_EQ(sprite->End(), ERR_INVALIDCALL);
    // Texel 15 is rejected by the alpha test, so its pixel keeps the 0xFF000000 already there;
    // every other pixel must match its texel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ExpectPixel(10 + x, 5 + y, y * 4 + x == 15 ? 0xFF000000 : texels[y * 4 + x], 0);
    // The quad covers x 10..13 only, so the pixels just left and right of it are untouched.
    ExpectPixel(9, 5, 0xFF000000, 0);
    ExpectPixel(14, 5, 0xFF000000, 0);
    // Pixel (30,5) shows texel 5 (row 1, column 1) and (31,6) shows texel 10 (row 2, column 2);
    // pixel 32 stays black, so the rectangle's right edge 3 is exclusive.
    ExpectPixel(30, 5, texels[5], 0);
    ExpectPixel(31, 6, texels[10], 0);
    ExpectPixel(32, 5, 0xFF000000, 0);
    // Every state the sprite touched is back to what it was.
    uint32_t v = 0;
    // These are the fresh-device defaults, so each value must be what it was before the sprite
    // drew.
    dev_->GetRenderState(RS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    dev_->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, uint32_t(CULL_CCW));
    dev_->GetRenderState(RS_LIGHTING, &v);
    EXPECT_EQ(v, 1u);
    dev_->GetTextureStageState(0, TSS_COLORARG2, &v);
    EXPECT_EQ(v, uint32_t(TA_CURRENT));
    dev_->GetTextureStageState(0, TSS_ADDRESSU, &v);
    EXPECT_EQ(v, uint32_t(TADDRESS_WRAP));
    EXPECT_EQ(dev_->GetTexture(0), nullptr);
    EXPECT_EQ(dev_->GetVertexShader(), 0x152u);
}

TEST_F(GfxSprite, DrawScalesRotatesAndModulates) {
    // An all-white texture makes the drawn colour equal to the modulating colour.
    auto tex = MakeArgbTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    std::unique_ptr<Sprite> sprite;
    ASSERT_EQ(CreateSprite(dev_.get(), &sprite), OK);
    // Outside Begin/End the draw sets and restores its own states.
    const Vec4 scale{4, 2, 0, 0}, at{20, 10, 0, 0};
    // A scale of {4,2} turns the 2x2 texture into an 8x4 quad at (20,10), covering x 20..27 and y
    // 10..13; the pixels at (28,10) and (20,14) lie just past it.
    ASSERT_EQ(sprite->Draw(tex, nullptr, &scale, nullptr, 0, &at, 0xFF804020), OK);
    ExpectPixel(20, 10, 0xFF804020, 1);
    ExpectPixel(27, 13, 0xFF804020, 1);
    ExpectPixel(28, 10, 0xFF000000, 0);
    ExpectPixel(20, 14, 0xFF000000, 0);
    // Half-transparent colour blends over what is there.
    ASSERT_EQ(sprite->Draw(tex, nullptr, &scale, nullptr, 0, &at, 0x80FFFFFF), OK);
    const Bgra p = Pixel(22, 11);
    // White at alpha 0x80 over red 0x80 gives (0x80*255 + 0x7F*0x80)/255 = 48896/255, which is
    // 191.
    EXPECT_NEAR(p.r, (0x80 * 255 + 0x7F * 0x80) / 255, 2);
    // A quarter turn about the quad's centre keeps a square in place.
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const Vec4 square{4, 4, 0, 0}, center{4, 4, 0, 0}, at2{40, 20, 0, 0};
    // A quarter turn about the centre of the 8x8 square keeps it on x 40..47 and y 20..27, so
    // (48,20) stays black.
    ASSERT_EQ(sprite->Draw(tex, nullptr, &square, &center, 1.5707964f, &at2, 0xFFFFFFFF), OK);
    ExpectPixel(41, 21, 0xFFFFFFFF, 0);
    ExpectPixel(46, 26, 0xFFFFFFFF, 0);
    ExpectPixel(48, 20, 0xFF000000, 0);
    uint32_t v = 0;
    // The draw made outside Begin/End has restored the alpha test to off.
    dev_->GetRenderState(RS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 0u);
}
