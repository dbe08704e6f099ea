// The particle systems: the slot container `_psystem`, the shared core `DkParticleSystem` and
// the three kinds `DkParticleSystemSpray` (continuous emitter), `DkParticleSystemExplosion`
// (one burst) and `DkSnow` (flakes recycled inside a box).
//
// The simulation (births, steps, time steps) needs no device; drawing (particle_draw.cpp)
// needs one, given when the device objects are created.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "2d/dk_texture.h"
#include "particles/particle.h"
#include "core/clock.h"
#include "particles/particle_file.h"
#include "platform/gfx/gfx_device.h"

class DkCamera;

namespace kav {

// A drawn vertex: position, packed colour, one texture coordinate (format 0x142, 24 bytes).
struct ParticleVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 24);

// A - R - G - B bytes from colours 0..1; each channel is clamped, never wrapped.
uint32_t PackParticleColor(const math::Vec3& rgb, float alpha);

class _psystem {
public:
    static constexpr uint32_t kVertexCapacity = 2048;
    static constexpr uint32_t kBatchSize = 512;

    _psystem() : particles(kDefaultParticleSlots) {}
    virtual ~_psystem() = default;
    _psystem(const _psystem&) = delete;
    _psystem& operator=(const _psystem&) = delete;

    virtual void ReleaseDeviceObjects();
    virtual bool CreateDeviceObjects(gfx::Device* device);
    // Writes one particle as a point vertex.
    virtual void DrawParticle(const Particle& p, ParticleVertex* out);
    virtual void Reserved() {}

    std::vector<Particle> particles;
    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    uint32_t vertexCapacity = kVertexCapacity;
    uint32_t writePosition = 0;
    uint32_t batchSize = kBatchSize;
};

class DkParticleSystem : public _psystem {
public:
    explicit DkParticleSystem(ParticleKind kind);
    ~DkParticleSystem() override;

    ParticleKind Kind() const { return kind_; }

    // --- simulation ---
    // Gives every slot a birth (explosion burst, snow start).
    virtual void EmitAll();
    virtual void Birth(Particle& p) = 0;
    // One update; the explosion answers true once it has finished.
    virtual bool Update(float dt) = 0;
    virtual void SetRenderStates(gfx::Device* device);
    virtual math::Vec3 Position() const;
    virtual void Start();
    virtual void Stop() { emitting = false; }
    // --- device ---
    virtual void Draw(gfx::Device* device);
    virtual void Release() {
        ReleaseDeviceObjects();
        device = nullptr;
    }
    virtual bool Recreate(gfx::Device* device);
    // Reads everything after the kind tag (the textures need the device); false on any
    // failure, keeping what was read.
    virtual bool ReadFromFile(Reader& read, gfx::Device* device);

    // Builds the system from a parameter set already read (clones, tests); textures from the
    // image files need the device and are skipped without one.
    bool SetParams(const ParticleParams& params, gfx::Device* device);
    const ParticleParams& Params() const { return params_; }
    ParticleParams& MutableParams() { return params_; }

    void SetPosition(const math::Vec3& p);
    math::Vec3 Direction() const;  // normalised (directionview x, 0, 0)
    // Integer screen rectangle of the bounding box with the camera's transforms; all zero when
    // the position or a corner is behind the camera.
    void ScreenRect(DkCamera* camera, gfx::Device* device, int32_t rect[4]) const;

    // The clock of the time steps; by default the engine's (read at every update).
    void SetClock(const Clock* clock) { clock_ = clock; }
    void SetRandom(math::Random& generator) { random_.Use(generator); }
    ParticleRandom& Random() { return random_; }

    // State the scripts and tests look at.
    bool emitting = false;
    float elapsed = 0;           // seconds since Start
    uint32_t liveCount = 0;
    uint32_t due = 0;            // births of the last update
    float remainder = 0;         // fraction of a particle carried to the next update
    double lastTime = 0;         // tick clock in seconds at the last update
    math::Vec3 rotation;
    math::Vec3 scale{1, 1, 1};
    std::vector<DkTexturePtr> textures;
    gfx::Device* device = nullptr;

protected:
    // The clock's step rule, on its milliseconds: a pause of more than a second steps 0; at
    // most one second.
    float ClockStep();
    void ResizeSlots();
    bool CreateTextures(gfx::Device* device);
    void DrawPoints(gfx::Device* device);
    void DrawBillboards(gfx::Device* device, const gfx::Matrix& view);

    ParticleKind kind_;
    ParticleParams params_;
    const Clock* clock_ = nullptr;
    ParticleRandom random_;
};

class DkParticleSystemSpray : public DkParticleSystem {
public:
    DkParticleSystemSpray() : DkParticleSystem(ParticleKind::Spray) {}
    void Birth(Particle& p) override;
    // dt > 0 replaces the clock's step; the step is at most one second. Always false.
    bool Update(float dt) override;
    // One particle's step; false when it died.
    bool Step(Particle& p, float dt) const;
};

class DkParticleSystemExplosion : public DkParticleSystem {
public:
    DkParticleSystemExplosion() : DkParticleSystem(ParticleKind::Explosion) {}
    void Birth(Particle& p) override;
    void Start() override;
    // Moves the burst by dt; true when no particle was live (the explosion then stops).
    bool Update(float dt) override;
};

class DkSnow : public DkParticleSystem {
public:
    DkSnow() : DkParticleSystem(ParticleKind::Snow) {}
    void Birth(Particle& p) override;
    // A negative dt takes the clock's step instead. Always false.
    bool Update(float dt) override;
    math::Vec3 Position() const override { return {}; }
};

std::unique_ptr<DkParticleSystem> CreateParticleSystem(ParticleKind kind);

}  // namespace kav
