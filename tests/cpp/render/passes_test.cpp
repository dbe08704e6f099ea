#include <SDL.h>

#include "frame/diagnostics.h"
#include "render_fixture.h"

namespace {

class OccluderMesh : public QuadDrawable {
public:
    using QuadDrawable::QuadDrawable;
    bool IsOccluder() override { return true; }
};

}  // namespace

// An occluder writes depth in the occluder pass, its colour is cleared when bucket 15 is
// entered again, and it hides what is drawn behind it later in the frame.
TEST_F(RenderTest, OccluderIsInvisibleButHidesWhatLiesBehind) {
    engine_->SetClearColor(0, 80, 0);
    VPtr<OccluderMesh> occluder(new OccluderMesh(0, 0, 80, 120, gfx::ColorARGB(255, 255, 255, 255), 0.1f));
    occluder->kind = VOBJECT_MESH;
    occluder->depthTest = true;
    occluder->SetPriority(9);
    VPtr<QuadDrawable> behind(new QuadDrawable(0, 0, 160, 120, gfx::ColorARGB(255, 255, 0, 0), 0.5f));
    behind->depthTest = true;
    engine_->AddObject(occluder.get());
    engine_->AddObject(behind.get());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    EXPECT_TRUE(NearColor(Pixel(40, 60), 0, 80, 0)) << "occluded part shows the clear colour";
    EXPECT_TRUE(NearColor(Pixel(120, 60), 255, 0, 0)) << "the rest is drawn";
}

// Only meshes (kind 2) take part in the occluder pass; other drawables answering
// IsOccluder are drawn normally.
TEST_F(RenderTest, OccluderFlagOutsideMeshesIsIgnored) {
    VPtr<QuadDrawable> q(new QuadDrawable(0, 0, 160, 120, gfx::ColorARGB(255, 0, 0, 255)));
    q->occluder = true;
    engine_->AddObject(q.get());
    engine_->Frame(false);
    EXPECT_TRUE(NearColor(Pixel(80, 60), 0, 0, 255));
}

// A stencil-blended drawable blends once per pixel: the stencil test (equal 0, then
// increment) rejects the second copy drawn over the same pixels in the same frame.
TEST_F(RenderTest, StencilBlendDrawsEachPixelOnce) {
    engine_->SetClearColor(0, 0, 0);
    VPtr<QuadDrawable> shadow(new QuadDrawable(0, 0, 80, 120, gfx::ColorARGB(128, 255, 255, 255)));
    shadow->stencilBlend = true;
    engine_->AddObject(shadow.get());
    engine_->AddObject(shadow.get());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    EXPECT_TRUE(NearColor(Pixel(40, 60), 128, 128, 128, 4)) << "one blend of 50% white over black";
}

TEST_F(RenderTest, SavedStatesAreRestoredAfterEveryDrawable) {
    VPtr<QuadDrawable> shadow(new QuadDrawable(0, 0, 80, 120, gfx::ColorARGB(128, 255, 255, 255)));
    shadow->stencilBlend = true;
    // Drawn after the shadow over the same pixels: it must not be stencil-tested or blended.
    VPtr<QuadDrawable> solid(new QuadDrawable(0, 0, 80, 120, gfx::ColorARGB(128, 0, 0, 255)));
    engine_->AddObject(shadow.get());
    engine_->AddObject(solid.get());
    engine_->Frame(false);
    EXPECT_TRUE(NearColor(Pixel(40, 60), 0, 0, 255));
    uint32_t stencil = 1, blend = 1;
    engine_->GetDevice()->GetRenderState(gfx::RS_STENCILENABLE, &stencil);
    engine_->GetDevice()->GetRenderState(gfx::RS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(stencil, 0u);
    EXPECT_FALSE(engine_->StencilBlendActive());
}

// A shadow-volume mesh (kind 4) is never drawn by the render loop.
TEST_F(RenderTest, ShadowVolumeKindIsNotDrawn) {
    std::vector<std::string> log;
    VPtr<QuadDrawable> q(new QuadDrawable(0, 0, 160, 120, gfx::ColorARGB(255, 255, 255, 255)));
    q->kind = VOBJECT_SHADOW_VOLUME;
    q->log = &log;
    engine_->AddObject(q.get());
    engine_->Frame(false);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(NearColor(Pixel(80, 60), 0, 0, 0));
}

TEST_F(RenderTest, LostDeviceIsResetAndTheFrameGoesOn) {
    kav::CaptureDebugOutput(true);
    gfx::SimulateDeviceLoss(engine_->GetDevice());
    engine_->SetClearColor(10, 20, 30);
    // The device check waits for window events while the device is lost.
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    std::string out = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    EXPECT_NE(out.find("ZuRavave: WARNING: DeviceNotReset, attempting Reset\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ZuRavave: WARNING: call OnLostHelperInterfaces\n"), std::string::npos);
    EXPECT_NE(out.find("ZuRavave: WARNING: call InitHelperInterfaces\n"), std::string::npos);
    EXPECT_NE(out.find("ZuRavave: WARNING: ...called ok\n"), std::string::npos);
    EXPECT_TRUE(engine_->DeviceUsable());
    EXPECT_TRUE(engine_->GetScreenVB()->IsCreated());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    EXPECT_TRUE(NearColor(Pixel(3, 3), 10, 20, 30));
}
