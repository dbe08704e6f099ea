// A real SDL window (offscreen video driver), adapter and device shared by the graphics tests,
// plus helpers to draw screen-space quads and read pixels back.
#pragma once
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace gfxtest {

inline constexpr uint32_t kWidth = 64, kHeight = 48;

struct RhwVertex {  // FVF 0x144
    float x, y, z, rhw;
    gfx::Color color;
    float u, v;
};
inline constexpr uint32_t kRhwFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;

struct Bgra {
    int b, g, r, a;
};

class GfxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static gfx::PresentParameters DefaultParams();
    // Pixel (x, y), y from the top, of the back buffer (or the front-buffer image).
    Bgra Pixel(int x, int y, bool front = false);
    // Checks the pixel against an ARGB colour; alpha is compared only when checkAlpha.
    void ExpectPixel(int x, int y, gfx::Color argb, int tolerance = 2, bool checkAlpha = false,
                     bool front = false);
    // Fills pixels [x0, x1) x [y0, y1) with a pre-transformed quad (uv 0..1).
    void DrawRect(float x0, float y0, float x1, float y1, float z, gfx::Color color);
    // A texture of the given format filled from 32-bit ARGB texels through the format's layout.
    std::shared_ptr<gfx::Texture> MakeArgbTexture(uint32_t w, uint32_t h, const std::vector<gfx::Color>& texels);

    static SDL_Window* window_;
    static std::unique_ptr<gfx::Adapter> adapter_;
    std::unique_ptr<gfx::Device> dev_;
};

}  // namespace gfxtest
