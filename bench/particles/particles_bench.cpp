// A spray of 10,000 live particles, updated and drawn once per frame with a fixed seed and
// step, two ways:
//   engine  DkParticleSystemSpray::Update and ::Draw (fixed-size points, batches of 512
//           through the 2048-vertex buffer)
//   raw     a plain loop over a plain array doing the same arithmetic (births with the same
//           random functions, the same step) and the same batches of draws on the same device
// Update and draw are timed separately on the calling thread's CPU clock, in rounds that
// alternate between the two (the best round of each counts, against a busy machine's noise);
// the ratios are engine / raw (goal: at most 1.2).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "particles/dk_particle_system.h"
#include "render/zuravave.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Fixed step, so both sides advance by the same 1/60 s each frame on every run.
constexpr float kStep = 1.0f / 60;
// The 180 warm-up frames cover 3 s of spray time, longer than the 2 s life, so births and deaths
// balance before timing starts.
constexpr int kWarmup = 180, kFrames = 100, kRounds = 10;
// Slot count, also used as the engine spray's maxSprite.
constexpr uint32_t kSlots = 10000;

// Reads the calling thread's CPU clock, so work the GL driver does on other threads is not
// counted.
double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Parameters shared by the engine spray and, through its own copy, by the raw loop.
kav::ParticleParams Params() {
    kav::ParticleParams p;
    p.system.maxSprite = kSlots;
    p.system.fixSize = 1;
    p.system.fixSizeValue = 0.05f;
    p.emitter.lifeMax = 2.0f;  // 5,000 per second for 2 s: 10,000 alive
    p.emitter.sizeSpriteStart = 0.1f;
    p.emitter.sizeSpriteEnd = 0.2f;
    p.emitter.alphaStart = 1;
    p.emitter.alphaEnd = 0;
    p.spray.spriteForSec = 5000;
    p.spray.loop = 1;
    p.spray.speedValue = 3;
    p.spray.speedValueVar = 1;
    p.spray.theta = 25;
    p.spray.gravityStart = 0.05f;
    p.spray.gravityEnd = 0.05f;
    for (int c = 0; c < 3; ++c) p.spray.srcColor[c] = 0.8f, p.spray.dstColor[c] = 0.2f;
    return p;
}

// --- the raw loop ------------------------------------------------------------------------------

struct RawParticle {
    float x, y, z, px, py, pz, vx, vy, vz;
    float gravity, gravityRate, life, age, size, sizeRate, alpha, alphaRate;
    float r, g, b, dr, dg, db, drawnR, drawnG, drawnB, drawnAlpha;
};

// A plain mirror of the spray. A slot with age below 0 is free, remainder carries fractional
// births between frames, and writePosition is the next vertex in the 2048-vertex ring.
struct RawSpray {
    kav::ParticleParams p = Params();
    std::vector<RawParticle> slots = std::vector<RawParticle>(kSlots);
    math::Random random{1};
    float remainder = 0;
    std::shared_ptr<gfx::VertexBuffer> vb;
    uint32_t writePosition = 0;

    RawSpray() {
        for (RawParticle& q : slots) q.age = -1;
    }
    // Difference of two draws scaled by 32767, so the result is centred on zero.
    float R() {
        const int a = random.Next(), b = random.Next();
        return float(a - b) / 32767.0f;
    }
    static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

    void Birth(RawParticle& q) {
        const auto& e = p.emitter;
        const auto& s = p.spray;
        // Life is clamped to at least 0.1 s, which keeps every per-second rate below from dividing
        // by zero.
        q.life = Clamp(e.lifeMax + R() * e.lifeVar, 0.1f, 10);
        const float rc = R(), gc = R(), bc = R();
        q.r = Clamp(s.srcColor[0] + rc * s.colorVar, 0, 1);
        q.g = Clamp(s.srcColor[1] + gc * s.colorVar, 0, 1);
        q.b = Clamp(s.srcColor[2] + bc * s.colorVar, 0, 1);
        q.drawnR = q.r, q.drawnG = q.g, q.drawnB = q.b, q.drawnAlpha = 1;
        q.dr = (s.dstColor[0] - q.r) / q.life;
        q.dg = (s.dstColor[1] - q.g) / q.life;
        q.db = (s.dstColor[2] - q.b) / q.life;
        q.size = Clamp(e.sizeSpriteStart + R() * e.sizeSpriteVar, 0.001f, 100);
        // Rates are per second so each value reaches its end value at death. For example, alpha
        // going from 1 to 0 over 2 s gives -0.5 per second.
        q.sizeRate = (e.sizeSpriteEnd - q.size) / q.life;
        q.alpha = Clamp(e.alphaStart + R() * e.alphaVar, 0, 1);
        q.alphaRate = (e.alphaEnd - q.alpha) / q.life;
        q.gravity = Clamp(9.8f * (s.gravityStart + R() * s.gravityVar), -49, 49);
        q.gravityRate = (9.8f * s.gravityEnd - q.gravity) / q.life;
        // phi tilts the direction away from the y axis by up to theta degrees; psi turns it around
        // that axis.
        const float phi = R() * s.theta * 3.14159265358979f / 180, psi = R() * 2 * 3.14159265358979f;
        const float speed = Clamp(s.speedValue + R() * s.speedValueVar, 0, 250);
        q.vx = speed * std::sin(phi) * std::cos(psi);
        q.vy = speed * std::cos(phi);
        q.vz = speed * std::sin(phi) * std::sin(psi);
        q.x = q.px = e.position[0];
        q.y = q.py = e.position[1];
        q.z = q.pz = e.position[2];
    }

    // Ages, retires and moves live particles first, then births into free slots, so slots freed
    // this frame can be reused at once.
    void Update(float dt) {
        for (RawParticle& q : slots) {
            if (q.age < 0) continue;
            q.age += dt;
            if (q.age >= q.life) {
                q.age = -1;
                continue;
            }
            q.px = q.x, q.py = q.y, q.pz = q.z;
            q.x += dt * q.vx, q.y += dt * q.vy, q.z += dt * q.vz;
            q.vy -= 9.8f * q.gravity * dt;
            q.gravity += dt * q.gravityRate;
            // The colour drawn is the value before this step's change, while the alpha drawn is
            // the value after it.
            q.drawnR = q.r, q.drawnG = q.g, q.drawnB = q.b;
            q.alpha += dt * q.alphaRate;
            q.drawnAlpha = q.alpha;
            q.r += dt * q.dr, q.g += dt * q.dg, q.b += dt * q.db;
            q.size += dt * q.sizeRate;
        }
        // 5,000 x 1/60 = 83.33 births: 83 now and 0.33 carried, so every third frame births 84.
        // Births that find no free slot are dropped.
        const float due = float(p.spray.spriteForSec) * dt + remainder;
        uint32_t births = uint32_t(due);
        remainder = due - float(births);
        for (RawParticle& q : slots) {
            if (births == 0) break;
            if (q.age >= 0) continue;
            Birth(q);
            q.age = 0;
            --births;
        }
    }

    // Writes live particles into the ring 512 vertices at a time and draws each batch as points.
    // The batch at position 0 is locked with discard and later ones with no-overwrite, so batches
    // already written this cycle are left alone. Positions run 0, 512, 1024, 1536, then back to 0.
    void Draw(gfx::Device* d) {
        d->SetRenderState(gfx::RS_POINTSIZE, gfx::FloatBits(p.system.fixSizeValue));
        d->SetVertexShader(0x142);
        d->SetStreamSource(0, vb, sizeof(kav::ParticleVertex));
        if (writePosition >= 2048) writePosition = 0;
        auto lock = [&] {
            void* data = nullptr;
            vb->Lock(writePosition * 24, 512 * 24, &data, writePosition == 0 ? gfx::LOCK_DISCARD : gfx::LOCK_NOOVERWRITE);
            return static_cast<kav::ParticleVertex*>(data);
        };
        // Clamps to 0..255; for example, 0.5 gives 127.
        auto channel = [](float v) { return v <= 0 ? 0u : (v >= 1 ? 255u : uint32_t(v * 255)); };
        kav::ParticleVertex* out = lock();
        uint32_t n = 0;
        for (RawParticle& q : slots) {
            if (q.age < 0) continue;
            q.drawnAlpha = q.alpha;
            // Packs alpha, red, green and blue from the high byte down.
            out[n++] = {q.x, q.y, q.z,
                        channel(q.drawnAlpha) << 24 | channel(q.drawnR) << 16 | channel(q.drawnG) << 8 | channel(q.drawnB),
                        0, 0};
            if (n < 512) continue;
            vb->Unlock();
            d->DrawPrimitive(gfx::PT_POINTLIST, writePosition, n);
            writePosition = (writePosition + 512) % 2048;
            n = 0;
            out = lock();
        }
        vb->Unlock();
        if (n) d->DrawPrimitive(gfx::PT_POINTLIST, writePosition, n);
        // Advances even after a partial or empty last batch, so the next frame starts on a fresh
        // 512-vertex window. With 10,000 live particles, that is 19 full batches and one of 272.
        writePosition = (writePosition + 512) % 2048;
    }
};

// Per-frame milliseconds, averaged over kFrames.
struct Timing {
    double updateMs = 0, drawMs = 0;
    uint32_t live = 0;
};

// One round of kFrames frames; the first call of each side also warms up.
template <class UpdateFn, class DrawFn>
Timing Round(gfx::Device* d, UpdateFn update, DrawFn draw, bool warmUp) {
    // Only update and draw sit inside the clock readings; clear, scene begin and end, and present
    // run in every frame but are not counted.
    Timing t;
    auto frame = [&](bool timed) {
        double c0 = CpuSeconds();
        update();
        double c1 = CpuSeconds();
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1, 0);
        d->BeginScene();
        double c2 = CpuSeconds();
        draw();
        double c3 = CpuSeconds();
        d->EndScene();
        d->Present();
        if (timed) t.updateMs += (c1 - c0) * 1000 / kFrames, t.drawMs += (c3 - c2) * 1000 / kFrames;
    };
    // Warm-up frames run the same work untimed.
    if (warmUp)
        for (int i = 0; i < kWarmup; ++i) frame(false);
    for (int i = 0; i < kFrames; ++i) frame(true);
    return t;
}

// Each field keeps its own minimum, so the best update and the best draw may come from different
// rounds.
void KeepBest(Timing& best, const Timing& t) {
    best.updateMs = std::min(best.updateMs, t.updateMs);
    best.drawMs = std::min(best.drawMs, t.drawMs);
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    gfx::PrepareWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("particles bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    DisplaySettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    std::shared_ptr<ZuRavave> engine = ZuRavave::Create(settings, window, 0);
    if (!engine) return 1;
    gfx::Device* d = engine->GetDevice();
    // Camera sits 10 units behind the emitter's height and looks along +z; the field of view is
    // 0.785 rad and the aspect 4/3 matches 640 x 480.
    d->SetTransform(gfx::TS_VIEW, gfx::MatrixLookAtLH({0, 2, -10}, {0, 2, 0}, {0, 1, 0}));
    d->SetTransform(gfx::TS_PROJECTION, gfx::MatrixPerspectiveFovLH(0.785f, 4.0f / 3, 0.5f, 100));

    // Seed 1, like the raw loop's generator.
    math::Random random(1);
    kav::DkParticleSystemSpray spray;
    spray.SetRandom(random);
    // Parameters first, then device resources, then start, in that order.
    spray.SetParams(Params(), d);
    spray.Recreate(d);
    spray.Start();
    RawSpray raw;
    // The raw loop's own 2048-vertex ring at 24 bytes a vertex, dynamic and write-only.
    if (gfx::Failed(d->CreateVertexBuffer(2048 * 24, gfx::USAGE_DYNAMIC | gfx::USAGE_WRITEONLY, 0x142,
                                          gfx::POOL_DEFAULT, &raw.vb)))
        return 1;
    auto engineUpdate = [&] { spray.Update(kStep); };
    auto engineDraw = [&] { spray.Draw(d); };
    auto rawUpdate = [&] { raw.Update(kStep); };
    auto rawDraw = [&] {
        spray.SetRenderStates(d);  // the same states and texture as the engine's frame
        d->SetTexture(0, nullptr);
        raw.Draw(d);
    };
    // Starting at 1e9 lets the first round set each minimum.
    Timing engineTime{1e9, 1e9}, rawTime{1e9, 1e9};
    // Engine and raw rounds alternate so a change in machine load hits both; only round 0 warms
    // each side up.
    for (int r = 0; r < kRounds; ++r) {
        KeepBest(engineTime, Round(d, engineUpdate, engineDraw, r == 0));
        KeepBest(rawTime, Round(d, rawUpdate, rawDraw, r == 0));
    }
    // Counts live particles after the last round, to show the load each side carried.
    engineTime.live = uint32_t(std::count_if(spray.particles.begin(), spray.particles.end(),
                                             [](const kav::Particle& p) { return p.age >= 0; }));
    rawTime.live = uint32_t(std::count_if(raw.slots.begin(), raw.slots.end(),
                                          [](const RawParticle& q) { return q.age >= 0; }));

    std::printf("spray of %u slots, step 1/60 s, best of %d rounds of %d frames (live: engine %u, raw %u)\n",
                kSlots, kRounds, kFrames, engineTime.live, rawTime.live);
    std::printf("update  engine %.3f ms  raw %.3f ms  ratio %.2f\n", engineTime.updateMs, rawTime.updateMs,
                engineTime.updateMs / rawTime.updateMs);
    std::printf("draw    engine %.3f ms  raw %.3f ms  ratio %.2f\n", engineTime.drawMs, rawTime.drawMs,
                engineTime.drawMs / rawTime.drawMs);
    // The engine goes before its window.
    engine.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
