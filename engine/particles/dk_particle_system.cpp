// The simulation half: births, steps and time steps of the three kinds. No device calls.
#include "particles/dk_particle_system.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

// The file's gravity factors are scaled by this at birth, and the stored gravity is scaled by it
// again wherever it is applied.
constexpr float kGravity = 9.8f;
constexpr float kPi = 3.14159265358979f;

math::Vec3 V3(const float* a) { return {a[0], a[1], a[2]}; }

// Change per second that reaches `target` at the end of a life; a particle without a life
// does not change (its first update kills it).
float Rate(float target, float now, float life) { return life > 0 ? (target - now) / life : 0.0f; }

// Moves `value` by `delta` but not past `target` in the direction of the change, so a colour
// that fades downward stops at its end colour instead of being pulled there at once.
float TowardClamped(float value, float delta, float target) {
    // Example: value 0.8, delta -0.3, target 0.6 gives next 0.5, held at 0.6; a value already past
    // its target (0.5 heading for 0.6 with a negative delta) stays where it is instead of moving
    // further off.
    const float next = value + delta;
    return delta >= 0 ? std::min(next, std::max(value, target)) : std::max(next, std::min(value, target));
}

bool Outside(const math::Vec3& p, const math::Vec3& min, const math::Vec3& max) {
    return p.x < min.x || p.y < min.y || p.z < min.z || p.x > max.x || p.y > max.y || p.z > max.z;
}

}  // namespace

DkParticleSystem::DkParticleSystem(ParticleKind kind)
    : kind_(kind), random_(math::DefaultRandom()) {}

DkParticleSystem::~DkParticleSystem() = default;

// assign resets every slot to a dead default (age -1, live false) and caps the count at
// kMaxParticleSlots; a maxSprite of 0 leaves no slots, which Draw then skips.
void DkParticleSystem::ResizeSlots() {
    particles.assign(std::min(params_.system.maxSprite, kMaxParticleSlots), Particle{});
}

void DkParticleSystem::EmitAll() {
    for (Particle& p : particles) Birth(p);
}

math::Vec3 DkParticleSystem::Position() const { return V3(params_.emitter.position); }

void DkParticleSystem::SetPosition(const math::Vec3& p) {
    params_.emitter.position[0] = p.x;
    params_.emitter.position[1] = p.y;
    params_.emitter.position[2] = p.z;
}

// Only directionViewX counts, so a non-zero value gives (1,0,0) or (-1,0,0) by its sign.
math::Vec3 DkParticleSystem::Direction() const {
    return math::Normalize(math::Vec3{params_.system.directionViewX, 0, 0});
}

// Slots are cleared to dead defaults so a restart drops the old particles; lastTime is kept, so
// the next ClockStep still measures from the last update and gives 0 after a pause of over a
// second.
void DkParticleSystem::Start() {
    elapsed = 0;
    emitting = true;
    std::fill(particles.begin(), particles.end(), Particle{});
}

float DkParticleSystem::ClockStep() {
    const Clock& clock = clock_ ? *clock_ : EngineClock();
    const double now = std::floor(clock.Now() * 1000.0) * 0.001;  // whole milliseconds
    // A gap over a second moves the baseline so the step is 0 rather than a jump; a clock that ran
    // backwards gives a negative step that the clamp turns into 0.
    if (now - lastTime > 1.0) lastTime = now;
    // Example: last 10.000 and now 10.016 give a step of 0.016 s.
    const double step = now - lastTime;
    lastTime = now;
    return float(std::clamp(step, 0.0, 1.0));
}

// The emission starts with the fraction of a particle the file saved; a value that is no such
// fraction (damaged) starts it at nothing.
static float SavedRemainder(float saved) { return saved >= 0.0f && saved < 1.0f ? saved : 0.0f; }

// Replaces every parameter and empties all slots; with no device the textures are left as they
// were and the result is true.
bool DkParticleSystem::SetParams(const ParticleParams& params, gfx::Device* dev) {
    params_ = params;
    remainder = SavedRemainder(params_.spray.remainder);
    ResizeSlots();
    return !dev || CreateTextures(dev);
}

bool DkParticleSystem::ReadFromFile(Reader& read, gfx::Device* dev) {
    const ParticleReadError e = ReadParticleBlocks(read, kind_, params_);
    remainder = SavedRemainder(params_.spray.remainder);
    // A failure at the start marker leaves the slot array untouched; any other outcome resizes it
    // to the maxSprite just read, which empties every slot.
    if (e != ParticleReadError::StartMarker) ResizeSlots();
    // Any failure other than at the end marker drops the textures and stops here; an end-marker
    // failure still builds textures from the blocks read but returns false.
    if (e != ParticleReadError::None && e != ParticleReadError::EndMarker) {
        textures.clear();
        return false;
    }
    const bool texturesOk = !dev || CreateTextures(dev);
    return texturesOk && e == ParticleReadError::None;
}

bool DkParticleSystem::CreateTextures(gfx::Device* dev) {
    // All or nothing: one image that fails to decode clears the whole list, and an empty image
    // list gives true with no textures, so Draw binds none.
    textures.clear();
    for (const std::string& image : params_.textures) {
        DkTexturePtr t = CreateFromImageInMemory(dev, reinterpret_cast<const uint8_t*>(image.data()), image.size());
        if (!t || !t->Get()) {
            textures.clear();
            return false;
        }
        textures.push_back(std::move(t));
    }
    return true;
}

// --- spray ---------------------------------------------------------------------------------

void DkParticleSystemSpray::Birth(Particle& p) {
    const ParticleEmitterBlock& e = params_.emitter;
    const ParticleSprayBlock& s = params_.spray;
    ParticleRandom& r = random_;
    p.live = true;
    // Birth leaves the slot dead by age; the spray's Update sets age to 0 right after, and age is
    // what Update and the draw paths test, so births through EmitAll alone are neither stepped nor
    // drawn.
    p.age = -1;
    // R() lies in -1..1, so lifeMax 2 with lifeVar 1 gives 1..3 s; the 0.1 floor keeps the Rate
    // divisions finite.
    p.life = std::clamp(e.lifeMax + r.R() * e.lifeVar, 0.1f, 10.0f);

    const float rc = r.R(), gc = r.R(), bc = r.R();
    p.color = {std::clamp(s.srcColor[0] + rc * s.colorVar, 0.0f, 1.0f),
               std::clamp(s.srcColor[1] + gc * s.colorVar, 0.0f, 1.0f),
               std::clamp(s.srcColor[2] + bc * s.colorVar, 0.0f, 1.0f)};
    // Step copies colour to drawnColor before adding its change, so drawing shows the colour one
    // step behind, while alpha is copied after its change.
    p.drawnColor = p.color;
    p.drawnAlpha = 1;
    p.colorRate = {Rate(s.dstColor[0], p.color.x, p.life), Rate(s.dstColor[1], p.color.y, p.life),
                   Rate(s.dstColor[2], p.color.z, p.life)};

    p.size = std::clamp(e.sizeSpriteStart + r.R() * e.sizeSpriteVar, 0.001f, 100.0f);
    p.sizeRate = Rate(e.sizeSpriteEnd, p.size, p.life);
    p.alpha = std::clamp(e.alphaStart + r.R() * e.alphaVar, 0.0f, 1.0f);
    p.alphaRate = Rate(e.alphaEnd, p.alpha, p.life);
    p.gravity = std::clamp(kGravity * (s.gravityStart + r.R() * s.gravityVar), -49.0f, 49.0f);
    p.gravityRate = Rate(kGravity * s.gravityEnd, p.gravity, p.life);

    // phi tilts away from the +y axis by up to theta degrees either way and psi turns round that
    // axis; theta 0 fires straight up along (0,1,0).
    const float phi = r.R() * s.theta * kPi / 180.0f;
    const float psi = r.R() * 2.0f * kPi;
    const math::Vec3 dir{std::sin(phi) * std::cos(psi), std::cos(phi), std::sin(phi) * std::sin(psi)};
    const float speed = std::clamp(s.speedValue + r.R() * s.speedValueVar, 0.0f, 250.0f);
    p.velocity = speed * dir;

    const math::Vec3 at = V3(e.position);
    p.position = s.boxEnable ? r.InBox(at + V3(s.boxMin), at + V3(s.boxMax)) : at;
    p.previousPosition = p.position;
}

bool DkParticleSystemSpray::Step(Particle& p, float dt) const {
    p.age += dt;
    if (p.age >= p.life) {
        p.age = -1;
        return false;
    }
    p.previousPosition = p.position;
    // Position moves with the old velocity before gravity changes it, so the pull shows from the
    // next step.
    p.position += dt * p.velocity;
    p.velocity.y -= kGravity * p.gravity * dt;
    p.gravity += dt * p.gravityRate;
    p.drawnColor = p.color;
    p.alpha += dt * p.alphaRate;
    p.drawnAlpha = p.alpha;
    p.color += dt * p.colorRate;
    p.size += dt * p.sizeRate;
    return true;
}

bool DkParticleSystemSpray::Update(float dt) {
    const ParticleSprayBlock& s = params_.spray;
    // ClockStep runs even when dt overrides it, so lastTime keeps following the clock; dt 0.02
    // gives a step of 0.02 and dt 5 gives 1.
    float step = ClockStep();
    if (dt > 0) step = std::min(dt, 1.0f);

    elapsed += step;
    // On a non-looping spray only births stop once elapsed passes timeEmission; live particles
    // keep stepping until their lives end.
    if (elapsed > s.timeEmission && !s.loop && emitting) emitting = false;

    // With movToDir each update adds this to every live velocity, an acceleration of 25 units per
    // second squared along the negated emitter direction.
    const math::Vec3 pull = step * 25.0f * math::Normalize(-V3(params_.emitter.direction));
    const bool forces = s.forceCoord[0] || s.forceCoord[1] || s.forceCoord[2] || s.movToDir;
    uint32_t live = 0;
    for (Particle& p : particles) {
        if (p.age < 0 || !Step(p, step)) continue;
        ++live;
        if (!forces) continue;
        if (s.forceCoord[0]) p.position.x = s.force[0];
        if (s.forceCoord[1]) p.position.y = s.force[1];
        if (s.forceCoord[2]) p.position.z = s.force[2];
        if (s.movToDir) p.velocity += pull;
    }
    liveCount = live;

    // Example: spriteForSec 30, step 0.05 and remainder 0.7 give 2.2 due, so 2 births and 0.2
    // carried; the trunc in double and the min keep a huge count inside uint32_t.
    const float dueNow = float(s.spriteForSec) * step + remainder;
    const double births = std::trunc(double(dueNow));
    remainder = float(double(dueNow) - births);
    // due is recorded even when emission has stopped or the slots run out, so it can exceed the
    // births made.
    due = uint32_t(std::min(births, double(UINT32_MAX)));
    // One walk over the slots: births find the dead slots in order; with none left the rest
    // of this update's births are dropped.
    uint32_t left = due;
    for (size_t i = 0; emitting && left > 0 && i < particles.size(); ++i) {
        Particle& p = particles[i];
        if (p.age >= 0) continue;
        Birth(p);
        p.age = 0;
        --left;
    }
    return false;
}

// --- explosion -----------------------------------------------------------------------------

void DkParticleSystemExplosion::Birth(Particle& p) {
    const ParticleEmitterBlock& e = params_.emitter;
    const ParticleSprayBlock& s = params_.spray;
    ParticleRandom& r = random_;
    p.live = true;
    // U() lies in 0..0.9999, so the life is 80% to just under 100% of lifeMax (lifeMax 2 gives
    // 1.6..2.0 s); unlike the spray it is not clamped.
    p.life = (80.0f + 20.0f * r.U()) * 0.01f * e.lifeMax;
    p.age = 0;
    p.position = V3(e.position);
    p.previousPosition = p.position;
    p.alpha = std::clamp(e.alphaStart + r.R() * e.alphaVar, 0.0f, 1.0f);
    p.alphaRate = Rate(e.alphaEnd, p.alpha, p.life);
    p.gravity = std::clamp(kGravity * (s.gravityStart + r.R() * s.gravityVar), -49.0f, 49.0f);
    p.gravityRate = Rate(kGravity * s.gravityEnd, p.gravity, p.life);
    const float rc = r.R(), gc = r.R(), bc = r.R();
    p.color = {std::clamp(s.srcColor[0] + rc * s.colorVar, 0.0f, 1.0f),
               std::clamp(s.srcColor[1] + gc * s.colorVar, 0.0f, 1.0f),
               std::clamp(s.srcColor[2] + bc * s.colorVar, 0.0f, 1.0f)};
    p.colorRate = {Rate(s.dstColor[0], p.color.x, p.life), Rate(s.dstColor[1], p.color.y, p.life),
                   Rate(s.dstColor[2], p.color.z, p.life)};
    p.size = std::clamp(e.sizeSpriteStart + r.R() * e.sizeSpriteVar, 0.001f, 100.0f);
    p.sizeRate = Rate(e.sizeSpriteEnd, p.size, p.life);
    // A zero point of the cube gives a particle that stays put, not a NaN.
    p.velocity = e.speed[0] * math::Normalize(r.InBox({-1, -1, -1}, {1, 1, 1}));
    // Example: direction[0] 3 and U 0.5 give a flight angle of -15 degrees.
    p.angle = -r.U() * 10.0f * e.direction[0];
    p.drawnColor = p.color;
    p.drawnAlpha = p.alpha;
}

void DkParticleSystemExplosion::Start() {
    // The base Start clears the slots first; birthing before it would wipe out the burst.
    DkParticleSystem::Start();
    EmitAll();
}

bool DkParticleSystemExplosion::Update(float dt) {
    if (!emitting) return true;
    const math::Vec3 dst = V3(params_.spray.dstColor);
    uint32_t live = 0;
    for (Particle& p : particles) {
        if (!p.live) continue;
        ++live;
        // Only the x part of the birth velocity counts: it sets this update's distance, split over
        // x and y by the flight angle and added whole to z.
        const float c = dt * p.velocity.x;
        const float a = p.angle * kPi / 180.0f;
        p.previousPosition = p.position;
        p.position.x += c * std::cos(a);
        p.position.y += c * std::sin(a) - dt * p.gravity * kGravity;
        p.position.z += c;
        p.gravity += dt * p.gravityRate;
        p.alpha = std::max(0.0f, p.alpha + dt * p.alphaRate);
        p.color = {TowardClamped(p.color.x, dt * p.colorRate.x, dst.x),
                   TowardClamped(p.color.y, dt * p.colorRate.y, dst.y),
                   TowardClamped(p.color.z, dt * p.colorRate.z, dst.z)};
        p.drawnColor = p.color;
        p.drawnAlpha = p.alpha;
        p.age += dt;
        p.size += dt * p.sizeRate;
        // Death is checked after the move, so a particle counts as live in the update it dies in;
        // true therefore comes one update after the last particle died.
        if (p.age > p.life) p.live = false;
    }
    liveCount = live;
    if (live == 0) {
        emitting = false;
        return true;
    }
    return false;
}

// --- snow ----------------------------------------------------------------------------------

void DkSnow::Birth(Particle& p) {
    const ParticleEmitterBlock& e = params_.emitter;
    ParticleRandom& r = random_;
    const math::Vec3 max = V3(e.flakeBoxMax);
    // The first birth after Start scatters flakes through the box; bornBefore then puts later
    // births on the top face, with new random x and z.
    p.position = r.InBox(V3(e.flakeBoxMin), max);
    if (p.bornBefore) p.position.y = max.y;
    p.bornBefore = true;
    p.previousPosition = p.position;
    for (float& f : p.spread) f = 0.3f + 0.7f * r.U();
    p.size = e.sizeSpriteStart + r.R() * e.sizeSpriteVar;
    p.alpha = e.alphaStart + r.R() * e.alphaVar;
    p.drawnColor = {e.flakeColor[0], e.flakeColor[1], e.flakeColor[2]};
    p.drawnAlpha = e.flakeColor[3];
    p.live = true;
    p.age = 0;
}

bool DkSnow::Update(float dt) {
    const ParticleEmitterBlock& e = params_.emitter;
    const float step = dt < 0 ? ClockStep() : dt;
    const math::Vec3 min = V3(e.flakeBoxMin), max = V3(e.flakeBoxMax);
    bool anyLive = false;
    for (Particle& p : particles) {
        if (!p.live) continue;
        anyLive = true;
        // x and y both scale the wind by spread[0], z by spread[1]; velocity is rebuilt every
        // update, so a wind change applies at once.
        p.velocity = {e.wind[0] * p.spread[0], e.wind[1] * p.spread[0], e.wind[2] * p.spread[1]};
        p.previousPosition = p.position;
        p.position += step * p.velocity;
        p.age += step;
        p.drawnAlpha = e.flakeAlpha;
        p.size = e.sizeSpriteStart;
        // A flake leaving the box is born again at the top; the strict comparisons count the top
        // face itself as inside.
        if (Outside(p.position, min, max)) Birth(p);
    }
    // Whenever no slot is live, as after Start, every slot is filled; those flakes first move in
    // the following update.
    if (!anyLive) EmitAll();
    liveCount = uint32_t(particles.size());
    return false;
}

std::unique_ptr<DkParticleSystem> CreateParticleSystem(ParticleKind kind) {
    switch (kind) {
        case ParticleKind::Spray: return std::make_unique<DkParticleSystemSpray>();
        case ParticleKind::Explosion: return std::make_unique<DkParticleSystemExplosion>();
        case ParticleKind::Snow: return std::make_unique<DkSnow>();
    }
    // A kind outside the three enumerators gives nullptr.
    return nullptr;
}

}  // namespace kav
