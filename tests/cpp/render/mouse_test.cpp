#include <SDL.h>

#include "input/input.h"
#include "platform/gfx/gl_device.h"
#include "render_fixture.h"

namespace {

void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    kav::DispatchWindowEvent(&e);
}

void Button(bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    kav::DispatchWindowEvent(&e);
}

}  // namespace

TEST_F(RenderTest, MousePositionIsClampedToTheBackBuffer) {
    DkInput* input = engine_->GetInput();
    ASSERT_NE(input, nullptr);
    const struct { int wx, wy, x, y; } cases[] = {
        {10, 20, 10, 20}, {-30, 5, 0, 5}, {1000, 5, kWidth, 5}, {5, -1, 5, 0}, {5, 500, 5, kHeight}};
    for (const auto& c : cases) {
        Motion(c.wx, c.wy);
        input->Read();
        EXPECT_EQ(input->X(), c.x) << c.wx;
        EXPECT_EQ(input->Y(), c.y) << c.wy;
    }
}

TEST_F(RenderTest, ButtonsPressedAndReleasedPerRead) {
    DkInput* input = engine_->GetInput();
    input->Read();
    Button(true);
    Button(false);  // down and up between two reads: a click all the same, seen once
    input->Read();
    EXPECT_EQ(input->Pressed(), 1);
    EXPECT_EQ(input->Released(), 1);
    EXPECT_EQ(input->State(), 0);
    input->Read();
    EXPECT_EQ(input->Pressed(), 0);
    EXPECT_EQ(input->Released(), 0);
    Button(true);
    Button(true, SDL_BUTTON_RIGHT);
    input->Read();
    EXPECT_EQ(input->Pressed(), 3);
    EXPECT_EQ(input->State(), 3);
    input->Read();
    EXPECT_EQ(input->Pressed(), 0);
    EXPECT_EQ(input->State(), 3);
    Button(false);
    input->Read();
    EXPECT_EQ(input->Released(), 1);
    EXPECT_EQ(input->State(), 2);
    Button(false, SDL_BUTTON_RIGHT);
    input->Read();
}

// Full screen on a bare X server: SDL believes the window took another size while its surface
// kept the one it had (the offscreen driver shows the same split after a resize). The pointer
// is mapped by the transform the picture is drawn with, so it lands on what is under it.
TEST_F(RenderTest, PointerFollowsThePictureWhenTheWindowSizeSdlBelievesDiffers) {
    DkInput* input = engine_->GetInput();
    ASSERT_NE(input, nullptr);
    VPtr<QuadDrawable> marker(new QuadDrawable(90, 40, 110, 60, 0xFFFF0000));
    const struct { int w, h; } believed[] = {{kWidth * 2, kHeight * 2}, {kWidth * 3, kHeight}, {kWidth, kHeight}};
    for (const auto& b : believed) {
        SCOPED_TRACE(testing::Message() << "believed " << b.w << "x" << b.h);
        SDL_SetWindowSize(window_, b.w, b.h);
        engine_->AddObject(marker.get());
        ASSERT_EQ(engine_->Frame(false), gfx::OK);
        std::vector<uint8_t> img;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(dynamic_cast<gfx::GlDevice&>(*engine_->GetDevice()).ReadWindowImage(&img, &w, &h), gfx::OK);
        ASSERT_EQ(w, uint32_t(kWidth));    // the surface kept its size
        ASSERT_EQ(h, uint32_t(kHeight));
        ASSERT_EQ(img.size(), size_t(w) * h * 4);
        const uint8_t* q = img.data() + (size_t(50) * w + 100) * 4;
        EXPECT_EQ(q[2], 255);   // the marker is under window point (100, 50)
        Motion(100, 50);
        input->Read();
        EXPECT_EQ(input->X(), 100);
        EXPECT_EQ(input->Y(), 50);
        Motion(5, 117);
        input->Read();
        EXPECT_EQ(input->X(), 5);
        EXPECT_EQ(input->Y(), 117);
    }
}

TEST(PresentLayout, LetterboxAndItsInverse) {
    const struct {
        int iw, ih, sw, sh;
        gfx::PresentLayout expected;
        int sx, sy, ix, iy;
    } cases[] = {
        {64, 48, 64, 48, {64, 48, 0, 0, 64, 48}, 10, 20, 10, 20},
        {64, 48, 200, 100, {200, 100, 33, 0, 133, 100}, 33, 0, 0, 0},       // bars left and right
        {64, 48, 100, 200, {100, 200, 0, 62, 100, 75}, 99, 136, 63, 47},    // bars above and below
        {64, 48, 128, 96, {128, 96, 0, 0, 128, 96}, 127, 95, 63, 47},       // twice the size
        {64, 48, 128, 96, {128, 96, 0, 0, 128, 96}, -4, 100, -2, 50},       // outside: past the edges
    };
    for (const auto& c : cases) {
        const gfx::PresentLayout l = gfx::LetterboxLayout(c.iw, c.ih, c.sw, c.sh);
        EXPECT_EQ(l.surfaceWidth, c.expected.surfaceWidth);
        EXPECT_EQ(l.surfaceHeight, c.expected.surfaceHeight);
        EXPECT_EQ(l.x, c.expected.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(l.y, c.expected.y) << c.sw << "x" << c.sh;
        EXPECT_EQ(l.width, c.expected.width);
        EXPECT_EQ(l.height, c.expected.height);
        int x = 0, y = 0;
        ASSERT_TRUE(l.SurfaceToImage(c.sx, c.sy, c.iw, c.ih, &x, &y));
        EXPECT_EQ(x, c.ix);
        EXPECT_EQ(y, c.iy);
    }
    int x = 0, y = 0;
    EXPECT_FALSE(gfx::LetterboxLayout(64, 48, 0, 0).SurfaceToImage(1, 1, 64, 48, &x, &y));
}
