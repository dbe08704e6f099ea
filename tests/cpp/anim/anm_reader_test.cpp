// The ANM block in both forms: what is stored, and what is refused with which message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/anm_reader.h"
#include "frame/diagnostics.h"
#include "recording_sound.h"

namespace {

// Builds an ANM block byte by byte, starting with the tag. u16 writes the low byte first, f32
// copies the float's bytes in host order, and str writes a u16 length before the characters. Each
// method returns *this so calls chain.
struct Anm {
    std::string bytes = "ANM";
    Anm& u8(uint8_t v) { bytes.push_back(char(v)); return *this; }
    Anm& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Anm& f32(float v) {
        char b[4];
        std::memcpy(b, &v, 4);
        bytes.append(b, 4);
        return *this;
    }
    Anm& str(const std::string& s) { u16(uint16_t(s.size())); bytes += s; return *this; }
    // One animation of the form with sounds: frames given as (key, sound indices).
    Anm& anim(const std::string& name, float fps, bool loop,
              std::vector<std::pair<uint16_t, std::vector<uint8_t>>> frames, std::vector<uint8_t> own = {}) {
        // The layout is name, fps, loop byte and frame count. Each frame has its key, the
        // "DK_SND_FRM" slot name, a sound count and the indices. Last comes the "DK_SND_ANM" slot
        // with the animation's own sound indices.
        str(name).f32(fps).u8(loop).u16(uint16_t(frames.size()));
        for (auto& [key, sounds] : frames) {
            u16(key).str("DK_SND_FRM").u8(uint8_t(sounds.size()));
            for (uint8_t s : sounds) u8(s);
        }
        str("DK_SND_ANM").u8(uint8_t(own.size()));
        for (uint8_t s : own) u8(s);
        return *this;
    }
};

// Holds the reader's return value, the table it filled and the debug text it logged.
struct Read {
    int32_t result;
    AnimationTable table;
    std::string log;
};

Read ReadWith(const std::string& bytes, const std::vector<AnimSoundPtr>* bank) {
    Read r;
    // Capture is switched on only around the call, so the log holds just this read's messages.
    kav::CaptureDebugOutput(true);
    kav::Reader read = kav::MakeMemoryReader(bytes);
    r.result = kav::ReadAnimationBlock(read, r.table, bank);
    r.log = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    return r;
}

TEST(AnmReader, FormWithSoundsStoresFramesSoundsAndNames) {
    auto sounds = MakeSounds(5);
    auto bank = AsBank(sounds);
    Anm a;
    // Bank index 255 names no sound, so frame 0 of the first "walk" keeps only bank[0]. The second
    // animation has its loop byte set but only one frame.
    a.u16(3)
        .anim("walk", 12.5f, true, {{4, {0, 255}}, {7, {}}, {9, {4, 2}}}, {1})
        .anim("idle", 0, true, {{2, {128}}})   // one frame: stored not looping
        .anim("walk", 5, false, {{1, {}}, {2, {}}});
    Read r = ReadWith(a.bytes, &bank);
    // Printing the log on failure shows the reader's refusal message.
    ASSERT_EQ(r.result, 3) << r.log;
    ASSERT_EQ(r.table.animations.size(), 3u);
    const AnimationRecord& walk = r.table.animations[0];
    EXPECT_EQ(walk.name, "walk");
    EXPECT_FLOAT_EQ(walk.fps, 12.5f);
    EXPECT_TRUE(walk.loop);
    EXPECT_TRUE(walk.frameSoundsEnabled);
    ASSERT_EQ(walk.frames.size(), 3u);
    EXPECT_EQ(walk.frames[2].key, 9);
    ASSERT_EQ(walk.frames[0].sounds.size(), 1u);  // 255 names no sound
    EXPECT_EQ(walk.frames[0].sounds[0], bank[0]);
    ASSERT_EQ(walk.frames[2].sounds.size(), 2u);
    EXPECT_EQ(walk.frames[2].sounds[0], bank[4]);
    ASSERT_EQ(walk.sounds.size(), 1u);
    EXPECT_EQ(walk.sounds[0], bank[1]);
    EXPECT_FALSE(r.table.animations[1].loop);
    EXPECT_TRUE(r.table.animations[1].frames[0].sounds.empty());
    // The later "walk" takes the name over; both stay in the table.
    EXPECT_EQ(r.table.Find("walk"), 2);
    EXPECT_EQ(r.table.Find("idle"), 1);
}

TEST(AnmReader, PlainFormHasKeysOnly) {
    Anm a;
    // The block is read with no bank, and each frame is a bare u16 key with no slot names.
    a.u16(1).str("run").f32(24).u8(1).u16(3).u16(10).u16(11).u16(12);
    Read r = ReadWith(a.bytes, nullptr);
    ASSERT_EQ(r.result, 1) << r.log;
    const AnimationRecord& run = r.table.animations[0];
    EXPECT_EQ(run.frames.size(), 3u);
    EXPECT_EQ(run.frames[1].key, 11);
    EXPECT_TRUE(run.loop);
}

TEST(AnmReader, RefusalsGiveTheirMessagesAndKeepEarlierAnimations) {
    auto bank = AsBank(MakeSounds(5));
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"bad tag", "ANX" + Anm().u16(0).bytes.substr(3), "ZuRavave: ERROR: DkObject::CreateFromOBJ: Cannot find 'ANM' header\n"},
        {"sound index equal to the bank size", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).anim("bad", 1, false, {{0, {5}}}).bytes,
         "ZuRavave: ERROR: Error index sound out of range\n"},
        {"own sound out of range", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).anim("bad", 1, false, {{0, {}}}, {127}).bytes,
         "ZuRavave: ERROR: Error index sound out of range\n"},
        {"slot name", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).str("bad").f32(1).u8(0).u16(1).u16(0).str("DK_SND_XXX").bytes,
         "ZuRavave: ERROR: Load animation slot sound\n"},
        {"two frames at fps 0.00005", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).anim("still", 0.00005f, false, {{0, {}}, {1, {}}}).bytes,
         "ZuRavave: ERROR: DkObject::CreateFromOBJ: Animation 'still' in this object has more than one frame, but FPS is 0\n"},
        {"negative fps", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).anim("back", -4, false, {{0, {}}, {1, {}}}).bytes,
         "ZuRavave: ERROR: DkObject::CreateFromOBJ: Animation 'back' in this object has an invalid FPS (-4)\n"},
        {"count past the block", Anm().u16(7).anim("ok", 1, false, {{0, {}}}).bytes,
         "ZuRavave: ERROR: DkObject::CreateFromOBJ: Animation block cut short\n"},
        {"frame count past the block", Anm().u16(2).anim("ok", 1, false, {{0, {}}}).str("cut").f32(1).u8(0).u16(900).u16(1).bytes,
         "ZuRavave: ERROR: DkObject::CreateFromOBJ: Animation block cut short\n"},
    };
    for (const Case& c : cases) {
        Read r = ReadWith(c.bytes, &bank);
        EXPECT_EQ(r.result, -1) << c.what;
        EXPECT_EQ(r.log, c.message) << c.what;
        // A bad tag fails before any animation is read. Every other case must keep the "ok"
        // animation read before the bad one.
        if (std::string(c.what) != "bad tag") {
            ASSERT_EQ(r.table.animations.size(), 1u) << c.what;
            EXPECT_EQ(r.table.animations[0].name, "ok");
        }
    }
}

TEST(AnmReader, OneFrameAtFpsZeroIsAcceptedAndTheTableIsClearedFirst) {
    AnimationTable table;
    AnimationRecord old;
    old.name = "old";
    // The old entry must be gone afterwards, because reading clears the table first.
    table.Append(old);
    kav::Reader read = kav::MakeMemoryReader(Anm().u16(1).str("pose").f32(0).u8(1).u16(1).u16(3).bytes);
    // A single frame at fps 0 is accepted, and although its loop byte is 1, it is stored as not
    // looping.
    ASSERT_EQ(kav::ReadAnimationBlock(read, table, nullptr), 1);
    ASSERT_EQ(table.animations.size(), 1u);
    EXPECT_EQ(table.Find("old"), -1);
    EXPECT_FALSE(table.animations[0].loop);
}

}  // namespace
