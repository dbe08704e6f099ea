// Initial states of a fresh device, Get returning what was Set, and argument checks.
#include "gfx_test_env.h"

using namespace gfx;
using namespace gfxtest;

// An empty subclass of GfxTest that only names the suite for the state tests.
class GfxState : public GfxTest {};

TEST_F(GfxState, FreshDeviceHoldsTheClassicDefaults) {
    // Each pair holds a render state and the value a newly created device must report for it.
    const std::pair<RenderState, uint32_t> renderStates[] = {
        {RS_ZENABLE, 1}, {RS_FILLMODE, FILL_SOLID}, {RS_SHADEMODE, SHADE_GOURAUD},
        {RS_ZWRITEENABLE, 1}, {RS_ALPHATESTENABLE, 0}, {RS_SRCBLEND, BLEND_ONE},
        {RS_DESTBLEND, BLEND_ZERO}, {RS_CULLMODE, CULL_CCW}, {RS_ZFUNC, CMP_LESSEQUAL},
        {RS_ALPHAREF, 0}, {RS_ALPHAFUNC, CMP_ALWAYS}, {RS_DITHERENABLE, 0},
        {RS_ALPHABLENDENABLE, 0}, {RS_FOGENABLE, 0}, {RS_SPECULARENABLE, 0}, {RS_ZBIAS, 0},
        {RS_STENCILENABLE, 0}, {RS_STENCILFAIL, STENCILOP_KEEP}, {RS_STENCILZFAIL, STENCILOP_KEEP},
        {RS_STENCILPASS, STENCILOP_KEEP}, {RS_STENCILFUNC, CMP_ALWAYS}, {RS_STENCILREF, 0},
        {RS_STENCILMASK, 0xFFFFFFFF}, {RS_STENCILWRITEMASK, 0xFFFFFFFF},
        {RS_TEXTUREFACTOR, 0xFFFFFFFF}, {RS_LIGHTING, 1}, {RS_AMBIENT, 0}, {RS_COLORVERTEX, 1},
        {RS_LOCALVIEWER, 1}, {RS_NORMALIZENORMALS, 0}, {RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1},
        {RS_SPECULARMATERIALSOURCE, MCS_COLOR2}, {RS_AMBIENTMATERIALSOURCE, MCS_MATERIAL},
        {RS_EMISSIVEMATERIALSOURCE, MCS_MATERIAL}, {RS_VERTEXBLEND, 0},
        {RS_POINTSIZE, FloatBits(1.0f)}, {RS_POINTSIZE_MIN, FloatBits(1.0f)},
        {RS_POINTSPRITEENABLE, 0}, {RS_POINTSCALEENABLE, 0}, {RS_POINTSCALE_A, FloatBits(1.0f)},
        {RS_POINTSCALE_B, 0}, {RS_POINTSCALE_C, 0}, {RS_MULTISAMPLEANTIALIAS, 1},
        {RS_MULTISAMPLEMASK, 0xFFFFFFFF}, {RS_INDEXEDVERTEXBLENDENABLE, 0},
        {RS_COLORWRITEENABLE, 0xF}, {RS_BLENDOP, BLENDOP_ADD},
    };
    for (const auto& [state, expected] : renderStates) {
        // With the sentinel 0xDEAD, a Get that never writes its output cannot match any expected
        // value.
        uint32_t v = 0xDEAD;
        ASSERT_EQ(dev_->GetRenderState(state, &v), OK);
        EXPECT_EQ(v, expected) << "render state " << state;
    }
    // The maximum point size is compared with the device caps, not with a constant; the stored
    // bits are read back as a float.
    uint32_t maxSize = 0;
    dev_->GetRenderState(RS_POINTSIZE_MAX, &maxSize);
    EXPECT_EQ(BitsFloat(maxSize), dev_->GetCaps().maxPointSize);

    struct StageCase { uint32_t stage; TextureStageState type; uint32_t expected; };
    // Stage 1 starts disabled, and stage 3 expects texture-coordinate index 3 alongside stage 0's
    // index 0.
    const StageCase stages[] = {
        {0, TSS_COLOROP, TOP_MODULATE}, {0, TSS_COLORARG1, TA_TEXTURE}, {0, TSS_COLORARG2, TA_CURRENT},
        {0, TSS_ALPHAOP, TOP_SELECTARG1}, {0, TSS_ALPHAARG1, TA_TEXTURE}, {0, TSS_ALPHAARG2, TA_CURRENT},
        {0, TSS_TEXCOORDINDEX, 0}, {0, TSS_ADDRESSU, TADDRESS_WRAP}, {0, TSS_ADDRESSV, TADDRESS_WRAP},
        {0, TSS_MAGFILTER, TEXF_POINT}, {0, TSS_MINFILTER, TEXF_POINT}, {0, TSS_MIPFILTER, TEXF_NONE},
        {1, TSS_COLOROP, TOP_DISABLE}, {1, TSS_ALPHAOP, TOP_DISABLE}, {3, TSS_TEXCOORDINDEX, 3},
    };
    for (const StageCase& c : stages) {
        uint32_t v = 0xDEAD;
        ASSERT_EQ(dev_->GetTextureStageState(c.stage, c.type, &v), OK);
        EXPECT_EQ(v, c.expected) << "stage " << c.stage << " state " << c.type;
    }
    Matrix m;
    // TS_WORLDMATRIX(200), a world slot past the named ones, must also start as the identity.
    for (TransformState t : {TS_VIEW, TS_PROJECTION, TS_WORLD, TS_WORLD3, TS_WORLDMATRIX(200)}) {
        ASSERT_EQ(dev_->GetTransform(t, &m), OK);
        EXPECT_EQ(m, Matrix::Identity());
    }
    Viewport vp;
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.width, kWidth);
    EXPECT_EQ(vp.height, kHeight);
    EXPECT_EQ(dev_->GetTexture(0), nullptr);
}

TEST_F(GfxState, ZEnableDefaultsOffWithoutAutoDepth) {
    PresentParameters p = DefaultParams();
    p.enableAutoDepthStencil = false;
    // The fixture's device is released first, then a new one is created from the same adapter with
    // depth-stencil creation turned off.
    dev_.reset();
    ASSERT_EQ(adapter_->CreateDevice(p, &dev_), OK);
    // v starts at 1 so that a Get that does not write fails the check against 0.
    uint32_t v = 1;
    dev_->GetRenderState(RS_ZENABLE, &v);
    EXPECT_EQ(v, 0u);
    // With no depth buffer, a z-buffer clear is an invalid call.
    EXPECT_EQ(dev_->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0), ERR_INVALIDCALL);
}

TEST_F(GfxState, GetReturnsWhatWasSetAndBadArgumentsFail) {
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev_->SetRenderState(RenderState(200), 1234);  // unnamed states are kept too
    uint32_t v = 0;
    dev_->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, uint32_t(CULL_NONE));
    dev_->GetRenderState(RenderState(200), &v);
    EXPECT_EQ(v, 1234u);
    // RS_COUNT is just past the last valid render state and is rejected.
    EXPECT_EQ(dev_->SetRenderState(RS_COUNT, 1), ERR_INVALIDCALL);
    // Stage 8 is rejected for texture stage states.
    EXPECT_EQ(dev_->SetTextureStageState(8, TSS_COLOROP, 1), ERR_INVALIDCALL);
    // Transform number 5 is rejected, unlike the world slots reached through TS_WORLDMATRIX.
    EXPECT_EQ(dev_->SetTransform(TransformState(5), Matrix::Identity()), ERR_INVALIDCALL);

    dev_->SetTransform(TS_WORLD, MatrixTranslation(1, 2, 3));
    dev_->MultiplyTransform(TS_WORLD, MatrixScaling(2, 2, 2));  // new = given * old
    Matrix m;
    dev_->GetTransform(TS_WORLD, &m);
    // The scaling is applied before the translation, so the order of the product matters here.
    EXPECT_EQ(m, MatrixScaling(2, 2, 2) * MatrixTranslation(1, 2, 3));

    Light light;
    // Light 3 has never been set, so reading it fails.
    EXPECT_EQ(dev_->GetLight(3, &light), ERR_INVALIDCALL);
    ASSERT_EQ(dev_->LightEnable(3, true), OK);  // creates the default light
    ASSERT_EQ(dev_->GetLight(3, &light), OK);
    // The light created by LightEnable is directional, with a diffuse red of 1 and a direction z
    // of 1.
    EXPECT_EQ(light.type, uint32_t(LIGHT_DIRECTIONAL));
    EXPECT_EQ(light.diffuse.r, 1.0f);
    EXPECT_EQ(light.direction.z, 1.0f);
    bool on = false;
    dev_->GetLightEnable(3, &on);
    EXPECT_TRUE(on);
    EXPECT_EQ(dev_->LightEnable(0xFFFFFFFF, true), ERR_INVALIDCALL);  // no giant table
    EXPECT_EQ(dev_->SetLight(0xFFFFFFFF, light), ERR_INVALIDCALL);
    // Type 7 is not a valid light type, so SetLight rejects the light.
    light.type = 7;
    EXPECT_EQ(dev_->SetLight(0, light), ERR_INVALIDCALL);

    Material mat;
    mat.diffuse = {0.5f, 0.25f, 1, 1};
    mat.power = 8;
    dev_->SetMaterial(mat);
    Material got;
    dev_->GetMaterial(&got);
    EXPECT_EQ(got.diffuse.g, 0.25f);
    EXPECT_EQ(got.power, 8.0f);

    // A viewport one pixel wider than the target is rejected.
    EXPECT_EQ(dev_->SetViewport({0, 0, kWidth + 1, kHeight, 0, 1}), ERR_INVALIDCALL);
    // A minimum depth of 0.5 above a maximum of 0.25 is rejected.
    EXPECT_EQ(dev_->SetViewport({10, 10, 20, 20, 0.5f, 0.25f}), ERR_INVALIDCALL);
    // Scenes do not nest, and EndScene needs an open scene.
    EXPECT_EQ(dev_->BeginScene(), OK);
    EXPECT_EQ(dev_->BeginScene(), ERR_INVALIDCALL);
    EXPECT_EQ(dev_->EndScene(), OK);
    EXPECT_EQ(dev_->EndScene(), ERR_INVALIDCALL);
}
