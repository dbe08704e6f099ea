// Skinned characters on the offscreen driver (the generated humanoid's benchmark model, about
// 3,000 triangles and 31 bones, written by `kavtool humanoid --detail`):
//   pose     Update of 8 characters (manager step, key search, frame transforms, combined
//            transforms), no drawing
//   gpu      a frame of 8 characters skinned by the device's vertex blending
//   cpu      the same skinned on the processor
//   raw      the same per-group bone uploads and draws in hand-written OpenGL 3.3 (one static
//            buffer per part, a minimal blending shader): the floor for this design (goal: the
//            engine's frame within 1.3x of it, CPU time of the submitting thread)
//   scale    frames of 1, 8 and 32 characters (poses included)
// On Mesa's software renderer the submitting thread also runs the vertex shaders, so its CPU
// time includes vertex work; the unlit line shows what the lighting part of the engine's
// fixed-function shader adds to it. Timings on a shared machine vary from run to run.
// Run: SDL_VIDEODRIVER=offscreen ./bench_3d
#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "3d/dk_object3d.h"
#include "3d/mesh/msh_stream.h"
#include "3d/part_buffers.h"
#include "core/services.h"
#include "location/camera.h"
#include "location/light.h"
#include "render/zuravave.h"
#include "resources/reader.h"

#include "../common/bench_timing.h"
#include "../common/raw_gl.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

using kav::bench::Now;
using kav::bench::ThreadCpu;
using kav::bench::Timing;

// These frames run before each timing and are not counted in it.
constexpr int kWarmupFrames = 5;

template <class F>
Timing Measure(int frames, F frame) { return kav::bench::Measure(frames, frame, kWarmupFrames); }

// Reads the whole file in 64 KiB chunks. A path that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string s;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Every character made by Characters gets this same bank, so the texture is loaded once and
// shared.
std::vector<DkTexturePtr> g_bank;   // the model's texture, as a character file's bank gives it

// Builds count characters from the same MSH bytes, each with its own reader starting at the
// header. software selects processor skinning, otherwise device blending. Any read failure aborts
// the bench rather than timing an incomplete scene.
std::vector<DkObject3dPtr> Characters(gfx::Device* device, const std::string& msh, int count, bool software) {
    std::vector<DkObject3dPtr> out;
    for (int i = 0; i < count; ++i) {
        kav::Reader read = kav::MakeMemoryReader(msh);
        uint32_t flags = 0;
        if (!kav::mesh::ReadMshHeader(read, flags)) std::abort();
        DkObject3dPtr o = software ? DkObject3dPtr(new DkObject3d_Animated_SW(device))
                                   : DkObject3dPtr(new DkObject3d_Animated_HW(device));
        o->SetTextureBank(g_bank);
        if (!o->LoadFromStream(read, nullptr)) std::abort();
        // Alternating the animations and using starting frames 0 to 6 keeps neighbouring
        // characters from sharing a pose.
        o->SetAnimation(i % 2 ? "run" : "walk");
        o->SetFramePosition(float(i % 7));
        // Up to 8 characters form rows of 4; more form rows of 8. x = col * 1.2 - (cols - 1) * 0.6
        // centres each row, giving -1.8, -0.6, 0.6 and 1.8 for four columns. Each further row sits
        // 0.3 higher and 1.5 further along z.
        const int cols = count <= 8 ? 4 : 8;
        o->SetWorldPosition(float(i % cols) * 1.2f - float(cols - 1) * 0.6f, float(i / cols) * 0.3f - 1.0f,
                            float(i / cols) * 1.5f);
        out.push_back(o);
    }
    return out;
}

// Advances every character by dt and then refreshes its combined transforms. The static_cast holds
// because Characters creates only animated objects. A dt of 0 sets the current pose without
// advancing time.
void Update(std::vector<DkObject3dPtr>& chars, float dt) {
    for (DkObject3dPtr& c : chars) {
        c->Update(dt, nullptr, false);
        static_cast<DkObject3d_Animated*>(c.get())->UpdateCombinedTransforms();
    }
}

// Objects are added again before every Frame call. With pose true, the characters are also
// advanced by 1/60 s inside the timed frame. glFinish makes the wall time include the GPU work.
Timing EngineFrames(ZuRavave& engine, std::vector<DkObject3dPtr>& chars, int frames, bool pose) {
    return Measure(frames, [&] {
        if (pose) Update(chars, 1.0f / 60);
        for (DkObject3dPtr& c : chars) engine.AddObject(c.get());
        engine.Frame(false);
        glFinish();
    });
}

// The same groups drawn by hand: per part one vertex and index buffer (the blended vertices),
// per group its bone matrices as uniforms and one indexed draw.
Timing RawLoop(SDL_Window* window, std::vector<DkObject3dPtr>& chars, const math::Matrix& viewProj, int frames) {
    // Creates a new context on the engine's own window. main saves the engine's context before the
    // call and restores it afterwards.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) std::abort();
    SDL_GL_MakeCurrent(window, context);
    // The shader blends blendCount = influences - 1 explicit weights, and bone slot blendCount
    // takes what remains. For example, with 3 influences and weights 0.5 and 0.3, slot 2 gets 0.2.
    // Vectors multiply on the left of the matrices, matching the transposed uploads below.
    const GLuint program = kav::bench::LinkProgram(R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 weights;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec2 uv;
uniform mat4 bones[4];
uniform mat4 viewProj;
uniform int blendCount;
out vec3 n;
out vec2 tc;
void main() {
    vec4 p = vec4(pos, 1.0);
    vec4 acc = vec4(0.0);
    vec3 nn = vec3(0.0);
    float last = 1.0;
    for (int i = 0; i < blendCount; ++i) {
        acc += weights[i] * (p * bones[i]);
        nn += weights[i] * (vec4(normal, 0.0) * bones[i]).xyz;
        last -= weights[i];
    }
    acc += last * (p * bones[blendCount]);
    nn += last * (vec4(normal, 0.0) * bones[blendCount]).xyz;
    n = nn;
    tc = uv;
    gl_Position = acc * viewProj;
})",
                                                   R"(#version 330 core
in vec3 n;
in vec2 tc;
out vec4 color;
void main() { color = vec4(0.2 + 0.8 * max(dot(normalize(n), vec3(0.0, 0.0, -1.0)), 0.0)) * vec4(tc, 1.0, 1.0); })");
    // Adds colour and depth-stencil renderbuffers; the depth buffer is needed because each frame
    // enables the depth test.
    GLuint fbo = 0, rb[2] = {0, 0};
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glViewport(0, 0, kWidth, kHeight);

    // pb is a non-owning pointer into a character's part buffers, read every frame for group
    // ranges and bone matrices, so the characters must outlive the loop. vao holds the hand-built
    // vertex layout.
    struct Part {
        const kav::mesh::PartBuffers* pb;
        GLuint vao;
    };
    std::vector<std::vector<Part>> parts(chars.size());
    for (size_t c = 0; c < chars.size(); ++c) {
        kav::mesh::MeshRoot* root = static_cast<DkObject3d_Animated*>(chars[c].get())->CurrentRoot();
        for (kav::mesh::MeshFrame& f : root->frames)
            for (kav::mesh::MeshPart& p : f.parts) {
                // Parts without buffers or without blended groups have nothing to draw in this
                // scheme and are left out.
                if (!p.buffers || p.buffers->blended.groups.empty()) continue;
                const kav::mesh::BlendedMesh& bm = p.buffers->blended;
                std::vector<float> v;
                for (const kav::mesh::BlendedVertex& bv : bm.vertices) {
                    // Interleaves 11 floats per vertex: position, the three weights, normal and
                    // uv. This gives the 44-byte stride with offsets 0, 12, 24 and 36 used below.
                    const float one[11] = {bv.v.position.x, bv.v.position.y, bv.v.position.z, bv.weights[0],
                                           bv.weights[1], bv.weights[2], bv.v.normal.x, bv.v.normal.y,
                                           bv.v.normal.z, bv.v.uv.x, bv.v.uv.y};
                    v.insert(v.end(), one, one + 11);
                }
                GLuint vao = 0, vbo = 0, ibo = 0;
                glGenVertexArrays(1, &vao);
                glBindVertexArray(vao);
                glGenBuffers(1, &vbo);
                glBindBuffer(GL_ARRAY_BUFFER, vbo);
                // Vertices and 16-bit indices are uploaded once as static data. Per frame, only
                // the bone uniforms change.
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
                glGenBuffers(1, &ibo);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bm.indices.size() * 2), bm.indices.data(), GL_STATIC_DRAW);
                const GLsizei stride = 44;
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
                glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
                glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
                glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(36));
                for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
                parts[c].push_back({p.buffers.get(), vao});
            }
    }
    glUseProgram(program);
    const GLint bonesAt = glGetUniformLocation(program, "bones"), vpAt = glGetUniformLocation(program, "viewProj");
    const GLint countAt = glGetUniformLocation(program, "blendCount");
    // The camera is fixed, so the view-projection matrix is set once, transposed like the bones.
    glUniformMatrix4fv(vpAt, 1, GL_TRUE, &viewProj.m[0][0]);
    const Timing t = Measure(frames, [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        for (auto& list : parts)
            for (Part& p : list) {
                const kav::mesh::BlendedMesh& bm = p.pb->blended;
                glBindVertexArray(p.vao);
                // Every group of a part uses the part's single influence count.
                glUniform1i(countAt, GLint(bm.influences - 1));
                for (const kav::mesh::BlendedGroup& g : bm.groups) {
                    float m[4][16];
                    // Each group names 4 bone slots. An index past the part's matrix list is
                    // replaced with identity, so the upload never reads outside that list.
                    for (int s = 0; s < 4; ++s) {
                        const uint32_t b = g.bones[s];
                        const math::Matrix& bone =
                            b < p.pb->boneMatrices.size() ? p.pb->boneMatrices[b] : math::Matrix::Identity();
                        std::memcpy(m[s], &bone.m[0][0], 64);
                    }
                    glUniformMatrix4fv(bonesAt, 4, GL_TRUE, &m[0][0]);
                    // Each face is three 16-bit indices, or 6 bytes, so faceStart * 6 is the byte
                    // offset of the group's first index. vertexStart is added to every index as
                    // the base vertex.
                    glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(g.faceCount * 3), GL_UNSIGNED_SHORT,
                                             reinterpret_cast<void*>(uintptr_t(g.faceStart) * 6), GLint(g.vertexStart));
                }
            }
        // Waiting here puts the GPU work of the frame inside the wall time.
        glFinish();
    });
    SDL_GL_DeleteContext(context);
    return t;
}

}  // namespace

int main() {
    // The tool writes the model and its texture into /tmp. Each file is deleted once it has been
    // read.
    const std::string tmp = "/tmp/kavorin_bench_3d_detail.msh", png = "/tmp/kavorin_bench_3d_detail.png";
    const std::string cmd = std::string(KAV_REPO_DIR) + "/tools/kavtool humanoid " + tmp + " " + png +
                            " --detail --plain-animations --height 2 --form binary --quiet";
    // A non-zero exit from the tool ends the bench with status 1.
    if (std::system(cmd.c_str()) != 0) return 1;
    const std::string msh = ReadFile(tmp);
    std::remove(tmp.c_str());

    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    gfx::PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("bench 3d", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    std::shared_ptr<ZuRavave> engine = ZuRavave::Create(settings, window, 0);
    if (!engine) return 1;
    kav::Services().engine = engine;
    gfx::Device* device = engine->GetDevice();
    g_bank.push_back(kav::CreateFromImageFile(device, png));
    std::remove(png.c_str());
    // The camera sits 7 units back on negative z, slightly raised, looking toward the characters
    // near the origin with y up.
    const math::Matrix view = math::MatrixLookAtRH({0, 0.5f, -7}, {0, 0.2f, 0}, {0, 1, 0});
    auto camera = std::make_shared<kav::DkCamera>(view, 45.0f);
    engine->SetCamera(camera);
    auto sun = std::make_shared<DkLightDynamic>(device, "sun", 0, false);
    sun->SetDirection(0.3f, -0.3f, 1.0f);
    engine->DynamicLights().push_back(sun);
    engine->SetAmbient(0xFF404040);

    // Two separate sets of 8 let device and processor skinning each keep their own state.
    std::vector<DkObject3dPtr> gpu = Characters(device, msh, 8, false), cpu = Characters(device, msh, 8, true);
    uint32_t triangles = 0, bones = 0, groups = 0;
    // Triangle and bone totals are summed over the parts of the first device-blended character.
    for (kav::mesh::MeshFrame& f : static_cast<DkObject3d_Animated*>(gpu[0].get())->CurrentRoot()->frames)
        for (kav::mesh::MeshPart& p : f.parts) {
            triangles += p.geometry.TriangleCount();
            bones += uint32_t(p.skin.bones.size());
        }
    // A dt of 0 poses every character without advancing its animation.
    Update(gpu, 0);
    Update(cpu, 0);
    // One frame is drawn before the group count is read from the parts' buffers. Parts whose
    // buffers are null add nothing.
    EngineFrames(*engine, gpu, 1, false);
    for (kav::mesh::MeshFrame& f : static_cast<DkObject3d_Animated*>(gpu[0].get())->CurrentRoot()->frames)
        for (kav::mesh::MeshPart& p : f.parts)
            if (p.buffers) groups += uint32_t(p.buffers->blended.groups.size());
    std::printf("model: %u triangles, %u bones, %u attribute groups per character (blended)\n", triangles, bones, groups);

    const int frames = 60;
    // Pose cost alone: Update of the 8 device-blended characters with no frame drawn.
    const Timing pose = Measure(frames, [&] { Update(gpu, 1.0f / 60); });
    std::printf("pose     8 characters: %.3f ms CPU per frame\n", pose.cpuMs);
    // With pose false the characters keep their last pose, so only submission and drawing are
    // timed.
    const Timing g = EngineFrames(*engine, gpu, frames, false);
    std::printf("gpu      8 characters, device blending:    %.3f ms CPU, %.3f ms wall per frame\n", g.cpuMs, g.wallMs);
    // Lighting is switched off only for the unlit run and restored before the processor-skinning
    // frames.
    for (DkObject3dPtr& o : gpu) o->DisableLight();
    const Timing unlit = EngineFrames(*engine, gpu, frames, false);
    for (DkObject3dPtr& o : gpu) o->EnableLight();
    std::printf("gpu      the same unlit (lighting off):      %.3f ms CPU, %.3f ms wall per frame\n",
                unlit.cpuMs, unlit.wallMs);
    const Timing c = EngineFrames(*engine, cpu, frames, false);
    std::printf("cpu      8 characters, processor skinning: %.3f ms CPU, %.3f ms wall per frame\n", c.cpuMs, c.wallMs);
    // A frame with no objects added shows the engine's fixed cost per frame.
    const Timing empty = Measure(frames, [&] {
        engine->Frame(false);
        glFinish();
    });
    std::printf("empty    frame: %.3f ms CPU, %.3f ms wall\n", empty.cpuMs, empty.wallMs);

    math::Viewport vp;
    device->GetViewport(&vp);
    // View times projection is the row-vector order in which the raw shader applies the matrix
    // after skinning.
    const math::Matrix viewProj = view * camera->Projection(vp);
    // Saved because RawLoop makes its own context current and deletes it on return.
    SDL_GLContext engineContext = SDL_GL_GetCurrentContext();
    // The raw loop reads the device-blended characters' part buffers, so it draws the same poses
    // as the gpu timing.
    const Timing raw = RawLoop(window, gpu, viewProj, frames);
    SDL_GL_MakeCurrent(window, engineContext);
    std::printf("raw      8 characters, hand-written GL:    %.3f ms CPU, %.3f ms wall per frame\n", raw.cpuMs, raw.wallMs);
    std::printf("ratio    gpu / raw: %.2f CPU (goal <= 1.3), %.2f wall; cpu / raw: %.2f CPU\n", g.cpuMs / raw.cpuMs,
                g.wallMs / raw.wallMs, c.cpuMs / raw.cpuMs);

    // Each size gets fresh characters and times 30 frames with posing included. Those characters
    // are released at the end of each pass.
    for (int n : {1, 8, 32}) {
        std::vector<DkObject3dPtr> chars = Characters(device, msh, n, false);
        const Timing t = EngineFrames(*engine, chars, frames / 2, true);
        std::printf("scale    %2d characters (pose + device blending): %.3f ms CPU, %.3f ms wall per frame\n", n,
                    t.cpuMs, t.wallMs);
    }
    // Characters and the texture bank are released before the engine they were created with.
    gpu.clear();
    cpu.clear();
    g_bank.clear();
    kav::Services().engine.reset();
    engine.reset();
    SDL_DestroyWindow(window);
    return 0;
}
