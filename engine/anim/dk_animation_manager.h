// DkAnimationManager: plays the animations of one object's table: selection (at once or
// blended in from the pose shown), stepping by time, looping, finishing, and the sounds of
// animations and frames. 2D objects read the current frame's key as an image index, 3D
// objects turn GetKeys() into a skeleton pose.
#pragma once
#include <cstdint>
#include <string>

#include "anim/animation_table.h"
#include "math/random.h"

struct AnimationKeys {
    int32_t from = 0, to = 0;
    float t = 0;
};

class DkAnimationManager {
public:
    // An empty table until one is set; `random` serves the random start of blended selections.
    explicit DkAnimationManager(AnimationTablePtr table = std::make_shared<AnimationTable>(),
                                math::Random& random = math::DefaultRandom());
    // A copy shares the table (with its sounds) and copies the animation state.
    DkAnimationManager(const DkAnimationManager&) = default;
    DkAnimationManager& operator=(const DkAnimationManager&) = default;
    virtual ~DkAnimationManager() = default;

    const AnimationTablePtr& Table() const { return table_; }
    void SetTable(AnimationTablePtr table) { table_ = std::move(table); }

    // A speed below 0 uses the animation's own fps. False (logged) for an unknown animation.
    bool SetAnimation(int32_t index, float speed);
    bool SetAnimation(const std::string& name, float speed);
    bool SetAnimationInterpolated(int32_t index, float time, bool randomStart, float speed);
    bool SetAnimationInterpolated(const std::string& name, float time, float speed);
    bool SetAnimationInterpolatedRandom(const std::string& name, float time, float speed);

    void Update(float dt);
    AnimationKeys GetKeys() const;

    bool IsAnimationFinished() const { return finished_; }
    int32_t GetAnimationLoopCount() const { return loopCount_; }
    void SetAnimationLoop(bool loop);
    void SetAnimationSpeed(float fps);
    void SetFramePosition(float position);
    float GetFramePosition() const { return position_; }
    // Frames of the current animation; -1 when the table is empty.
    int32_t GetFrameCount() const;
    // Key of the frame at the position; -1 when no frame is shown.
    int32_t GetCurrentFrameKey() const;
    const AnimationRecord* GetAnimationInfo(const std::string& name) const;
    bool HasAnimation(const std::string& name) const;
    // The current animation; null before the first selection.
    const AnimationRecord* Current() const;
    int32_t CurrentIndex() const { return current_; }
    bool IsBlending() const { return blending_; }
    float BlendProgress() const { return blendProgress_; }
    float Speed() const { return speed_; }

    // Applied to every sound of every animation and frame of the table.
    void SetSoundVolume(int volume);
    void SetSoundPause(bool pause);

private:
    AnimationRecord* CurrentRecord();
    int32_t Lookup(const std::string& name) const;
    bool IndexValid(int32_t index) const;
    void StopCurrentSounds();
    static void StartLooping(const AnimationRecord& a);
    static void PlayOnce(const std::vector<AnimSoundPtr>& sounds);
    void FireFrames(const AnimationRecord& a, int32_t first, int32_t last);
    int32_t KeyAt(const AnimationRecord& a, float position) const;
    void FirstUpdate();

    AnimationTablePtr table_;
    math::Random* random_;
    int32_t current_ = -1;
    float blendProgress_ = 0;
    float blendTime_ = 0;
    float position_ = -1;
    float speed_ = 0;
    int32_t fromKey_ = 0;
    bool finished_ = false;
    bool blending_ = false;
    bool firstUpdatePending_ = false;
    int32_t loopCount_ = 0;
};
