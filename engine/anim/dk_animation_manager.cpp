/*
 * Drives one object's current animation over its table. A selection picks a record and resets
 * position, loop count and finish state. Update then advances a fractional frame position by time
 * times speed, and GetKeys or GetCurrentFrameKey read the frames around it. A blended selection
 * first spends its blend time moving from the key shown when it was made, and only then starts the
 * frame clock. The record's own sounds start looping on selection and are stopped by the next
 * selection; each frame's sounds play once as the position crosses that frame.
 */
#include "anim/dk_animation_manager.h"

#include <cmath>
#include <cstdio>

#include "frame/diagnostics.h"

namespace {

// The frame index of a position, kept inside the animation so that no position (a negative
// one, or one past the end after a speed change) reads outside the frames.
int32_t FrameIndex(const AnimationRecord& a, float position) {
    // Negative or NaN positions give frame 0, and anything at or past the last frame gives the
    // last; with 5 frames, 7.3 gives 4 and 2.9 gives 2.
    if (a.frames.empty() || !(position >= 0.0f)) return 0;
    const float f = std::floor(position);
    const float last = float(a.frames.size() - 1);
    return f >= last ? int32_t(a.frames.size() - 1) : int32_t(f);
}

void PlayOrReport(AnimSound& sound) {
    // A sound that is already playing is left alone, so a looping sound is not restarted; only a
    // refused Play is logged.
    if (!sound.IsPlaying() && !sound.Play()) kav::ErrorMessage("Error to play a sfx sound");
}

}  // namespace

// A null table is replaced by an empty one. Only the address of `random` is kept, so it must
// outlive the manager.
DkAnimationManager::DkAnimationManager(AnimationTablePtr table, math::Random& random)
    : table_(table ? std::move(table) : std::make_shared<AnimationTable>()), random_(&random) {}

AnimationRecord* DkAnimationManager::CurrentRecord() {
    return IndexValid(current_) ? &table_->animations[size_t(current_)] : nullptr;
}

const AnimationRecord* DkAnimationManager::Current() const {
    return IndexValid(current_) ? &table_->animations[size_t(current_)] : nullptr;
}

bool DkAnimationManager::IndexValid(int32_t index) const {
    return index >= 0 && size_t(index) < table_->animations.size();
}

int32_t DkAnimationManager::Lookup(const std::string& name) const {
    const int32_t index = table_->Find(name);
    if (index < 0) kav::ErrorMessage("DkAnimationManager::SetAnimation: Animation %s not found", name.c_str());
    return index;
}

void DkAnimationManager::StopCurrentSounds() {
    if (const AnimationRecord* a = Current())
        for (const AnimSoundPtr& s : a->sounds)
            if (s && s->IsPlaying()) s->Stop();
}

void DkAnimationManager::StartLooping(const AnimationRecord& a) {
    for (const AnimSoundPtr& s : a.sounds) {
        if (!s) continue;
        s->SetLoop(true);
        PlayOrReport(*s);
    }
}

void DkAnimationManager::PlayOnce(const std::vector<AnimSoundPtr>& sounds) {
    for (const AnimSoundPtr& s : sounds) {
        if (!s) continue;
        s->SetLoop(false);
        PlayOrReport(*s);
    }
}

void DkAnimationManager::FireFrames(const AnimationRecord& a, int32_t first, int32_t last) {
    if (first < 0) first = 0;
    if (last >= int32_t(a.frames.size())) last = int32_t(a.frames.size()) - 1;
    for (int32_t f = first; f <= last; ++f) PlayOnce(a.frames[size_t(f)].sounds);
}

int32_t DkAnimationManager::KeyAt(const AnimationRecord& a, float position) const {
    return a.frames.empty() ? 0 : a.frames[size_t(FrameIndex(a, position))].key;
}

// Steps by zero with the pending flag off, so selection settles state (an empty animation becomes
// finished) without playing anything. The flag is then raised, so the first Update with a positive
// dt plays the selection's sounds once.
void DkAnimationManager::FirstUpdate() {
    firstUpdatePending_ = false;
    Update(0.0f);
    firstUpdatePending_ = true;
}

bool DkAnimationManager::SetAnimation(int32_t index, float speed) {
    StopCurrentSounds();
    if (!IndexValid(index)) {
        kav::ErrorMessage("DkAnimationManager::SetAnimation: Animation %d does not exist", index);
        return false;
    }
    const AnimationRecord& a = table_->animations[size_t(index)];
    loopCount_ = 0;
    current_ = index;
    finished_ = false;
    position_ = 0;
    blending_ = false;
    speed_ = speed < 0 ? a.fps : speed;
    StartLooping(a);
    FirstUpdate();
    return true;
}

bool DkAnimationManager::SetAnimation(const std::string& name, float speed) {
    const int32_t index = Lookup(name);
    return index >= 0 && SetAnimation(index, speed);
}

bool DkAnimationManager::SetAnimationInterpolated(int32_t index, float time, bool randomStart, float speed) {
    StopCurrentSounds();
    blendProgress_ = 0;
    blendTime_ = time;
    if (!IndexValid(index)) {
        kav::ErrorMessage("DkAnimationManager::SetAnimation: Animation %d does not exist", index);
        return false;
    }
    // A blend needs a pose to start from and a positive length (a negative one never ends).
    const AnimationRecord* from = Current();
    // Falls back to an immediate selection at the same speed when there is no current animation,
    // no position is shown, or the time is below 0.0001 (NaN included).
    if (!from || position_ < 0 || !(time >= 0.0001f)) return SetAnimation(index, speed);
    const AnimationRecord& a = table_->animations[size_t(index)];
    if (blending_)
        std::printf("WARNING: Interpolating animation %s, while the character is already interpolating to animation %s\n",
                    a.name.c_str(), from->name.c_str());
    // Captured before current_ changes, because GetKeys blends from this key while reading the new
    // animation's frames.
    fromKey_ = KeyAt(*from, position_);
    current_ = index;
    finished_ = false;
    position_ = 0;
    loopCount_ = 0;
    blending_ = true;
    speed_ = speed < 0 ? a.fps : speed;
    if (randomStart) position_ = float(a.frames.size()) * float(random_->Next()) / 32768.0f;
    FirstUpdate();
    return true;
}

bool DkAnimationManager::SetAnimationInterpolated(const std::string& name, float time, float speed) {
    const int32_t index = Lookup(name);
    if (index < 0) return false;
    // Starts the new record's sounds before the index form stops the current ones; if that form
    // falls back to SetAnimation, they are started once more.
    StartLooping(table_->animations[size_t(index)]);
    return SetAnimationInterpolated(index, time, false, speed);
}

bool DkAnimationManager::SetAnimationInterpolatedRandom(const std::string& name, float time, float speed) {
    const int32_t index = Lookup(name);
    if (index < 0) return false;
    StartLooping(table_->animations[size_t(index)]);
    return SetAnimationInterpolated(index, time, true, speed);
}

void DkAnimationManager::Update(float dt) {
    if (finished_) return;
    if (!std::isfinite(dt)) dt = 0;
    AnimationRecord* a = CurrentRecord();
    if (!a) {
        position_ = -1;
        return;
    }
    const int32_t count = int32_t(a->frames.size());
    if (count == 0) {
        position_ = -1;
        finished_ = true;
        return;
    }
    if (blending_) {
        // blendProgress_ can only grow here because blendTime_ is at least 0.0001 whenever
        // blending_ is set; the frame position stays put until progress reaches 1.
        blendProgress_ += dt / blendTime_;
        if (blendProgress_ < 1.0f) return;
        blending_ = false;
        // Time left over past the end of the blend feeds the frame step: with a 0.5 s blend at
        // progress 0.8 and dt 0.2, progress becomes 1.2 and 0.1 s advances the frames.
        dt = blendTime_ * (blendProgress_ - 1.0f);
    }
    if (count == 1 && std::fabs(a->fps) < 0.0001f) {
        finished_ = true;
        return;
    }
    const float old = position_;
    position_ += dt * speed_;
    if (!std::isfinite(position_) || position_ < 0) position_ = 0;
    if (a->loop) {
        if (std::floor(position_) >= float(count)) {
            // Whole loops at once, so a long step costs no more than a short one.
            const float loops = std::floor(position_ / float(count));
            loopCount_ += int32_t(loops);
            position_ -= loops * float(count);
            // With 4 frames, a position of 9.5 adds 2 loops and leaves 1.5. This loop catches what
            // float rounding in the division leaves at or past the end.
            while (std::floor(position_) >= float(count)) {
                ++loopCount_;
                position_ -= float(count);
            }
            if (position_ < 0) position_ = 0;
        }
    } else if (std::floor(position_) >= float(count)) {
        position_ = float(count - 1);
        finished_ = true;
    }
    if (a->frameSoundsEnabled) {
        const int32_t oldFrame = FrameIndex(*a, old), newFrame = FrameIndex(*a, position_);
        // A drop in position means a wrap. The frames after the old one up to the end fire, then,
        // when looping, frames 0 through the new one; with 4 frames, going from 3.2 to 1.5 fires
        // frames 0 and 1. The old frame itself never fires again.
        if (old > position_) {
            FireFrames(*a, oldFrame + 1, count - 1);
            if (a->loop) FireFrames(*a, 0, newFrame);
        } else {
            FireFrames(*a, oldFrame + 1, newFrame);
        }
    }
    // Runs once per selection, on the first positive step that gets this far. It plays the
    // record's own sounds with looping turned off, along with the sounds of the frame reached.
    if (firstUpdatePending_ && dt > 0) {
        PlayOnce(a->sounds);
        if (position_ >= 0) PlayOnce(a->frames[size_t(FrameIndex(*a, position_))].sounds);
        firstUpdatePending_ = false;
    }
}

AnimationKeys DkAnimationManager::GetKeys() const {
    AnimationKeys keys;
    const AnimationRecord* a = Current();
    if (!a || a->frames.empty()) return keys;
    const int32_t count = int32_t(a->frames.size());
    const int32_t frame = FrameIndex(*a, position_);
    // While blending, t is the blend progress between the captured key and the new animation's
    // frame at the position.
    if (blending_) {
        keys.from = fromKey_;
        keys.to = a->frames[size_t(frame)].key;
        keys.t = blendProgress_;
        return keys;
    }
    keys.from = a->frames[size_t(frame)].key;
    // At the last frame, a looping animation leads into frame 0 and any other holds its last key;
    // t is the fraction of the way to the next frame.
    if (frame < count - 1)
        keys.to = a->frames[size_t(frame + 1)].key;
    else
        keys.to = a->loop ? a->frames[0].key : a->frames[size_t(count - 1)].key;
    keys.t = position_ >= 0 ? position_ - std::floor(position_) : 0.0f;
    return keys;
}

void DkAnimationManager::SetAnimationLoop(bool loop) {
    AnimationRecord* a = CurrentRecord();
    if (!a) return;
    a->loop = loop;
    if (loop) finished_ = false;
}

void DkAnimationManager::SetAnimationSpeed(float fps) {
    AnimationRecord* a = CurrentRecord();
    if (!a) return;
    // Time runs forwards only: a negative speed would step before the first frame.
    if (!(fps >= 0.0f) || !std::isfinite(fps)) fps = 0.0f;
    // The speed is written into the shared record. It therefore also reaches managers sharing the
    // table and later selections that use the animation's own fps.
    a->fps = fps;
    speed_ = fps;
}

void DkAnimationManager::SetFramePosition(float position) {
    if (!(position >= 0.0f)) position = 0;
    // Positions at or past the frame count are ignored; with no current animation the count is -1,
    // so every position is ignored.
    if (position < float(GetFrameCount())) position_ = position;
}

int32_t DkAnimationManager::GetFrameCount() const {
    if (table_->animations.empty()) return -1;
    const AnimationRecord* a = Current();
    return a ? int32_t(a->frames.size()) : -1;
}

int32_t DkAnimationManager::GetCurrentFrameKey() const {
    const AnimationRecord* a = Current();
    if (!a || a->frames.empty() || position_ < 0) return -1;
    return KeyAt(*a, position_);
}

const AnimationRecord* DkAnimationManager::GetAnimationInfo(const std::string& name) const {
    const int32_t index = table_->Find(name);
    return index < 0 ? nullptr : &table_->animations[size_t(index)];
}

bool DkAnimationManager::HasAnimation(const std::string& name) const { return table_->Find(name) >= 0; }

void DkAnimationManager::SetSoundVolume(int volume) {
    for (const AnimationRecord& a : table_->animations) {
        for (const AnimSoundPtr& s : a.sounds)
            if (s) s->SetVolume(volume);
        for (const AnimationFrame& f : a.frames)
            for (const AnimSoundPtr& s : f.sounds)
                if (s) s->SetVolume(volume);
    }
}

void DkAnimationManager::SetSoundPause(bool pause) {
    for (const AnimationRecord& a : table_->animations) {
        for (const AnimSoundPtr& s : a.sounds)
            if (s) s->Pause(pause);
        for (const AnimationFrame& f : a.frames)
            for (const AnimSoundPtr& s : f.sounds)
                if (s) s->Pause(pause);
    }
}
