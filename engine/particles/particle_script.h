// The classes the scripts see: `cParticleSystem` (a particle file opened and its kind tag
// read), `PS_Spray`, `PS_Explosion`, `PS_Snow` (a loaded system in its drawable) and the items
// `cItemSpray`, `cItemExplosion`, `cItemSnow` that hold one of them.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "math/random.h"
#include "particles/particle_objects.h"
#include "resources/file_gzip.h"

class ZuRavave;

namespace kav {

// What the particle classes work with: the engine (device, queue, current camera), the
// registry, the clock of the time steps and the random generator (null: the engine's).
struct ParticleServices {
    std::shared_ptr<ZuRavave> engine;
    ParticleRegistry* registry = &DefaultParticleRegistry();
    const Clock* clock = nullptr;  // null: the engine's clock
    math::Random* random = nullptr;
};

template <class T>
using DkPSPtr = std::shared_ptr<T>;  // the drawable, holding one reference
using DkPS_SprayPtr = DkPSPtr<DkPSystemSprayObject>;
using DkPS_ExplosionPtr = DkPSPtr<DkPSystemExplosionObject>;
using DkPS_SnowPtr = DkPSPtr<DkSnowObject>;

class cParticleSystem {
public:
    explicit cParticleSystem(ParticleServices services = {});
    // Resolves `path`, opens it gzip-transparently and reads the kind tag.
    cParticleSystem(ParticleServices services, const std::string& path);
    virtual ~cParticleSystem();

    bool IsEnable() const { return enabled; }
    // Opens another file and reads its tag (closing the one before).
    bool Open(const std::string& path);

    std::string path;
    std::shared_ptr<FileGZip> file;
    int kind = -1;  // 0 spray, 1 snow, 2 explosion
    bool enabled = false;
    bool loaded = false;

protected:
    ParticleServices services_;
};

// PS_Spray, PS_Explosion and PS_Snow: one class per drawable kind.
template <class Object, ParticleKind K>
class PS_System : public cParticleSystem {
public:
    static constexpr ParticleKind kKind = K;
    explicit PS_System(ParticleServices services = {}) : cParticleSystem(std::move(services)) {}
    // Opens `path` and loads it onto `device` (null: the engine's device).
    PS_System(ParticleServices services, gfx::Device* device, const std::string& path);

    // Reads the open file after its tag into a new system of this class's kind and closes the
    // file. False (not loaded) when the file is not of this kind or the read fails.
    bool Load(gfx::Device* device);
    bool Update(float dt);
    void SetPriority(unsigned p);
    void Start();
    void Stop();
    void SetPosition(float x, float y, float z);
    void SetRotation(float x, float y, float z);
    void SetScale(float x, float y, float z);
    std::array<float, 3> GetPosition() const;
    std::array<float, 3> GetDirection() const;
    // (x0, y0, x1, y1) with the camera (null: the engine's current camera).
    std::array<int32_t, 4> GetObjectRectangle2D(::DkCamera* camera) const;
    // A new object around a clone of the system (empty when this one holds none).
    std::unique_ptr<PS_System> Clone() const;

    DkParticleSystem* System() const { return _data ? _data->System() : nullptr; }

    DkPSPtr<Object> _data;
};

using PS_Spray = PS_System<DkPSystemSprayObject, ParticleKind::Spray>;
using PS_Explosion = PS_System<DkPSystemExplosionObject, ParticleKind::Explosion>;
using PS_Snow = PS_System<DkSnowObject, ParticleKind::Snow>;

// An item holding one loaded particle object; every operation does nothing (or answers
// zeros, Update true) before a successful Load.
template <class PS>
class cParticleSystemItem {
public:
    explicit cParticleSystemItem(ParticleServices services = {}) : services_(std::move(services)) {}
    bool Load(const std::string& path);
    bool IsLoaded() const { return ps_ != nullptr; }
    bool Update(float dt) { return ps_ ? ps_->Update(dt) : true; }
    void SetPriority(unsigned p) { if (ps_) ps_->SetPriority(p); }
    void Start() { if (ps_) ps_->Start(); }
    void Stop() { if (ps_) ps_->Stop(); }
    void SetPosition(float x, float y, float z) { if (ps_) ps_->SetPosition(x, y, z); }
    void SetRotation(float x, float y, float z) { if (ps_) ps_->SetRotation(x, y, z); }
    void SetScale(float x, float y, float z) { if (ps_) ps_->SetScale(x, y, z); }
    std::array<float, 3> GetRealPosition() const { return ps_ ? ps_->GetPosition() : std::array<float, 3>{}; }
    std::array<float, 3> GetRealDirection() const { return ps_ ? ps_->GetDirection() : std::array<float, 3>{}; }
    // The screen rectangle with the camera (null: the engine's current camera, the camera of
    // the location's current view).
    std::array<float, 4> ComputeScreenRect(::DkCamera* camera) const;
    std::unique_ptr<cParticleSystemItem> Clone() const;
    PS* Object() const { return ps_.get(); }

protected:
    ParticleServices services_;
    std::shared_ptr<PS> ps_;
};

using cItemSpray = cParticleSystemItem<PS_Spray>;
using cItemExplosion = cParticleSystemItem<PS_Explosion>;

// Snow items have no position, and starting or stopping them changes nothing.
class cItemSnow : public cParticleSystemItem<PS_Snow> {
public:
    using cParticleSystemItem::cParticleSystemItem;
    void Start() {}
    void Stop() {}
    std::unique_ptr<cItemSnow> Clone() const;
};

}  // namespace kav
