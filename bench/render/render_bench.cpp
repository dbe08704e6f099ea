// A frame of 1,000 textured quads (4 textures, priorities 8 and 9) three ways:
//   engine   queued drawables through ZuRavave and the graphics device
//   per-call raw OpenGL, one draw call per quad (texture bound when it changes)
//   single   raw OpenGL, all quads in one draw call (texture array)
// Two scenes: "mixed", where no two quads next to each other in draw order share a texture
// (managed textures: the device draws them as layers of one array texture), and "runs", the
// same quads with the textures in runs of 125 in draw order (default-pool textures, which stay
// plain textures: only the merging of equal neighbours helps).
// Prints the CPU time of the submitting thread and the wall time per frame, the ratios, and
// how many draw calls the device sent to GL.
#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "input/input.h"
#include "platform/gfx/gl_device.h"
#include "render/zuravave.h"

#include "../common/bench_timing.h"
#include "../common/raw_gl.h"

namespace {

// Each quad is 32 pixels square, and MakeQuads takes positions modulo kWidth - 32 and kHeight -
// 32, so every quad lies fully inside the 1024 by 768 target.
constexpr int kWidth = 1024, kHeight = 768, kQuads = 1000, kTextures = 4, kTexSize = 64;
// These are passed to kav::bench::Measure as the timed frame count and the warmup count.
constexpr int kWarmup = 20, kFrames = 200;

// texture indexes both the engine's texture list and the layer of the raw array texture. priority
// goes to the drawable, and the raw scene orders its quads by it.
struct QuadSpec { float x, y; int texture; short priority; };

// Drawn priority 9 first (even i), then 8 (odd i), each in the order added.
std::vector<QuadSpec> MakeQuads(bool runs) {
    std::vector<QuadSpec> q;
    // For i = 3: x = 111, y = 159, priority 8, texture 3 in the mixed scene and 0 in the runs
    // scene (3 / 250 = 0). In mixed, the priority-9 pass gets textures 0, 2, 0, 2… and the
    // priority-8 pass gets 1, 3, 1, 3…, so no neighbours match. In runs, each block of 250 indices
    // gives 125 quads to each pass, which makes 4 runs per pass.
    for (int i = 0; i < kQuads; ++i)
        q.push_back({float((i * 37) % (kWidth - 32)), float((i * 53) % (kHeight - 32)),
                     runs ? (i / 250) % kTextures : i % kTextures, short(i % 2 ? 8 : 9)});
    return q;
}

// Builds an opaque 64 by 64 texture. Its red channel (40, 100, 160, 220 for t = 0 to 3) tells the
// textures apart, and green grows across and blue grows down in steps of 4, up to 252.
std::vector<uint32_t> TexturePixels(int t) {
    std::vector<uint32_t> p(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; ++y)
        for (int x = 0; x < kTexSize; ++x)
            p[y * kTexSize + x] = gfx::ColorARGB(255, 60 * t + 40, (x * 4) & 255, (y * 4) & 255);
    return p;
}

using kav::bench::Timing;

// Runs a frame callable under the shared timing helper with this benchmark's frame and warmup
// counts, so every path is timed alike.
template <class F>
Timing Measure(F frame) { return kav::bench::Measure(kFrames, frame, kWarmup); }

// --- engine path ---

class TexturedQuad : public VObject {
public:
    // Keeps its own copy of the spec and a shared reference to the texture, so the texture lives
    // as long as any quad that uses it.
    TexturedQuad(const QuadSpec& s, std::shared_ptr<gfx::Texture> t) : spec_(s), texture_(std::move(t)) {
        SetPriority(s.priority);
    }
    // Writes the quad's four corners straight into the engine's screen vertex buffer, at the index
    // Lock returned, and draws them as a two-triangle strip. A failed lock skips this quad for the
    // frame.
    void Render(RenderContext& context) override {
        ZuRavave* e = context.engine;
        gfx::Device* d = e->GetDevice();
        // Pre-transformed vertex: pixel position with z 0.5 and rhw 1, a packed color, and texture
        // coordinates. The buffer's bytes are written through this struct, so its layout has to
        // match the screen buffer's.
        struct V { float x, y, z, rhw; uint32_t c; float u, v; };
        uint32_t first = 0;
        V* v = static_cast<V*>(e->GetScreenVB()->Lock(4, &first));
        if (!v) return;
        const float x0 = spec_.x, y0 = spec_.y, x1 = x0 + 32, y1 = y0 + 32;
        // The corner order top-left, top-right, bottom-left, bottom-right lets a triangle strip
        // cover the square with two triangles. The color is opaque white.
        v[0] = {x0, y0, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        v[1] = {x1, y0, 0.5f, 1, 0xFFFFFFFF, 1, 0};
        v[2] = {x0, y1, 0.5f, 1, 0xFFFFFFFF, 0, 1};
        v[3] = {x1, y1, 0.5f, 1, 0xFFFFFFFF, 1, 1};
        // The texture is set just before the draw so this quad's strip samples its own texture.
        // The device therefore sees one SetTexture and one DrawPrimitive per quad.
        d->SetTexture(0, texture_);
        e->GetScreenVB()->DrawPrimitive(gfx::PT_TRIANGLESTRIP, first, 2);
    }

private:
    QuadSpec spec_;
    std::shared_ptr<gfx::Texture> texture_;
};

// Holds timings of the loaded and the empty engine frame, plus the device's draw counters averaged
// per frame. draws and glDraws stay 0 when the device is not a GlDevice.
struct EngineResult {
    Timing frame, empty;
    double draws = 0, glDraws = 0;  // per frame
};

// Creates a fresh engine on the given window and uploads the four textures into the requested
// pool. It then times frames that queue every quad, and after that frames that queue nothing.
EngineResult RunEngine(SDL_Window* window, const std::vector<QuadSpec>& specs, gfx::Pool pool) {
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    auto engine = ZuRavave::Create(settings, window, ENABLE_MOUSE | MOVE_WINDOWS_EVENT);
    if (!engine) {
        std::fprintf(stderr, "engine creation failed\n");
        std::exit(1);
    }
    gfx::Device* d = engine->GetDevice();
    std::vector<std::shared_ptr<gfx::Texture>> textures(kTextures);
    for (int t = 0; t < kTextures; ++t) {
        d->CreateTexture(kTexSize, kTexSize, 1, 0, gfx::FMT_A8R8G8B8, pool, &textures[t]);
        gfx::LockedRect r;
        textures[t]->Lock(0, &r, nullptr, 0);
        auto px = TexturePixels(t);
        // Rows are copied one at a time because the locked pitch can be wider than the 256 bytes
        // of a 64-pixel row.
        for (int y = 0; y < kTexSize; ++y)
            std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, &px[y * kTexSize], kTexSize * 4);
        textures[t]->Unlock(0);
    }
    std::vector<VPtr<TexturedQuad>> quads;
    for (const auto& s : specs) quads.emplace_back(new TexturedQuad(s, textures[s.texture]));
    // The counters exist only on the GL device. With any other device the cast gives null, and the
    // per-frame counts are left at 0.
    auto* gl = dynamic_cast<gfx::GlDevice*>(d);
    const gfx::GlDevice::Counters before = gl ? gl->GetCounters() : gfx::GlDevice::Counters{};
    EngineResult r;
    r.frame = Measure([&] {
        // All quads are queued again for every frame, so the timing covers the queueing as well as
        // Frame itself.
        for (auto& q : quads) engine->AddObject(q.get());
        engine->Frame(false);
    });
    if (gl) {
        const gfx::GlDevice::Counters& after = gl->GetCounters();
        // The counters are read before and after the first Measure, and the difference is divided
        // by kWarmup + kFrames. This averages over the warmup frames as well as the timed ones.
        r.draws = double(after.draws - before.draws) / (kWarmup + kFrames);
        r.glDraws = double(after.glDraws - before.glDraws) / (kWarmup + kFrames);
    }
    // Frame with nothing queued gives the engine's fixed per-frame cost, printed as the "of which"
    // line.
    r.empty = Measure([&] { engine->Frame(false); });
    quads.clear();
    textures.clear();
    return r;
}

// --- raw OpenGL paths ---

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec3 uvw;
out vec3 tc;
void main() {
    tc = uvw;
    gl_Position = vec4(pos.x / 512.0 - 1.0, 1.0 - pos.y / 384.0, 0.5, 1.0);
})";
// Samples the array texture with the third coordinate as the layer, so one program can draw all
// four textures.
const char* kFragmentLayer = R"(#version 330 core
in vec3 tc;
out vec4 color;
uniform sampler2DArray tex;
void main() { color = texture(tex, tc); })";
// Ignores the layer coordinate and samples whichever 2D texture is bound.
const char* kFragmentPlain = R"(#version 330 core
in vec3 tc;
out vec4 color;
uniform sampler2D tex;
void main() { color = texture(tex, tc.xy); })";

GLuint Program(const char* fs) { return kav::bench::LinkProgram(kVertexShader, fs); }

// Holds the GL objects for one raw scene in the current context: an offscreen framebuffer, four
// plain textures and an array texture with the same pixels, one vertex buffer and both programs.
struct RawScene {
    GLuint fbo = 0, color = 0, depth = 0, vao = 0, vbo = 0, array = 0, plainProgram = 0, arrayProgram = 0;
    GLuint textures[kTextures] = {};
    std::vector<float> vertices;  // 6 vertices per quad: x, y, u, v, layer
    std::vector<int> order;       // quads in the engine's draw order: priority 9, then 8
};

// Needs the raw context to be current. It builds everything once, so RawFrame only uploads
// vertices and draws.
RawScene MakeRawScene(const std::vector<QuadSpec>& specs) {
    RawScene s;
    glGenFramebuffers(1, &s.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glGenRenderbuffers(1, &s.color);
    glBindRenderbuffer(GL_RENDERBUFFER, s.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.color);
    // The viewport matches the 1024 by 768 renderbuffer. The vertex shader maps pixel positions to
    // clip space by dividing by half those sizes, and it flips y.
    glViewport(0, 0, kWidth, kHeight);
    glGenTextures(kTextures, s.textures);
    glGenTextures(1, &s.array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s.array);
    // The array texture is allocated with no data, and the loop below then fills layer t with
    // texture t's pixels.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kTexSize, kTexSize, kTextures, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // Nearest filtering without mipmaps is needed because the default minifying filter uses
    // mipmaps, and a texture that lacks them is incomplete.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int t = 0; t < kTextures; ++t) {
        auto px = TexturePixels(t);
        glBindTexture(GL_TEXTURE_2D, s.textures[t]);
        // GL_BGRA with unsigned bytes reads each 0xAARRGGBB word correctly on a little-endian
        // host, where its bytes lie in B, G, R, A order.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexSize, kTexSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, t, kTexSize, kTexSize, 1, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    }
    // Repeats the engine's order: all priority-9 quads, then all priority-8 quads, each group in
    // spec order. The per-call bind count depends on this order: 1,000 binds a frame for mixed, 8
    // for runs.
    for (int pass : {9, 8})
        for (int i = 0; i < int(specs.size()); ++i)
            if (specs[i].priority == pass) s.order.push_back(i);
    for (int i : s.order) {
        const QuadSpec& q = specs[i];
        // The layer coordinate is the texture index, so the array program finds each quad's pixels
        // in the layer filled from TexturePixels of that index.
        const float x0 = q.x, y0 = q.y, x1 = x0 + 32, y1 = y0 + 32, l = float(q.texture);
        // Each quad is two separate triangles that share the top-right and bottom-left corners.
        // GL_TRIANGLES needs no strip restarts, so one draw can cover every quad.
        const float v[6][5] = {{x0, y0, 0, 0, l}, {x1, y0, 1, 0, l}, {x0, y1, 0, 1, l},
                               {x1, y0, 1, 0, l}, {x1, y1, 1, 1, l}, {x0, y1, 0, 1, l}};
        s.vertices.insert(s.vertices.end(), &v[0][0], &v[0][0] + 30);
    }
    glGenVertexArrays(1, &s.vao);
    glBindVertexArray(s.vao);
    glGenBuffers(1, &s.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    // The buffer is sized here for all 6,000 vertices, and RawFrame re-specifies and fills it
    // every frame.
    glBufferData(GL_ARRAY_BUFFER, s.vertices.size() * sizeof(float), nullptr, GL_STREAM_DRAW);
    // The stride is 5 floats (20 bytes). Attribute 1 starts at byte 8, after x and y, and reads u,
    // v and the layer.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The plain program serves the per-call path and the array program the single-call path.
    s.plainProgram = Program(kFragmentPlain);
    s.arrayProgram = Program(kFragmentLayer);
    return s;
}

// Draws one frame into the scene's framebuffer and then waits for the GPU. It uses either one call
// over the array texture or one call per quad with plain textures.
void RawFrame(RawScene& s, const std::vector<QuadSpec>& specs, bool single) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Every texel has alpha 255, so blending changes no colors, but the blend stage still runs.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(s.vao);  // each scene has its own
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    // Re-specifying the store with null before the upload gives the driver a fresh buffer, so it
    // need not wait for draws still reading the last frame's data. This upload is part of every
    // raw timing.
    glBufferData(GL_ARRAY_BUFFER, s.vertices.size() * sizeof(float), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, s.vertices.size() * sizeof(float), s.vertices.data());
    if (single) {
        // The tex sampler is never set, so it stays on texture unit 0, the unit every bind here
        // uses.
        glUseProgram(s.arrayProgram);
        glBindTexture(GL_TEXTURE_2D_ARRAY, s.array);
        // Draws all 6,000 vertices in one call; the layer attribute picks each quad's texture.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(s.order.size() * 6));
    } else {
        glUseProgram(s.plainProgram);
        // The value -1 matches no texture index, so the first quad always binds.
        int bound = -1;
        for (size_t k = 0; k < s.order.size(); ++k) {
            int t = specs[s.order[k]].texture;
            // A bind happens only when the texture changes: for every quad in the mixed scene, 8
            // times a frame in the runs scene.
            if (t != bound) glBindTexture(GL_TEXTURE_2D, s.textures[bound = t]);
            glDrawArrays(GL_TRIANGLES, GLint(k * 6), 6);
        }
    }
    // glFinish makes the wall time include the frame's GPU work, not only its submission.
    glFinish();
}

}  // namespace

// A ratio above 1 means the engine path took longer than the raw path it is compared with.
void Report(const char* scene, const EngineResult& engine, const Timing& perCall, const Timing& single) {
    std::printf("%s: engine %.0f draws -> %.1f GL draw calls per frame\n", scene, engine.draws, engine.glDraws);
    std::printf("  %-34s %10s %10s\n", "", "cpu ms", "wall ms");
    std::printf("  %-34s %10.3f %10.3f\n", "engine (queue + device)", engine.frame.cpuMs, engine.frame.wallMs);
    std::printf("  %-34s %10.3f %10.3f\n", "  of which an empty engine frame", engine.empty.cpuMs, engine.empty.wallMs);
    std::printf("  %-34s %10.3f %10.3f\n", "raw GL, one call per quad", perCall.cpuMs, perCall.wallMs);
    std::printf("  %-34s %10.3f %10.3f\n", "raw GL, single call", single.cpuMs, single.wallMs);
    std::printf("  ratio engine / per-call: cpu %.2f  wall %.2f\n", engine.frame.cpuMs / perCall.cpuMs,
                engine.frame.wallMs / perCall.wallMs);
    std::printf("  ratio engine / single:   cpu %.2f  wall %.2f\n", engine.frame.cpuMs / single.cpuMs,
                engine.frame.wallMs / single.wallMs);
}

int main() {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    const std::vector<QuadSpec> mixed = MakeQuads(false), runs = MakeQuads(true);

    gfx::PrepareWindowAttributes();
    SDL_Window* engineWindow = SDL_CreateWindow("bench engine", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Each engine run gets its own hidden window. The mixed scene uses managed textures and the
    // runs scene uses default-pool ones.
    const EngineResult engineMixed = RunEngine(engineWindow, mixed, gfx::POOL_MANAGED);
    SDL_Window* runsWindow = SDL_CreateWindow("bench runs", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    const EngineResult engineRuns = RunEngine(runsWindow, runs, gfx::POOL_DEFAULT);

    // The raw loops get a context of their own, so the device's cached state is never disturbed.
    SDL_Window* rawWindow = SDL_CreateWindow("bench raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Context attributes are read when a context is created, so they are set just before
    // SDL_GL_CreateContext. The core 3.3 profile is what the #version 330 core shaders and the
    // vertex array objects need.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = SDL_GL_CreateContext(rawWindow);
    if (!context) {
        std::fprintf(stderr, "raw context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(rawWindow, context);
    // Both raw scenes are built in this one context and differ only in vertex data and draw order.
    RawScene mixedScene = MakeRawScene(mixed), runsScene = MakeRawScene(runs);
    const Timing mixedPerCall = Measure([&] { RawFrame(mixedScene, mixed, false); });
    const Timing mixedSingle = Measure([&] { RawFrame(mixedScene, mixed, true); });
    const Timing runsPerCall = Measure([&] { RawFrame(runsScene, runs, false); });
    const Timing runsSingle = Measure([&] { RawFrame(runsScene, runs, true); });

    std::printf("frame of %d textured quads, %d textures, priorities 8 and 9, %dx%d, %d frames\n", kQuads,
                kTextures, kWidth, kHeight, kFrames);
    Report("mixed (no neighbours share a texture; managed textures)", engineMixed, mixedPerCall, mixedSingle);
    Report("runs (runs of 125 equal textures; plain textures)", engineRuns, runsPerCall, runsSingle);
    SDL_GL_DeleteContext(context);
    return 0;
}
