// Sound effects of a sound bank as the animation manager plays them.
#pragma once
#include <memory>
#include <vector>

#include "anim/anim_sound.h"
#include "audio/bsnd_sfx.h"
#include "audio/sound_bank.h"

class SfxAnimSound : public AnimSound {
public:
    explicit SfxAnimSound(std::shared_ptr<BSndSfx> sfx) : sfx_(std::move(sfx)) {}
    void SetLoop(bool loop) override { sfx_->SetLoop(loop); }
    bool Play() override { return sfx_->Play(); }
    void Stop() override { sfx_->Stop(); }
    bool IsPlaying() override { return sfx_->IsPlaying(); }
    void SetVolume(int volume) override { sfx_->SetVolume(volume); }
    void Pause(bool pause) override { sfx_->Pause(pause); }
    const std::shared_ptr<BSndSfx>& Sfx() const { return sfx_; }

private:
    std::shared_ptr<BSndSfx> sfx_;
};

namespace kav {

// One AnimSound per effect of the bank: objects that name the same entry play one sound.
std::vector<AnimSoundPtr> AnimSoundsOf(const SoundBank& bank);
// The same on duplicates of the bank's effects (sharing their data), for an owner that must
// play its sounds independently of every other user of the bank.
std::vector<AnimSoundPtr> DuplicateAnimSounds(const SoundBank& bank);

}  // namespace kav
