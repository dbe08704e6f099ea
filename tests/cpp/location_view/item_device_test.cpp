// cItem on a location that may or may not have a view: boxes, animations, visibility and the
// errors the scripts see.
#include <gtest/gtest.h>

#include "core/services.h"
#include "location/item.h"
#include "view_device_fixture.h"

namespace {

// An ItemHost built from two plain vectors: an index past either vector yields null, and an empty
// view vector is what makes the item report that no view has been loaded.
struct TestLocation : ItemHost {
    std::vector<LocationObjectRecord> objects;
    std::vector<ViewObjectRecord> view;  // empty: no view loaded
    const LocationObjectRecord* LocationObject(uint32_t i) const override {
        return i < objects.size() ? &objects[i] : nullptr;
    }
    ViewObjectRecord* ViewObject(uint32_t i) override { return i < view.size() ? &view[i] : nullptr; }
    // Returns -1 rather than 0 for an empty view, so a missing view is told apart from a view that
    // is merely shorter than the object list.
    int ViewObjectCount() const override { return view.empty() ? -1 : int(view.size()); }
};

// Message the item raises for box, animation and playback queries while the view vector is empty.
const char* kNoView = "KAVORIN: cLocation(1): An object view property was requested but no view has been loaded yet";

class ItemTest : public ViewDeviceTest {
protected:
    void SetUp() override {
        ViewDeviceTest::SetUp();
        location_ = std::make_shared<TestLocation>();
        // Each record reads as name, viewpoint x and y, then view direction x and y: the door
        // stands at (0.25, 0.5) facing (1, 0), the shelf at (0.75, 0.125) facing (0, -1).
        location_->objects = {{"door", 0.25f, 0.5f, 1, 0}, {"shelf", 0.75f, 0.125f, 0, -1}};
    }
    // Gives both location objects a view record whose object is built from door.obj over one
    // shared door.frm bank; the four leading numbers are the record's own box, which the item
    // returns when the current image is empty.
    void LoadView() {
        std::vector<DkTexturePtr> bank;
        kav::Reader frm = kav::MakeMemoryReader(ReadWhole(Fixture("door.frm")));
        // A fatal assertion here only returns from LoadView; the calling test goes on, so its
        // later checks fail instead.
        ASSERT_TRUE(DkTexture::CreateBankFromFRM(frm, Device(), bank));
        std::vector<AnimSoundPtr> sounds(2);  // entries without a sound object play nothing
        for (int i = 0; i < 2; ++i) {
            // Each object gets a fresh reader, since each CreateFromOBJ call reads the data from
            // its start.
            kav::Reader obj = kav::MakeMemoryReader(ReadWhole(Fixture("door.obj")));
            location_->view.push_back({1, 2, 3, 4, DkObject::CreateFromOBJ(obj, bank, sounds)});
            ASSERT_TRUE(location_->view.back().object);
        }
    }
    std::shared_ptr<TestLocation> location_;
};

// Viewpoint and direction come from the location record and raise nothing; each view-backed query
// raises kNoView and falls back to 0, finished, or not looped.
TEST_F(ItemTest, WithoutAViewOnlyTheViewpointAnswers) {
    cItem door(location_, 0);
    EXPECT_FLOAT_EQ(door.GetViewpointX(), 0.25f);
    EXPECT_FLOAT_EQ(door.GetViewDirectionX(), 1);
    // Each check takes the pending error, so the next expectation sees only what the call just
    // before it raised.
    EXPECT_EQ(kav::TakePendingError(), "");
    EXPECT_EQ(door.GetBoxX0(), 0);
    EXPECT_EQ(kav::TakePendingError(), kNoView);
    EXPECT_TRUE(door.IsAnimationFinished());
    EXPECT_EQ(kav::TakePendingError(), kNoView);
    EXPECT_FALSE(door.IsCurrentAnimationLooped());
    EXPECT_EQ(kav::TakePendingError(), kNoView);
    door.PlayAnimation("swing");
    EXPECT_EQ(kav::TakePendingError(), kNoView);
}

// A default item has no host at all, and index 7 has a host that holds only two records; each
// getter returns 0 and raises a message naming its case.
TEST_F(ItemTest, ADefaultItemRaisesInsteadOfCrashing) {
    cItem none;
    EXPECT_EQ(none.GetBoxY1(), 0);
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cLocation(1): This item does not belong to a location");
    EXPECT_FLOAT_EQ(none.GetViewpointY(), 0);
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cLocation(1): This item does not belong to a location");
    none.Update(1);
    EXPECT_NE(kav::TakePendingError(), "");
    cItem past(location_, 7);
    EXPECT_FLOAT_EQ(past.GetViewpointY(), 0);
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cLocation(1): Object #7 does not exist in the location");
}

// Index 2 has a location record, but the loaded view holds only two entries; the message names the
// object and the view's count, while objects inside the view still answer normally.
TEST_F(ItemTest, AnItemPastAShortViewNamesTheObjectTheViewLacks) {
    LoadView();
    location_->objects.push_back({"lamp", 0.5f, 0.5f, 0, 1});   // defined, but not in the view
    cItem lamp(location_, 2);
    EXPECT_EQ(lamp.GetBoxX0(), 0);
    const std::string lacks =
        "KAVORIN: cLocation(1): The current view has no object 'lamp' (#2): it has 2 objects, fewer than "
        "the location defines";
    EXPECT_EQ(kav::TakePendingError(), lacks);
    lamp.PlayAnimation("swing");
    EXPECT_EQ(kav::TakePendingError(), lacks);
    EXPECT_FLOAT_EQ(lamp.GetViewpointX(), 0.5f);   // the location's own record still answers
    EXPECT_EQ(kav::TakePendingError(), "");
    cItem door(location_, 0);
    EXPECT_EQ(door.GetBoxX0(), 100);
    EXPECT_EQ(kav::TakePendingError(), "");
}

// Frame 0 of the door draws a 16 by 8 rectangle at (100, 50), so the box is 100, 50, 116, 58.
TEST_F(ItemTest, BoxIsTheFrameRectangleOrTheViewRecordWhenTheImageIsEmpty) {
    LoadView();
    cItem door(location_, 0);
    EXPECT_EQ(door.GetBoxX0(), 100);
    EXPECT_EQ(door.GetBoxY0(), 50);
    EXPECT_EQ(door.GetBoxX1(), 116);
    EXPECT_EQ(door.GetBoxY1(), 58);
    door.PlayAnimation("shut");  // its one frame shows an empty image
    EXPECT_EQ(kav::TakePendingError(), "");
    // With an empty image the box falls back to the view record {1, 2, 3, 4}: x0 is 1 and y1 is 4.
    EXPECT_EQ(door.GetBoxX0(), 1);
    EXPECT_EQ(door.GetBoxY1(), 4);
    EXPECT_TRUE(door.IsAnimationFinished());
    EXPECT_FALSE(door.IsCurrentAnimationLooped());
}

// The shelf starts on a looped animation; swing_once is unfinished after 0.6 s and finished after
// 1.1 s in total, so its length lies between the two.
TEST_F(ItemTest, AnimationsPlayByNameAndUnknownNamesListTheKnownOnes) {
    LoadView();
    cItem shelf(location_, 1);
    EXPECT_TRUE(shelf.IsCurrentAnimationLooped());
    shelf.PlayAnimation("swing_once");
    shelf.Update(0.6f);
    EXPECT_FALSE(shelf.IsAnimationFinished());
    shelf.Update(0.5f);
    EXPECT_TRUE(shelf.IsAnimationFinished());
    // The message lists the known animations in the order the object's table holds them.
    shelf.PlayAnimation("fly");
    EXPECT_EQ(kav::TakePendingError(),
              "KAVORIN: cLocation(1): Animation 'fly' not found in object 'shelf', in the current camera.\n"
              "The animations created in the editor are: swing, shut, swing_once");
    // Passing false as the second argument drops the report for an unknown name.
    shelf.PlayAnimation("fly", false);
    EXPECT_EQ(kav::TakePendingError(), "");
    // An object without animations.
    location_->view[1].object->Animation().SetTable(std::make_shared<AnimationTable>());
    // With the shelf's table replaced by an empty one, the list of known names gives way to a
    // fixed wording.
    shelf.PlayAnimation("fly");
    EXPECT_NE(kav::TakePendingError().find("are: (none animation found)"), std::string::npos);
}

TEST_F(ItemTest, ShowAndPriorityReachTheObject) {
    LoadView();
    cItem door(location_, 0);
    // Show and SetPriority write straight through to the fields of the view object at the item's
    // index.
    door.Show(false);
    EXPECT_FALSE(location_->view[0].object->visible);
    door.SetPriority(3);
    EXPECT_EQ(location_->view[0].object->priority, 3);
    door.SetPriority(16);  // the queue has 16 buckets
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cLocation(1): Invalid priority 16");
    // A rejected priority leaves the last accepted value, 3, in place.
    EXPECT_EQ(location_->view[0].object->priority, 3);
}

}  // namespace
