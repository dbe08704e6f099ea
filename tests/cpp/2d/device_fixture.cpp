/*
 * Sets up a real engine for each 2D test and reads back the pictures it presents. SetUp opens a
 * window and engine through the shared helper and installs the engine and its resolution in the
 * service registry. It then roots file lookup at the working directory and creates the font
 * manager on the engine's device. TearDown releases these in reverse order. Frame renders and
 * copies the front buffer into picture_, which Pixel, LitPixels, SaveBmp and NearColor read as
 * 4-byte pixels, so call Frame before any of them; until then picture_ is empty and Pixel returns
 * zeros.
 */
#include "device_fixture.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "2d/dk_text.h"
#include "core/services.h"
#include "engine_window.h"
#include "input/input.h"
#include "resources/search_roots.h"

void TwoDDeviceTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(
        kav::test::OpenEngineWindow("2d test", kWidth, kHeight, window_, engine_, ENABLE_MOUSE));
    kav::ServiceRegistry& services = kav::Services();
    services.engine = engine_;
    services.resX = kWidth;
    services.resY = kHeight;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    kav::SetupSearchRoots("", cwd, "2d test", false);
    kav::CreateFontManager(engine_->GetDevice());
    kav::TakePendingError();
}

void TwoDDeviceTest::TearDown() {
    // The font manager was created on the engine's device, so it goes first. The registry's
    // reference to the engine is dropped before engine_, so the engine is not still held when
    // engine_ is reset.
    kav::DestroyFontManager();
    kav::Services().engine.reset();
    kav::TakePendingError();
    engine_.reset();
    // The window is destroyed only after the engine that draws into it is gone.
    if (window_) SDL_DestroyWindow(window_);
}

void TwoDDeviceTest::Frame() {
    // A failed ASSERT here returns from Frame only, and picture_ then keeps the previous frame's
    // contents.
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    ASSERT_EQ(engine_->GetDevice()->GetFrontBufferData(&picture_, &pictureWidth_, &pictureHeight_), gfx::OK);
}

std::vector<uint8_t> TwoDDeviceTest::Pixel(int x, int y) const {
    // Byte offset of pixel (x, y). For example, (10, 2) in a 320-wide picture gives (2 * 320 + 10)
    // * 4 = 2600. Negative coordinates, or an offset past the picture, give four zero bytes.
    const size_t i = (size_t(y) * pictureWidth_ + x) * 4;
    if (x < 0 || y < 0 || i + 4 > picture_.size()) return {0, 0, 0, 0};
    return {picture_[i], picture_[i + 1], picture_[i + 2], picture_[i + 3]};
}

std::vector<std::pair<int, int>> TwoDDeviceTest::LitPixels(int x0, int y0, int x1, int y1, int threshold) const {
    std::vector<std::pair<int, int>> lit;
    for (int y = std::max(0, y0); y < std::min<int>(y1, pictureHeight_); ++y)
        for (int x = std::max(0, x0); x < std::min<int>(x1, pictureWidth_); ++x) {
            const std::vector<uint8_t> p = Pixel(x, y);
            // The test is strict (>). Only channels 0 to 2 (B, G, R) are compared, so alpha never
            // makes a pixel lit.
            if (p[0] > threshold || p[1] > threshold || p[2] > threshold) lit.emplace_back(x, y);
        }
    return lit;
}

void TwoDDeviceTest::SaveBmp(const std::string& name) const {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 gives 15 bytes, padded to 16; a
    // width of 320 gives 960, already aligned.
    const uint32_t w = pictureWidth_, h = pictureHeight_, row = (w * 3 + 3) & ~3u, size = 54 + row * h;
    // 54 bytes are the 14-byte file header plus the 40-byte info header, filled in at their
    // standard offsets below.
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { for (int k = 0; k < 4; ++k) header[at + k] = uint8_t(v >> (8 * k)); };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    header[26] = 1;
    header[28] = 24;
    put32(34, row * h);
    std::fwrite(header, 1, 54, f);
    std::vector<uint8_t> line(row, 0);
    // A positive height in the header means rows are stored bottom-up, so the last picture row is
    // written first.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) line[x * 3 + c] = picture_[(size_t(y) * w + x) * 4 + c];
        std::fwrite(line.data(), 1, row, f);
    }
    std::fclose(f);
}

::testing::AssertionResult NearColor(const std::vector<uint8_t>& p, int r, int g, int b, int tolerance) {
    // The pixel is B, G, R, A, so the red argument is compared with p[2] and blue with p[0].
    if (std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p[2]) << ", " << int(p[1]) << ", " << int(p[0])
                                         << ") expected (" << r << ", " << g << ", " << b << ")";
}
