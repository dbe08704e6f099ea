// Pre-transformed draws go through slim program variants, other draws (but points) through lean
// ones; each scene below is drawn once with them and once with the general program only, and
// the two back buffers must be identical to the byte. The scenes switch between slim and general programs and change uniforms (viewport,
// texture factor) in between, so a uniform left stale in one program shows as a difference.
#include <cmath>
#include <cstring>
#include <functional>

#include "gfx_test_env.h"
#include "platform/gfx/gl_device.h"

using namespace gfx;
using namespace gfxtest;

namespace {

// The field order follows kSpecFvf: pre-transformed position with rhw, diffuse, specular, then one
// uv pair.
struct SpecVertex {
    float x, y, z, rhw;
    Color diffuse, specular;
    float u, v;
};
constexpr uint32_t kSpecFvf = FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1;

// Position and normal only. This struct lives in this file's anonymous namespace, so it does not
// clash with the lighting test's LitVertex.
struct LitVertex {
    float x, y, z, nx, ny, nz;
};
constexpr uint32_t kLitFvf = FVF_XYZ | FVF_NORMAL;

// Three blend weights allow up to four world matrices in the last scene.
struct BlendVertex {
    float x, y, z, b0, b1, b2, nx, ny, nz;
    Color diffuse;
    float u, v;
};
constexpr uint32_t kBlendFvf = FVF_XYZB3 | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;

// Two triangles of a quad with a different w and colour at every corner, so perspective
// correction and colour interpolation both show.
std::array<RhwVertex, 6> Quad(float x0, float y0, float x1, float y1, float z) {
    // Each corner has a different rhw (1, 0.5, 0.25, 0.8) and colour alpha, so wrong interpolation
    // changes bytes.
    const RhwVertex a{x0, y0, z, 1.0f, 0xFFFF0000, 0, 0}, b{x1, y0, z, 0.5f, 0xC000FF00, 1, 0};
    const RhwVertex c{x0, y1, z, 0.25f, 0x800000FF, 0, 1}, d{x1, y1, z, 0.8f, 0xFFFFFFFF, 1, 1};
    // The two triangles, a-b-c and b-d-c, share the b-c edge and cover the rectangle.
    return {a, b, c, b, d, c};
}

// Each draw callback gets the device and the two textures that Render builds fresh for every run.
struct Scene {
    const char* name;
    std::function<void(GlDevice& dev, const std::vector<std::shared_ptr<Texture>>& textures)> draw;
};

void DrawQuad(Device& dev, float x0, float y0, float x1, float y1, float z) {
    const auto q = Quad(x0, y0, x1, y1, z);
    // The format is set on every call because scenes switch between vertex formats.
    ASSERT_EQ(dev.SetVertexShader(kRhwFvf), OK);
    ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLELIST, 2, q.data(), sizeof(RhwVertex)), OK);
}

// Every scene starts from the state Render's Reset leaves. States set inside a scene do not reach
// the next one.
const Scene kScenes[] = {
    {"modulated texture, linear filter, perspective w",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[0]);
         dev.SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
         // Linear filtering on fractional corners makes sampling differences between the two
         // programs visible.
         dev.SetTextureStageState(0, TSS_MINFILTER, TEXF_LINEAR);
         DrawQuad(dev, 3.3f, 2.7f, 60.1f, 44.6f, 0.5f);
     }},
    {"one colour at every vertex, as text is drawn",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[0]);
         dev.SetTextureStageState(0, TSS_MAGFILTER, TEXF_LINEAR);
         dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
         dev.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
         dev.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
         dev.SetVertexShader(kRhwFvf);
         for (int i = 0; i < 3; ++i) {
             auto q = Quad(float(i * 17) + 0.3f, float(i * 11) + 0.6f, float(i * 17 + 30), float(i * 11 + 20), 0.4f);
             for (RhwVertex& v : q) {
                 // All vertices of a quad get one colour. The rhw line below sets w to 1 except in
                 // the last quad.
                 v.color = i == 1 ? 0x80FF8040u : 0xC04080FFu;
                 v.rhw = i == 2 ? v.rhw : 1.0f;  // the last quad keeps its differing w
             }
             ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLELIST, 2, q.data(), sizeof(RhwVertex)), OK);
         }
     }},
    {"no texture, diffuse only",
     [](GlDevice& dev, const auto&) { DrawQuad(dev, 0, 0, 64, 48, 0.0f); }},
    {"specular added",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[0]);
         dev.SetRenderState(RS_SPECULARENABLE, 1);
         // The three vertices have different rhw values and specular colours, so the added
         // specular is interpolated with perspective.
         const SpecVertex v[] = {{2, 2, 0, 1, 0xFF402010, 0xFF00FF00, 0, 0},
                                 {60, 4, 0, 0.5f, 0xFF102040, 0xFF800000, 1, 0},
                                 {5, 46, 0, 0.3f, 0xFF204010, 0xFF000080, 0, 1}};
         dev.SetVertexShader(kSpecFvf);
         ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof(SpecVertex)), OK);
     }},
    {"flat shading, strip and fan",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[1]);
         dev.SetRenderState(RS_SHADEMODE, SHADE_FLAT);
         const auto q = Quad(1, 1, 40, 30, 0.2f);
         // The strip a, b, c, d covers the same quad; flat shading takes each triangle's colour
         // from a single vertex.
         const RhwVertex strip[] = {q[0], q[1], q[2], q[4]};
         dev.SetVertexShader(kRhwFvf);
         ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, sizeof(RhwVertex)), OK);
         const RhwVertex fan[] = {q[4], q[2], q[0], q[1]};
         for (RhwVertex v : fan) v.x += 20;
         ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLEFAN, 2, fan, sizeof(RhwVertex)), OK);
     }},
    {"blend, alpha test, texture factor",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[0]);
         dev.SetRenderState(RS_ALPHABLENDENABLE, 1);
         dev.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
         dev.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
         dev.SetRenderState(RS_ALPHATESTENABLE, 1);
         dev.SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
         dev.SetRenderState(RS_ALPHAREF, 0x60);
         // The texture factor changes between the two draws so that a stale factor uniform would
         // show in the second quad.
         dev.SetRenderState(RS_TEXTUREFACTOR, 0xC080FF40);
         dev.SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
         dev.SetTextureStageState(0, TSS_COLORARG2, TA_TFACTOR);
         dev.SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
         dev.SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
         DrawQuad(dev, 0, 0, 50, 40, 0.3f);
         dev.SetRenderState(RS_TEXTUREFACTOR, 0x40FF2080);
         DrawQuad(dev, 14, 8, 64, 48, 0.3f);
     }},
    {"layers of an array texture in one run, depth test",
     [](GlDevice& dev, const auto& t) {
         // With i%3, depths run 0.8, 0.6, 0.4, 0.8, so later quads overlap earlier ones at various
         // depths while the textures alternate.
         dev.SetRenderState(RS_ZENABLE, 1);
         for (int i = 0; i < 4; ++i) {
             dev.SetTexture(0, t[size_t(i % 2)]);
             DrawQuad(dev, float(i * 9), float(i * 5), float(i * 9 + 30), float(i * 5 + 25), 0.8f - 0.2f * float(i % 3));
         }
     }},
    {"slim and general programs in turn, viewport changes between",
     [](GlDevice& dev, const auto& t) {
         dev.SetTexture(0, t[1]);
         DrawQuad(dev, 0, 0, 30, 30, 0.5f);
         // A lit untransformed triangle goes through the general program.
         Light light;
         light.type = LIGHT_DIRECTIONAL;
         light.diffuse = {1.0f, 0.6f, 0.2f, 1.0f};
         light.direction = {0.3f, -0.2f, 1.0f};
         Material m;
         m.diffuse = {1, 1, 1, 1};
         dev.SetLight(0, light);
         dev.LightEnable(0, true);
         dev.SetMaterial(m);
         dev.SetTexture(0, nullptr);
         // The viewport changes to x 8, y 4, 40 by 36 between a slim draw and a general one, so
         // both programs must pick up the new viewport.
         dev.SetViewport(Viewport{8, 4, 40, 36, 0.0f, 1.0f});
         // Position is given in clip space, since the lit triangle relies on the default
         // transforms.
         const LitVertex tri[] = {{-0.9f, -0.8f, 0.5f, 0, 0, -1}, {0.0f, 0.9f, 0.5f, 0, 0, -1}, {0.8f, -0.7f, 0.5f, 0, 0, -1}};
         dev.SetVertexShader(kLitFvf);
         ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), OK);
         // Back to pre-transformed vertices in the new viewport, then in the whole target.
         dev.SetTexture(0, t[0]);
         DrawQuad(dev, 10, 6, 40, 30, 0.5f);
         // Restoring the full target tests the viewport uniform changing back on a slim-program
         // draw.
         dev.SetViewport(Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f});
         DrawQuad(dev, 30, 20, 62, 46, 0.5f);
     }},
    {"blended, lit, textured: every blend count, specular on and off, flat shading",
     [](GlDevice& dev, const auto& t) {
         Light light;
         light.type = LIGHT_POINT;
         light.diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
         light.specular = {1.0f, 1.0f, 1.0f, 1.0f};
         light.position = {0.2f, 0.5f, -1.0f};
         light.range = 10.0f;
         light.attenuation0 = 1.0f;
         Material m;
         m.diffuse = {1, 1, 1, 1};
         m.specular = {0.8f, 0.8f, 0.8f, 1};
         m.power = 8.0f;
         dev.SetLight(0, light);
         dev.LightEnable(0, true);
         dev.SetMaterial(m);
         dev.SetRenderState(RS_AMBIENT, 0xFF202020);
         dev.SetRenderState(RS_ZENABLE, 1);
         dev.SetRenderState(RS_CULLMODE, CULL_NONE);
         dev.SetTexture(0, t[0]);
         // Each world matrix s combines a rotation of 0.3 * s and a shifting translation, so every
         // blend count gives a different position.
         for (uint32_t s = 0; s < 4; ++s)
             dev.SetTransform(TS_WORLDMATRIX(s), math::MatrixRotationZ(0.3f * float(s)) *
                                                     math::MatrixTranslation(0.1f * float(s), -0.05f * float(s), 0));
         dev.SetVertexShader(kBlendFvf);
         for (uint32_t blend = 0; blend < 4; ++blend) {
             dev.SetRenderState(RS_VERTEXBLEND, blend);
             // Specular is on for odd blend counts and flat shading only for blend 2, so these
             // settings appear in several combinations.
             dev.SetRenderState(RS_SPECULARENABLE, blend % 2);
             dev.SetRenderState(RS_SHADEMODE, blend == 2 ? SHADE_FLAT : SHADE_GOURAUD);
             const float x = -0.9f + 0.45f * float(blend);
             const BlendVertex tri[] = {{x, -0.8f, 0.5f, 0.5f, 0.3f, 0.1f, 0, 0.3f, -1, 0xFFFF8040, 0, 0},
                                        {x + 0.4f, -0.6f, 0.4f, 0.2f, 0.2f, 0.2f, 0.3f, 0, -1, 0xFF40FF80, 1, 0},
                                        {x + 0.1f, 0.8f, 0.6f, 0.0f, 0.6f, 0.3f, -0.2f, 0, -1, 0xFF8040FF, 0, 1}};
             ASSERT_EQ(dev.DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(BlendVertex)), OK);
         }
         dev.SetRenderState(RS_VERTEXBLEND, 0);
         dev.SetRenderState(RS_SPECULARENABLE, 0);
         dev.SetRenderState(RS_SHADEMODE, SHADE_GOURAUD);
     }},
};

class GfxPrograms : public GfxTest {
protected:
    // Reset first so both runs start from identical state. The textures are built the same way
    // each time. Only slim draws made during this scene are counted, and the back buffer is
    // returned as bytes.
    std::vector<uint8_t> Render(const Scene& scene, bool slim, uint64_t* slimDraws) {
        EXPECT_EQ(dev_->Reset(DefaultParams()), OK);
        auto* gl = dynamic_cast<GlDevice*>(dev_.get());
        EXPECT_NE(gl, nullptr);
        // A device that is not a GlDevice yields an empty image and fails through the EXPECT
        // above.
        if (!gl) return {};
        gl->EnableSlimPrograms(slim);
        std::vector<Color> a(16 * 16), b(16 * 16);
        for (uint32_t i = 0; i < a.size(); ++i) {
            const uint32_t x = i % 16, y = i / 16;
            // This is a checkerboard of two colours with x added to the red byte and 2y to the
            // blue byte. With x and y below 16, neither addition carries into the next byte.
            a[i] = (((x ^ y) & 1) ? 0xFFE0C040u : 0x30204080u) + (x << 16) + (y << 1);
            // Alpha is y * 16 (0..240), green is x * 15 and red is fixed at 0x80, so alpha varies
            // down the texture for the blending scenes.
            b[i] = (uint32_t(y * 16) << 24) | (uint32_t(x * 15) << 8) | 0x800000u;
        }
        const std::vector<std::shared_ptr<Texture>> textures = {MakeArgbTexture(16, 16, a), MakeArgbTexture(16, 16, b)};
        // The counter is read before the clear and the scene, so only this scene's slim draws are
        // counted.
        const uint64_t before = gl->GetCounters().slimGlDraws;
        EXPECT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), OK);
        scene.draw(*gl, textures);
        std::vector<uint8_t> image;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(dev_->GetBackBufferData(&image, &w, &h), OK);
        *slimDraws = gl->GetCounters().slimGlDraws - before;
        return image;
    }
};

TEST_F(GfxPrograms, SlimAndGeneralProgramsGiveIdenticalPixels) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        uint64_t slimDraws = 0, generalDraws = 0;
        const std::vector<uint8_t> slim = Render(scene, true, &slimDraws);
        const std::vector<uint8_t> general = Render(scene, false, &generalDraws);
        EXPECT_GT(slimDraws, 0u);
        // With slim programs disabled, no draw may take the slim path.
        EXPECT_EQ(generalDraws, 0u);
        ASSERT_EQ(slim.size(), general.size());
        size_t differing = 0, first = slim.size();
        for (size_t i = 0; i < slim.size(); ++i)
            if (slim[i] != general[i]) {
                ++differing;
                first = std::min(first, i);
            }
        // The image is taken as 4 bytes per pixel in rows of kWidth, so the pixel index is first /
        // 4.
        EXPECT_EQ(differing, 0u) << "first difference at pixel " << first / 4 << " (x " << first / 4 % kWidth
                                 << ", y " << first / 4 / kWidth << ")";
        // The scene drew something: not every pixel is the clear colour.
        bool drawn = false;
        for (size_t i = 0; i + 3 < general.size() && !drawn; i += 4)
            drawn = general[i] != 0x30 || general[i + 1] != 0x20 || general[i + 2] != 0x10;
        EXPECT_TRUE(drawn);
    }
}

}  // namespace
