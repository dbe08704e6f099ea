// 2D presentation timings on the offscreen driver:
//   texture  a 1024 x 768 PNG in a TEX record made into a device texture, against the bare
//            stb_image decode of the same bytes (the load ratio should stay within 1.3)
//   layout   WriteText of a 1,000-character paragraph
//   frame    a frame of 200 cText blocks, against an empty frame and against as many quads as
//            the blocks have glyphs drawn by raw OpenGL in one call (texture array, CPU time
//            of the submitting thread; the frame should cost at most twice that)
// Run: SDL_VIDEODRIVER=offscreen ./bench_2d
#include <SDL.h>
#include <epoxy/gl.h>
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
#include "platform/gfx/gl_device.h"
#include "input/input.h"
#include "render/zuravave.h"
#include "resources/reader.h"

#include "../common/bench_timing.h"
#include "../common/raw_gl.h"

namespace {

// The engine window and the raw-GL framebuffer both use this size. RawQuads' vertex shader divides
// by 512 and 384, half of each, to map pixel positions to clip space.
constexpr int kWidth = 1024, kHeight = 768;

using kav::bench::Now;
using kav::bench::ThreadCpu;
using kav::bench::Timing;

// These frames run before timing starts. main divides the device counters by frames + 10, so its
// per-frame draw figures include these warm-up frames.
constexpr int kWarmupFrames = 10;

// Wraps the shared helper so that every measurement in this file uses the same warm-up count.
template <class F>
Timing Measure(int frames, F frame) { return kav::bench::Measure(frames, frame, kWarmupFrames); }

// As many 12 x 16 quads as there are glyphs, from one layer of an array texture, in one draw
// call of raw OpenGL on a context of its own: the floor the text frame is measured against.
Timing RawQuads(SDL_Window* window, size_t quads, int frames) {
    // A context of its own keeps the raw loop's GL state apart from the engine's. main saves the
    // engine's current context before calling this and makes it current again afterwards, because
    // this context is deleted on return.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) std::abort();
    SDL_GL_MakeCurrent(window, context);
    const GLuint program = kav::bench::LinkProgram(R"(#version 330 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec3 uvw;
out vec3 tc;
void main() { tc = uvw; gl_Position = vec4(pos.x / 512.0 - 1.0, 1.0 - pos.y / 384.0, 0.5, 1.0); })",
                                                   R"(#version 330 core
in vec3 tc;
out vec4 color;
uniform sampler2DArray tex;
void main() { color = texture(tex, tc); })");
    // Drawing goes into an offscreen RGBA8 renderbuffer of window size, so the result does not
    // depend on the hidden window's default framebuffer.
    GLuint fbo = 0, color = 0, array = 0, vao = 0, vbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glViewport(0, 0, kWidth, kHeight);
    // A single 256 x 256 layer filled with one texel. With GL_BGRA on a little-endian host its
    // bytes read FF FF FF 80, which is white at about half alpha, so the blend below has real work
    // to do.
    std::vector<uint32_t> texels(256 * 256, 0x80FFFFFFu);
    glGenTextures(1, &array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 256, 256, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    std::vector<float> vertices;
    for (size_t i = 0; i < quads; ++i) {
        // Positions step by 37 and 53 pixels modulo 1012 and 752, which keeps each 12 x 16 quad
        // inside 1024 x 768. For example, quad 30 lands at (98, 86).
        const float x0 = float((i * 37) % (kWidth - 12)), y0 = float((i * 53) % (kHeight - 16));
        // The quad index picks one of 16 x 16 cells, and each cell is sampled over 0.05 x 0.06 of
        // the layer. The third texture coordinate, 0, selects the only layer.
        const float x1 = x0 + 12, y1 = y0 + 16, u = float(i % 16) / 16, v = float(i / 16 % 16) / 16;
        const float q[6][5] = {{x0, y0, u, v, 0}, {x1, y0, u + 0.05f, v, 0}, {x0, y1, u, v + 0.06f, 0},
                               {x1, y0, u + 0.05f, v, 0}, {x1, y1, u + 0.05f, v + 0.06f, 0}, {x0, y1, u, v + 0.06f, 0}};
        // Two triangles of three vertices, each five floats, append 30 floats per quad. This
        // matches the 20-byte stride and the 8-byte offset of uvw below.
        vertices.insert(vertices.end(), &q[0][0], &q[0][0] + 30);
    }
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // This call only allocates. The vertex data is uploaded inside each measured frame, so the
    // timing includes that upload.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glUseProgram(program);
    const Timing t = Measure(frames, [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Re-specifying the store with nullptr before glBufferSubData lets the driver give fresh
        // storage, instead of waiting for the previous frame's draw to finish reading the old one.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * 4), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * 4), vertices.data());
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads * 6));
        // Waiting for completion makes the wall time cover the GPU work and not only command
        // submission.
        glFinish();
    });
    SDL_GL_DeleteContext(context);
    return t;
}

// Times each call of f with Now and returns the middle of the sorted times: element 4 of 9 runs,
// or element 25 of 51. With an even count it takes the upper of the two middle values.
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
    // Pixels are tightly packed RGB at 3 bytes each, so the row stride passed to the writer is
    // kWidth * 3.
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // This is a linear congruential step. The top four bits, shifted down and reduced by
            // 8, give noise from -8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            // Red follows a horizontal sine around 128 and green a vertical ramp (row 384 gives
            // 127). Blue is the low byte of x XOR y, which is always in range, so its clamp
            // changes nothing.
            p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.01)) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / kHeight + noise, 0, 255));
            p[2] = uint8_t(std::clamp((x ^ y) & 0xFF, 0, 255));
        }
    int length = 0;
    // The writer returns a buffer it allocated. Its bytes are copied into the string before
    // STBIW_FREE releases it.
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), kWidth * 3, kWidth, kHeight, 3, &length);
    std::string bytes(reinterpret_cast<char*>(png), size_t(length));
    STBIW_FREE(png);
    return bytes;
}

// Builds a TEX record: the tag, then the PNG length as four little-endian bytes, then the PNG
// itself. A length of 123456 (0x0001E240) is written as 40 E2 01 00.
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
    // The window is hidden and OpenGL-capable at the bench size. Under the offscreen driver named
    // in the run line it needs no display.
    SDL_Window* window = SDL_CreateWindow("bench 2d", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    std::shared_ptr<ZuRavave> engine = ZuRavave::Create(settings, window, ENABLE_MOUSE);
    if (!engine) return 1;
    kav::Services().engine = engine;
    // The engine is registered in the service table before the font manager is created. The end of
    // main tears them down in the reverse order.
    kav::CreateFontManager(engine->GetDevice());
    gfx::Device* device = engine->GetDevice();

    // --- texture ---
    const std::string png = MakePng(), tex = TexRecord(png);
    const int runs = 9;
    // The bare baseline: stb_image decodes to four channels and the pixels are freed at once, with
    // no upload.
    const double decode = Median(runs, [&] {
        int w, h, c;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &c, 4);
        stbi_image_free(pixels);
    });
    const double load = Median(runs, [&] {
        // Each run starts a new reader at the beginning of the same record.
        kav::Reader read = kav::MakeMemoryReader(tex);
        DkTexturePtr t = DkTexture::CreateFromTEX(read, device);
        // Aborting on failure keeps a failed load from being reported as a fast one.
        if (!t) std::abort();
    });
    // A ratio above 1 means the engine path costs more than the bare decode; the header's target
    // is 1.3.
    std::printf("texture  %zu-byte PNG %dx%d: stb_image decode %.2f ms, TEX -> device texture %.2f ms, ratio %.2f\n",
                png.size(), kWidth, kHeight, decode * 1e3, load * 1e3, load / decode);

    // --- layout ---
    const std::string font = "/tmp/bench_2d_sans16.fnt";
    // The repository's tool generates the font file. A non-zero exit ends the bench with status 1.
    const std::string cmd = std::string(KAV_REPO_DIR) + "/tools/kavtool fnt LiberationSans-Regular 16 " + font;
    if (std::system(cmd.c_str()) != 0) return 1;
    kav::LoadFont("sans", font);
    // LoadFont reports failure through the pending error, so that error is checked here.
    if (!kav::TakePendingError().empty()) return 1;
    std::string paragraph;
    const char* words[] = {"Quarlo", "trovò", "la", "barca", "nascosta", "dove", "il", "fiume", "è", "più", "largo"};
    // Words are cycled until the text reaches 1,000 bytes, then cut to exactly that. size() counts
    // bytes, so each accented letter uses two of them.
    for (int i = 0; paragraph.size() < 1000; ++i) paragraph += std::string(words[i % 11]) + " ";
    paragraph.resize(1000);
    // With 51 runs the median is the 26th fastest. The second WriteText call below runs outside
    // the timing and only supplies the printed line figure.
    const double layout = Median(51, [&] { kav::WriteText("sans", paragraph, 500, kav::FORMAT_JUSTIFIED); });
    std::printf("layout   WriteText of %zu characters: %.3f ms (%d lines)\n", paragraph.size(), layout * 1e3,
                kav::WriteText("sans", paragraph, 500, kav::FORMAT_JUSTIFIED).GetHeight() / 20 - 1);

    // --- frame ---
    std::vector<cText> blocks;
    for (int i = 0; i < 200; ++i) {
        // Each block is laid out once, here, at width 300. The timed frames only draw the results.
        blocks.push_back(kav::WriteText("sans", "Block " + std::to_string(i) + ": la barca nel fiume", 300));
        // Positions step by 97 and 31 modulo 824 and 728, which keeps a 200 x 40 area inside the
        // window. For example, block 9 sits at (49, 279).
        blocks.back().SetPosition((i * 97) % (kWidth - 200), (i * 31) % (kHeight - 40));
    }
    size_t glyphs = 0;
    // The glyph total sets how many quads RawQuads draws, so both sides render the same count.
    for (const cText& b : blocks) glyphs += b.Text()->glyphs.size();
    // The text frame calls Draw on every block and then Frame(false). The empty frame calls only
    // Frame, so the difference between them isolates the text.
    auto frame = [&](bool withText) {
        if (withText)
            for (cText& b : blocks) b.Draw();
        engine->Frame(false);
    };
    // Counters exist only on the OpenGL device. On any other device the cast gives null and both
    // averages stay 0.
    auto* gl = dynamic_cast<gfx::GlDevice*>(device);
    // The counters are cumulative, so this snapshot is subtracted from the values read after the
    // timing.
    const gfx::GlDevice::Counters before = gl ? gl->GetCounters() : gfx::GlDevice::Counters{};
    const int frames = 60;
    const Timing full = Measure(frames, [&] { frame(true); });
    double glDraws = 0, draws = 0;
    if (gl) {
        glDraws = double(gl->GetCounters().glDraws - before.glDraws) / (frames + 10);
        draws = double(gl->GetCounters().draws - before.draws) / (frames + 10);
    }
    // The empty frame is timed after the counters are read, so those counters reflect text frames
    // only.
    const Timing empty = Measure(frames, [&] { frame(false); });
    // Saved because RawQuads makes its own context current and deletes it before returning.
    SDL_GLContext engineContext = SDL_GL_GetCurrentContext();
    // A second hidden window hosts the raw context.
    SDL_Window* rawWindow = SDL_CreateWindow("bench raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    const Timing raw = RawQuads(rawWindow, glyphs, frames);
    SDL_GL_MakeCurrent(window, engineContext);
    std::printf("frame    200 cText blocks (%zu glyphs, %.0f device draws -> %.1f GL draw calls per frame):\n",
                glyphs, draws, glDraws);
    std::printf("         text frame cpu %.3f ms (wall %.2f), empty frame cpu %.3f ms (wall %.2f)\n", full.cpuMs,
                full.wallMs, empty.cpuMs, empty.wallMs);
    std::printf("         raw GL, %zu quads in one call: cpu %.3f ms (wall %.2f)\n", glyphs, raw.cpuMs, raw.wallMs);
    // The second ratio subtracts the empty frame, so only the text's own cost is set against the
    // raw single call.
    std::printf("         ratio text frame / raw single call: cpu %.2f  (text part without the empty frame: %.2f)\n",
                full.cpuMs / raw.cpuMs, (full.cpuMs - empty.cpuMs) / raw.cpuMs);

    // Blocks are released while the font manager still exists, the font manager before the engine,
    // and the engine before its window.
    blocks.clear();
    kav::DestroyFontManager();
    // Both references to the engine are dropped: the service table's and the local one.
    kav::Services().engine.reset();
    engine.reset();
    SDL_DestroyWindow(window);
    return 0;
}
