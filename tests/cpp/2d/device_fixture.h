// A real engine on the offscreen video driver, installed as the module's engine with a font
// manager, for the 2D device objects.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/zuravave.h"

struct SDL_Window;

class TwoDDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    void SetUp() override;
    void TearDown() override;

    gfx::Device* Device() const { return engine_->GetDevice(); }
    // Renders the queued drawables and keeps the presented picture (B, G, R, A rows).
    void Frame();
    std::vector<uint8_t> Pixel(int x, int y) const;
    // Pixels brighter than `threshold` in any channel, as (x, y) pairs, within the rectangle.
    std::vector<std::pair<int, int>> LitPixels(int x0, int y0, int x1, int y1, int threshold = 60) const;
    // Writes the last presented picture as a BMP in the test's folder.
    void SaveBmp(const std::string& name) const;

    SDL_Window* window_ = nullptr;
    std::shared_ptr<ZuRavave> engine_;
    std::vector<uint8_t> picture_;
    uint32_t pictureWidth_ = 0, pictureHeight_ = 0;
};

::testing::AssertionResult NearColor(const std::vector<uint8_t>& bgra, int r, int g, int b, int tolerance = 3);
