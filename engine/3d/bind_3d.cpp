// Bindings of standalone items, their containers and the Animation record. Items load on the
// engine's device and sound system and draw into its queue (the services registry).
#include "3d/character.h"
#include "3d/standalone_item.h"
#include "anim/animation_info.h"
#include "audio/bsound.h"
#include "core/services.h"
#include "frame/binding/python_print.h"
#include "frame/binding/table.h"
#include "frame/kavorin.h"
#include "location/location.h"

// Registers Vec2 and Vec3 with the binding layer through their x and y (and z) fields.
// CalcPosition and FloorChanged below return a Vec2, and several setters take a Vec3.
KAV_BIND_TUPLE2(math::Vec2, x, y);
KAV_BIND_TUPLE3(math::Vec3, x, y, z);

namespace {

// The registry is read on every call, so each item gets the engine and plain sound system
// registered at the time it is made. Items never use the 3D sound system, unlike characters.
StandaloneItemServices ItemServices() {
    kav::ServiceRegistry& s = kav::Services();
    return {s.engine, s.sound.get()};
}

// A 3D sound system, when registered, is preferred and cast to its BSound base; otherwise the
// plain one is used. Warnings go to the Python print binding. The effect volume is a function that
// LoadCharacterMesh calls once for each mesh it loads.
CharacterServices CharacterServicesFromRegistry() {
    kav::ServiceRegistry& s = kav::Services();
    CharacterServices services;
    services.engine = s.engine;
    services.sound = s.sound3D ? static_cast<BSound*>(s.sound3D.get()) : s.sound.get();
    services.print = &kav::bind::PythonPrint;
    services.effectVolume = &kav::GetGlobalVolumeSfx;
    return services;
}

// Makes a tuple of Python floats, one per argument, each converted to double first, so Numbers(1,
// 2.5f) gives (1.0, 2.5). If any float cannot be made, the partly filled tuple is released and
// null is returned with Python's error left set.
template <class... V>
PyObject* Numbers(V... values) {
    PyObject* tuple = PyTuple_New(sizeof...(V));
    if (!tuple) return nullptr;
    Py_ssize_t i = 0;
    // A braced list keeps its elements in argument order, so the tuple slots follow the argument
    // order.
    for (double v : {double(values)...}) {
        PyObject* number = PyFloat_FromDouble(v);
        if (!number) {
            Py_DECREF(tuple);
            return nullptr;
        }
        // PyTuple_SET_ITEM takes over the reference. The number is not released here; the tuple
        // frees it, including on the error path above.
        PyTuple_SET_ITEM(tuple, i++, number);
    }
    return tuple;
}

// Screen rectangles stay integers: ComputeScreenRect's (x0, y0, x1, y1) becomes a tuple of four
// Python ints.
PyObject* Integers(const std::tuple<int, int, int, int>& r) {
    return Py_BuildValue("(iiii)", std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r));
}

// Unpacks any tuple of numbers into Numbers. GetRealPositionAndDirection's six floats become a
// six-float Python tuple, and a bone's (x, y, z) becomes three floats.
template <class T>
PyObject* TupleOf(const T& t) {
    return std::apply([](auto... v) { return Numbers(v...); }, t);
}

// Each .ctor and .method lists alternative callables for the same script name. The shorter ones
// leave the trailing arguments to cCharacter's defaults.
void BindCharacter(kav::bind::Table& table) {
    using C = cCharacter;
    // The last two .ctor forms copy an existing character through the copy constructor, so the new
    // one shares that character's meshes rather than loading its own.
    table.cls<C>("cCharacter")
        // A path loads the file; another character is copied (the load arguments then have
        // nothing to say, as the body and its banks come from the copy).
        .ctor([](const std::string& path) { return new C(CharacterServicesFromRegistry(), path); },
              [](const std::string& path, bool absolute) {
                  // With absolute true, the path is opened as given, without the installation path
                  // lookup.
                  return new C(CharacterServicesFromRegistry(), path, absolute);
              },
              [](const std::string& path, bool absolute, const std::string& vertexEffect) {
                  // The constructor keeps effect paths only when both are non-empty. A vertex
                  // effect given alone is therefore accepted and ignored.
                  return new C(CharacterServicesFromRegistry(), path, absolute, vertexEffect);
              },
              [](const std::string& path, bool absolute, const std::string& vertexEffect,
                 const std::string& pixelEffect) {
                  // Each effect path must resolve through the installation paths, or the
                  // constructor raises and stops. The body is already loaded at that point.
                  return new C(CharacterServicesFromRegistry(), path, absolute, vertexEffect, pixelEffect);
              },
              [](C& other) { return new C(other); },
              [](C& other, bool) { return new C(other); },
              [](C& other, bool, const std::string&) { return new C(other); },
              [](C& other, bool, const std::string&, const std::string&) { return new C(other); })
        .method("SetWorldPosition", [](C* c, math::Vec3 p) { c->SetWorldPosition(p.x, p.y, p.z); },
                &C::SetWorldPosition)
        .method("SetRealPosition3d", &C::SetRealPosition3d)
        .method("ResetPosition", &C::ResetPosition)
        .method("CalcPosition", [](C* c, math::Vec2 p, cLocation& location) {
            // The returned point is the collision-map point after snapping. It is returned even
            // when no floor height was found and the character did not move.
            auto [x, y] = c->CalcPosition({p.x, p.y}, location);
            return math::Vec2{x, y};
        })
        .method("FloorChanged", [](C* c, cLocation& location) {
            // Does not move the character: it returns the stored position converted to
            // collision-map coordinates for the floor now current.
            auto [x, y] = c->FloorChanged(location);
            return math::Vec2{x, y};
        })
        .method("GetRealPositionAndDirection", [](C* c) { return TupleOf(c->GetRealPositionAndDirection()); })
        .method("LookAt", [](C* c, math::Vec3 p) { c->LookAt(p.x, p.y, p.z); }, &C::LookAt)
        .method("Rotate", &C::Rotate)
        .method("GetCurrentLookAt", [](C* c) { return TupleOf(c->GetCurrentLookAt()); })
        .method("NeckLookAt", [](C* c, math::Vec3 p) { c->NeckLookAt(p.x, p.y, p.z); }, &C::NeckLookAt)
        .method("NeckReset", &C::NeckReset)
        .method("ComputeScreenRect", [](C* c, cLocation& location) { return Integers(c->ComputeScreenRect(location)); })
        .method("Update", &C::Update)
        .method("UpdateAnimation", [](C* c, float dt, cLocation& l) { c->UpdateAnimation(dt, l); },
                [](C* c, float dt, cLocation& l, bool managerOnly) { c->UpdateAnimation(dt, l, managerOnly); })
        .method("PlayAnimation", [](C* c, const std::string& name) { c->PlayAnimation(name); },
                [](C* c, const std::string& name, bool random) { c->PlayAnimation(name, random); },
                [](C* c, const std::string& name, bool random, float time) { c->PlayAnimation(name, random, time); },
                [](C* c, const std::string& name, bool random, float time, float fps) {
                    c->PlayAnimation(name, random, time, fps);
                })
        .method("StopAnimation", &C::StopAnimation)
        .method("IsAnimationFinished", &C::IsAnimationFinished)
        .method("GetAnimationLoopCount", &C::GetAnimationLoopCount)
        .method("GetAnimationInfo", &C::GetAnimationInfo)
        .method("SetInterpolationTime", &C::SetInterpolationTime)
        .method("GetSpeedParameters", [](C* c) { return TupleOf(c->GetSpeedParameters()); })
        .method("SetColor", [](C* c, math::Vec3 rgb) { c->SetColor(rgb.x, rgb.y, rgb.z); }, &C::SetColor)
        .method("SetShadowColor", [](C* c, math::Vec3 rgb) { c->SetShadowColor(rgb.x, rgb.y, rgb.z); },
                &C::SetShadowColor)
        .method("SetShadowAlpha", &C::SetShadowAlpha)
        .method("SetSoundVolume", &C::SetSoundVolume)
        .method("SetSoundPause", &C::SetSoundPause)
        .method("SetVertexBlending", &C::SetVertexBlending)
        .method("SetPriority", &C::SetPriority)
        .method("EnableLight", &C::EnableLight)
        .method("DisableLight", &C::DisableLight)
        .method("HideObject", &C::HideObject)
        .method("ShowObject", &C::ShowObject)
        .method("GetBonePosition", [](C* c, const std::string& name) { return TupleOf(c->GetBonePosition(name)); })
        .method("Match", [](C* c, C& other) { c->Match(other); })
        .method("Clone", [](C* c) { return c->Clone(); })
        .method("GetTrianglesDrawed", &C::GetTrianglesDrawed)
        .method("CreateShadow", &C::CreateShadow)
        .method("EnableShadow", &C::EnableShadow)
        .method("DisableShadow", &C::DisableShadow)
        .method("LoadShadowPlaneFromFile", [](C* c, const std::string& path) { return c->LoadShadowPlaneFromFile(path); },
                [](C* c, const std::string& path, bool force) { return c->LoadShadowPlaneFromFile(path, force); })
        .method("LoadShadowStencil", &C::LoadShadowStencil)
        .method("AddShadowPlane", &C::AddShadowPlane)
        .method("RemoveShadowPlane", &C::RemoveShadowPlane)
        .method("SetNormalPlane", &C::SetNormalPlane)
        .method("SetShadowPlaneLight", &C::SetShadowPlaneLight)
        .refusePickling("cCharacter", 68);
}

}  // namespace

// Characters are bound first, then standalone items, their container and the Animation record that
// cCharacter.GetAnimationInfo returns.
KAV_BIND_TABLE(3d) {
    BindCharacter(table);

    // A constructor that failed leaves the pending error: the script gets the error, not the item.
    table.cls<cStandaloneItem>("cStandaloneItem")
        .ctor([](const std::string& path) { return new cStandaloneItem(ItemServices(), path); },
              [](cStandaloneItem& other) { return new cStandaloneItem(other); },
              [](kav::bind::Bytes pixels, unsigned width, unsigned height) {
                  // Only the data pointer of the script's bytes object reaches the item, next to
                  // the width and height the script passes.
                  return new cStandaloneItem(ItemServices(), pixels.data, width, height);
              })
        .method("Update", &cStandaloneItem::Update)
        .method("SetPosition", &cStandaloneItem::SetPosition)
        .method("SetPriority", &cStandaloneItem::SetPriority)
        .method("SetAnimation", &cStandaloneItem::SetAnimation)
        .method("ResetAnimation", &cStandaloneItem::ResetAnimation)
        .method("DoesAnimationExists", &cStandaloneItem::DoesAnimationExists)
        .method("IsAnimationFinished", &cStandaloneItem::IsAnimationFinished)
        .method("GetCurrentAnimation", &cStandaloneItem::GetCurrentAnimation)
        .method("Clone", [](cStandaloneItem* item) { return item->Clone(); })
        .method("__getstate__", &cStandaloneItem::__getstate__);

    // The container is built from one path; CreateItem asks it for a named item and hands the
    // result to the script.
    table.cls<cStandaloneItemContainer>("cStandaloneItemContainer")
        .ctor([](const std::string& path) { return new cStandaloneItemContainer(ItemServices(), path); })
        .method("CreateItem", [](cStandaloneItemContainer* c, const std::string& name) { return c->CreateItem(name); })
        .refusePickling("cStandaloneItem", 20);

    // Animation is created default-constructed through kav::bind::New. Its four fields are exposed
    // by name, and __repr__ gives its text form.
    table.cls<Animation>("Animation")
        .ctor(&kav::bind::New<Animation>)
        .member("name", &Animation::name)
        .member("frames", &Animation::frames)
        .member("fps", &Animation::fps)
        .member("bLoop", &Animation::bLoop)
        .method("__repr__", &Animation::__repr__);
}
