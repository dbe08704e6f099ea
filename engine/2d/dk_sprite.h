// DkSprite: everything flat on screen, assembled from four policies:
//   placement  LPP_None, LPP_TranslationOnly, LPP_Scaling   (what goes on the matrix stack)
//   blending   BP_None, BP_Auto, BP_AlphaBlended             (device states before drawing)
//   colour     CP_None, CP_Stored                            (the modulating colour)
//   drawing    DP_D3DXSprite, DP_Polygon                     (the shared sprite or a screen quad)
#pragma once
#include <cstdint>

#include "2d/dk_texture.h"
#include "render/vobject.h"
#include "render/zuravave.h"

// The part of a texture a sprite shows, in texture coordinates; without a texture uMax and
// vMax hold the size in pixels.
struct SpriteSource {
    DkTexturePtr texture;
    float uMin = 0, vMin = 0, uMax = 0, vMax = 0;

    float Width() const { return texture ? (uMax - uMin) * float(texture->Width()) : uMax - uMin; }
    float Height() const { return texture ? (vMax - vMin) * float(texture->Height()) : vMax - vMin; }
};

// The source rectangle in whole texels, as the sprite helper takes it.
gfx::Rect SpritePixelRect(const SpriteSource& source);

// --- placement ---
struct LPP_None {
    bool Place(gfx::MatrixStack&, const SpriteSource&) const { return false; }
};
struct LPP_TranslationOnly {
    float x = 0, y = 0, z = 0;
    void SetPosition(float px, float py, float pz = 0) { x = px, y = py, z = pz; }
    bool Place(gfx::MatrixStack& stack, const SpriteSource&) const;
};
struct LPP_Scaling {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0;
    void SetPlacement(float ax0, float ay0, float ax1, float ay1, float az) {
        x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1, z = az;
    }
    bool Place(gfx::MatrixStack& stack, const SpriteSource& source) const;
};

// --- blending ---
struct BP_None { static void Apply(gfx::Device* device, const SpriteSource&); };
struct BP_Auto { static void Apply(gfx::Device* device, const SpriteSource&); };
struct BP_AlphaBlended { static void Apply(gfx::Device* device, const SpriteSource&); };

// --- colour ---
struct CP_None {
    gfx::Color ModulatingColor() const { return 0xFFFFFFFFu; }
};
struct CP_Stored {
    gfx::Color color = 0;
    void SetColor(gfx::Color c) { color = c; }
    gfx::Color ModulatingColor() const { return color; }
};

// --- drawing ---
struct DP_D3DXSprite {
    static constexpr bool kUsesSprite = true;
    static void Draw(RenderContext& context, const SpriteSource& source, const gfx::Matrix& transform,
                     gfx::Color color);
};
struct DP_Polygon {
    static constexpr bool kUsesSprite = false;
    static void Draw(RenderContext& context, const SpriteSource& source, const gfx::Matrix& transform,
                     gfx::Color color);
};

template <class LPP, class BP, class CP, class DP>
class DkSprite : public VObject, public CP, public LPP {
public:
    // Sets the picture and shows all of it.
    void SetTexture(DkTexturePtr texture) {
        source_.texture = std::move(texture);
        SetSourceRect(0, 0, 1, 1);
    }
    const DkTexturePtr& GetTexture() const { return source_.texture; }
    void SetSourceRect(float uMin, float vMin, float uMax, float vMax) {
        source_.uMin = uMin, source_.vMin = vMin, source_.uMax = uMax, source_.vMax = vMax;
    }
    const SpriteSource& Source() const { return source_; }

    void Render(RenderContext& context) override { RenderWithColor(context, CP::ModulatingColor()); }

    // Drawing with another modulating colour (text colours its glyph sprites).
    void RenderWithColor(RenderContext& context, gfx::Color color) {
        gfx::Device* device = context.engine->GetDevice();
        gfx::Sprite* sprite = context.engine->GetSprite();
        // The sprite's Begin sets its own states; begun first (unless an owner such as a text
        // block already began it), the blending policy below then decides.
        bool ownBegin = false;
        if constexpr (DP::kUsesSprite) ownBegin = sprite && !gfx::Failed(sprite->Begin());
        BP::Apply(device, source_);
        const bool pushed = LPP::Place(*context.matrixStack, source_);
        DP::Draw(context, source_, context.matrixStack->Top(), color);
        if (pushed) context.matrixStack->Pop();
        if (ownBegin) sprite->End();
    }

private:
    SpriteSource source_;
};

// The six instantiations.
using DkGlyphSprite = DkSprite<LPP_None, BP_Auto, CP_None, DP_D3DXSprite>;            // text glyphs
using DkPlacedSprite = DkSprite<LPP_TranslationOnly, BP_Auto, CP_None, DP_D3DXSprite>; // items, text
using DkObjectSprite = DkSprite<LPP_TranslationOnly, BP_Auto, CP_None, DP_Polygon>;    // 2D view objects
using DkBackgroundSprite = DkSprite<LPP_TranslationOnly, BP_None, CP_None, DP_D3DXSprite>;
using DkSolidRect = DkSprite<LPP_TranslationOnly, BP_AlphaBlended, CP_Stored, DP_Polygon>;
using DkFadeMaskSprite = DkSprite<LPP_Scaling, BP_AlphaBlended, CP_None, DP_Polygon>;
