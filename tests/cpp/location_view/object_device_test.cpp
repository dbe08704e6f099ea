// Backgrounds and 2D objects drawn on a real device: placement, tiles, images by frame,
// offsets, copies, and objects made from one texture.
#include <gtest/gtest.h>

#include "2d/dk_texture.h"
#include "frame/diagnostics.h"
#include "location/object2d.h"
#include "view_device_fixture.h"

namespace {

// An AnimSound that does nothing, reports that playback started and never reports playing.
struct QuietSound : AnimSound {
    void SetLoop(bool) override {}
    bool Play() override { return true; }
    void Stop() override {}
    bool IsPlaying() override { return false; }
    void SetVolume(int) override {}
    void Pause(bool) override {}
};

// Makes n separate sound objects, one for each sound index an object file may use.
std::vector<AnimSoundPtr> Sounds(int n) {
    std::vector<AnimSoundPtr> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_shared<QuietSound>());
    return v;
}

class ObjectDeviceTest : public ViewDeviceTest {
protected:
    // Builds the door from door.frm and door.obj with two sounds; it uses EXPECT rather than
    // ASSERT because a fatal assertion needs a void function.
    VPtr<DkObject> LoadDoor() {
        std::vector<DkTexturePtr> bank;
        kav::Reader frm = kav::MakeMemoryReader(ReadWhole(Fixture("door.frm")));
        EXPECT_TRUE(DkTexture::CreateBankFromFRM(frm, Device(), bank));
        kav::Reader obj = kav::MakeMemoryReader(ReadWhole(Fixture("door.obj")));
        return DkObject::CreateFromOBJ(obj, bank, Sounds(2));
    }
};

TEST_F(ObjectDeviceTest, BackgroundTilesArePlacedByColumnAndRow) {
    kav::Reader read = kav::MakeMemoryReader(ReadWhole(Fixture("bg.bkg")));
    VPtr<DkBackground> bg = DkBackground::CreateFromBKG(read, Device());
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->kind, VOBJECT_BACKGROUND);
    EXPECT_EQ(bg->Width(), 1000u);
    ASSERT_EQ(bg->Tiles().size(), 8u);  // 1000 / 256 -> 4 columns, 200 / 128 -> 2 rows
    // Tiles go row by row: index 3 is the fourth column, at x 768, and index 4 starts the second
    // row, at y 128.
    EXPECT_FLOAT_EQ(bg->Tiles()[3]->x, 768);
    EXPECT_FLOAT_EQ(bg->Tiles()[4]->y, 128);
    bg->SetTranslation(-700, 0);  // column 3 starts at screen x 68
    engine_->AddObject(bg.get());
    Frame();
    // Red tells the columns apart (160 in column 2, 220 in column 3) and green tells the rows
    // apart (20 and 120).
    EXPECT_EQ(Rgb(67, 10), (std::vector<int>{160, 20, 200}));
    EXPECT_EQ(Rgb(68, 10), (std::vector<int>{220, 20, 200}));
    EXPECT_EQ(Rgb(68, 130), (std::vector<int>{220, 120, 200}));
    EXPECT_EQ(Rgb(299, 10), (std::vector<int>{220, 20, 200}));  // x 999, the last column's last pixel
    // Screen x 300 is image x 1000, past the width, so nothing is drawn there.
    EXPECT_EQ(Rgb(300, 10), (std::vector<int>{0, 0, 0}));
}

TEST_F(ObjectDeviceTest, BackgroundWithADamagedTileFails) {
    std::string bytes = ReadWhole(Fixture("bg.bkg"));
    // Finds the third 'TEX' tag by searching on from just after each earlier match; breaking it
    // makes the third tile unreadable.
    const size_t third = bytes.find("TEX", bytes.find("TEX", bytes.find("TEX") + 1) + 1);
    bytes[third] = 'X';
    kav::Reader read = kav::MakeMemoryReader(bytes);
    EXPECT_FALSE(DkBackground::CreateFromBKG(read, Device()));
    // Keeping only 2000 bytes ends the data part way through.
    kav::Reader cut = kav::MakeMemoryReader(ReadWhole(Fixture("bg.bkg")).substr(0, 2000));
    EXPECT_FALSE(DkBackground::CreateFromBKG(cut, Device()));
}

TEST_F(ObjectDeviceTest, ObjectShowsTheImageOfItsFrameAtPositionPlusOffset) {
    VPtr<DkObject> door = LoadDoor();
    ASSERT_TRUE(door) << kav::TakeCapturedDebugOutput();
    EXPECT_EQ(door->Animation().CurrentIndex(), 0);  // animation 0 plays
    // Sort depth starts at 3 and rises to 4 once the offset adds z 1.
    EXPECT_FLOAT_EQ(door->GetSortDepth(nullptr), 3);
    engine_->AddObject(door.get());
    Frame();
    // Frame 0 is a red 16 by 8 rectangle at position (100, 50).
    EXPECT_EQ(Box(255, 0, 0), (std::vector<int>{100, 50, 116, 58}));
    gfx::Rect r = door->CurrentFrameRect();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 58);

    door->SetOffset({10.7f, 20.2f, 1});
    EXPECT_FLOAT_EQ(door->GetSortDepth(nullptr), 4);
    door->Animation().Update(0.1f);  // frame 1: two green patches 16 pixels apart
    engine_->AddObject(door.get());
    Frame();
    // Box gives -1 as its first value when no pixel of that colour is present.
    EXPECT_EQ(Box(255, 0, 0)[0], -1);
    // Drawing rounds 110.7 to the nearest pixel; the box (below) truncates each part.
    EXPECT_EQ(Box(0, 255, 0), (std::vector<int>{111, 70, 135, 78}));
    // Pixel (120, 72) falls in the gap between the two green patches.
    EXPECT_EQ(Rgb(120, 72), (std::vector<int>{0, 0, 0}));
    r = door->CurrentFrameRect();
    EXPECT_EQ(r.left, 110);  // 100 + truncate(10.7)
    EXPECT_EQ(r.top, 70);
    // Frame 1 is 24 wide: 110 + 24 gives 134, against 135 when drawn from 111.
    EXPECT_EQ(r.right, 134);

    door->SetVisible(false);
    engine_->AddObject(door.get());
    Frame();
    // A hidden object draws nothing even when it is queued.
    EXPECT_EQ(Box(0, 255, 0)[0], -1);
}

TEST_F(ObjectDeviceTest, EmptyImageGivesAnEmptyFrameRectangle) {
    VPtr<DkObject> door = LoadDoor();
    ASSERT_TRUE(door);
    // The single frame of shut shows an empty image.
    ASSERT_TRUE(door->Animation().SetAnimation("shut", -1));
    gfx::Rect r = door->CurrentFrameRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    // The image exists; its empty content is what yields the zero rectangle.
    EXPECT_NE(door->CurrentImage(), nullptr);
}

TEST_F(ObjectDeviceTest, CopiesShareImagesAndTableButMoveAndAnimateAlone) {
    VPtr<DkObject> door = LoadDoor();
    ASSERT_TRUE(door);
    door->SetPriority(5);
    door->SetOffset({0, 100, 0});
    VPtr<DkObject> copy = DkObject::Copy(*door);
    // The copy starts with its own reference count of 1 and keeps the source's priority.
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(copy->priority, 5);
    EXPECT_EQ(&copy->Images(), &door->Images());
    EXPECT_EQ(copy->Animation().Table(), door->Animation().Table());
    copy->SetOffset({0, 0, 0});
    copy->Animation().Update(0.1f);
    engine_->AddObject(door.get());
    engine_->AddObject(copy.get());
    Frame();
    // The door keeps offset y 100, so frame 0 sits at (100, 150); the copy on frame 1 with no
    // offset covers (100, 50) to (124, 58).
    EXPECT_EQ(Box(255, 0, 0), (std::vector<int>{100, 150, 116, 158}));
    EXPECT_EQ(Box(0, 255, 0), (std::vector<int>{100, 50, 124, 58}));
}

TEST_F(ObjectDeviceTest, ObjectFromOneTextureShowsExactlyItsSize) {
    std::vector<uint8_t> pixels(size_t(5) * 3 * 3);
    // R8G8B8 keeps blue in the first byte: (0, 255, 255) in memory is yellow.
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 0, pixels[i + 1] = 255, pixels[i + 2] = 255;
    // The pitch of 15 is 5 pixels times 3 bytes.
    DkTexturePtr texture = kav::CreateFromRawImage(Device(), pixels.data(), 5, 3, 15, gfx::FMT_R8G8B8);
    ASSERT_TRUE(texture);
    VPtr<DkObject> still = DkObject::CreateFromTexture(texture, 5, 3);
    ASSERT_TRUE(still);
    // A single-texture object has nothing to animate and counts as finished from the start.
    EXPECT_TRUE(still->Animation().IsAnimationFinished());
    still->SetPosition({40, 30, 0});
    engine_->AddObject(still.get());
    Frame();
    const std::vector<int> box = Box(255, 255, 0, 40);
    // The drawn area is exactly 5 by 3, starting at (40, 30).
    EXPECT_EQ(box, (std::vector<int>{40, 30, 45, 33}));
}

TEST_F(ObjectDeviceTest, RefusedObjectsLogTheirReason) {
    std::vector<DkTexturePtr> one(1, kav::CreateBlankTexture(Device(), 8, 8));
    struct Case {
        const char* what;
        std::string bytes;
        size_t textures;
        const char* message;
    } cases[] = {
        {"texture index past the bank", ReadWhole(Fixture("door.obj")), 1,
         "DkObject::CreateFromOBJ: Internal Error: Found a frame whose texture is not in the texture bank"},
        {"bad tag", "OBX" + ReadWhole(Fixture("door.obj")).substr(3), 2, "Cannot find 'OBJ' header"},
        {"cut in the images", ReadWhole(Fixture("door.obj")).substr(0, 40), 2, "Object data cut short"},
        {"cut in the animations", ReadWhole(Fixture("door.obj")).substr(0, ReadWhole(Fixture("door.obj")).size() - 3), 2,
         "Animation block cut short"},
    };
    for (const Case& c : cases) {
        // Each case gets a bank of the given size, every slot holding the same blank texture; the
        // first case's single slot is fewer than door.obj's frames use.
        std::vector<DkTexturePtr> bank(c.textures, one[0]);
        // Drains earlier output so the search sees only this case's messages.
        kav::TakeCapturedDebugOutput();
        kav::Reader read = kav::MakeMemoryReader(c.bytes);
        EXPECT_FALSE(DkObject::CreateFromOBJ(read, bank, Sounds(2))) << c.what;
        EXPECT_NE(kav::TakeCapturedDebugOutput().find(c.message), std::string::npos) << c.what;
    }
    // A sound bank smaller than the indices the animations use.
    std::vector<DkTexturePtr> bank(2, one[0]);
    kav::Reader read = kav::MakeMemoryReader(ReadWhole(Fixture("door.obj")));
    // One sound is too few for the indices door.obj's animations use, so creation fails and logs
    // the index error.
    EXPECT_FALSE(DkObject::CreateFromOBJ(read, bank, Sounds(1)));
    EXPECT_NE(kav::TakeCapturedDebugOutput().find("Error index sound out of range"), std::string::npos);
}

}  // namespace
