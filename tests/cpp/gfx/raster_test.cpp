// Rasterisation and output states: clears, culling, depth, blending, stencil, alpha test,
// stage-0 combiners, write masks, point size, depth bias, the projection path.
#include "gfx_test_env.h"

using namespace gfx;
using namespace gfxtest;

class GfxRaster : public GfxTest {
protected:
    // Counts pixels in the half-open box [x0, x1) × [y0, y1) whose red, green and blue sum above
    // 0. Alpha is ignored.
    int CountColored(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Bgra p = Pixel(x, y);
                n += (p.r + p.g + p.b) > 0;
            }
        return n;
    }
};

TEST_F(GfxRaster, ClearFillsViewportAndRects) {
    ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF336699, 1.0f, 0), OK);
    ExpectPixel(0, 0, 0xFF336699, 0);
    ExpectPixel(63, 47, 0xFF336699, 0);
    // The checks show that right and bottom are exclusive: (3, 4) is cleared, while (4, 4) and (3,
    // 5) keep the old colour.
    const Rect r{2, 3, 4, 5};
    dev_->Clear(1, &r, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ExpectPixel(2, 3, 0xFFFF0000, 0);
    ExpectPixel(3, 4, 0xFFFF0000, 0);
    ExpectPixel(4, 4, 0xFF336699, 0);
    ExpectPixel(3, 5, 0xFF336699, 0);
    // A clear with no rectangles covers only the viewport, so column 31 keeps the earlier colour.
    ASSERT_EQ(dev_->SetViewport({32, 0, 32, 48, 0, 1}), OK);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ExpectPixel(31, 10, 0xFF336699, 0);
    ExpectPixel(32, 10, 0xFF00FF00, 0);
}

TEST_F(GfxRaster, CullModesOnBothWindingsPreTransformedAndTransformed) {
    dev_->SetRenderState(RS_LIGHTING, 0);
    // Clockwise on screen (y down) on the left, counter-clockwise on the right.
    const float cw[3][2] = {{10, 10}, {30, 10}, {10, 30}};
    const float ccw[3][2] = {{40, 10}, {40, 30}, {60, 10}};
    struct Case { uint32_t mode; bool cwDrawn, ccwDrawn; };
    // CULL_CW drops the clockwise triangle on the left, and CULL_CCW drops the counter-clockwise
    // one on the right.
    const Case cases[] = {{CULL_NONE, true, true}, {CULL_CW, false, true}, {CULL_CCW, true, false}};
    for (bool transformed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " transformed " << transformed);
            dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            dev_->SetRenderState(RS_CULLMODE, c.mode);
            for (const auto* tri : {cw, ccw}) {
                if (!transformed) {
                    RhwVertex v[3];
                    for (int i = 0; i < 3; ++i) v[i] = {tri[i][0], tri[i][1], 0.5f, 1, 0xFFFFFFFF, 0, 0};
                    dev_->SetVertexShader(kRhwFvf);
                    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof v[0]), OK);
                } else {
                    struct { float x, y, z; Color c; } v[3];  // FVF XYZ | DIFFUSE, identity transforms
                    for (int i = 0; i < 3; ++i)
                        v[i] = {tri[i][0] / kWidth * 2 - 1, 1 - tri[i][1] / kHeight * 2, 0.5f, 0xFFFFFFFF};
                    dev_->SetVertexShader(FVF_XYZ | FVF_DIFFUSE);
                    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof v[0]), OK);
                }
            }
            // (14, 14) lies inside the left triangle. (44, 14) lies inside the right one, where x
            // + y stays below 70.
            ExpectPixel(14, 14, c.cwDrawn ? 0xFFFFFFFF : 0xFF000000, 0);
            ExpectPixel(44, 14, c.ccwDrawn ? 0xFFFFFFFF : 0xFF000000, 0);
        }
    }
}

TEST_F(GfxRaster, DepthTestSequence) {
    struct Step { uint32_t zenable, zfunc; float z; Color color, expected; };
    // No clear runs between steps, so each step tests against the depth the earlier ones left.
    // GREATER 0.9 passes over 0.5 and stores 0.9. The depth-off draw at 0.95 must not store its
    // depth, so 0.92 is still behind 0.9 and is rejected.
    const Step steps[] = {
        {1, CMP_LESSEQUAL, 0.5f, 0xFFFF0000, 0xFFFF0000},
        {1, CMP_LESSEQUAL, 0.7f, 0xFF00FF00, 0xFFFF0000},  // behind: rejected
        {1, CMP_LESSEQUAL, 0.5f, 0xFF00FF00, 0xFF00FF00},  // equal passes LESSEQUAL
        {1, CMP_LESS, 0.5f, 0xFF0000FF, 0xFF00FF00},       // equal fails LESS
        {1, CMP_GREATER, 0.9f, 0xFFFFFF00, 0xFFFFFF00},
        {0, CMP_LESSEQUAL, 0.95f, 0xFF0000FF, 0xFF0000FF},  // test off: always drawn
        {1, CMP_LESSEQUAL, 0.92f, 0xFFFFFFFF, 0xFF0000FF},  // and it did not write depth 0.95
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.z);
        dev_->SetRenderState(RS_ZENABLE, s.zenable);
        dev_->SetRenderState(RS_ZFUNC, s.zfunc);
        DrawRect(4, 4, 12, 12, s.z, s.color);
        ExpectPixel(8, 8, s.expected, 0);
    }
}

TEST_F(GfxRaster, ZWriteDisabledKeepsDepth) {
    dev_->SetRenderState(RS_ZWRITEENABLE, 0);
    DrawRect(4, 4, 12, 12, 0.2f, 0xFFFF0000);
    dev_->SetRenderState(RS_ZWRITEENABLE, 1);
    // The green rect at 0.6 passes only because the red draw at 0.2 stored no depth.
    DrawRect(4, 4, 12, 12, 0.6f, 0xFF00FF00);
    ExpectPixel(8, 8, 0xFF00FF00, 0);
}

TEST_F(GfxRaster, BlendTable) {
    struct Case { uint32_t src, dst, op; Color source; Color expected; };
    // Worked values. SRCALPHA 128/255 gives red 128 and blue 255 * 0.498 = 127. REVSUBTRACT gives
    // 255 - 64 = 0xBF. BOTHSRCALPHA uses alpha 64/255 on the source and its inverse on the
    // destination, which overrides DESTBLEND ZERO: red 64, blue 191.
    const Case cases[] = {
        {BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD, 0x80FF0000, ColorARGB(255, 128, 0, 127)},
        {BLEND_ONE, BLEND_ONE, BLENDOP_ADD, 0xFF400000, 0xFF4000FF},
        {BLEND_ONE, BLEND_ONE, BLENDOP_REVSUBTRACT, 0xFF000040, 0xFF0000BF},
        {BLEND_ZERO, BLEND_SRCCOLOR, BLENDOP_ADD, 0xFF000080, 0xFF000080},
        {BLEND_BOTHSRCALPHA, BLEND_ZERO, BLENDOP_ADD, 0x40FF0000, 0xFF4000BF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << "/" << c.dst);
        dev_->SetRenderState(RS_ALPHABLENDENABLE, 0);
        // Redrawing opaque blue with blending off gives every case the same destination.
        DrawRect(0, 0, 8, 8, 0, 0xFF0000FF);  // opaque blue underneath
        dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
        dev_->SetRenderState(RS_SRCBLEND, c.src);
        dev_->SetRenderState(RS_DESTBLEND, c.dst);
        dev_->SetRenderState(RS_BLENDOP, c.op);
        DrawRect(0, 0, 8, 8, 0, c.source);
        ExpectPixel(4, 4, c.expected, 1);
    }
}

TEST_F(GfxRaster, StencilEqualIncrementRejectsTheSecondDraw) {
    dev_->SetRenderState(RS_STENCILENABLE, 1);
    dev_->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    dev_->SetRenderState(RS_STENCILREF, 0);
    dev_->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    DrawRect(0, 0, 16, 16, 0.5f, 0xFFFF0000);
    // The first draw raised the stencil to 1 on x 0..15. The second draws only on 16..23, where
    // the stencil is still 0, and raises it there.
    DrawRect(8, 0, 24, 16, 0.5f, 0xFF00FF00);  // overlaps the first on x 8..15
    ExpectPixel(4, 4, 0xFFFF0000, 0);
    ExpectPixel(12, 4, 0xFFFF0000, 0);  // stencil is 1 there: rejected
    ExpectPixel(20, 4, 0xFF00FF00, 0);  // stencil still 0: drawn
    // All of x 0..23 now holds stencil 1, so reference 1 passes there. Pixel 30 was never drawn.
    dev_->SetRenderState(RS_STENCILREF, 1);
    DrawRect(0, 0, 24, 16, 0.5f, 0xFF0000FF);
    ExpectPixel(12, 4, 0xFF0000FF, 0);
    ExpectPixel(30, 4, 0xFF000000, 0);
    // Clearing the stencil lets the reference 0 pass again.
    dev_->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0);
    dev_->SetRenderState(RS_STENCILREF, 0);
    DrawRect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
    ExpectPixel(12, 4, 0xFFFFFFFF, 0);
}

TEST_F(GfxRaster, AlphaTestTable) {
    struct Case { uint32_t func, ref; bool drawn; };
    // The source alpha is 0x40. GREATER 0x30 passes and GREATER 0x80 fails. EQUAL and GREATEREQUAL
    // 0x40 pass, while LESS and NOTEQUAL 0x40 fail.
    const Case cases[] = {
        {CMP_GREATER, 0x80, false}, {CMP_GREATER, 0x30, true}, {CMP_EQUAL, 0x40, true},
        {CMP_LESS, 0x40, false}, {CMP_GREATEREQUAL, 0x40, true}, {CMP_NEVER, 0, false},
        {CMP_ALWAYS, 0xFF, true}, {CMP_NOTEQUAL, 0x40, false},
    };
    dev_->SetRenderState(RS_ALPHATESTENABLE, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref);
        dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->SetRenderState(RS_ALPHAFUNC, c.func);
        dev_->SetRenderState(RS_ALPHAREF, c.ref);
        DrawRect(0, 0, 8, 8, 0, 0x40FFFFFF);
        // Blending is off, so a drawn pixel shows the colour at full alpha in this check.
        ExpectPixel(4, 4, c.drawn ? 0xFFFFFFFF : 0xFF000000, 0);
    }
    dev_->SetRenderState(RS_ALPHATESTENABLE, 0);  // the test off draws everything
    dev_->SetRenderState(RS_ALPHAFUNC, CMP_NEVER);
    DrawRect(0, 0, 8, 8, 0, 0x40FF0000);
    ExpectPixel(4, 4, 0xFFFF0000, 0);
}

TEST_F(GfxRaster, StageZeroOperationTable) {
    // Texture T = (a128, 200, 100, 50), diffuse D = (a192, 100, 200, 150), factor F = (a64, 50, 60, 70).
    auto tex = MakeArgbTexture(1, 1, {0x80C86432});
    dev_->SetTexture(0, tex);
    dev_->SetRenderState(RS_TEXTUREFACTOR, 0x40323C46);
    uint32_t factor = 0;
    dev_->GetRenderState(RS_TEXTUREFACTOR, &factor);
    ASSERT_EQ(factor, 0x40323C46u);  // a 64, r 50, g 60, b 70
    struct Case { uint32_t cop, c1, c2, aop, a1, a2; Color expected; };
    const uint32_t T = TA_TEXTURE, D = TA_DIFFUSE, F = TA_TFACTOR, C = TA_COMPLEMENT, R = TA_ALPHAREPLICATE;
    // Texture T is the colour ARGB(128, 200, 100, 50). Worked values: MODULATE gives 200 * 100/255
    // = 78 and 50 * 150/255 = 29. ADDSIGNED gives 200 + 100 - 128 = 172. BLENDTEXTUREALPHA gives
    // 200 * 0.502 + 100 * 0.498 = 150. MODULATE4X gives 4 * 50 * 70/255 = 55. BLENDFACTORALPHA
    // gives 200 * 0.251 + 100 * 0.749 = 125. DISABLE passes the diffuse through, alpha 192
    // included. TA_CURRENT at stage 0 reads the diffuse.
    const Case cases[] = {
        {TOP_MODULATE, T, D, TOP_SELECTARG1, T, D, ColorARGB(128, 78, 78, 29)},
        {TOP_SELECTARG1, T, D, TOP_SELECTARG2, T, D, ColorARGB(192, 200, 100, 50)},
        {TOP_SELECTARG2, T, F, TOP_SELECTARG1, F, D, ColorARGB(64, 50, 60, 70)},
        {TOP_ADD, T, D, TOP_ADD, T, F, ColorARGB(192, 255, 255, 200)},
        {TOP_MODULATE2X, T, D, TOP_MODULATE, T, D, ColorARGB(96, 157, 157, 59)},
        {TOP_ADDSIGNED, T, D, TOP_SELECTARG1, D, T, ColorARGB(192, 172, 172, 72)},
        {TOP_BLENDTEXTUREALPHA, T, D, TOP_SELECTARG1, T, D, ColorARGB(128, 150, 150, 100)},
        {TOP_SELECTARG1, T | C, D, TOP_SELECTARG1, T | C, D, ColorARGB(127, 55, 155, 205)},
        {TOP_SELECTARG1, D | R, T, TOP_SELECTARG1, T, D, ColorARGB(128, 192, 192, 192)},
        {TOP_MODULATE4X, T, F, TOP_SELECTARG1, T, D, ColorARGB(128, 157, 94, 55)},
        {TOP_DISABLE, T, D, TOP_SELECTARG1, T, D, ColorARGB(192, 100, 200, 150)},
        {TOP_BLENDFACTORALPHA, T, D, TOP_SELECTARG1, T, D, ColorARGB(128, 125, 175, 125)},
        {TOP_BLENDDIFFUSEALPHA, T, F, TOP_SELECTARG1, T, D, ColorARGB(128, 163, 90, 55)},
        {TOP_MODULATE, T, TA_CURRENT, TOP_SELECTARG2, T, TA_CURRENT, ColorARGB(192, 78, 78, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour op " << c.cop << " args " << c.c1 << "," << c.c2);
        dev_->SetTextureStageState(0, TSS_COLOROP, c.cop);
        dev_->SetTextureStageState(0, TSS_COLORARG1, c.c1);
        dev_->SetTextureStageState(0, TSS_COLORARG2, c.c2);
        dev_->SetTextureStageState(0, TSS_ALPHAOP, c.aop);
        dev_->SetTextureStageState(0, TSS_ALPHAARG1, c.a1);
        dev_->SetTextureStageState(0, TSS_ALPHAARG2, c.a2);
        DrawRect(0, 0, 4, 4, 0, ColorARGB(192, 100, 200, 150));
        // Alpha is compared too, since each case also sets an alpha operation.
        ExpectPixel(2, 2, c.expected, 2, true);
    }
}

// No texture is bound in this test.
TEST_F(GfxRaster, WithoutTextureOpsReadingItSelectTheDiffuse) {
    dev_->SetRenderState(RS_TEXTUREFACTOR, 0xFF102030);
    struct Case { uint32_t cop, c1, c2; Color expected; };
    // In the last case only the colour comes from the factor; alpha stays the diffuse's 0xC0.
    const Case cases[] = {
        {TOP_MODULATE, TA_TEXTURE, TA_CURRENT, 0xC0649696},        // the defaults: diffuse
        {TOP_MODULATE, TA_TEXTURE, TA_TFACTOR, 0xC0649696},        // reads texture: diffuse
        {TOP_SELECTARG2, TA_TEXTURE, TA_TFACTOR, 0xC0102030},      // arg1 unused: factor
    };
    for (const Case& c : cases) {
        dev_->SetTextureStageState(0, TSS_COLOROP, c.cop);
        dev_->SetTextureStageState(0, TSS_COLORARG1, c.c1);
        dev_->SetTextureStageState(0, TSS_COLORARG2, c.c2);
        DrawRect(0, 0, 4, 4, 0, 0xC0649696);
        ExpectPixel(2, 2, c.expected, 1, true);
    }
}

TEST_F(GfxRaster, ColorWriteMaskAndOpaqueTargetAlpha) {
    dev_->SetRenderState(RS_COLORWRITEENABLE, COLORWRITE_RED | COLORWRITE_ALPHA);
    DrawRect(0, 0, 4, 4, 0, 0x80FFFFFF);
    // Only red and alpha are written, so green and blue keep the black already in the target.
    ExpectPixel(2, 2, 0x80FF0000, 0, true);
    // An X8R8G8B8 back buffer keeps alpha at 1, so DESTALPHA blending sees an opaque target.
    PresentParameters p = DefaultParams();
    p.backBufferFormat = FMT_X8R8G8B8;
    ASSERT_EQ(dev_->Reset(p), OK);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0x00000000, 1.0f, 0);
    // On the X8R8G8B8 target this 0x20 alpha is not kept. Alpha still reads as 1, so DESTALPHA
    // gives the source a factor of 1 and the green comes out at full strength.
    DrawRect(0, 0, 4, 4, 0, 0x20000000);
    dev_->SetRenderState(RS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(RS_SRCBLEND, BLEND_DESTALPHA);
    dev_->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    DrawRect(0, 0, 4, 4, 0, 0x2000FF00);
    ExpectPixel(2, 2, 0xFF00FF00, 0, true);
}

TEST_F(GfxRaster, PointSizeInPixels) {
    dev_->SetRenderState(RS_POINTSIZE, FloatBits(5.0f));
    const RhwVertex v{20, 20, 0, 1, 0xFFFFFFFF, 0, 0};
    dev_->SetVertexShader(kRhwFvf);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), OK);
    // A 5-pixel point centred on 20 covers 18..22 on both axes, 25 pixels in all.
    EXPECT_EQ(CountColored(10, 10, 30, 30), 25);
    ExpectPixel(20, 20, 0xFFFFFFFF, 0);
    ExpectPixel(18, 18, 0xFFFFFFFF, 0);
    ExpectPixel(22, 22, 0xFFFFFFFF, 0);
}

TEST_F(GfxRaster, ZBiasPullsCoplanarGeometryForward) {
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetRenderState(RS_ZFUNC, CMP_LESS);
    struct { float x, y, z; Color c; } quad[4] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}};
    dev_->SetVertexShader(FVF_XYZ | FVF_DIFFUSE);
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    for (auto& v : quad) v.c = 0xFF00FF00;
    // The second quad lies at the same depth, so it fails LESS and the red stays.
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    ExpectPixel(30, 20, 0xFFFF0000, 0);  // same depth fails LESS
    // A bias of 1 brings the same quad far enough forward to pass LESS.
    dev_->SetRenderState(RS_ZBIAS, 1);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    ExpectPixel(30, 20, 0xFF00FF00, 0);
}

TEST_F(GfxRaster, TransformedPointLandsWhereTheProjectionSays) {
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    const Matrix view = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    // A field of view of pi/2 gives cot 45 = 1 and xScale = 1/(64/48) = 0.75, so y_ndc = 3/10 =
    // 0.3 as well.
    const Matrix proj = MatrixPerspectiveFovLH(1.5707964f, float(kWidth) / kHeight, 1.0f, 100.0f);
    dev_->SetTransform(TS_VIEW, view);
    dev_->SetTransform(TS_PROJECTION, proj);
    dev_->SetTransform(TS_WORLD, MatrixTranslation(4, 3, 0));
    // World (4, 3, 0) seen from 10 units: x_ndc = 4 / 10 * (0.75 * cot 45) = 0.3, y_ndc = 0.3.
    const float s = 1.0f;
    struct { float x, y, z; Color c; } quad[4] = {
        {-s, s, 0, 0xFFFF0000}, {s, s, 0, 0xFFFF0000}, {-s, -s, 0, 0xFFFF0000}, {s, -s, 0, 0xFFFF0000}};
    dev_->SetVertexShader(FVF_XYZ | FVF_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), OK);
    const int px = int((1 + 0.3f) * kWidth / 2), py = int((1 - 0.3f) * kHeight / 2);  // 41, 16
    ExpectPixel(px, py, 0xFFFF0000, 0);
    // The quad's half-size of 1 is 0.075 NDC in x and 0.1 in y, about 2.4 pixels each way. Pixels
    // 4 away stay black.
    ExpectPixel(px - 4, py, 0xFF000000, 0);
    ExpectPixel(px, py + 4, 0xFF000000, 0);
    // Depth: z = 10 maps to zf(z - zn)/(z(zf - zn)) in the depth buffer; a quad at depth
    // just below that value in screen space is hidden behind nothing, one above it is hidden.
    const float depth = 100.0f * (10.0f - 1.0f) / (10.0f * 99.0f);
    DrawRect(float(px - 1), float(py - 1), float(px + 2), float(py + 2), depth + 0.002f, 0xFF00FF00);
    ExpectPixel(px, py, 0xFFFF0000, 0);
    DrawRect(float(px - 1), float(py - 1), float(px + 2), float(py + 2), depth - 0.002f, 0xFF00FF00);
    ExpectPixel(px, py, 0xFF00FF00, 0);
}

TEST_F(GfxRaster, PointSpriteCoordinatesRunFromTopLeft) {
    // The texels are laid out as red, green on the top row and blue, white on the bottom row.
    auto tex = MakeArgbTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    dev_->SetTexture(0, tex);
    dev_->SetRenderState(RS_POINTSIZE, FloatBits(8.0f));
    dev_->SetRenderState(RS_POINTSPRITEENABLE, 1);
    // The uv (0.9, 0.9) samples the bottom-right white texel when sprites are off.
    const RhwVertex v{20, 20, 0, 1, 0xFFFFFFFF, 0.9f, 0.9f};
    dev_->SetVertexShader(kRhwFvf);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), OK);
    // The 8-pixel sprite spans 16..23, so 17 and 22 fall in opposite halves of the 2×2 texture.
    ExpectPixel(17, 17, 0xFFFF0000, 0);  // top-left texel
    ExpectPixel(22, 17, 0xFF00FF00, 0);
    ExpectPixel(17, 22, 0xFF0000FF, 0);
    ExpectPixel(22, 22, 0xFFFFFFFF, 0);
    // Without sprites the whole point takes the vertex's texture coordinate.
    dev_->SetRenderState(RS_POINTSPRITEENABLE, 0);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof v), OK);
    ExpectPixel(17, 17, 0xFFFFFFFF, 0);
}

TEST_F(GfxRaster, WireframeFillLeavesTheInsideEmpty) {
    dev_->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
    DrawRect(4, 4, 20, 20, 0, 0xFFFFFFFF);
    ExpectPixel(12, 12, 0xFF000000, 0);
    // Only the outline is lit: at least 30 pixels but not the centre.
    EXPECT_GT(CountColored(0, 0, 24, 24), 30);
    dev_->SetRenderState(RS_FILLMODE, FILL_SOLID);
    DrawRect(4, 4, 20, 20, 0, 0xFFFFFFFF);
    ExpectPixel(12, 12, 0xFFFFFFFF, 0);
}

TEST_F(GfxRaster, ScaledPointSizeFallsWithDistance) {
    // Particle settings: A = B = 0, C = 1, so size = viewport height * size / distance.
    dev_->SetRenderState(RS_LIGHTING, 0);
    dev_->SetRenderState(RS_POINTSCALEENABLE, 1);
    // A zero minimum keeps the 6-pixel size from being raised.
    dev_->SetRenderState(RS_POINTSIZE_MIN, FloatBits(0.0f));
    dev_->SetRenderState(RS_POINTSCALE_A, FloatBits(0.0f));
    dev_->SetRenderState(RS_POINTSCALE_C, FloatBits(1.0f));
    dev_->SetTransform(TS_PROJECTION, MatrixPerspectiveFovLH(1.5707964f, float(kWidth) / kHeight, 1, 100));
    // The view is left as it is, so the distance equals z = 10; a 12-pixel square covers 144
    // pixels.
    struct { float x, y, z, size; Color c; } point{0, 0, 10, 2.5f, 0xFFFFFFFF};  // 48 * 2.5 / 10 = 12 px
    dev_->SetVertexShader(FVF_XYZ | FVF_PSIZE | FVF_DIFFUSE);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof point), OK);
    EXPECT_EQ(CountColored(0, 0, kWidth, kHeight), 144);
    dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    point.z = 20;  // twice as far: 6 px
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof point), OK);
    EXPECT_EQ(CountColored(0, 0, kWidth, kHeight), 36);
}
