/*
 * Wraps each effect of a sound bank in an SfxAnimSound, in the bank's order, either sharing the
 * bank's effects or playing on duplicates of them.
 */
#include "location/sfx_sound.h"

namespace kav {

std::vector<AnimSoundPtr> AnimSoundsOf(const SoundBank& bank) {
    std::vector<AnimSoundPtr> sounds;
    sounds.reserve(bank.sounds.size());
    // Empty entries stay null, so the result lines up index for index with the bank.
    for (const auto& sfx : bank.sounds)
        sounds.push_back(sfx ? std::make_shared<SfxAnimSound>(sfx) : nullptr);
    return sounds;
}

std::vector<AnimSoundPtr> DuplicateAnimSounds(const SoundBank& bank) {
    std::vector<AnimSoundPtr> sounds;
    sounds.reserve(bank.sounds.size());
    for (const auto& sfx : bank.sounds) {
        std::shared_ptr<BSndSfx> copy = sfx ? sfx->Duplicate() : nullptr;
        if (!copy) copy = sfx;  // no duplicate possible (no device): share the effect
        sounds.push_back(copy ? std::make_shared<SfxAnimSound>(copy) : nullptr);
    }
    return sounds;
}

}  // namespace kav
