// Movies made by the ffmpeg command line for the tests, and a started engine to play them in:
// the game window, the render engine, the sound systems and the search roots, registered in the
// services registry as the module's start-up does.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace movietest {

// Makes the test movies under "movies" in the working directory (once per process) and
// returns that folder's full path.
const std::string& MovieFolder();
// A scratch home folder for the process (HOME and XDG_CONFIG_HOME point into it), so that the
// engine's per-user folder is made there and not in the user's home; removed at exit.
const std::string& TestHome();

void PushKey(SDL_Keycode key, bool down);
void PushKeyPress(SDL_Keycode key);  // down, then up
void PushFocus(bool gained);
// B, G, R, A of a pixel of the last presented picture, at a fraction of its size.
std::vector<uint8_t> PresentedPixel(float fx = 0.5f, float fy = 0.5f);
::testing::AssertionResult NearRgb(const std::vector<uint8_t>& bgra, int r, int g, int b, int tolerance = 24);

class MovieTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    static void SetUpTestSuite() {
        TestHome();
        MovieFolder();
    }
    void SetUp() override;
    void TearDown() override;
    void StartEngine(bool fullscreen);
    // Takes the engine down in the module's order (the sound systems last).
    void StopEngine();
    // One game frame: the window's events through the window procedure, then the engine's frame.
    void Update();
};

}  // namespace movietest
