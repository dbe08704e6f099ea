/*
 * Wraps particle systems as render-queue drawables and keeps a registry of live drawables, one
 * list per kind, so device objects can be released and rebuilt around a device reset. Each
 * drawable adds itself to its registry when constructed and removes itself when destroyed. Once
 * attached to an engine as a device client, the registry walks every list on a lost or reset
 * device.
 */
#include "particles/particle_objects.h"

#include <algorithm>

#include "render/zuravave.h"

namespace kav {

DkPSystemObject::DkPSystemObject(std::unique_ptr<DkParticleSystem> system, ParticleRegistry* registry)
    : system_(std::move(system)), registry_(registry) {
    // The registry stores this raw pointer until the destructor removes it.
    if (registry_) registry_->Add(this);
}

DkPSystemObject::~DkPSystemObject() {
    if (registry_) registry_->Remove(this);
}

void DkPSystemObject::Render(RenderContext& context) {
    gfx::Device* device = context.engine ? context.engine->GetDevice() : nullptr;
    if (!device) return;
    // The cull mode is set on every draw, just before the system draws.
    device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
    system_->Draw(device);
}

VPtr<DkPSystemObject> MakeParticleObject(std::unique_ptr<DkParticleSystem> system, ParticleRegistry* registry) {
    // The kind picks the subclass; a kind outside the enum yields an empty pointer.
    switch (system->Kind()) {
        case ParticleKind::Spray: return VPtr<DkPSystemObject>(new DkPSystemSprayObject(std::move(system), registry));
        case ParticleKind::Explosion:
            return VPtr<DkPSystemObject>(new DkPSystemExplosionObject(std::move(system), registry));
        case ParticleKind::Snow: return VPtr<DkPSystemObject>(new DkSnowObject(std::move(system), registry));
    }
    return {};
}

VPtr<DkPSystemObject> CloneParticleObject(const DkPSystemObject& source) {
    const DkParticleSystem& from = *source.System();
    std::unique_ptr<DkParticleSystem> copy = CreateParticleSystem(from.Kind());
    copy->SetParams(from.Params(), nullptr);
    copy->textures = from.textures;
    copy->rotation = from.rotation;
    copy->scale = from.scale;
    // The copy builds device objects only when the source already has a device.
    if (from.device) copy->Recreate(from.device);
    VPtr<DkPSystemObject> object = MakeParticleObject(std::move(copy), source.Registry());
    // GetPriority is called through a const_cast because the source is reached as const.
    object->SetPriority(const_cast<DkPSystemObject&>(source).GetPriority());
    return object;
}

ParticleRegistry::~ParticleRegistry() {
    // Unregisters only if the engine is still alive.
    if (std::shared_ptr<ZuRavave> engine = engine_.lock()) engine->UnregisterDeviceClient(this);
}

// The kind's value indexes lists_: Spray 0, Snow 1, Explosion 2.
void ParticleRegistry::Add(DkPSystemObject* object) { lists_[int(object->Kind())].push_back(object); }

void ParticleRegistry::Remove(DkPSystemObject* object) {
    auto& list = lists_[int(object->Kind())];
    // Erase-remove drops every occurrence of the pointer.
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

const std::vector<DkPSystemObject*>& ParticleRegistry::List(ParticleKind kind) const { return lists_[int(kind)]; }

size_t ParticleRegistry::Count() const { return lists_[0].size() + lists_[1].size() + lists_[2].size(); }

void ParticleRegistry::Attach(const std::shared_ptr<ZuRavave>& engine) {
    std::shared_ptr<ZuRavave> current = engine_.lock();
    // Attaching the same engine again does nothing, so the registry is registered once per engine.
    if (current && current.get() == engine.get()) return;
    if (current) current->UnregisterDeviceClient(this);
    engine_ = engine;
    if (engine) engine->RegisterDeviceClient(this);
}

void ParticleRegistry::OnLostDevice() {
    for (auto& list : lists_)
        for (DkPSystemObject* o : list) o->System()->Release();
}

void ParticleRegistry::OnResetDevice(gfx::Device* device) {
    for (auto& list : lists_)
        for (DkPSystemObject* o : list) o->System()->Recreate(device);
}

ParticleRegistry& DefaultParticleRegistry() {
    // A function-local static, constructed on the first call.
    static ParticleRegistry registry;
    return registry;
}

}  // namespace kav
