// Standalone items from item files, containers and raw pixels, drawn on a real engine with a
// real (silent) sound system.
#include <gtest/gtest.h>

#include <unistd.h>

#include "3d/standalone_item.h"
#include "anim/animation_info.h"
#include "audio/bsound.h"
#include "core/services.h"
#include "view_device_fixture.h"

namespace {

// Fixture for standalone items: it reuses the engine window of ViewDeviceTest and adds a silent
// sound system, and wires both into services_, which every item and container in these tests is
// built from.
class StandaloneItemTest : public ViewDeviceTest {
protected:
    // The base SetUp must run first because it creates engine_, which is copied into
    // services_.engine below; if the sound system fails to start, the test stops here.
    void SetUp() override {
        ViewDeviceTest::SetUp();
        ASSERT_TRUE(sound_.Init());
        services_.engine = engine_;
        services_.sound = &sound_;
    }
    // Tests call this after each step that may fail, so every check sees only the message of that
    // step; the tests below expect an empty string when nothing failed.
    std::string Error() { return kav::TakePendingError(); }

    BSound sound_;
    StandaloneItemServices services_;
};

// The red box's top-left (110, 70) lies (100, 50) past the set position (10, 20), an offset the
// item brings from its file; the box is 16 by 8 pixels.
TEST_F(StandaloneItemTest, ItemFileIsPlacedRelativeToItsFilePosition) {
    cStandaloneItem item(services_, Fixture("door.itm"));
    ASSERT_TRUE(item.Ok()) << Error();
    EXPECT_EQ(item.GetCurrentAnimation(), "");
    EXPECT_EQ(item.Name(), "");
    EXPECT_EQ(item.Object()->Animation().CurrentIndex(), 0);
    item.SetPosition(10, 20, 1);
    EXPECT_FLOAT_EQ(item.Object()->GetSortDepth(nullptr), 4);
    // An item is drawn only in a frame that follows an Update, as the second Frame below shows.
    item.Update(0);
    Frame();
    EXPECT_EQ(Box(255, 0, 0), (std::vector<int>{110, 70, 126, 78}));
    // Not updated in a frame: not drawn in it.
    Frame();
    // Box returns -1 in every slot when no pixel matches, so a first value of -1 means the item
    // was not drawn.
    EXPECT_EQ(Box(255, 0, 0)[0], -1);
}

TEST_F(StandaloneItemTest, ItemFileVersionsAndMissingFiles) {
    cStandaloneItem seven(services_, Fixture("door7.itm"));
    EXPECT_TRUE(seven.Ok()) << Error();
    cStandaloneItem zero(services_, Fixture("door0.itm"));
    EXPECT_FALSE(zero.Ok());
    // Each message carries the item code's own location number and is compared whole, so any
    // change to the wording breaks these checks.
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(133): Cannot load file " + Fixture("door0.itm") + ", its old version");
    cStandaloneItem missing(services_, "nowhere.itm");
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(81): Cannot open file 'nowhere.itm'");
    cStandaloneItem notAnItem(services_, Fixture("door.obj"));
    EXPECT_FALSE(notAnItem.Ok());
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(121): Cannot load view names from file " + Fixture("door.obj") +
                           ", its old version");
    // Cut inside the object data.
    const std::string whole = ReadWhole(Fixture("door.itm"));
    // The copy lacks the last 10 bytes, so opening succeeds and the failure is reported while
    // loading (138), not at open (81).
    const std::string cut = Fixture("cut.itm");
    FILE* f = std::fopen(cut.c_str(), "wb");
    std::fwrite(whole.data(), 1, whole.size() - 10, f);
    std::fclose(f);
    cStandaloneItem damaged(services_, cut);
    EXPECT_FALSE(damaged.Ok());
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(138): Error loading file '" + cut + "'");
}

TEST_F(StandaloneItemTest, SelectingTheCurrentNameDoesNotRestart) {
    cStandaloneItem item(services_, Fixture("door.itm"));
    ASSERT_TRUE(item.Ok());
    item.SetAnimation("");  // equals the (empty) current name: nothing happens
    EXPECT_EQ(Error(), "");
    item.SetAnimation("swing_once");
    EXPECT_EQ(item.GetCurrentAnimation(), "swing_once");
    // Update(2) runs the one-shot swing to its end.
    item.Update(2);
    EXPECT_TRUE(item.IsAnimationFinished());
    // The name is the same as the current one, so the animation is not restarted and stays
    // finished.
    item.SetAnimation("swing_once");
    EXPECT_TRUE(item.IsAnimationFinished());
    // A reset switches to "default" at frame 0, so the next "swing_once" is a new name and does
    // restart.
    item.ResetAnimation();
    EXPECT_EQ(item.GetCurrentAnimation(), "default");
    EXPECT_EQ(item.Object()->Animation().CurrentIndex(), 0);
    item.SetAnimation("swing_once");
    EXPECT_FALSE(item.IsAnimationFinished());
    item.SetAnimation("fly");
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(274): Invalid animation fly");
    // An unknown name is reported and leaves the current animation as it was.
    EXPECT_EQ(item.GetCurrentAnimation(), "swing_once");
    EXPECT_TRUE(item.DoesAnimationExists("shut"));
    EXPECT_FALSE(item.DoesAnimationExists("fly"));
}

TEST_F(StandaloneItemTest, PriorityAndPickling) {
    cStandaloneItem item(services_, Fixture("door.itm"));
    item.SetPriority(15);
    EXPECT_EQ(Error(), "");
    item.SetPriority(16);
    // A rejected value leaves the priority at the last valid one, 15.
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(0): Invalid priority 16");
    EXPECT_EQ(item.Object()->priority, 15);
    // Asking for the pickled state only reports an error.
    item.__getstate__();
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(149): Class cStandaloneItem  cannot be pickled (saved) to disk. "
                       "You must remove it in the __getstate__ method of the object holding an instance to it.");
}

TEST_F(StandaloneItemTest, HandlesMoveTogetherAndClonesAlone) {
    cStandaloneItem item(services_, Fixture("door.itm"));
    // The copy shares its object with item, while Clone builds a separate object, which the two
    // checks below confirm.
    cStandaloneItem handle(item);
    std::unique_ptr<cStandaloneItem> clone = item.Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(handle.Object(), item.Object());
    EXPECT_NE(clone->Object(), item.Object());
    handle.SetPosition(0, 100, 0);
    clone->SetPosition(50, 0, 0);
    // One Update on item also serves handle because they share one object; the clone needs its
    // own. With the (100, 50) file offset, the handles land at (100, 150) and the clone at (150,
    // 50), so the joint box runs from (100, 50) to (150 + 16, 150 + 8) = (166, 158).
    item.Update(0);
    clone->Update(0);
    Frame();
    const std::vector<int> red = Box(255, 0, 0);
    EXPECT_EQ(red, (std::vector<int>{100, 50, 166, 158}));  // the clone at (150, 50), both handles at (100, 150)
}

TEST_F(StandaloneItemTest, ContainerItemsMatchNamesIgnoringCaseAndOutliveTheContainer) {
    std::unique_ptr<cStandaloneItem> key, door;
    {
        // The container is destroyed at the end of this block, yet key and door are still drawn
        // below.
        cStandaloneItemContainer items(services_, Fixture("items.aoj"));
        ASSERT_TRUE(items.Ok()) << Error();
        EXPECT_EQ(items.TextureCount(), 3u);
        EXPECT_EQ(items.SoundCount(), 2u);
        key = items.CreateItem("Key");
        ASSERT_TRUE(key) << Error();
        // The name keeps the case given to CreateItem and gets ".OBJ" added, as the "window.OBJ"
        // error below also shows.
        EXPECT_EQ(key->Name(), "Key.OBJ");
        door = items.CreateItem("door");
        ASSERT_TRUE(door) << Error();
        EXPECT_FALSE(items.CreateItem("window"));
        EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(166): Cannot load object window.OBJ");
    }
    key->SetPosition(10, 10, 0);  // relative to the file's (5, 6)
    key->Update(0);
    door->Update(0.1f);  // frame 1: the green pair, textures shifted behind the key's
    Frame();
    // The box starts at (15, 16), the key's position (10, 10) plus the file's (5, 6); the black
    // pixel at (110, 52) lies inside the box, so the green pixels form separate shapes rather than
    // one filled area.
    EXPECT_EQ(Box(0, 255, 0), (std::vector<int>{15, 16, 124, 58}));
    EXPECT_EQ(Rgb(110, 52), (std::vector<int>{0, 0, 0}));
}

TEST_F(StandaloneItemTest, ContainerFailures) {
    cStandaloneItemContainer missing(services_, "nowhere.aoj");
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(28): Cannot open file 'nowhere.aoj'");
    // A container that failed to open still answers CreateItem, with an open error for the object
    // name plus ".OBJ", its case kept.
    EXPECT_FALSE(missing.CreateItem("key"));
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(160): Cannot open file 'key.OBJ'");
    // A file that is not an archive fails with the same open error as a missing one.
    cStandaloneItemContainer notAZip(services_, Fixture("door.itm"));
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(28): Cannot open file '" + Fixture("door.itm") + "'");
}

TEST_F(StandaloneItemTest, RawPixelsMustHoldThePicture) {
    std::string pixels(4 * 2 * 3, '\0');
    // Setting byte 2 of each 3-byte pixel to 255 makes every pixel of the 4 by 2 picture pure red.
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i + 2] = char(255);  // R8G8B8: red in the third byte
    cStandaloneItem item(services_, pixels, 4, 2);
    ASSERT_TRUE(item.Ok()) << Error();
    item.SetPosition(30, 40, 0);
    item.Update(0);
    Frame();
    // Raw pictures get no file offset: the box is the position (30, 40) plus the 4 by 2 size.
    EXPECT_EQ(Box(255, 0, 0), (std::vector<int>{30, 40, 34, 42}));
    // Dropping the first byte leaves 23 bytes, one short of 4 x 2 x 3 = 24.
    cStandaloneItem shorter(services_, pixels.substr(1), 4, 2);
    EXPECT_FALSE(shorter.Ok());
    EXPECT_EQ(Error(), "KAVORIN: cstandaloneitem(190): CreateFromRawImage - Cannot create standalone item: "
                       "the pixels hold 23 bytes, 4 x 2 x 3 = 24 are needed");
    // A size whose byte count does not fit 64 bits is refused, not wrapped.
    cStandaloneItem huge(services_, pixels, 0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_FALSE(huge.Ok());
    EXPECT_NE(Error().find("are needed"), std::string::npos);
}

// A new Animation has an empty name, no frames and loop off; Of copies the name and fps and takes
// the first member of each record frame, here {4, 9}, while loop stays false and fps prints with
// six decimals.
TEST(AnimationRecord, PrintsAndCopiesFromATableRecord) {
    Animation a;
    EXPECT_EQ(a.name, "");
    EXPECT_TRUE(a.frames.empty());
    a.name = "walk";
    a.fps = 12.5f;
    a.bLoop = true;
    EXPECT_EQ(a.__repr__(), "Animation(name=walk, fps=12.500000, loop=true)");
    AnimationRecord r;
    r.name = "idle";
    r.fps = 3;
    r.frames = {{4, {}}, {9, {}}};
    Animation b = Animation::Of(r);
    EXPECT_EQ(b.frames, (std::vector<uint32_t>{4, 9}));
    EXPECT_EQ(b.__repr__(), "Animation(name=idle, fps=3.000000, loop=false)");
}

}  // namespace
