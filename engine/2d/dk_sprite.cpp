/*
 * Supplies the policy pieces that DkSprite combines. A placement policy pushes one matrix and
 * returns true so the sprite can pop it afterwards. A blending policy sets alpha-test, blend and
 * texture-stage states on the device before drawing. There are two drawing paths: one hands a
 * texel rectangle and matrix to the shared sprite helper, and the other writes four screen
 * vertices into the engine's dynamic vertex buffer. Both paths add the engine's render offset to
 * the final translation.
 */
#include "2d/dk_sprite.h"

#include <cmath>

#include "frame/diagnostics.h"

using namespace gfx;

namespace {

// Alpha reference 0 with a not-equal test discards exactly the pixels whose alpha is 0; every
// other alpha value passes.
void AlphaTestNotZero(Device* d) {
    d->SetRenderState(RS_ALPHATESTENABLE, 1);
    d->SetRenderState(RS_ALPHAREF, 0);
    d->SetRenderState(RS_ALPHAFUNC, CMP_NOTEQUAL);
}

// Standard over blend: result = source * sourceAlpha + destination * (1 - sourceAlpha).
void BlendBySourceAlpha(Device* d) {
    d->SetRenderState(RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
}

// The source size in whole pixels as the scaling divisor takes it: an unsigned integer, so a
// size of 0 wraps and gives an almost zero scale.
uint32_t UnsignedSize(float size) { return uint32_t(int64_t(size)); }

}  // namespace

// One push, so the true result tells RenderWithColor to pop once after drawing.
bool LPP_TranslationOnly::Place(MatrixStack& stack, const SpriteSource&) const {
    stack.Push();
    stack.MultMatrixLocal(MatrixTranslation(x, y, z));
    return true;
}

bool LPP_Scaling::Place(MatrixStack& stack, const SpriteSource& source) const {
    stack.Push();
    stack.MultMatrixLocal(MatrixTranslation(x0, y0, z));
    // Maps the source's last pixel onto (x1, y1). For example, a width of 65 gives w = 64, so x0 =
    // 0 and x1 = 128 scale by 2.
    const uint32_t w = UnsignedSize(source.Width()) - 1, h = UnsignedSize(source.Height()) - 1;
    stack.MultMatrixLocal(MatrixScaling((x1 - x0) / float(w), (y1 - y0) / float(h), 1.0f));
    return true;
}

void BP_None::Apply(Device* d, const SpriteSource&) {
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(RS_ALPHATESTENABLE, 0);
}

// No texture counts as 0 alpha bits and draws opaque. A 1-bit alpha only drops pixels with alpha
// 0, and wider alpha blends as well as dropping them.
void BP_Auto::Apply(Device* d, const SpriteSource& source) {
    const uint32_t bits = source.texture ? source.texture->GetAlphaBits() : 0;
    if (bits == 0) {
        BP_None::Apply(d, source);
    } else if (bits == 1) {
        d->SetRenderState(RS_ALPHABLENDENABLE, 0);
        AlphaTestNotZero(d);
    } else {
        BlendBySourceAlpha(d);
        AlphaTestNotZero(d);
    }
}

void BP_AlphaBlended::Apply(Device* d, const SpriteSource&) {
    BlendBySourceAlpha(d);
    d->SetRenderState(RS_ALPHATESTENABLE, 1);
    d->SetRenderState(RS_ALPHAREF, 0);
    // Alpha comes from the texture alone, and the colour is the texture colour multiplied by the
    // incoming vertex or diffuse colour.
    d->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_ALPHAARG2, TA_CURRENT);
    d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(0, TSS_COLORARG2, TA_CURRENT);
    d->SetRenderState(RS_ALPHAFUNC, CMP_NOTEQUAL);
}

Rect SpritePixelRect(const SpriteSource& source) {
    const float tw = float(source.texture->Width()), th = float(source.texture->Height());
    // Truncated pixel edges; the small bias keeps a coordinate such as 37/12 * 12, which comes
    // back a hair below 37, on its own pixel.
    auto edge = [](float t, float size) {
        const float v = t * size;
        // Negative products are truncated toward zero without the bias.
        return int32_t(v >= 0 ? v + 1e-3f : v);
    };
    return Rect{edge(source.uMin, tw), edge(source.vMin, th), edge(source.uMax, tw), edge(source.vMax, th)};
}

void DP_D3DXSprite::Draw(RenderContext& context, const SpriteSource& source, const Matrix& transform,
                         Color color) {
    Sprite* sprite = context.engine->GetSprite();
    if (!sprite || !source.texture || !source.texture->Get()) return;  // nothing useful to draw
    const Rect rect = SpritePixelRect(source);
    // The transform is copied so the render offset shifts only this draw; row 3 holds the
    // translation.
    Matrix m = transform;
    m.m[3][0] += context.engine->RenderOffsetX();
    m.m[3][1] += context.engine->RenderOffsetY();
    const Result r = sprite->DrawTransform(source.texture->Get(), &rect, m, color);
    if (Failed(r))
        kav::WarningMessage("DP_D3DXSprite::Draw: sprite->DrawTransform failed with code %s", ResultName(r));
}

void DP_Polygon::Draw(RenderContext& context, const SpriteSource& source, const Matrix& m, Color color) {
    struct Vertex {
        float x, y, z, rhw;
        Color color;
        float u, v;
    };
    DkDynamicVB* vb = context.engine->GetScreenVB();
    uint32_t first = 0;
    // Locks four vertices of the shared buffer, and `first` receives the index the draw starts
    // from. A failed lock draws nothing.
    auto* v = static_cast<Vertex*>(vb->Lock(4, &first));
    if (!v) return;
    // Corners in whole source pixels, ordered around the quad so a two-triangle fan covers it.
    const float w = std::trunc(source.Width()), h = std::trunc(source.Height());
    const float corners[4][4] = {{0, 0, source.uMin, source.vMin},
                                 {0, h, source.uMin, source.vMax},
                                 {w, h, source.uMax, source.vMax},
                                 {w, 0, source.uMax, source.vMin}};
    const bool textured = source.texture && source.texture->Get();
    const float ox = context.engine->RenderOffsetX(), oy = context.engine->RenderOffsetY();
    for (int i = 0; i < 4; ++i) {
        const float cx = corners[i][0], cy = corners[i][1];
        // The corner has z 0, so only the x row, the y row and the translation row of the matrix
        // take part.
        const float x = cx * m.m[0][0] + cy * m.m[1][0] + m.m[3][0];
        const float y = cx * m.m[0][1] + cy * m.m[1][1] + m.m[3][1];
        const float z = cx * m.m[0][2] + cy * m.m[1][2] + m.m[3][2];
        // Snaps each corner to a pixel centre: x = 10.3 becomes trunc(10.8) - 0.5 = 9.5. An rhw of
        // 1 marks the vertices as screen positions.
        v[i] = {std::trunc(x + 0.5f) - 0.5f + ox, std::trunc(y + 0.5f) - 0.5f + oy, z, 1.0f, color,
                textured ? corners[i][2] : 0.0f, textured ? corners[i][3] : 0.0f};
    }
    Device* d = context.engine->GetDevice();
    d->SetTexture(0, textured ? source.texture->Get() : nullptr);
    // Clamping keeps coordinates of exactly 0 or 1 from sampling texels on the opposite edge.
    d->SetTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
    d->SetTextureStageState(0, TSS_ADDRESSV, TADDRESS_CLAMP);
    vb->DrawPrimitive(PT_TRIANGLEFAN, first, 2);
}
