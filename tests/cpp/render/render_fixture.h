// A real engine on the offscreen video driver, and drawables that draw screen quads.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/zuravave.h"

struct SDL_Window;

class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 160, kHeight = 120;
    void SetUp() override;
    void TearDown() override;
    // B, G, R, A of a pixel of the last presented frame.
    std::vector<uint8_t> Pixel(int x, int y);

    SDL_Window* window_ = nullptr;
    std::shared_ptr<ZuRavave> engine_;
};

// Draws a solid XYZRHW rectangle. With depthTest it enables the depth test itself, as
// drawables that need it do.
class QuadDrawable : public VObject {
public:
    QuadDrawable(float x0, float y0, float x1, float y1, gfx::Color color, float z = 0.5f)
        : x0_(x0), y0_(y0), x1_(x1), y1_(y1), z_(z), color_(color) {}
    void Render(RenderContext& context) override;
    bool depthTest = false;
    bool stencilBlend = false;
    bool occluder = false;
    float depth = 0.0f;
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool UsesStencilBlend() override { return stencilBlend; }
    bool IsOccluder() override { return occluder; }
    float GetSortDepth(DkCamera*) override { return depth; }

private:
    float x0_, y0_, x1_, y1_, z_;
    gfx::Color color_;
};

// Channel-wise comparison with a tolerance.
::testing::AssertionResult NearColor(const std::vector<uint8_t>& bgra, int r, int g, int b, int tolerance = 3);
