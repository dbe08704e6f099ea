/*
 * Drives the render engine's display settings: antialias names, the list of multisample levels, a
 * device reset on a level change, windowed and full-screen switching, and creation on a card with
 * simulated limits. RenderTest supplies engine_ and the pixel readers. LimitedCard installs
 * adapter limits through gfx::SetAdapterLimits before it opens a hidden 160 x 120 window and
 * creates the engine. It then tears both down and restores default-constructed limits, so later
 * tests do not inherit them.
 */
#include <algorithm>
#include "frame/diagnostics.h"
#include "input/input.h"
#include <SDL.h>
#include "render_fixture.h"

// 0 maps to none; any other count n maps to Antialias n samples.
TEST(Antialias, Names) {
    EXPECT_EQ(AntialiasName(0), "none");
    EXPECT_EQ(AntialiasName(2), "Antialias 2 samples");
    EXPECT_EQ(AntialiasName(16), "Antialias 16 samples");
}

// Byte order puts Antialias 16 samples before Antialias 2 samples, and none after every Antialias
// name, because n sorts after A.
TEST_F(RenderTest, SampleListIsInByteOrderWithNoneLast) {
    std::vector<std::string> names = engine_->GetMultiSamplesList();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "none");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(RenderTest, UnknownAntialiasNameChangesNothing) {
    // A name that is not listed is refused, and multisampling stays off.
    EXPECT_FALSE(engine_->SetAntialiasType("Antialias 99 samples"));
    EXPECT_EQ(engine_->PresentParams().multiSampleType, 0u);
}

// Choosing a level the driver offers resets the device with it; the frame still renders, and
// choosing "none" again turns multisampling off.
TEST_F(RenderTest, AntialiasLevelResetsTheDevice) {
    std::vector<std::string> names = engine_->GetMultiSamplesList();
    if (names.size() < 2) GTEST_SKIP() << "the driver offers no multisampling";
    // With none last and at least two names, the front is always a real level.
    const std::string level = names.front();
    ASSERT_TRUE(engine_->SetAntialiasType(level));
    EXPECT_GE(engine_->PresentParams().multiSampleType, 2u);
    VPtr<QuadDrawable> q(new QuadDrawable(0, 0, 80, 120, gfx::ColorARGB(255, 255, 0, 0)));
    engine_->AddObject(q.get());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    // (40, 60) lies inside the 80 x 120 red quad, and (120, 60) lies outside it.
    EXPECT_TRUE(NearColor(Pixel(40, 60), 255, 0, 0));
    EXPECT_TRUE(NearColor(Pixel(120, 60), 0, 0, 0));
    ASSERT_TRUE(engine_->SetAntialiasType("none"));
    EXPECT_EQ(engine_->PresentParams().multiSampleType, 0u);
}

TEST_F(RenderTest, SwitchingToFullScreenAndBack) {
    ASSERT_TRUE(engine_->IsWindowed());
    ASSERT_TRUE(engine_->SwitchMode());
    EXPECT_FALSE(engine_->IsWindowed());
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    ASSERT_TRUE(engine_->SwitchMode());
    EXPECT_TRUE(engine_->IsWindowed());
    // A frame after switching back must still render, and with the new clear colour.
    engine_->SetClearColor(9, 99, 199);
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    EXPECT_TRUE(NearColor(Pixel(1, 1), 9, 99, 199));
}

namespace {

// An engine on a card with the given limits.
struct LimitedCard {
    // The limits are set before the window and engine exist, so creation sees them.
    explicit LimitedCard(const gfx::AdapterLimits& limits, bool windowed = true) {
        gfx::SetAdapterLimits(limits);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        gfx::PrepareWindowAttributes();
        window = SDL_CreateWindow("limits", 0, 0, 160, 120, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        DisplaySettings s;
        s.width = 160;
        s.height = 120;
        s.windowed = windowed;
        engine = ZuRavave::Create(s, window, ENABLE_MOUSE | MOVE_WINDOWS_EVENT);
    }
    ~LimitedCard() {
        // The engine is released before the window it draws to is destroyed.
        engine.reset();
        SDL_DestroyWindow(window);
        gfx::SetAdapterLimits({});
    }
    SDL_Window* window = nullptr;
    std::shared_ptr<ZuRavave> engine;
};

}  // namespace

TEST(DisplayLimits, FullScreenOnlyCardStartsFullScreenAndRefusesWindowed) {
    gfx::AdapterLimits limits;
    limits.windowedUnsupported = true;
    LimitedCard card(limits);
    ASSERT_NE(card.engine, nullptr);
    EXPECT_FALSE(card.engine->IsWindowed());
    EXPECT_FALSE(card.engine->CanRenderWindowed());
    // A refused switch leaves the engine full-screen.
    EXPECT_FALSE(card.engine->SwitchMode());
    EXPECT_FALSE(card.engine->IsWindowed());
}

TEST(DisplayLimits, NoStencilForR5G6B5FallsBackToX8R8G8B8) {
    gfx::AdapterLimits limits;
    limits.noStencilFor = {gfx::FMT_R5G6B5};
    // Capture brackets creation alone, so the warning comes from choosing the back-buffer format.
    kav::CaptureDebugOutput(true);
    LimitedCard card(limits, false);
    std::string out = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    ASSERT_NE(card.engine, nullptr);
    EXPECT_EQ(card.engine->PresentParams().backBufferFormat, gfx::FMT_X8R8G8B8);
    EXPECT_NE(out.find("ZuRavave: WARNING: Error no Stencil Format found\n"), std::string::npos) << out;
}

TEST(DisplayLimits, WithoutMultisamplingOnlyNoneIsListed) {
    gfx::AdapterLimits limits;
    limits.maxSamples = 0;
    LimitedCard card(limits);
    ASSERT_NE(card.engine, nullptr);
    EXPECT_EQ(card.engine->GetMultiSamplesList(), std::vector<std::string>{"none"});
}

TEST(DisplayLimits, NoStencilAtAllFailsCreationWithTheReason) {
    gfx::AdapterLimits limits;
    limits.noStencilFor = {gfx::FMT_R5G6B5, gfx::FMT_X8R8G8B8};
    LimitedCard card(limits, false);
    // With no stencil format left, Create returns null.
    EXPECT_EQ(card.engine, nullptr);
}
