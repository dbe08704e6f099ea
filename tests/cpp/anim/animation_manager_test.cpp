// DkAnimationManager: selection, stepping, looping, finishing, blending, keys and sounds.
#include <gtest/gtest.h>

#include <string>

#include "anim/dk_animation_manager.h"
#include "frame/diagnostics.h"
#include "recording_sound.h"

namespace {

using Sounds = std::vector<std::shared_ptr<RecordingSound>>;

// Frames get consecutive keys firstKey, firstKey + 1, … and no sounds.
AnimationRecord Anim(const std::string& name, float fps, bool loop, int frames, int firstKey = 0) {
    AnimationRecord a;
    a.name = name;
    a.fps = fps;
    a.loop = loop;
    for (int i = 0; i < frames; ++i) a.frames.push_back({firstKey + i, {}});
    return a;
}

class ManagerTest : public ::testing::Test {
protected:
    // Capturing debug output lets tests read logged errors through TakeCapturedDebugOutput;
    // TearDown switches it off again.
    void SetUp() override { kav::CaptureDebugOutput(true); }
    void TearDown() override { kav::CaptureDebugOutput(false); }

    // Every manager built here gets a fresh shared table and the fixture's generator.
    DkAnimationManager Make(std::vector<AnimationRecord> anims) {
        auto table = std::make_shared<AnimationTable>();
        for (auto& a : anims) table->Append(std::move(a));
        return DkAnimationManager(table, random_);
    }

    // Seed 1 lets the random-start test predict the first draw with a second generator built from
    // the same seed.
    math::Random random_{1};
};

TEST_F(ManagerTest, LoopingAnimationWrapsAndCountsLoops) {
    DkAnimationManager m = Make({Anim("loop", 10, true, 10)});
    ASSERT_TRUE(m.SetAnimation(0, -1));
    EXPECT_FLOAT_EQ(m.Speed(), 10);
    // At 10 fps, 2.5 s is 25 frames. On a 10-frame loop that is position 25 mod 10 = 5, after 2
    // wraps.
    m.Update(2.5f);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 5);
    EXPECT_EQ(m.GetAnimationLoopCount(), 2);
    EXPECT_FALSE(m.IsAnimationFinished());
    // A very long step costs no loop per lap and keeps the position inside the animation.
    m.Update(1e6f);
    EXPECT_GE(m.GetFramePosition(), 0);
    EXPECT_LT(m.GetFramePosition(), 10);
    EXPECT_GT(m.GetAnimationLoopCount(), 99000);
}

TEST_F(ManagerTest, NonLoopingAnimationStopsOnItsLastFrameFiringTheFramesPassedOnce) {
    Sounds s = MakeSounds(6);
    AnimationRecord a = Anim("once", 10, false, 6, 20);
    // Each frame gets its own recording sound, so plays per frame can be counted separately.
    for (int f = 0; f < 6; ++f) a.frames[size_t(f)].sounds = {s[size_t(f)]};
    DkAnimationManager m = Make({a});
    ASSERT_TRUE(m.SetAnimation("once", -1));
    m.Update(0.25f);  // 0 -> 2.5: frames 1, 2, and on this first update frame 2 is fired again (already playing)
    EXPECT_EQ(s[1]->plays, 1);
    EXPECT_EQ(s[2]->plays, 1);
    EXPECT_EQ(s[0]->plays, 0);
    // Marking the sounds as not playing lets later frame passes be counted as new plays.
    for (auto& x : s) x->playing = false;  // the effects ended
    // At 10 fps, 5 s overshoots the last frame. The position stops at frame 5 (key 20 + 5), and
    // frames 3 to 5 each fire once. Frame sounds start without looping.
    m.Update(5.0f);  // past the end
    EXPECT_TRUE(m.IsAnimationFinished());
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 5);
    EXPECT_EQ(m.GetCurrentFrameKey(), 25);
    EXPECT_EQ(s[2]->plays, 1);
    EXPECT_EQ(s[3]->plays, 1);
    EXPECT_EQ(s[5]->plays, 1);
    EXPECT_FALSE(s[5]->loop);
    m.Update(1.0f);  // finished is sticky
    EXPECT_EQ(s[5]->plays, 1);
    // Turning looping on clears the finished state.
    m.SetAnimationLoop(true);
    EXPECT_FALSE(m.IsAnimationFinished());
}

TEST_F(ManagerTest, WrappingFiresTheTailAndTheHead) {
    Sounds s = MakeSounds(4);
    // At 1 fps with 4 frames, one second is exactly one frame.
    AnimationRecord a = Anim("loop", 1, true, 4);
    for (int f = 0; f < 4; ++f) a.frames[size_t(f)].sounds = {s[size_t(f)]};
    DkAnimationManager m = Make({a});
    m.SetAnimation(0, -1);
    m.Update(2.5f);  // first update: frames 1, 2 and frame 2 once more
    for (auto& x : s) x->plays = 0, x->playing = false;
    // Going from 2.5 to 4.5 wraps to 0.5, which passes frame 3 at the tail and frame 0 at the
    // head.
    m.Update(2.0f);  // 2.5 -> 4.5 -> 0.5: frames 3 and 0
    EXPECT_EQ(s[3]->plays, 1);
    EXPECT_EQ(s[0]->plays, 1);
    EXPECT_EQ(s[1]->plays, 0);
    EXPECT_EQ(s[2]->plays, 0);
    // Frame sounds switched off fire nothing.
    for (auto& x : s) x->plays = 0, x->playing = false;
    DkAnimationManager quiet = m;
    // The copy shares m's table, so this flag changes for m as well. From 0.5, a step of 2 would
    // pass frames 1 and 2, yet nothing fires.
    const_cast<AnimationTable&>(*quiet.Table()).animations[0].frameSoundsEnabled = false;
    quiet.Update(2.0f);
    for (auto& x : s) EXPECT_EQ(x->plays, 0);
}

TEST_F(ManagerTest, OwnSoundsLoopOnSelectionAndStopWhenAnotherIsSelected) {
    Sounds s = MakeSounds(2);
    AnimationRecord a = Anim("a", 5, true, 3);
    // The animation's own sounds, apart from its frame sounds.
    a.sounds = {s[0]};
    AnimationRecord b = Anim("b", 5, true, 3);
    b.sounds = {s[1]};
    DkAnimationManager m = Make({a, b});
    ASSERT_TRUE(m.SetAnimation(0, -1));
    EXPECT_TRUE(s[0]->playing);
    EXPECT_TRUE(s[0]->loop);
    EXPECT_EQ(s[0]->plays, 1);
    // After the first update the sound is still counted as one play, and its loop flag reads
    // false.
    m.Update(0.1f);  // first update: play once, unless playing (it is)
    EXPECT_EQ(s[0]->plays, 1);
    EXPECT_FALSE(s[0]->loop);
    // Selecting another animation stops the previous animation's own sound once and starts the new
    // one's.
    ASSERT_TRUE(m.SetAnimation(1, -1));
    EXPECT_EQ(s[0]->stops, 1);
    EXPECT_TRUE(s[1]->playing);
    // A sound that refuses to start is reported; the animation goes on.
    s[0]->refuse = true;
    s[0]->playing = false;
    kav::TakeCapturedDebugOutput();
    ASSERT_TRUE(m.SetAnimation(0, -1));
    EXPECT_NE(kav::TakeCapturedDebugOutput().find("Error to play a sfx sound"), std::string::npos);
    EXPECT_EQ(m.CurrentIndex(), 0);
}

TEST_F(ManagerTest, UnknownSelectionsAreRefusedAndChangeNothing) {
    DkAnimationManager m = Make({Anim("a", 5, true, 3), Anim("b", 5, true, 3)});
    // At 5 fps, 0.3 s moves "b" to position 1.5. The refusals below must leave both the index and
    // this position as they are.
    m.SetAnimation(1, -1);
    m.Update(0.3f);
    kav::TakeCapturedDebugOutput();
    // Only indices 0 and 1 exist, so 2 is refused with a logged message.
    EXPECT_FALSE(m.SetAnimation(2, -1));
    EXPECT_EQ(kav::TakeCapturedDebugOutput(), "ZuRavave: ERROR: DkAnimationManager::SetAnimation: Animation 2 does not exist\n");
    EXPECT_FALSE(m.SetAnimation("nope", -1));
    EXPECT_EQ(kav::TakeCapturedDebugOutput(), "ZuRavave: ERROR: DkAnimationManager::SetAnimation: Animation nope not found\n");
    // The interpolated selections refuse an index of -1 and an unknown name.
    EXPECT_FALSE(m.SetAnimationInterpolated(-1, 0.5f, false, -1));
    EXPECT_FALSE(m.SetAnimationInterpolated("nope", 0.5f, -1));
    EXPECT_EQ(m.CurrentIndex(), 1);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 1.5f);
}

TEST_F(ManagerTest, BlendHoldsThePositionThenCarriesTheRest) {
    // Keys run 100 to 109 for "a" and 200 to 209 for "b".
    DkAnimationManager m = Make({Anim("a", 10, true, 10, 100), Anim("b", 10, true, 10, 200)});
    m.SetAnimation(0, -1);
    // 0.35 s at 10 fps is 3.5, so the frame is 3 and the key is 103.
    m.Update(0.35f);  // position 3.5, key 103
    ASSERT_TRUE(m.SetAnimationInterpolated(1, 0.5f, false, -1));
    EXPECT_TRUE(m.IsBlending());
    // During the blend the target's position stays at 0. t = 0.2 / 0.5 = 0.4, from the held key
    // 103 to b's first key 200.
    m.Update(0.2f);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 0);
    AnimationKeys k = m.GetKeys();
    EXPECT_EQ(k.from, 103);
    EXPECT_EQ(k.to, 200);
    EXPECT_NEAR(k.t, 0.4f, 1e-6);
    m.Update(0.5f);  // the blend ends after 0.3 s; 0.2 s more moves 2 frames
    EXPECT_FALSE(m.IsBlending());
    EXPECT_NEAR(m.GetFramePosition(), 2.0f, 1e-5);
}

TEST_F(ManagerTest, TinyOrNegativeBlendTimesSelectAtOnce) {
    // All three times count as no blend: the target starts at once and moves 1 frame in 0.1 s at
    // 10 fps.
    for (float time : {0.00005f, 0.0f, -1.0f}) {
        DkAnimationManager m = Make({Anim("a", 10, true, 10), Anim("b", 10, true, 10)});
        m.SetAnimation(0, -1);
        m.Update(0.35f);
        ASSERT_TRUE(m.SetAnimationInterpolated(1, time, false, -1)) << time;
        EXPECT_FALSE(m.IsBlending()) << time;
        m.Update(0.1f);
        EXPECT_FLOAT_EQ(m.GetFramePosition(), 1.0f) << time;
    }
}

TEST_F(ManagerTest, BlendOverABlendWarnsAndRandomStartUsesTheGenerator) {
    DkAnimationManager m = Make({Anim("a", 10, true, 10), Anim("b", 10, true, 8), Anim("c", 10, true, 8)});
    m.SetAnimation(0, -1);
    // Starting a second blend while the first still runs prints the warning to stdout, not to the
    // debug capture.
    ASSERT_TRUE(m.SetAnimationInterpolated("b", 0.5f, -1));
    testing::internal::CaptureStdout();
    math::Random expected{1};
    ASSERT_TRUE(m.SetAnimationInterpolatedRandom("c", 0.5f, -1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Interpolating animation c, while the character is already interpolating to animation b\n");
    // The random start is 8 frames × first draw / 32768, computed from the same seed.
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 8.0f * float(expected.Next()) / 32768.0f);
}

TEST_F(ManagerTest, OneFrameAtFpsZeroFinishesOnTheFirstUpdate) {
    DkAnimationManager m = Make({Anim("still", 0, false, 1, 7)});
    ASSERT_TRUE(m.SetAnimation(0, -1));
    // SetAnimation runs an Update(0) itself, and a single frame at 0 fps is finished at once.
    EXPECT_TRUE(m.IsAnimationFinished());  // the selection's own Update(0)
    EXPECT_EQ(m.GetCurrentFrameKey(), 7);
    AnimationKeys k = m.GetKeys();
    EXPECT_EQ(k.from, 7);
    EXPECT_EQ(k.to, 7);
}

TEST_F(ManagerTest, EmptyTablesAndAnimationsShowNothing) {
    // With no animation selected, position, frame count and key all report -1, while GetKeys gives
    // a zero from key.
    DkAnimationManager none = Make({});
    none.Update(1);
    EXPECT_FLOAT_EQ(none.GetFramePosition(), -1);
    EXPECT_EQ(none.GetFrameCount(), -1);
    EXPECT_EQ(none.GetCurrentFrameKey(), -1);
    AnimationKeys k = none.GetKeys();
    EXPECT_EQ(k.from, 0);

    // An animation with no frames is selectable, but it is finished at once and shows no frame.
    DkAnimationManager empty = Make({Anim("empty", 5, true, 0)});
    ASSERT_TRUE(empty.SetAnimation(0, -1));
    EXPECT_TRUE(empty.IsAnimationFinished());
    EXPECT_FLOAT_EQ(empty.GetFramePosition(), -1);
    EXPECT_EQ(empty.GetFrameCount(), 0);
    EXPECT_EQ(empty.GetCurrentFrameKey(), -1);
    // With no pose to start from, a blended selection starts at once.
    ASSERT_TRUE(empty.SetAnimationInterpolated(0, 1.0f, false, -1));
    EXPECT_FALSE(empty.IsBlending());
}

TEST_F(ManagerTest, KeysBetweenFramesAndAtTheEnd) {
    DkAnimationManager loop = Make({Anim("loop", 1, true, 3, 10)});
    loop.SetAnimation(0, -1);
    // At 1 fps, 2.25 s is frame 2 (key 12), a quarter of the way toward the next frame.
    loop.Update(2.25f);
    AnimationKeys k = loop.GetKeys();
    EXPECT_EQ(k.from, 12);
    EXPECT_EQ(k.to, 10);  // looping: back to frame 0
    EXPECT_FLOAT_EQ(k.t, 0.25f);

    DkAnimationManager once = Make({Anim("once", 1, false, 3, 10)});
    once.SetAnimation(0, -1);
    // Not looping: 1.5 s is halfway from key 11 to key 12. Past the end, both keys stay on the
    // last frame.
    once.Update(1.5f);
    k = once.GetKeys();
    EXPECT_EQ(k.from, 11);
    EXPECT_EQ(k.to, 12);
    EXPECT_FLOAT_EQ(k.t, 0.5f);
    once.Update(5);
    k = once.GetKeys();
    EXPECT_EQ(k.from, 12);
    EXPECT_EQ(k.to, 12);
}

TEST_F(ManagerTest, PositionSpeedAndInfo) {
    DkAnimationManager m = Make({Anim("a", 4, true, 5)});
    // An explicit speed of 8 overrides the 4 fps, so 0.25 s moves 2 frames.
    m.SetAnimation(0, 8);  // explicit speed wins over the fps
    m.Update(0.25f);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 2);
    // Negative positions clamp to 0, and positions at or above the frame count of 5 are ignored.
    m.SetFramePosition(-3);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 0);
    m.SetFramePosition(4.5f);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 4.5f);
    m.SetFramePosition(5);  // not below the frame count: ignored
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 4.5f);
    // The new speed also shows as the animation's stored fps in GetAnimationInfo.
    m.SetAnimationSpeed(2);
    EXPECT_FLOAT_EQ(m.Speed(), 2);
    EXPECT_FLOAT_EQ(m.GetAnimationInfo("a")->fps, 2);
    // A negative speed becomes 0, so the following Update leaves the position unchanged.
    m.SetAnimationSpeed(-6);  // time runs forwards only
    EXPECT_FLOAT_EQ(m.Speed(), 0);
    m.Update(1);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 4.5f);
    EXPECT_TRUE(m.HasAnimation("a"));
    EXPECT_FALSE(m.HasAnimation("b"));
    EXPECT_EQ(m.GetAnimationInfo("b"), nullptr);
}

TEST_F(ManagerTest, VolumeAndPauseReachEverySound) {
    Sounds s = MakeSounds(3);
    AnimationRecord a = Anim("a", 5, true, 2);
    a.sounds = {s[0]};
    a.frames[1].sounds = {s[1]};
    AnimationRecord b = Anim("b", 5, true, 1);
    b.frames[0].sounds = {s[2]};
    DkAnimationManager m = Make({a, b});
    // Volume and pause reach a's own sound, a's frame sound and b's frame sound, with no animation
    // selected.
    m.SetSoundVolume(40);
    m.SetSoundPause(true);
    for (auto& x : s) {
        EXPECT_EQ(x->volume, 40);
        EXPECT_TRUE(x->paused);
    }
}

TEST_F(ManagerTest, CopiesShareTheTableAndKeepTheirOwnState) {
    DkAnimationManager m = Make({Anim("a", 10, true, 10)});
    m.SetAnimation(0, -1);
    m.Update(0.3f);
    // The copy shares the table pointer, but its position is its own. The copy moves from 3 to 5
    // at 10 fps while m stays at 3.
    DkAnimationManager copy = m;
    EXPECT_EQ(copy.Table(), m.Table());
    EXPECT_FLOAT_EQ(copy.GetFramePosition(), 3);
    copy.Update(0.2f);
    EXPECT_FLOAT_EQ(copy.GetFramePosition(), 5);
    EXPECT_FLOAT_EQ(m.GetFramePosition(), 3);
}

}  // namespace
