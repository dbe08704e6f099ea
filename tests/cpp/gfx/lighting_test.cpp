// Vertex lighting against the fixed-function formula, colour sources, and vertex blending.
#include <cmath>

#include "gfx_test_env.h"

using namespace gfx;
using namespace gfxtest;

namespace {

// The field order gives the layout of vertex format 0x152 in the math_test table: position at 0,
// normal at 12, diffuse at 24, one uv pair at 28, stride 36. DrawPrimitiveUP reads the fields at
// those offsets, so the order must not change.
struct LitVertex {  // FVF 0x152
    float x, y, z, nx, ny, nz;
    Color diffuse;
    float u, v;
};

// A colour in the 0..1 range, used only to work out expected pixels. It has no alpha because
// Formula always writes alpha 255.
struct Rgb { float r, g, b; };

// The float form of the vertex colour ColorARGB(255, 200, 100, 50) that DrawLitQuad writes. The
// two must change together.
const Rgb kVertexDiffuse{200 / 255.0f, 100 / 255.0f, 50 / 255.0f};
// These mirror the Material set in SetUp. The emissive term is nonzero only in red, so Ce shows up
// in the red channel alone.
const Rgb kMatDiffuse{0.2f, 0.4f, 0.6f}, kMatAmbient{1.0f, 0.5f, 0.25f}, kMatEmissive{0.1f, 0.0f, 0.0f};
// Each channel of the RS_AMBIENT value 0x00202020 from SetUp: 32/255, about 0.1255.
const float kGlobalAmbient = 0x20 / 255.0f;
constexpr float kHalf = 0.5f;  // quad corners at (+-0.5, +-0.5, 0.5)

// diffuse = Ce + Ca (Ga + amb) + Cd dif, clamped: the documented formula.
Color Formula(const Rgb& ce, const Rgb& ca, const Rgb& cd, float amb, float dif, float spec = 0) {
    // Gives one 0..255 channel. Red in the directional case: 0.1 + 1.0 * (0.1255 + 0.2) + 0.784 *
    // 0.5 = 0.8177, and 0.8177 * 255 = 208.5, which rounds to 209.
    auto ch = [&](float e, float a, float d) {
        // The diffuse sum is clamped on its own first. The specular term is added only after that,
        // and the total is clamped again to 1.
        const float v = std::clamp(e + a * (kGlobalAmbient + amb) + d * dif, 0.0f, 1.0f);
        return uint32_t(std::lround(std::min(v + spec, 1.0f) * 255.0f));
    };
    // Alpha is fixed at 255, so the cases compare only the lit RGB values.
    return ColorARGB(255, ch(ce.r, ca.r, cd.r), ch(ce.g, ca.g, cd.g), ch(ce.b, ca.b, cd.b));
}

}  // namespace

// Before each test the fixture sets culling off, the global ambient and one shared material. Each
// test then adds its own lights and states on top.
class GfxLighting : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // With culling off, the quad's vertex order cannot hide it.
        dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
        // The alpha byte of this value plays no part in the formula; the 0x20 channels become
        // kGlobalAmbient.
        dev_->SetRenderState(RS_AMBIENT, 0x00202020);
        Material m;
        m.diffuse = {kMatDiffuse.r, kMatDiffuse.g, kMatDiffuse.b, 1};
        m.ambient = {kMatAmbient.r, kMatAmbient.g, kMatAmbient.b, 1};
        m.emissive = {kMatEmissive.r, kMatEmissive.g, kMatEmissive.b, 0};
        // The specular colour matters only once RS_SPECULARENABLE is set. With N.H = 1, power 4
        // leaves 0.5 * light specular 1 = 0.5, the spec argument used in the specular test.
        m.specular = {0.5f, 0.5f, 0.5f, 1};
        m.power = 4;
        dev_->SetMaterial(m);
    }
    // A quad facing the camera, symmetric about the centre pixel (32, 24), which therefore
    // gets exactly the value lit at any corner.
    void DrawLitQuad() {
        // Must stay equal to kVertexDiffuse, because the expected colours are computed from that
        // constant.
        const Color d = ColorARGB(255, 200, 100, 50);
        // All normals are (0, 0, -1), the reverse of the lights' direction (0, 0, 1). A
        // directional light therefore gives N.L = 1 at every corner.
        const LitVertex v[4] = {{-kHalf, kHalf, 0.5f, 0, 0, -1, d, 0, 0}, {kHalf, kHalf, 0.5f, 0, 0, -1, d, 0, 0},
                                {-kHalf, -kHalf, 0.5f, 0, 0, -1, d, 0, 0}, {kHalf, -kHalf, 0.5f, 0, 0, -1, d, 0, 0}};
        // The format must match LitVertex; see the 0x152 row in the math_test layout table.
        dev_->SetVertexShader(0x152);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), OK);
    }
};

// Each light is checked at the centre pixel with a tolerance of 2 per channel, which absorbs
// rounding between per-vertex lighting and Formula.
TEST_F(GfxLighting, LightTypesAgainstTheFormula) {
    // Corner to a light on the axis at (0, 0, -1): distance sqrt(0.25 + 0.25 + 2.25).
    const float dist = std::sqrt(2.75f);
    // The corner-to-light vector is (-+0.5, -+0.5, -1.5)/dist. Its dot with the normal is
    // 1.5/1.658, about 0.9045.
    const float ndl = 1.5f / dist;
    struct Case { const char* name; Light light; Color expected; };
    Light directional;
    directional.type = LIGHT_DIRECTIONAL;
    // The light shines along +z, so the vector toward it equals the normal and the diffuse factor
    // is the full 0.5.
    directional.direction = {0, 0, 1};
    directional.diffuse = {0.5f, 0.5f, 0.5f, 1};
    // This light ambient of 0.2 is the amb argument, added to the global ambient inside Formula.
    directional.ambient = {0.2f, 0.2f, 0.2f, 1};
    // Copying the directional light keeps the diffuse and ambient colours the same across the
    // point and spot cases.
    Light point = directional;
    point.type = LIGHT_POINT;
    point.position = {0, 0, -1};
    point.range = 10;
    // With these two terms, att = 1/(0.5 + 0.5 * dist), which scales both the ambient and the
    // diffuse contribution.
    point.attenuation0 = 0.5f;
    point.attenuation1 = 0.5f;
    Light farPoint = point;
    farPoint.range = 1.0f;  // the corners are beyond the range: nothing at all, ambient included
    Light spotInside = point;
    spotInside.type = LIGHT_SPOT;
    spotInside.direction = {0, 0, 1};
    // A corner lies about 0.44 rad off the spot axis, since acos(1.5/1.658) is about 0.44. That is
    // inside half of theta (1.0), so the spot factor is 1 and the expected value equals the point
    // case.
    spotInside.theta = 2.0f;
    spotInside.phi = 2.5f;
    spotInside.falloff = 1;
    Light spotOutside = spotInside;
    // Half of phi is now 0.2 rad, less than the corners' 0.44 rad. The corners fall outside the
    // outer cone and get nothing, ambient included.
    spotOutside.theta = 0.2f;
    spotOutside.phi = 0.4f;
    // 1/(0.5 + 0.5 * 1.658) is about 0.752.
    const float att = 1.0f / (0.5f + 0.5f * dist);
    // The point and spot-inside cases share one expected value, and the beyond-range and
    // spot-outside cases fall back to the unlit value.
    const Case cases[] = {
        {"directional", directional, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0.2f, 0.5f)},
        {"point", point, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, att * 0.2f, att * 0.5f * ndl)},
        {"point beyond range", farPoint, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0)},
        {"spot inside", spotInside, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, att * 0.2f, att * 0.5f * ndl)},
        {"spot outside", spotOutside, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetLight overwrites slot 0 each time, so only the current case's light is active.
        ASSERT_EQ(dev_->SetLight(0, c.light), OK);
        dev_->LightEnable(0, true);
        DrawLitQuad();
        ExpectPixel(32, 24, c.expected, 2);
    }
    // With no light enabled, only emissive and material ambient times global ambient remain. Red
    // is 0.1 * 255 + 32 = 57.5, on the rounding edge, which the tolerance covers.
    dev_->LightEnable(0, false);
    DrawLitQuad();
    ExpectPixel(32, 24, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0), 2);
}

TEST_F(GfxLighting, ColourSourcesAndLightingOff) {
    // Only the direction and diffuse are set. The amb of 0 in the expected values assumes the
    // light's default ambient adds nothing.
    Light l;
    l.direction = {0, 0, 1};
    l.diffuse = {0.5f, 0.5f, 0.5f, 1};
    dev_->SetLight(0, l);
    dev_->LightEnable(0, true);
    struct Case { const char* name; uint32_t colorVertex, diffuseSrc, ambientSrc, lighting; Color expected; };
    // "colour vertex off" shows that RS_COLORVERTEX 0 ignores the vertex colour even with the
    // COLOR1 source. COLOR2 asks for a specular colour that format 0x152 lacks, and the expected
    // value is the material diffuse. With lighting off, the raw vertex colour passes through.
    const Case cases[] = {
        {"defaults: vertex diffuse", 1, MCS_COLOR1, MCS_MATERIAL, 1, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0.5f)},
        {"colour vertex off", 0, MCS_COLOR1, MCS_MATERIAL, 1, Formula(kMatEmissive, kMatAmbient, kMatDiffuse, 0, 0.5f)},
        {"diffuse from material", 1, MCS_MATERIAL, MCS_MATERIAL, 1, Formula(kMatEmissive, kMatAmbient, kMatDiffuse, 0, 0.5f)},
        {"ambient from vertex", 1, MCS_COLOR1, MCS_COLOR1, 1, Formula(kMatEmissive, kVertexDiffuse, kVertexDiffuse, 0, 0.5f)},
        {"specular source absent: material", 1, MCS_COLOR2, MCS_MATERIAL, 1, Formula(kMatEmissive, kMatAmbient, kMatDiffuse, 0, 0.5f)},
        {"lighting off", 1, MCS_COLOR1, MCS_MATERIAL, 0, ColorARGB(255, 200, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Render states persist from case to case. Every case sets all four, so no case inherits a
        // value from the one before.
        dev_->SetRenderState(RS_COLORVERTEX, c.colorVertex);
        dev_->SetRenderState(RS_DIFFUSEMATERIALSOURCE, c.diffuseSrc);
        dev_->SetRenderState(RS_AMBIENTMATERIALSOURCE, c.ambientSrc);
        dev_->SetRenderState(RS_LIGHTING, c.lighting);
        DrawLitQuad();
        ExpectPixel(32, 24, c.expected, 2);
    }
}

TEST_F(GfxLighting, SpecularAddedOnlyWhenEnabled) {
    Light l;
    l.direction = {0, 0, 1};
    l.diffuse = {0.25f, 0.25f, 0.25f, 1};
    l.specular = {1, 1, 1, 1};
    dev_->SetLight(0, l);
    dev_->LightEnable(0, true);
    dev_->SetRenderState(RS_LOCALVIEWER, 0);  // H = (0, 0, -1): N.H = 1
    DrawLitQuad();
    // Specular is not enabled by default, so this first draw must match the formula without the
    // spec term.
    ExpectPixel(32, 24, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0.25f), 2);
    dev_->SetRenderState(RS_SPECULARENABLE, 1);
    DrawLitQuad();
    // Red becomes 0.1 + 0.1255 + 0.784 * 0.25 = 0.4216, plus 0.5 specular, giving 0.9216, or 235.
    ExpectPixel(32, 24, Formula(kMatEmissive, kMatAmbient, kVertexDiffuse, 0, 0.25f, 0.5f), 2);
}

TEST_F(GfxLighting, VertexBlendingWeighsTheWorldMatrices) {
    // With lighting off, the white vertex colour passes straight through, so only the position
    // being tested varies.
    dev_->SetRenderState(RS_LIGHTING, 0);
    // With identity view and projection, x -0.5 lands at pixel (1 - 0.5) * 32 = 16 and x +0.5
    // lands at 48.
    dev_->SetTransform(TS_WORLD, MatrixTranslation(-0.5f, 0, 0));
    dev_->SetTransform(TS_WORLD1, MatrixTranslation(0.5f, 0, 0));
    dev_->SetTransform(TS_WORLD2, MatrixTranslation(0, 0.5f, 0));
    struct Case { uint32_t blend; uint32_t fvf; float w0, w1; int px, py; };
    // Weight w0 goes to world 0 and the implicit last weight 1 - w0 (or 1 - w0 - w1) to the last
    // matrix in use. For example, 0.5 * -0.5 + 0.5 * 0.5 = 0 puts the quad at pixel 32. In the
    // last case y = 0.5 * 0.5 = 0.25 maps to (1 - 0.25) * 24 = 18.
    const Case cases[] = {
        {1, FVF_XYZB1 | FVF_DIFFUSE, 1.0f, 0, 16, 24},    // all world 0: x -0.5
        {1, FVF_XYZB1 | FVF_DIFFUSE, 0.0f, 0, 48, 24},    // implicit last weight 1: world 1
        {1, FVF_XYZB1 | FVF_DIFFUSE, 0.5f, 0, 32, 24},    // halfway
        {0, FVF_XYZB1 | FVF_DIFFUSE, 0.0f, 0, 16, 24},    // blending off: world 0 only
        {2, FVF_XYZB2 | FVF_DIFFUSE, 0.25f, 0.25f, 32, 18},  // third matrix weighs 0.5: y 0.25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " w0 " << c.w0);
        // Clearing each time removes the previous case's quad, because the later checks expect
        // black at the other columns.
        dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev_->SetRenderState(RS_VERTEXBLEND, c.blend);
        // A half-size of 0.1 is 3.2 pixels across, so quads at columns 16, 32 and 48 never
        // overlap.
        const float s = 0.1f;
        // This layout matches FVF_XYZB2 | FVF_DIFFUSE: position, two weights, then colour.
        struct { float x, y, z, w0, w1; Color c; } v2[4];
        const float corners[4][2] = {{-s, s}, {s, s}, {-s, -s}, {s, -s}};
        for (int i = 0; i < 4; ++i) v2[i] = {corners[i][0], corners[i][1], 0.5f, c.w0, c.w1, 0xFFFFFFFF};
        dev_->SetVertexShader(c.fvf);
        if (c.fvf & FVF_XYZB2) {
            ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v2, sizeof v2[0]), OK);
        } else {
            // FVF_XYZB1 has one weight, so the vertices are repacked without w1 to match that
            // stride.
            struct { float x, y, z, w0; Color c; } v1[4];
            for (int i = 0; i < 4; ++i) v1[i] = {v2[i].x, v2[i].y, v2[i].z, v2[i].w0, v2[i].c};
            ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v1, sizeof v1[0]), OK);
        }
        ExpectPixel(c.px, c.py, 0xFFFFFFFF, 0);
        // The other columns must stay black, which shows the quad moved rather than being drawn
        // more than once.
        for (int x : {16, 32, 48})
            if (x != c.px) ExpectPixel(x, c.py, 0xFF000000, 0);
    }
}
