/*
 * Carries out the item handle's operations by resolving its index against the host location on
 * every call. View looks the object up in the currently loaded view and Record in the location's
 * object list. When a lookup fails, each reports a pending error and returns null. The public
 * operations then return a neutral value or do nothing instead of touching a missing object, so an
 * item keeps working across view changes.
 */
#include "location/item.h"

#include "core/services.h"

namespace {

// Errors are queued as pending under the "cLocation" source, not raised here, and the caller goes
// on to return its neutral value.
void Report(unsigned line, const std::string& message) { kav::SetPendingError("cLocation", line, message); }

}  // namespace

ViewObjectRecord* cItem::View() {
    if (!location_) {
        Report(1, "This item does not belong to a location");
        return nullptr;
    }
    ViewObjectRecord* view = location_->ViewObject(index_);
    // A record whose object is empty counts as missing, the same as a null record.
    if (view && view->object) return view;
    const int count = location_->ViewObjectCount();
    // A negative count (no view loaded) or an index below the count gets the generic message; only
    // an index at or past a loaded view's count gets the detailed one. Widening index_ to int64_t
    // makes indices above INT_MAX compare correctly.
    if (count < 0 || int64_t(index_) < count) {
        Report(1, "An object view property was requested but no view has been loaded yet");
        return nullptr;
    }
    // A view made with fewer objects than the location defines: say which one it lacks.
    const LocationObjectRecord* record = location_->LocationObject(index_);
    Report(1, "The current view has no object '" + (record ? record->name : std::string("?")) + "' (#" +
                  std::to_string(index_) + "): it has " + std::to_string(count) +
                  " objects, fewer than the location defines");
    return nullptr;
}

const LocationObjectRecord* cItem::Record() {
    if (!location_) {
        Report(1, "This item does not belong to a location");
        return nullptr;
    }
    const LocationObjectRecord* record = location_->LocationObject(index_);
    if (!record) Report(1, "Object #" + std::to_string(index_) + " does not exist in the location");
    return record;
}

gfx::Rect cItem::Box() {
    ViewObjectRecord* view = View();
    if (!view) return {};
    const gfx::Rect frame = view->object->CurrentFrameRect();
    // A frame whose right edge is 0 is treated as absent, and the rectangle stored in the view
    // record is returned instead.
    if (frame.right != 0) return frame;
    return {view->x0, view->y0, view->x1, view->y1};
}

int cItem::GetBoxX0() { return Box().left; }
int cItem::GetBoxY0() { return Box().top; }
int cItem::GetBoxX1() { return Box().right; }
int cItem::GetBoxY1() { return Box().bottom; }

float cItem::GetViewpointX() {
    const LocationObjectRecord* r = Record();
    return r ? r->viewpointX : 0.0f;
}
float cItem::GetViewpointY() {
    const LocationObjectRecord* r = Record();
    return r ? r->viewpointY : 0.0f;
}
float cItem::GetViewDirectionX() {
    const LocationObjectRecord* r = Record();
    return r ? r->viewDirectionX : 0.0f;
}
float cItem::GetViewDirectionY() {
    const LocationObjectRecord* r = Record();
    return r ? r->viewDirectionY : 0.0f;
}

void cItem::PlayAnimation(const std::string& name, bool report) {
    ViewObjectRecord* view = View();
    if (!view) return;
    DkAnimationManager& manager = view->object->Animation();
    // A successful switch, or a failure with report false, returns quietly; only a reported
    // failure builds the message, with the manager's animation names separated by commas.
    if (manager.SetAnimation(name, -1) || !report) return;
    std::string names;
    for (const AnimationRecord& a : manager.Table()->animations) names += (names.empty() ? "" : ", ") + a.name;
    if (names.empty()) names = "(none animation found)";
    // location_ is non-null here because View succeeded; the name is empty when the location has
    // no record for the index.
    const LocationObjectRecord* record = location_->LocationObject(index_);
    Report(1, "Animation '" + name + "' not found in object '" + (record ? record->name : std::string()) +
                  "', in the current camera.\nThe animations created in the editor are: " + names);
}

bool cItem::IsAnimationFinished() {
    ViewObjectRecord* view = View();
    return view ? view->object->Animation().IsAnimationFinished() : true;
}

bool cItem::IsCurrentAnimationLooped() {
    ViewObjectRecord* view = View();
    if (!view) return false;
    const AnimationRecord* a = view->object->Animation().Current();
    return a && a->loop;
}

void cItem::Update(float dt) {
    if (ViewObjectRecord* view = View()) view->object->Animation().Update(dt);
}

void cItem::Show(bool show) {
    if (ViewObjectRecord* view = View()) view->object->SetVisible(show);
}

void cItem::SetPriority(unsigned priority) {
    ViewObjectRecord* view = View();
    if (!view) return;
    // The render queue has 16 buckets.
    if (priority >= 16) {
        Report(1, "Invalid priority " + std::to_string(priority));
        return;
    }
    // The check above keeps the value in 0..15, so narrowing it to short cannot change it.
    view->object->SetPriority(short(priority));
}
