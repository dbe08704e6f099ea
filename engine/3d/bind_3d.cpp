// Bindings of standalone items, their containers and the Animation record. Items load on the
// engine's device and sound system and draw into its queue (the services registry).
#include "3d/standalone_item.h"
#include "anim/animation_info.h"
#include "core/services.h"
#include "frame/binding/table.h"

namespace {

StandaloneItemServices ItemServices() {
    kav::ServiceRegistry& s = kav::Services();
    return {s.engine, s.sound.get()};
}

}  // namespace

KAV_BIND_TABLE(3d) {
    // A constructor that failed leaves the pending error: the script gets the error, not the item.
    table.cls<cStandaloneItem>("cStandaloneItem")
        .ctor([](const std::string& path) { return new cStandaloneItem(ItemServices(), path); },
              [](cStandaloneItem& other) { return new cStandaloneItem(other); },
              [](kav::bind::Bytes pixels, unsigned width, unsigned height) {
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

    table.cls<cStandaloneItemContainer>("cStandaloneItemContainer")
        .ctor([](const std::string& path) { return new cStandaloneItemContainer(ItemServices(), path); })
        .method("CreateItem", [](cStandaloneItemContainer* c, const std::string& name) { return c->CreateItem(name); })
        .refusePickling("cStandaloneItem", 20);

    table.cls<Animation>("Animation")
        .ctor(&kav::bind::New<Animation>)
        .member("name", &Animation::name)
        .member("frames", &Animation::frames)
        .member("fps", &Animation::fps)
        .member("bLoop", &Animation::bLoop)
        .method("__repr__", &Animation::__repr__);
}
