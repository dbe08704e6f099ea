// The sprite helper: screen-space textured quads drawn with their own states, which End (or
// the implicit end of a Draw outside Begin/End) restores.
#include <algorithm>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace gfx {
namespace {

constexpr uint32_t kWrap0 = 128, kTextureTransformFlags = 24;

struct SpriteVertex {
    float x, y, z, rhw;
    Color color;
    float u, v;
};
static_assert(sizeof(SpriteVertex) == 28);
constexpr uint32_t kSpriteFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1;

class GlSprite final : public Sprite {
public:
    explicit GlSprite(Device* device) : device_(device) {}

    // Begin refuses a nested call. Save runs before any state is set, so what it records are the
    // caller's values. Every state set below must also appear in kSavedStates or kSavedStage0, or
    // End will not put it back.
    Result Begin() override {
        if (begun_) return ERR_INVALIDCALL;
        Save();
        Device& d = *device_;
        const std::pair<RenderState, uint32_t> states[] = {
            {RS_ALPHABLENDENABLE, 1}, {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA},
            {RS_BLENDOP, BLENDOP_ADD}, {RS_ALPHATESTENABLE, 1}, {RS_ALPHAFUNC, CMP_GREATER},
            {RS_ALPHAREF, 0}, {RS_CULLMODE, CULL_NONE}, {RS_LIGHTING, 0}, {RS_FOGENABLE, 0},
            {RS_STENCILENABLE, 0}, {RS_SPECULARENABLE, 0}, {RS_VERTEXBLEND, 0},
            {RS_FILLMODE, FILL_SOLID}, {RS_SHADEMODE, SHADE_GOURAUD}, {RS_COLORWRITEENABLE, 0xF},
            {RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1}, {RenderState(kWrap0), 0},
            {RS_POINTSPRITEENABLE, 0},
        };
        for (const auto& [s, v] : states) d.SetRenderState(s, v);
        const std::pair<TextureStageState, uint32_t> stage0[] = {
            {TSS_COLOROP, TOP_MODULATE}, {TSS_COLORARG1, TA_TEXTURE}, {TSS_COLORARG2, TA_DIFFUSE},
            {TSS_ALPHAOP, TOP_MODULATE}, {TSS_ALPHAARG1, TA_TEXTURE}, {TSS_ALPHAARG2, TA_DIFFUSE},
            {TSS_TEXCOORDINDEX, 0}, {TextureStageState(kTextureTransformFlags), 0},
            {TSS_ADDRESSU, TADDRESS_CLAMP}, {TSS_ADDRESSV, TADDRESS_CLAMP},
            {TSS_MAGFILTER, TEXF_LINEAR}, {TSS_MINFILTER, TEXF_LINEAR}, {TSS_MIPFILTER, TEXF_LINEAR},
        };
        for (const auto& [t, v] : stage0) d.SetTextureStageState(0, t, v);
        // Stage 1 is switched off so only stage 0's texture-times-diffuse result reaches blending.
        // Its two previous ops are kept in stage1_.
        d.SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        d.SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
        begun_ = true;
        return OK;
    }

    // The matrix is built for row vectors, so it applies scaling first, then rotation about the
    // centre, then translation. The centre is therefore in scaled coordinates, and it only matters
    // when rotation is non-zero. Example: scaling (2,2), no rotation, translation (10,20): the
    // corner (4,4) ends up at (18,28) before the half-pixel shift.
    Result Draw(std::shared_ptr<Texture> texture, const Rect* src, const Vec4* scaling,
                const Vec4* center, float rotation, const Vec4* translation, Color color) override {
        // M = S * T(-c) * R * T(c) * T(t)
        Matrix m = scaling ? MatrixScaling(scaling->x, scaling->y, 1.0f) : Matrix::Identity();
        const float cx = center ? center->x : 0.0f, cy = center ? center->y : 0.0f;
        if (rotation != 0.0f)
            m = m * MatrixTranslation(-cx, -cy, 0) * MatrixRotationZ(rotation) * MatrixTranslation(cx, cy, 0);
        if (translation) m = m * MatrixTranslation(translation->x, translation->y, 0);
        return DrawTransform(std::move(texture), src, m, color);
    }

    Result DrawTransform(std::shared_ptr<Texture> texture, const Rect* src, const Matrix& m,
                         Color color) override {
        // A null texture draws nothing and leaves every state untouched.
        if (!texture) return OK;  // nothing to show
        // Without a source rectangle the whole texture is drawn, sized from level 0.
        const Rect r = src ? *src : Rect{0, 0, int32_t(texture->Width()), int32_t(texture->Height())};
        SpriteVertex v[4];
        Corners(*texture, r, m, color, v);
        // Outside Begin/End the single draw gets its own Begin and End, so the caller's states
        // come back right after it. Begin cannot fail here because begun_ is false.
        const bool own = !begun_;
        if (own) Begin();
        Device& d = *device_;
        // The texture reference is handed to the device; the sprite keeps none of its own for this
        // draw.
        d.SetTexture(0, std::move(texture));
        d.SetVertexShader(kSpriteFvf);
        const Result result = d.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(SpriteVertex));
        if (own) End();
        return result;
    }

    Result DrawTransformRun(std::shared_ptr<Texture> texture, const Quad* quads, uint32_t count,
                            Color color) override {
        // A null texture or zero quads draws nothing. A null quad array is only an error when
        // there is something to draw.
        if (!texture || count == 0) return OK;
        if (!quads) return ERR_INVALIDCALL;
        // Each quad as the two triangles its strip is made of, in the strip's own order.
        run_.resize(size_t(count) * 6);
        for (uint32_t q = 0; q < count; ++q) {
            SpriteVertex v[4];
            Corners(*texture, quads[q].src, quads[q].transform, color, v);
            SpriteVertex* t = &run_[size_t(q) * 6];
            // The strip 0,1,2,3 is made of the triangles (0,1,2) and (1,3,2); writing them out
            // lets separate quads share one triangle-list draw.
            t[0] = v[0], t[1] = v[1], t[2] = v[2], t[3] = v[1], t[4] = v[3], t[5] = v[2];
        }
        const bool own = !begun_;
        if (own) Begin();
        Device& d = *device_;
        d.SetTexture(0, std::move(texture));
        d.SetVertexShader(kSpriteFvf);
        const Result result = d.DrawPrimitiveUP(PT_TRIANGLELIST, count * 2, run_.data(), sizeof(SpriteVertex));
        if (own) End();
        return result;
    }

    Result End() override {
        if (!begun_) return ERR_INVALIDCALL;
        Restore();
        begun_ = false;
        return OK;
    }

private:
    // The quad's corners in strip order: top left, top right, bottom left, bottom right.
    static void Corners(const Texture& texture, const Rect& r, const Matrix& m, Color color, SpriteVertex* v) {
        // UVs are the rectangle's texel edges divided by the level-0 size. Example: a 256-wide
        // texture with left 64 and right 128 gives u0 0.25, u1 0.5 and w 64.
        const float tw = float(texture.Width()), th = float(texture.Height());
        const float w = float(r.right - r.left), h = float(r.bottom - r.top);
        const float u0 = float(r.left) / tw, u1 = float(r.right) / tw;
        const float v0 = float(r.top) / th, v1 = float(r.bottom) / th;
        // Corners are in local space from (0,0) to (w,h), so the rectangle's top-left is the
        // quad's origin before the matrix moves it.
        const float corners[4][4] = {{0, 0, u0, v0}, {w, 0, u1, v0}, {0, h, u0, v1}, {w, h, u1, v1}};
        for (int i = 0; i < 4; ++i) {
            const float x = corners[i][0], y = corners[i][1];
            // The point is (x, y, 0, 1) times m as a row vector. Row 2 is left out because z is
            // zero.
            float px = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
            float py = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
            const float pz = x * m.m[0][2] + y * m.m[1][2] + m.m[3][2];
            const float pw = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
            // The divide happens only for a projective result; a w of zero leaves x and y
            // undivided.
            if (pw != 0.0f && pw != 1.0f) {
                px /= pw;
                py /= pw;
            }
            // The quad's corners lie on pixel edges, half a pixel before the centres.
            v[i] = {px - 0.5f, py - 0.5f, std::clamp(pz, 0.0f, 1.0f), 1.0f, color, corners[i][2], corners[i][3]};
        }
    }

    // Begin sets exactly these states. Their order gives each one its slot in states_, and the
    // same holds for kSavedStage0 and stage0_.
    static constexpr RenderState kSavedStates[] = {
        RS_ALPHABLENDENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_BLENDOP, RS_ALPHATESTENABLE,
        RS_ALPHAFUNC, RS_ALPHAREF, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE, RS_STENCILENABLE,
        RS_SPECULARENABLE, RS_VERTEXBLEND, RS_FILLMODE, RS_SHADEMODE, RS_COLORWRITEENABLE,
        RS_DIFFUSEMATERIALSOURCE, RenderState(kWrap0), RS_POINTSPRITEENABLE,
    };
    static constexpr TextureStageState kSavedStage0[] = {
        TSS_COLOROP, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG1, TSS_ALPHAARG2,
        TSS_TEXCOORDINDEX, TextureStageState(kTextureTransformFlags), TSS_ADDRESSU, TSS_ADDRESSV,
        TSS_MAGFILTER, TSS_MINFILTER, TSS_MIPFILTER,
    };

    void Save() {
        const Device& d = *device_;
        for (size_t i = 0; i < std::size(kSavedStates); ++i) d.GetRenderState(kSavedStates[i], &states_[i]);
        for (size_t i = 0; i < std::size(kSavedStage0); ++i) d.GetTextureStageState(0, kSavedStage0[i], &stage0_[i]);
        d.GetTextureStageState(1, TSS_COLOROP, &stage1_[0]);
        d.GetTextureStageState(1, TSS_ALPHAOP, &stage1_[1]);
        // texture_ holds the caller's stage 0 texture alive between Begin and End.
        texture_ = d.GetTexture(0);
        fvf_ = d.GetVertexShader();
    }

    void Restore() {
        Device& d = *device_;
        for (size_t i = 0; i < std::size(kSavedStates); ++i) d.SetRenderState(kSavedStates[i], states_[i]);
        for (size_t i = 0; i < std::size(kSavedStage0); ++i) d.SetTextureStageState(0, kSavedStage0[i], stage0_[i]);
        d.SetTextureStageState(1, TSS_COLOROP, stage1_[0]);
        d.SetTextureStageState(1, TSS_ALPHAOP, stage1_[1]);
        // Moving texture_ out drops the sprite's reference, so after End the sprite no longer
        // keeps that texture alive.
        d.SetTexture(0, std::move(texture_));
        d.SetVertexShader(fvf_);
    }

    Device* device_;
    bool begun_ = false;
    // The sizes come from the state lists, so adding a state to a list also gives it a slot.
    uint32_t states_[std::size(kSavedStates)] = {};
    uint32_t stage0_[std::size(kSavedStage0)] = {};
    uint32_t stage1_[2] = {};
    std::shared_ptr<Texture> texture_;
    uint32_t fvf_ = 0;
    std::vector<SpriteVertex> run_;
};

}  // namespace

// The sprite keeps the raw device pointer and uses it on every call, so the device must outlive
// the sprite.
Result CreateSprite(Device* device, std::unique_ptr<Sprite>* out) {
    if (!device || !out) return ERR_INVALIDCALL;
    *out = std::make_unique<GlSprite>(device);
    return OK;
}

}  // namespace gfx
