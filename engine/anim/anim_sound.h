// The sound side of an animation as the animation manager sees it: something that can be
// started once or looping, stopped, paused and given a volume. The owner of the manager
// decides what plays (the effects of a sound bank on a real device, a recorder in tests).
#pragma once
#include <memory>

class AnimSound {
public:
    virtual ~AnimSound() = default;
    virtual void SetLoop(bool loop) = 0;
    // False when the sound refused to start.
    virtual bool Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void Pause(bool pause) = 0;
};
using AnimSoundPtr = std::shared_ptr<AnimSound>;
