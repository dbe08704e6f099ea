// A real engine on the offscreen video driver for the view's pictures, with the fixtures made
// by the toolchain and the pixels of the last frame.
#pragma once
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/zuravave.h"
#include "resources/reader.h"

struct SDL_Window;

using kav::test::Fixture;
using kav::test::ReadWhole;

class ViewDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    void SetUp() override;
    void TearDown() override;

    gfx::Device* Device() const { return engine_->GetDevice(); }
    void Frame();
    // (r, g, b) of the last frame.
    std::vector<int> Rgb(int x, int y) const;
    // The bounding box of pixels matching (r, g, b) within a tolerance: {x0, y0, x1, y1}
    // (exclusive ends), or all -1 when none does.
    std::vector<int> Box(int r, int g, int b, int tolerance = 8) const;

    SDL_Window* window_ = nullptr;
    std::shared_ptr<ZuRavave> engine_;
    std::vector<uint8_t> picture_;
    uint32_t pictureWidth_ = 0, pictureHeight_ = 0;
};
