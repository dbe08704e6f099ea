// The drawables around the particle systems, and the registry that releases and recreates
// their device objects around a device reset.
#pragma once
#include <memory>
#include <vector>

#include "particles/dk_particle_system.h"
#include "render/camera.h"
#include "render/vobject.h"

class ZuRavave;

namespace kav {

class ParticleRegistry;

// A particle system in the render queue. Its Render sets CULLMODE clockwise and draws the
// system with the engine's device.
class DkPSystemObject : public VObject {
public:
    // Takes the system; registers with `registry` (if any) until destroyed.
    DkPSystemObject(std::unique_ptr<DkParticleSystem> system, ParticleRegistry* registry);
    ~DkPSystemObject() override;
    void Render(RenderContext& context) override;

    DkParticleSystem* System() const { return system_.get(); }
    ParticleKind Kind() const { return system_->Kind(); }
    ParticleRegistry* Registry() const { return registry_; }

private:
    std::unique_ptr<DkParticleSystem> system_;
    ParticleRegistry* registry_;
};

class DkPSystemSprayObject : public DkPSystemObject {
public:
    using DkPSystemObject::DkPSystemObject;
};
class DkPSystemExplosionObject : public DkPSystemObject {
public:
    using DkPSystemObject::DkPSystemObject;
};
class DkSnowObject : public DkPSystemObject {
public:
    using DkPSystemObject::DkPSystemObject;
};

// The drawable of a kind around a new system (device objects created when `device` is set).
VPtr<DkPSystemObject> MakeParticleObject(std::unique_ptr<DkParticleSystem> system, ParticleRegistry* registry);

// A new system of the same kind built from a copy of the source's parameters (sharing its
// textures), with its own device objects, in a new registered drawable.
VPtr<DkPSystemObject> CloneParticleObject(const DkPSystemObject& source);

// Every live particle drawable, one list per kind. Entries leave the registry when their
// drawable is destroyed. Attached to an engine, it releases every system's device objects
// before a device reset and recreates them afterwards.
class ParticleRegistry : public DeviceObjectClient {
public:
    ParticleRegistry() = default;
    ~ParticleRegistry() override;
    ParticleRegistry(const ParticleRegistry&) = delete;
    ParticleRegistry& operator=(const ParticleRegistry&) = delete;

    void Add(DkPSystemObject* object);
    void Remove(DkPSystemObject* object);
    const std::vector<DkPSystemObject*>& List(ParticleKind kind) const;
    size_t Count() const;

    // Follows this engine's device resets (once per engine; a new engine replaces the old).
    void Attach(const std::shared_ptr<ZuRavave>& engine);

    void OnLostDevice() override;
    void OnResetDevice(gfx::Device* device) override;

private:
    std::vector<DkPSystemObject*> lists_[3];
    std::weak_ptr<ZuRavave> engine_;
};

// The registry of the script classes.
ParticleRegistry& DefaultParticleRegistry();

}  // namespace kav
