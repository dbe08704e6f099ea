#include <SDL.h>

#include "input/input.h"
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
    Button(false);  // down and up between two reads: neither is seen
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
