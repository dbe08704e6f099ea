/*
 * Script-facing particle classes. cParticleSystem opens a possibly compressed file and reads its
 * kind tag. PS_System takes over that open file, builds a particle system of its kind from the
 * rest of it, wraps it in a registered drawable and forwards script calls to it.
 * cParticleSystemItem holds one PS_System. The constructor calls Open and then Load, and each
 * Update advances the system and queues its drawable with the engine.
 */
#include "particles/particle_script.h"

#include "render/zuravave.h"
#include "resources/search_roots.h"

namespace kav {

namespace {

gfx::Device* DeviceOf(const ParticleServices& s, gfx::Device* given) {
    // An explicit device wins, otherwise the engine's device is used, and the result is null if
    // neither exists.
    if (given) return given;
    return s.engine ? s.engine->GetDevice() : nullptr;
}

// The drawable as a shared pointer that holds one intrusive reference.
template <class Object>
DkPSPtr<Object> Share(const VPtr<DkPSystemObject>& object) {
    // The cast relies on the Object paired with each kind below matching the subclass
    // MakeParticleObject creates. AddRef before wrapping is balanced by the deleter's Release when
    // the last shared copy goes.
    auto* o = static_cast<Object*>(object.get());
    o->AddRef();
    return DkPSPtr<Object>(o, [](Object* p) { p->Release(); });
}

}  // namespace

// --- cParticleSystem -------------------------------------------------------------------------

cParticleSystem::cParticleSystem(ParticleServices services) : services_(std::move(services)) {}

cParticleSystem::cParticleSystem(ParticleServices services, const std::string& p)
    : services_(std::move(services)) {
    Open(p);
}

cParticleSystem::~cParticleSystem() = default;

bool cParticleSystem::Open(const std::string& p) {
    // State is reset first, so any failure leaves no file, enabled false and kind -1.
    file.reset();
    enabled = false;
    kind = -1;
    // Falls back to the given string when the path does not resolve.
    path = ResolvePath(p, false).value_or(p);
    auto f = std::make_shared<FileGZip>(path);
    if (!f->IsOpen()) return false;
    char tag[3];
    Reader read = MakeReader(*f);
    std::optional<ParticleKind> k;
    if (ReadExact(read, tag, 3)) k = ParticleKindFromTag(tag);
    if (!k) return false;  // an unknown tag closes the file
    kind = int(*k);
    enabled = true;
    // The file is kept open just past the tag, so Load continues reading from there.
    file = std::move(f);
    return true;
}

// --- PS_Spray, PS_Explosion, PS_Snow ---------------------------------------------------------

template <class Object, ParticleKind K>
PS_System<Object, K>::PS_System(ParticleServices services, gfx::Device* device, const std::string& p)
    : cParticleSystem(std::move(services), p) {
    Load(device);
}

template <class Object, ParticleKind K>
bool PS_System<Object, K>::Load(gfx::Device* device) {
    // The file is moved out, so it is read at most once and a second Load returns false.
    loaded = false;
    std::shared_ptr<FileGZip> f = std::move(file);
    // The kind must match K; a SNW file opened through PS_Spray fails here.
    if (!f || !enabled || kind != int(K)) return false;
    gfx::Device* dev = DeviceOf(services_, device);
    std::unique_ptr<DkParticleSystem> system = CreateParticleSystem(K);
    system->SetClock(services_.clock);
    if (services_.random) system->SetRandom(*services_.random);
    // Device objects are created before the file is read when a device is known.
    if (dev) system->Recreate(dev);
    Reader read = MakeReader(*f);
    const bool ok = system->ReadFromFile(read, dev);
    if (services_.engine) services_.registry->Attach(services_.engine);
    // The drawable is made and registered even when the read failed, so _data is set while loaded
    // is false.
    _data = Share<Object>(MakeParticleObject(std::move(system), services_.registry));
    loaded = ok;
    return ok;
}

template <class Object, ParticleKind K>
bool PS_System<Object, K>::Update(float dt) {
    // Without a drawable this reports true.
    if (!_data) return true;
    const bool result = _data->System()->Update(dt);
    // The drawable is queued with the engine on every update.
    if (services_.engine) services_.engine->AddObject(_data.get());
    return result;
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::SetPriority(unsigned p) {
    if (_data) _data->SetPriority(short(p));
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::Start() {
    if (_data) _data->System()->Start();
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::Stop() {
    if (_data) _data->System()->Stop();
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::SetPosition(float x, float y, float z) {
    if (_data) _data->System()->SetPosition({x, y, z});
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::SetRotation(float x, float y, float z) {
    if (_data) _data->System()->rotation = {x, y, z};
}

template <class Object, ParticleKind K>
void PS_System<Object, K>::SetScale(float x, float y, float z) {
    if (_data) _data->System()->scale = {x, y, z};
}

template <class Object, ParticleKind K>
std::array<float, 3> PS_System<Object, K>::GetPosition() const {
    if (!_data) return {};
    const math::Vec3 p = _data->System()->Position();
    return {p.x, p.y, p.z};
}

template <class Object, ParticleKind K>
std::array<float, 3> PS_System<Object, K>::GetDirection() const {
    if (!_data) return {};
    const math::Vec3 d = _data->System()->Direction();
    return {d.x, d.y, d.z};
}

template <class Object, ParticleKind K>
std::array<int32_t, 4> PS_System<Object, K>::GetObjectRectangle2D(::DkCamera* camera) const {
    std::array<int32_t, 4> rect{};
    if (!_data || !services_.engine) return rect;
    // Falls back to the engine's camera; the rectangle stays all zeros without a drawable, engine
    // or camera.
    if (!camera) camera = services_.engine->GetCamera().get();
    if (!camera) return rect;
    _data->System()->ScreenRect(camera, services_.engine->GetDevice(), rect.data());
    return rect;
}

template <class Object, ParticleKind K>
std::unique_ptr<PS_System<Object, K>> PS_System<Object, K>::Clone() const {
    // The copy is built without a path, so nothing is opened. Without _data it keeps its defaults;
    // otherwise it gets a cloned drawable with its own device objects and the source's flags.
    auto copy = std::make_unique<PS_System>(services_);
    if (!_data) return copy;
    copy->_data = Share<Object>(CloneParticleObject(*_data));
    copy->kind = kind;
    copy->enabled = enabled;
    copy->loaded = loaded;
    copy->path = path;
    return copy;
}

template class PS_System<DkPSystemSprayObject, ParticleKind::Spray>;
template class PS_System<DkPSystemExplosionObject, ParticleKind::Explosion>;
template class PS_System<DkSnowObject, ParticleKind::Snow>;

// --- items -----------------------------------------------------------------------------------

template <class PS>
bool cParticleSystemItem<PS>::Load(const std::string& p) {
    auto ps = std::make_shared<PS>(services_, nullptr, p);
    // The item keeps the system only when it loaded; a failed load leaves ps_ null.
    ps_ = ps->loaded ? std::move(ps) : nullptr;
    return ps_ != nullptr;
}

template <class PS>
std::array<float, 4> cParticleSystemItem<PS>::ComputeScreenRect(::DkCamera* camera) const {
    if (!ps_) return {};
    const std::array<int32_t, 4> r = ps_->GetObjectRectangle2D(camera);
    return {float(r[0]), float(r[1]), float(r[2]), float(r[3])};
}

template <class PS>
std::unique_ptr<cParticleSystemItem<PS>> cParticleSystemItem<PS>::Clone() const {
    auto copy = std::make_unique<cParticleSystemItem>(services_);
    // Each item copy owns its own cloned PS_System.
    if (ps_) copy->ps_ = ps_->Clone();
    return copy;
}

// cItemSnow clones through its own type, so the copy is again a cItemSnow.
std::unique_ptr<cItemSnow> cItemSnow::Clone() const {
    auto copy = std::make_unique<cItemSnow>(services_);
    if (ps_) copy->ps_ = ps_->Clone();
    return copy;
}

template class cParticleSystemItem<PS_Spray>;
template class cParticleSystemItem<PS_Explosion>;
template class cParticleSystemItem<PS_Snow>;

}  // namespace kav
