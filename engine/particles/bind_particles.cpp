// Bindings of the particle effects: cParticleSystem, PS_Spray, PS_Explosion, PS_Snow and the
// items cItemSpray, cItemExplosion, cItemSnow.
//
// Arguments the scripts cannot make themselves are declared with these types:
//   device        'gfx::Device *'   None: the engine's device
//   gzip file     'kav::FileGZip *' the path of the particle file, opened gzip-transparently
//                                   (a string; its kind tag must be the class's kind)
//   camera        'DkCamera *'      None: the engine's current camera
//   location      'cLocation *'     the rectangle uses the camera of that location's current
//                                   view (none loaded: an empty rectangle); None: the
//                                   engine's current camera
//   _data         'DkPS_SprayPtr', 'DkPS_ExplosionPtr', 'DkPS_SnowPtr': the drawable, as a
//                                   handle holding one reference
#include "frame/binding/table.h"
#include "core/services.h"
#include "location/location.h"
#include "particles/particle_script.h"

namespace kav::bind {

// A particle file named by its path; passed on as the path.
struct GzipFileArg {
    std::string path;
};

template <>
struct IsMarker<GzipFileArg> : std::true_type {};

template <>
struct Arg<GzipFileArg> {
    using Storage = GzipFileArg;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyUnicode_Check(o); }
    static Code convert(PyObject* o, Storage& s, std::string& custom) { return Arg<std::string>::convert(o, s.path, custom); }
    static GzipFileArg pass(Storage& s) { return std::move(s); }
};

KAV_BIND_TYPE_NAME(GzipFileArg, "kav::FileGZip *");
KAV_BIND_TYPE_NAME(kav::DkPS_SprayPtr, "DkPS_SprayPtr");
KAV_BIND_TYPE_NAME(kav::DkPS_ExplosionPtr, "DkPS_ExplosionPtr");
KAV_BIND_TYPE_NAME(kav::DkPS_SnowPtr, "DkPS_SnowPtr");
KAV_BIND_TYPE_NAME(const kav::DkPS_SprayPtr&, "DkPS_SprayPtr");
KAV_BIND_TYPE_NAME(const kav::DkPS_ExplosionPtr&, "DkPS_ExplosionPtr");
KAV_BIND_TYPE_NAME(const kav::DkPS_SnowPtr&, "DkPS_SnowPtr");

}  // namespace kav::bind

namespace {

using kav::bind::GzipFileArg;
using kav::bind::Table;

// What the script classes work with: the running engine, the shared registry, the engine's
// clock and generator.
kav::ParticleServices BoundServices() {
    kav::ParticleServices s;
    s.engine = kav::Services().engine;
    return s;
}

template <class PS>
void BindPlaced(kav::bind::ClassBuilder<PS>& c);
template <class Item>
void BindPlacedItem(kav::bind::ClassBuilder<Item>& c);

template <class PS>
void BindSystem(Table& t, const char* name, unsigned refusalLine) {
    auto c = t.cls<PS>(name);
    c.template bases<kav::cParticleSystem>()
        .ctor([] { return new PS(BoundServices()); },
              [](gfx::Device* device, const char* path) { return new PS(BoundServices(), device, path); })
        .member("_data", &PS::_data)
        .refusePickling("cParticleSystem", refusalLine)
        .method("Load", [](PS* s, gfx::Device* device, GzipFileArg file) {
            s->Open(file.path);
            return s->Load(device);
        })
        .method("Update", [](PS* s, float dt) { return s->Update(dt); })
        .method("SetPriority", [](PS* s, unsigned p) { s->SetPriority(p); })
        .method("Start", [](PS* s) { s->Start(); })
        .method("Stop", [](PS* s) { s->Stop(); });
    if constexpr (PS::kKind != kav::ParticleKind::Snow) BindPlaced(c);
}

template <class PS>
void BindPlaced(kav::bind::ClassBuilder<PS>& c) {
    c.method("SetPosition", [](PS* s, float x, float y, float z) { s->SetPosition(x, y, z); })
        .method("GetPosition", [](PS* s, float& x, float& y, float& z) {
            const auto p = s->GetPosition();
            x = p[0], y = p[1], z = p[2];
        })
        .method("GetDirection", [](PS* s, float& x, float& y, float& z) {
            const auto d = s->GetDirection();
            x = d[0], y = d[1], z = d[2];
        })
        .method("GetObjectRectangle2D", [](PS* s, DkCamera* camera, int& x0, int& y0, int& x1, int& y1) {
            const auto r = s->GetObjectRectangle2D(camera);
            x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
        });
    if constexpr (PS::kKind == kav::ParticleKind::Spray) {
        c.method("SetRotation", [](PS* s, float x, float y, float z) { s->SetRotation(x, y, z); })
            .method("SetScale", [](PS* s, float x, float y, float z) { s->SetScale(x, y, z); });
    }
}

template <class Item>
void BindItem(Table& t, const char* name, unsigned refusalLine) {
    auto c = t.cls<Item>(name);
    c.ctor([] { return new Item(BoundServices()); })
        .method("Load", [](Item* i, const char* path) { return i->Load(path); })
        .method("Update", [](Item* i, float dt) { return i->Update(dt); })
        .method("SetPriority", [](Item* i, unsigned p) { i->SetPriority(p); })
        .method("Start", [](Item* i) { i->Start(); })
        .method("Stop", [](Item* i) { i->Stop(); })
        .method("Clone", [](Item* i) { return std::unique_ptr<Item>(static_cast<Item*>(i->Clone().release())); })
        .refusePickling("cParticleSystemItem", refusalLine);
    if constexpr (!std::is_same_v<Item, kav::cItemSnow>) BindPlacedItem(c);
}

template <class Item>
void BindPlacedItem(kav::bind::ClassBuilder<Item>& c) {
    c.method("SetPosition", [](Item* i, float x, float y, float z) { i->SetPosition(x, y, z); })
        .method("GetRealPosition", [](Item* i, float& x, float& y, float& z) {
            const auto p = i->GetRealPosition();
            x = p[0], y = p[1], z = p[2];
        })
        .method("GetRealDirection", [](Item* i, float& x, float& y, float& z) {
            const auto d = i->GetRealDirection();
            x = d[0], y = d[1], z = d[2];
        })
        .method("ComputeScreenRect", [](Item* i, cLocation* location, float& x0, float& y0, float& x1, float& y1) {
            // The location's view camera, not the engine's: that is the camera of whichever
            // location was updated last.
            const cLocationView* view = location ? location->View() : nullptr;
            if (location && (!view || !view->camera)) {
                x0 = y0 = x1 = y1 = 0;
                return;
            }
            const auto r = i->ComputeScreenRect(view ? view->camera.get() : nullptr);
            x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
        });
    if constexpr (std::is_same_v<Item, kav::cItemSpray>) {
        c.method("SetRotation", [](Item* i, float x, float y, float z) { i->SetRotation(x, y, z); })
            .method("SetScale", [](Item* i, float x, float y, float z) { i->SetScale(x, y, z); });
    }
}

}  // namespace

KAV_BIND_TABLE(particles) {
    kav::bind::Record<gfx::Device>().name = "gfx::Device";
    kav::bind::Record<DkCamera>().name = "DkCamera";

    table.constant("PS_SPRAY", 0);
    table.constant("PS_SNOW", 1);
    table.constant("PS_EXPLOSION", 2);

    table.cls<kav::cParticleSystem>("cParticleSystem")
        .ctor([] { return new kav::cParticleSystem(BoundServices()); },
              [](const char* path) { return new kav::cParticleSystem(BoundServices(), path); })
        .method("IsEnable", [](kav::cParticleSystem* s) { return s->IsEnable(); })
        .refusePickling("cParticleSystem", 36);
    BindSystem<kav::PS_Snow>(table, "PS_Snow", 47);
    BindSystem<kav::PS_Spray>(table, "PS_Spray", 65);
    BindSystem<kav::PS_Explosion>(table, "PS_Explosion", 88);
    BindItem<kav::cItemSpray>(table, "cItemSpray", 31);
    BindItem<kav::cItemExplosion>(table, "cItemExplosion", 54);
    BindItem<kav::cItemSnow>(table, "cItemSnow", 71);
}
