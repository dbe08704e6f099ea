// cItem: the scripts' handle on one object of a location (the location and the object's
// index). The viewpoint getters read the location's object record; everything else acts on
// the object's record in the current view.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "location/object2d.h"

// An object as the location file describes it (entry "objects").
struct LocationObjectRecord {
    std::string name;
    float viewpointX = 0, viewpointY = 0;          // collision-map point where a character uses it
    float viewDirectionX = 0, viewDirectionY = 0;  // direction in the same plane
};

// An object in one loaded view: its rectangle in screen pixels and its 2D object.
struct ViewObjectRecord {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    VPtr<DkObject> object;
};

// What an item needs of its location.
class ItemHost {
public:
    virtual ~ItemHost() = default;
    // Null when the index is not an object of the location.
    virtual const LocationObjectRecord* LocationObject(uint32_t index) const = 0;
    // Null when no view is loaded (or the view lacks the object).
    virtual ViewObjectRecord* ViewObject(uint32_t index) = 0;
    // The number of objects of the loaded view; -1 when none is loaded.
    virtual int ViewObjectCount() const = 0;
};

class cItem {
public:
    // An item of no location: every operation reports that and returns nothing.
    cItem() = default;
    cItem(std::shared_ptr<ItemHost> location, uint32_t index) : location_(std::move(location)), index_(index) {}

    int GetBoxX0();
    int GetBoxY0();
    int GetBoxX1();
    int GetBoxY1();
    float GetViewpointX();
    float GetViewpointY();
    float GetViewDirectionX();
    float GetViewDirectionY();
    void PlayAnimation(const std::string& name, bool report = true);
    bool IsAnimationFinished();
    bool IsCurrentAnimationLooped();
    void Update(float dt);
    void Show(bool show);
    void SetPriority(unsigned priority);

    uint32_t Index() const { return index_; }

private:
    // The view record, or null after reporting why there is none.
    ViewObjectRecord* View();
    const LocationObjectRecord* Record();
    gfx::Rect Box();

    std::shared_ptr<ItemHost> location_;
    uint32_t index_ = 0;
};
