// 2D presentation timings on the offscreen driver:
//   texture  a 1024 x 768 PNG in a TEX record made into a device texture, against the bare
//            stb_image decode of the same bytes (the load ratio should stay within 1.3)
//   layout   WriteText of a 1,000-character paragraph
//   frame    a frame of 200 cText blocks, against an empty frame
// Run: SDL_VIDEODRIVER=offscreen ./bench_2d
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#include <stb/stb_image.h>  // the decoder compiled into the engine

#include "2d/dk_text.h"
#include "2d/dk_texture.h"
#include "frame/kavorin.h"
#include "input/input.h"
#include "render/zuravave.h"
#include "resources/reader.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

template <class F>
double Median(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double start = Now();
        f();
        t.push_back(Now() - start);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A photograph-like picture: smooth gradients with some noise, so the PNG is neither trivial
// nor incompressible.
std::string MakePng() {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.01)) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
            p[2] = uint8_t(std::clamp((x ^ y) & 0xFF, 0, 255));
        }
    int length = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), kWidth * 3, kWidth, kHeight, 3, &length);
    std::string bytes(reinterpret_cast<char*>(png), size_t(length));
    STBIW_FREE(png);
    return bytes;
}

std::string TexRecord(const std::string& png) {
    std::string tex = "TEX";
    const uint32_t n = uint32_t(png.size());
    for (int k = 0; k < 4; ++k) tex.push_back(char(n >> (8 * k)));
    return tex + png;
}

}  // namespace

int main() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    gfx::PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("bench 2d", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    std::shared_ptr<ZuRavave> engine = ZuRavave::Create(settings, window, ENABLE_MOUSE);
    if (!engine) return 1;
    kav::Services().engine = engine;
    kav::CreateFontManager(engine->GetDevice());
    gfx::Device* device = engine->GetDevice();

    // --- texture ---
    const std::string png = MakePng(), tex = TexRecord(png);
    const int runs = 9;
    const double decode = Median(runs, [&] {
        int w, h, c;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &c, 4);
        stbi_image_free(pixels);
    });
    const double load = Median(runs, [&] {
        kav::Reader read = kav::MakeMemoryReader(tex);
        DkTexturePtr t = DkTexture::CreateFromTEX(read, device);
        if (!t) std::abort();
    });
    std::printf("texture  %zu-byte PNG %dx%d: stb_image decode %.2f ms, TEX -> device texture %.2f ms, ratio %.2f\n",
                png.size(), kWidth, kHeight, decode * 1e3, load * 1e3, load / decode);

    // --- layout ---
    const std::string font = "/tmp/bench_2d_sans16.fnt";
    const std::string cmd = std::string(KAV_REPO_DIR) + "/tools/kavtool fnt LiberationSans-Regular 16 " + font;
    if (std::system(cmd.c_str()) != 0) return 1;
    kav::LoadFont("sans", font);
    if (!kav::TakePendingError().empty()) return 1;
    std::string paragraph;
    const char* words[] = {"Quarlo", "trovò", "la", "barca", "nascosta", "dove", "il", "fiume", "è", "più", "largo"};
    for (int i = 0; paragraph.size() < 1000; ++i) paragraph += std::string(words[i % 11]) + " ";
    paragraph.resize(1000);
    const double layout = Median(51, [&] { kav::WriteText("sans", paragraph, 500, kav::FORMAT_JUSTIFIED); });
    std::printf("layout   WriteText of %zu characters: %.3f ms (%d lines)\n", paragraph.size(), layout * 1e3,
                kav::WriteText("sans", paragraph, 500, kav::FORMAT_JUSTIFIED).GetHeight() / 20 - 1);

    // --- frame ---
    std::vector<cText> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(kav::WriteText("sans", "Block " + std::to_string(i) + ": la barca nel fiume", 300));
        blocks.back().SetPosition((i * 97) % (kWidth - 200), (i * 31) % (kHeight - 40));
    }
    size_t glyphs = 0;
    for (const cText& b : blocks) glyphs += b.Text()->glyphs.size();
    auto frame = [&](bool withText) {
        if (withText)
            for (cText& b : blocks) b.Draw();
        engine->Frame(false);
    };
    for (int i = 0; i < 5; ++i) frame(true);
    const double empty = Median(21, [&] { frame(false); });
    const double full = Median(21, [&] { frame(true); });
    std::printf("frame    200 cText blocks (%zu glyphs): %.2f ms, empty frame %.2f ms, text costs %.2f ms\n",
                glyphs, full * 1e3, empty * 1e3, (full - empty) * 1e3);

    blocks.clear();
    kav::DestroyFontManager();
    kav::Services().engine.reset();
    engine.reset();
    SDL_DestroyWindow(window);
    return 0;
}
