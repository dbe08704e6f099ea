/*
 * Opens a real engine window for each test, sets the resource search roots at the working
 * directory and captures debug output; TearDown undoes these in reverse. Frame renders once and
 * copies the front buffer into picture_, which Rgb and Box read at 4 bytes per pixel with blue
 * first. Rgb and Box see only the last Frame call; before the first one, every lookup returns -1.
 */
#include "view_device_fixture.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine_window.h"
#include "frame/diagnostics.h"
#include "core/services.h"
#include "resources/search_roots.h"

void ViewDeviceTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(kav::test::OpenEngineWindow("view test", kWidth, kHeight, window_, engine_));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    kav::SetupSearchRoots("", cwd, "view test", false);
    // Clears any error left by setup, so the first Error() in a test sees only that test's
    // messages.
    kav::TakePendingError();
    kav::CaptureDebugOutput(true);
}

void ViewDeviceTest::TearDown() {
    kav::CaptureDebugOutput(false);
    kav::TakePendingError();
    // The engine is released before its window is destroyed.
    engine_.reset();
    if (window_) SDL_DestroyWindow(window_);
}

void ViewDeviceTest::Frame() {
    ASSERT_EQ(engine_->Frame(false), gfx::OK);
    ASSERT_EQ(engine_->GetDevice()->GetFrontBufferData(&picture_, &pictureWidth_, &pictureHeight_), gfx::OK);
}

std::vector<int> ViewDeviceTest::Rgb(int x, int y) const {
    const size_t i = (size_t(y) * pictureWidth_ + size_t(x)) * 4;
    // Coordinates past the picture, or any pixel before the first Frame, give {-1, -1, -1}.
    if (x < 0 || y < 0 || i + 4 > picture_.size()) return {-1, -1, -1};
    return {picture_[i + 2], picture_[i + 1], picture_[i]};
}

// Each channel may differ by up to tolerance, so with the default of 8, (250, 4, 0) counts as red;
// the end values are set to x + 1 and y + 1, so they are exclusive.
std::vector<int> ViewDeviceTest::Box(int r, int g, int b, int tolerance) const {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    for (int y = 0; y < int(pictureHeight_); ++y)
        for (int x = 0; x < int(pictureWidth_); ++x) {
            const std::vector<int> p = Rgb(x, y);
            if (std::abs(p[0] - r) > tolerance || std::abs(p[1] - g) > tolerance || std::abs(p[2] - b) > tolerance)
                continue;
            if (x0 < 0 || x < x0) x0 = x;
            if (y0 < 0 || y < y0) y0 = y;
            if (x + 1 > x1) x1 = x + 1;
            if (y + 1 > y1) y1 = y + 1;
        }
    return {x0, y0, x1, y1};
}
