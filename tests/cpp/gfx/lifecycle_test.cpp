// Adapter answers, device loss and reset, presentation (front buffer, letterboxing),
// multisampling and injected failures.
#include "gfx_test_env.h"
#include "platform/gfx/gl_device.h"

using namespace gfx;
using namespace gfxtest;

class GfxLifecycle : public GfxTest {};

TEST_F(GfxLifecycle, AdapterAnswers) {
    DisplayMode mode;
    ASSERT_EQ(adapter_->GetDisplayMode(&mode), OK);
    EXPECT_GT(mode.width, 0u);
    EXPECT_GT(mode.height, 0u);
    // The display mode is checked as X8R8G8B8.
    EXPECT_EQ(mode.format, FMT_X8R8G8B8);
    struct TypeCase { Format adapter, backBuffer; bool windowed; Result expected; };
    // A 16-bit back buffer passes only full screen, and a DXT1 back buffer is refused.
    const TypeCase types[] = {
        {FMT_X8R8G8B8, FMT_X8R8G8B8, true, OK}, {FMT_X8R8G8B8, FMT_A8R8G8B8, true, OK},
        {FMT_R5G6B5, FMT_R5G6B5, false, OK}, {FMT_R5G6B5, FMT_R5G6B5, true, ERR_NOTAVAILABLE},
        {FMT_X8R8G8B8, FMT_DXT1, false, ERR_NOTAVAILABLE},
    };
    for (const TypeCase& c : types)
        EXPECT_EQ(adapter_->CheckDeviceType(c.adapter, c.backBuffer, c.windowed), c.expected)
            << c.adapter << " " << c.backBuffer << " " << c.windowed;
    for (Format f : {FMT_D24S8, FMT_D15S1, FMT_D24X4S4, FMT_D16})
        EXPECT_EQ(adapter_->CheckDepthStencilFormat(FMT_R5G6B5, FMT_R5G6B5, f), OK) << f;
    // A colour format is refused as a depth-stencil format.
    EXPECT_EQ(adapter_->CheckDepthStencilFormat(FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_A8R8G8B8), ERR_NOTAVAILABLE);
    // Type 0 means no multisampling and is accepted. Types 1 and 17 lie outside the 2 to 16 range
    // probed below.
    EXPECT_EQ(adapter_->CheckMultiSampleType(FMT_X8R8G8B8, true, 0), OK);
    EXPECT_NE(adapter_->CheckMultiSampleType(FMT_X8R8G8B8, true, 1), OK);
    EXPECT_NE(adapter_->CheckMultiSampleType(FMT_X8R8G8B8, true, 17), OK);
    int supported = 0;
    for (uint32_t n = 2; n <= 16; ++n) supported += adapter_->CheckMultiSampleType(FMT_X8R8G8B8, true, n) == OK;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The adapter offers some multisample type exactly when GL reports two or more samples.
    EXPECT_EQ(supported > 0, maxSamples >= 2);
}

TEST_F(GfxLifecycle, PresentFillsTheFrontBufferImage) {
    // The front-buffer image starts black before any Present.
    ExpectPixel(5, 5, 0xFF000000, 0, false, true);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ExpectPixel(5, 5, 0xFF000000, 0, false, true);  // not yet presented
    ASSERT_EQ(dev_->Present(), OK);
    ExpectPixel(5, 5, 0xFFFF0000, 0, false, true);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // Present copies the back buffer, so clearing the back buffer afterwards leaves the front
    // image as it was.
    ExpectPixel(5, 5, 0xFFFF0000, 0, false, true);
    ExpectPixel(5, 5, 0xFF00FF00, 0);
    std::vector<uint8_t> data;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(dev_->GetFrontBufferData(&data, &w, &h), OK);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // The front image has the back-buffer size, four bytes per pixel.
    EXPECT_EQ(data.size(), size_t(kWidth) * kHeight * 4);
}

TEST_F(GfxLifecycle, LossThenNotResetThenResetRestoresDefaults) {
    // Non-default state is set before the loss so the test can check that Reset restores the
    // defaults.
    dev_->SetRenderState(RS_CULLMODE, CULL_NONE);
    dev_->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
    dev_->SetTransform(TS_VIEW, MatrixTranslation(1, 2, 3));
    dev_->LightEnable(0, true);
    dev_->Clear(0, nullptr, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(dev_->TestCooperativeLevel(), OK);
    SimulateDeviceLoss(dev_.get());
    EXPECT_EQ(dev_->Present(), ERR_DEVICELOST);
    // TestCooperativeLevel reports the loss once as lost, then as not reset on each later call
    // until a Reset succeeds. Present keeps returning lost throughout.
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICELOST);
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(dev_->Present(), ERR_DEVICELOST);
    // Draws while lost succeed and are dropped.
    dev_->SetRenderState(RS_ZENABLE, 0);
    DrawRect(0, 0, 8, 8, 0, 0xFF00FF00);
    // The back buffer still holds the red clear, which shows the green quad was dropped.
    ExpectPixel(4, 4, 0xFFFF0000, 0);
    // A reset that fails leaves the device waiting for another.
    PresentParameters bad = DefaultParams();
    bad.backBufferWidth = 0;
    // A zero width fails Reset with an invalid call and leaves the device waiting in the not-reset
    // state.
    EXPECT_EQ(dev_->Reset(bad), ERR_INVALIDCALL);
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    PresentParameters p = DefaultParams();
    // The new 32x16 size must reach the viewport, the back buffer and the stored present
    // parameters.
    p.backBufferWidth = 32;
    p.backBufferHeight = 16;
    ASSERT_EQ(dev_->Reset(p), OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), OK);
    EXPECT_EQ(dev_->Present(), OK);
    // Reset returns all the checked state to its defaults, including the depth enable changed
    // while lost: CCW culling, depth on, modulate colour op, identity view, and no light 0.
    uint32_t v = 0;
    dev_->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, uint32_t(CULL_CCW));
    dev_->GetRenderState(RS_ZENABLE, &v);
    EXPECT_EQ(v, 1u);
    dev_->GetTextureStageState(0, TSS_COLOROP, &v);
    EXPECT_EQ(v, uint32_t(TOP_MODULATE));
    Matrix m;
    dev_->GetTransform(TS_VIEW, &m);
    EXPECT_EQ(m, Matrix::Identity());
    bool on = true;
    EXPECT_EQ(dev_->GetLightEnable(0, &on), ERR_INVALIDCALL);  // lights are gone
    Viewport vp;
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.width, 32u);
    std::vector<uint8_t> data;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(dev_->GetBackBufferData(&data, &w, &h), OK);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    EXPECT_EQ(dev_->GetPresentParameters().backBufferWidth, 32u);
    DrawRect(0, 0, 8, 8, 0, 0xFF00FF00);  // drawing works again
    ExpectPixel(4, 4, 0xFF00FF00, 0);
}

TEST_F(GfxLifecycle, MinimisedFullScreenWindowLosesTheDevice) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_MinimizeWindow(window_);
    SDL_PumpEvents();
    const Uint32 flags = SDL_GetWindowFlags(window_);
    // The skip branch restores windowed mode because window_ is shared by every test in the suite.
    if (!(flags & SDL_WINDOW_FULLSCREEN) || !(flags & SDL_WINDOW_MINIMIZED)) {
        SDL_SetWindowFullscreen(window_, 0);
        GTEST_SKIP() << "this video driver does not minimise full-screen windows";
    }
    // While the full-screen window is minimised, the device reports lost without any simulated
    // loss.
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(), ERR_DEVICELOST);
    SDL_RestoreWindow(window_);
    SDL_SetWindowFullscreen(window_, 0);
    SDL_PumpEvents();
    // Restoring the window moves the device to not reset, and it becomes usable only after Reset.
    EXPECT_EQ(dev_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(dev_->Reset(DefaultParams()), OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), OK);
}

TEST_F(GfxLifecycle, MultisampledDeviceResolvesEdges) {
    uint32_t samples = 0;
    // Picks the smallest supported sample count from 2 up.
    for (uint32_t n = 2; n <= 16 && !samples; ++n)
        if (adapter_->CheckMultiSampleType(FMT_A8R8G8B8, true, n) == OK) samples = n;
    if (!samples) GTEST_SKIP() << "no multisampling on this driver";
    // Draws a white triangle whose slanted edges cross many pixels and counts partly covered
    // pixels, those whose red byte, byte 2 of each pixel, lies strictly between 0 and 255.
    auto edgeValues = [this](int* partial) {
        const RhwVertex tri[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {40, 3, 0, 1, 0xFFFFFFFF, 0, 0},
                                  {0, 40, 0, 1, 0xFFFFFFFF, 0, 0}};
        dev_->SetVertexShader(kRhwFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof tri[0]), OK);
        std::vector<uint8_t> data;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(dev_->GetBackBufferData(&data, &w, &h), OK);
        *partial = 0;
        for (size_t i = 0; i < data.size(); i += 4) *partial += data[i + 2] > 0 && data[i + 2] < 255;
    };
    int partialSingle = 0, partialMulti = 0;
    edgeValues(&partialSingle);
    // Without multisampling each pixel is fully inside or fully outside the triangle, so no
    // partial values appear.
    EXPECT_EQ(partialSingle, 0);
    PresentParameters p = DefaultParams();
    p.multiSampleType = samples;
    ASSERT_EQ(dev_->Reset(p), OK);
    // The buffer is cleared to black so every red value read back comes from the triangle.
    dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    edgeValues(&partialMulti);
    EXPECT_GT(partialMulti, 10);
    ASSERT_EQ(dev_->Present(), OK);
    // Pixel (5, 5) lies well inside the triangle, so it is fully red both in the back buffer and
    // in the front image made by Present.
    const Bgra front = Pixel(5, 5, true), back = Pixel(5, 5);
    EXPECT_EQ(front.r, 255);
    EXPECT_EQ(back.r, 255);
    p.multiSampleType = 1;  // not a multisample type
    EXPECT_EQ(dev_->Reset(p), ERR_INVALIDCALL);
}

TEST_F(GfxLifecycle, InjectedFailures) {
    // An injected failure applies to one call only, so the second Present succeeds.
    InjectFailure("present", ERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(), ERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(), OK);
    std::unique_ptr<Device> other;
    // A failed CreateDevice leaves the output empty and sets the last error text.
    InjectFailure("device", ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(adapter_->CreateDevice(DefaultParams(), &other), ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(other, nullptr);
    EXPECT_NE(LastErrorText(), "");
    PresentParameters bad = DefaultParams();
    bad.backBufferFormat = FMT_DXT1;
    // A DXT1 back-buffer format is refused with an invalid call, with no injection involved.
    EXPECT_EQ(adapter_->CreateDevice(bad, &other), ERR_INVALIDCALL);
    InjectFailure("adapter", ERR_NOTAVAILABLE);
    std::string error;
    EXPECT_EQ(OpenAdapter(window_, &error), nullptr);
    // The error text names the injected result.
    EXPECT_NE(error.find("D3DERR_NOTAVAILABLE"), std::string::npos) << error;
}

// This test makes its own SDL window and adapter, because the limits take effect when an adapter
// is opened.
TEST(GfxAdapterLimits, WeakerCardAnswers) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("limits", 0, 0, 32, 32, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr);
    AdapterLimits limits;
    limits.maxSamples = 0;
    limits.windowedUnsupported = true;
    limits.noStencilFor = {FMT_R5G6B5};
    SetAdapterLimits(limits);
    std::string error;
    auto adapter = OpenAdapter(window, &error);
    // The limits are cleared right after opening, before any assertion can return early, so a
    // failed check cannot leave them set.
    SetAdapterLimits(AdapterLimits{});
    ASSERT_NE(adapter, nullptr) << error;
    // windowedUnsupported refuses windowed modes, while full-screen ones still pass.
    EXPECT_EQ(adapter->CheckDeviceType(FMT_X8R8G8B8, FMT_X8R8G8B8, true), ERR_NOTAVAILABLE);
    EXPECT_EQ(adapter->CheckDeviceType(FMT_R5G6B5, FMT_R5G6B5, false), OK);
    // noStencilFor refuses a stencil depth format only for the listed R5G6B5 mode.
    EXPECT_EQ(adapter->CheckDepthStencilFormat(FMT_R5G6B5, FMT_R5G6B5, FMT_D24S8), ERR_NOTAVAILABLE);
    EXPECT_EQ(adapter->CheckDepthStencilFormat(FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24S8), OK);
    // maxSamples 0 refuses every multisample type.
    for (uint32_t n = 2; n <= 16; ++n) EXPECT_NE(adapter->CheckMultiSampleType(FMT_X8R8G8B8, false, n), OK);
    PresentParameters p;
    p.windowed = false;
    std::unique_ptr<Device> device;
    // A full-screen device can still be created, and its caps report no windowed rendering.
    ASSERT_EQ(adapter->CreateDevice(p, &device), OK) << LastErrorText();
    EXPECT_FALSE(device->GetCaps().canRenderWindowed);
    device.reset();
    adapter.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// The offscreen video driver sizes a window's surface once, at creation, so each window
// shape gets its own window, context and device.
TEST(GfxPresent, LetterboxesIntoAWindowOfAnotherAspect) {
    // barX and barY are the expected bar widths on each side. For 200x100 the height limits the
    // scale: the width becomes 64 * 100 / 48 = 133, leaving (200 - 133) / 2 = 33 on each side. For
    // 100x200 the width limits it to 75 rows, leaving (200 - 75) / 2 = 62 above and below.
    struct Case { int w, h; int barX, barY; };
    const Case cases[] = {{200, 100, 33, 0}, {100, 200, 0, 62}};  // 64x48 scaled to 133x100 / 100x75
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    PrepareWindowAttributes();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SDL_Window* window = SDL_CreateWindow("letterbox", 0, 0, c.w, c.h, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr);
        std::string error;
        auto adapter = OpenAdapter(window, &error);
        ASSERT_NE(adapter, nullptr) << error;
        PresentParameters p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        std::unique_ptr<Device> dev;
        ASSERT_EQ(adapter->CreateDevice(p, &dev), OK);
        // Top half red, bottom half blue, so a flipped image shows too.
        dev->Clear(0, nullptr, CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        const Rect top{0, 0, int32_t(kWidth), int32_t(kHeight / 2)};
        dev->Clear(1, &top, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        ASSERT_EQ(dev->Present(), OK);
        std::vector<uint8_t> img;
        uint32_t w = 0, h = 0;
        // ReadWindowImage reads the window surface itself at window size, unlike the back-buffer
        // and front-buffer copies.
        ASSERT_EQ(dynamic_cast<GlDevice&>(*dev).ReadWindowImage(&img, &w, &h), OK);
        ASSERT_EQ(w, uint32_t(c.w));
        ASSERT_EQ(h, uint32_t(c.h));
        auto at = [&](int x, int y) {
            const uint8_t* q = img.data() + (size_t(y) * w + size_t(x)) * 4;
            return Bgra{q[0], q[1], q[2], q[3]};
        };
        const int cx = c.w / 2, cy = c.h / 2;
        // Sampling two rows inside the top and bottom of the picture checks that it is not upside
        // down.
        EXPECT_EQ(at(cx, c.barY + 2).r, 255);          // top of the image: red
        EXPECT_EQ(at(cx, c.h - c.barY - 3).b, 255);    // bottom: blue
        if (c.barX > 0) {
            // Two pixels past each bar edge must be black and one pixel inside must be coloured.
            // Red and blue are summed because the middle row may fall on the boundary between the
            // two halves.
            const Bgra left = at(c.barX - 2, cy), inside = at(c.barX + 1, cy), right = at(c.w - c.barX + 1, cy);
            EXPECT_EQ(left.r + left.g + left.b, 0);
            EXPECT_GT(inside.r + inside.b, 200);
            EXPECT_EQ(right.r + right.g + right.b, 0);
        } else {
            const Bgra above = at(cx, c.barY - 2), inside = at(cx, c.barY + 1), below = at(cx, c.h - c.barY + 1);
            EXPECT_EQ(above.r + above.g + above.b, 0);
            EXPECT_GT(inside.r + inside.b, 200);
            EXPECT_EQ(below.r + below.g + below.b, 0);
        }
        dev.reset();
        adapter.reset();
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}

// Full screen on a bare X server: SDL believes the window took the desktop's size while the
// surface kept the window's. The picture must fill the surface that exists. The offscreen
// driver shows the same split: a resized window keeps the surface it was created with.
TEST(GfxPresent, FollowsTheRealSurfaceNotTheSizeSdlBelieves) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 128, 96, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr);
    std::string error;
    auto adapter = OpenAdapter(window, &error);
    ASSERT_NE(adapter, nullptr) << error;
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    std::unique_ptr<Device> dev;
    ASSERT_EQ(adapter->CreateDevice(p, &dev), OK);
    // These sizes are wider, taller and larger than the real surface, so neither the aspect nor
    // the size may come from SDL's window size.
    const struct { int w, h; } believed[] = {{256, 96}, {128, 192}, {400, 300}};
    for (const auto& b : believed) {
        SCOPED_TRACE(testing::Message() << "believed " << b.w << "x" << b.h);
        SDL_SetWindowSize(window, b.w, b.h);
        // The back buffer stays 64x48 while the window's reported size changes each round.
        dev->Clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);  // green everywhere
        ASSERT_EQ(dev->Present(), OK);
        std::vector<uint8_t> img;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(dynamic_cast<GlDevice&>(*dev).ReadWindowImage(&img, &w, &h), OK);
        // The surface keeps the 128x96 it was created with, whatever size was set.
        ASSERT_EQ(w, 128u);
        ASSERT_EQ(h, 96u);
        // 64x48 fills 128x96 exactly: green at every corner and in the middle.
        for (auto [x, y] : {std::pair{1, 1}, {126, 1}, {1, 94}, {126, 94}, {64, 48}}) {
            const uint8_t* q = img.data() + (size_t(y) * w + size_t(x)) * 4;
            // Byte 1 is green and byte 2 is red in the blue, green, red, alpha layout.
            EXPECT_EQ(q[1], 255) << x << "," << y;
            EXPECT_EQ(q[2], 0) << x << "," << y;
        }
    }
    dev.reset();
    adapter.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
}
