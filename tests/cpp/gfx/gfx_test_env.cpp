/*
 * Sets up the shared test environment. The suite opens one window on SDL's offscreen video driver
 * and one adapter on it. Each test then creates its own device from that adapter and clears it,
 * and teardown checks that no GL error is pending before and after the device is destroyed. Pixel
 * reads go through the device's own back-buffer or front-buffer copy, so tests see what the device
 * produced. DrawRect and MakeArgbTexture build the pre-transformed quads and textures that the
 * format and lifecycle tests draw with.
 */
#include "gfx_test_env.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace gfxtest {

using namespace gfx;

SDL_Window* GfxTest::window_ = nullptr;
std::unique_ptr<Adapter> GfxTest::adapter_;

void GfxTest::SetUpTestSuite() {
    // The last argument 0 keeps a video driver already chosen in the environment; only an unset
    // variable becomes offscreen.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    PrepareWindowAttributes();
    window_ = SDL_CreateWindow("gfx tests", 0, 0, int(kWidth), int(kHeight), SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    std::string error;
    // On failure OpenAdapter fills error, which the assertion prints.
    adapter_ = OpenAdapter(window_, &error);
    ASSERT_NE(adapter_, nullptr) << error;
}

void GfxTest::TearDownTestSuite() {
    // The adapter is released before the window it was opened on is destroyed, and SDL shuts down
    // last.
    adapter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

PresentParameters GfxTest::DefaultParams() {
    PresentParameters p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = FMT_A8R8G8B8;
    return p;
}

void GfxTest::SetUp() {
    // Checking the adapter first makes a failed suite setup fail each test here, instead of
    // dereferencing a null adapter.
    ASSERT_NE(adapter_, nullptr);
    ASSERT_EQ(adapter_->CreateDevice(DefaultParams(), &dev_), OK) << LastErrorText();
    // Every test starts from opaque black, depth 1 and stencil 0, which is why tests expect
    // 0xFF000000 wherever nothing was drawn.
    ASSERT_EQ(dev_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1.0f, 0), OK);
}

void GfxTest::TearDown() {
    // Whatever the test did, the device must not have misused GL.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    dev_.reset();
    // This second check catches errors raised while the device releases its GL objects.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

Bgra GfxTest::Pixel(int x, int y, bool front) {
    std::vector<uint8_t> data;
    uint32_t w = 0, h = 0;
    // The whole buffer is copied on each call, four bytes per pixel in blue, green, red, alpha
    // order, rows from the top.
    const Result r = front ? dev_->GetFrontBufferData(&data, &w, &h) : dev_->GetBackBufferData(&data, &w, &h);
    EXPECT_EQ(r, OK);
    // Out-of-range coordinates record a failure and return all-zero channels rather than reading
    // past the copy.
    if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) {
        ADD_FAILURE() << "pixel outside the buffer";
        return {};
    }
    const uint8_t* p = data.data() + (size_t(y) * w + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void GfxTest::ExpectPixel(int x, int y, Color argb, int tolerance, bool checkAlpha, bool front) {
    const Bgra p = Pixel(x, y, front);
    // For example 0x80FF4020 splits into alpha 128, red 255, green 64, blue 32.
    const int a = int(argb >> 24), r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
    EXPECT_NEAR(p.r, r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(p.g, g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p.b, b, tolerance) << "blue at " << x << "," << y;
    if (checkAlpha) { EXPECT_NEAR(p.a, a, tolerance) << "alpha at " << x << "," << y; }
}

void GfxTest::DrawRect(float x0, float y0, float x1, float y1, float z, Color color) {
    // Pixel centres sit on integers, so moving every corner back by half a pixel puts the edges on
    // pixel boundaries: DrawRect(0, 0, 8, 8) spans -0.5 to 7.5 and covers pixels 0 to 7, one texel
    // per pixel for an 8x8 texture.
    const RhwVertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0}, {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
        {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1}, {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1},
    };
    ASSERT_EQ(dev_->SetVertexShader(kRhwFvf), OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), OK);
}

std::shared_ptr<Texture> GfxTest::MakeArgbTexture(uint32_t w, uint32_t h, const std::vector<Color>& texels) {
    std::shared_ptr<Texture> tex;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    // A failed creation returns null after recording the failure, so callers must check before
    // use.
    if (!tex) return nullptr;
    LockedRect lr;
    EXPECT_EQ(tex->Lock(0, &lr, nullptr, 0), OK);
    // Rows are copied one at a time because the pitch may exceed w * 4; texels must hold at least
    // w * h colours in row-major order.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * uint32_t(lr.pitch), &texels[y * w], w * 4);
    EXPECT_EQ(tex->Unlock(0), OK);
    return tex;
}

}  // namespace gfxtest
