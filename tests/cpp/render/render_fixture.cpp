/*
 * Sets up the render fixture. Each test gets a real window and engine; pixels of the presented
 * frame are read back from the front buffer, and compared channel by channel against an expected
 * RGB colour. QuadDrawable draws its rectangle as two pre-transformed triangles through the
 * device.
 */
#include "render_fixture.h"

#include <SDL.h>

#include <cstdlib>

#include "engine_window.h"
#include "input/input.h"

void RenderTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(kav::test::OpenEngineWindow("render test", kWidth, kHeight, window_, engine_,
                                                        ENABLE_MOUSE | MOVE_WINDOWS_EVENT));
}

void RenderTest::TearDown() {
    // The engine is released before the window it draws into is destroyed.
    engine_.reset();
    if (window_) SDL_DestroyWindow(window_);
}

std::vector<uint8_t> RenderTest::Pixel(int x, int y) {
    std::vector<uint8_t> data;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(engine_->GetDevice()->GetFrontBufferData(&data, &w, &h), gfx::OK);
    // The front buffer holds 4 bytes per pixel, row by row; a coordinate past the data returns
    // zeros instead of reading beyond the buffer.
    size_t i = (size_t(y) * w + x) * 4;
    if (i + 4 > data.size()) return {0, 0, 0, 0};
    return {data[i], data[i + 1], data[i + 2], data[i + 3]};
}

::testing::AssertionResult NearColor(const std::vector<uint8_t>& p, int r, int g, int b, int tolerance) {
    // p is in B, G, R order, so index 2 is compared with r and index 0 with b.
    if (std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p[2]) << ", " << int(p[1]) << ", " << int(p[0])
                                         << ") expected (" << r << ", " << g << ", " << b << ")";
}

void QuadDrawable::Render(RenderContext& context) {
    if (log) log->push_back(name);
    gfx::Device* d = context.engine->GetDevice();
    struct V { float x, y, z, rhw; uint32_t c; float u, v; };
    // Strip order top-left, top-right, bottom-left, bottom-right gives two triangles covering the
    // rectangle; rhw 1 marks screen-space positions.
    V v[4] = {{x0_, y0_, z_, 1, color_, 0, 0}, {x1_, y0_, z_, 1, color_, 1, 0},
              {x0_, y1_, z_, 1, color_, 0, 1}, {x1_, y1_, z_, 1, color_, 1, 1}};
    // Without depthTest, the depth states stay as the engine left them.
    if (depthTest) {
        d->SetRenderState(gfx::RS_ZENABLE, 1);
        d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
        d->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    }
    // Culling is turned off, so the winding of the strip does not matter.
    d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    d->SetTexture(0, nullptr);
    d->SetVertexShader(ZuRavave::kScreenFvf);
    d->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, v, sizeof(V));
}
