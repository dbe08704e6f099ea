// A small program on the engine spine: opens the game window, draws animated frames and
// quits when the window is closed or Escape is pressed.
#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "frame/kavorin.h"
#include "input/input.h"
#include "render/zuravave.h"

namespace {

// A rotating fan of coloured screen triangles.
class Pinwheel : public VObject {
public:
    void Render(RenderContext& context) override {
        gfx::Device* d = context.engine->GetDevice();
        struct V { float x, y, z, rhw; uint32_t c; float u, v; };
        const float cx = 512, cy = 384, r = 300;
        V v[14];
        v[0] = {cx, cy, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        for (int i = 0; i <= 12; ++i) {
            float a = angle + float(i) * 6.2831853f / 12;
            uint32_t c = gfx::ColorARGB(255, uint32_t(127 + 127 * std::sin(a)), uint32_t(127 + 127 * std::cos(a)),
                                        i % 2 ? 200u : 40u);
            v[i + 1] = {cx + r * std::cos(a), cy + r * std::sin(a), 0.5f, 1, c, 0, 0};
        }
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        d->SetVertexShader(ZuRavave::kScreenFvf);
        d->DrawPrimitiveUP(gfx::PT_TRIANGLEFAN, 12, v, sizeof(V));
    }
    float angle = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int maxFrames = argc > 1 ? std::atoi(argv[1]) : -1;  // for unattended runs
    if (!kav::Init(false, "Kavorin", false, "dev", 1024, 768)) return 1;
    kav::SetClearColor(16, 24, 48);
    VPtr<Pinwheel> wheel(new Pinwheel());
    Uint64 start = SDL_GetPerformanceCounter();
    for (int frame = 0; maxFrames < 0 || frame < maxFrames; ++frame) {
        double t = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
        wheel->angle = float(t);
        kav::Services().engine->AddObject(wheel.get());
        if (!kav::Update()) break;
        if (kav::KeyPressed() == 27) break;
        kav::ClearKeyPressed();
    }
    kav::Quit();
    std::puts("Kavorin window closed");
    return 0;
}
