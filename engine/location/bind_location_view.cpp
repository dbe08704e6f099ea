// Bindings of a location's items: cItem, the scripts' handle on one object of a location.
// Items are made by their location (cLocation.GetItem); one made directly belongs to no
// location and raises on every call.
#include "frame/binding/table.h"
#include "location/item.h"

KAV_BIND_TABLE(location_view) {
    table.cls<cItem>("cItem")
        .ctor(&kav::bind::New<cItem>)
        .method("GetBoxX0", &cItem::GetBoxX0)
        .method("GetBoxY0", &cItem::GetBoxY0)
        .method("GetBoxX1", &cItem::GetBoxX1)
        .method("GetBoxY1", &cItem::GetBoxY1)
        .method("GetViewpointX", &cItem::GetViewpointX)
        .method("GetViewpointY", &cItem::GetViewpointY)
        .method("GetViewDirectionX", &cItem::GetViewDirectionX)
        .method("GetViewDirectionY", &cItem::GetViewDirectionY)
        .method("PlayAnimation", [](cItem* i, const std::string& name) { i->PlayAnimation(name); },
                [](cItem* i, const std::string& name, bool report) { i->PlayAnimation(name, report); })
        .method("IsAnimationFinished", &cItem::IsAnimationFinished)
        .method("IsCurrentAnimationLooped", &cItem::IsCurrentAnimationLooped)
        .method("Update", &cItem::Update)
        .method("Show", &cItem::Show)
        .method("SetPriority", &cItem::SetPriority);
}
