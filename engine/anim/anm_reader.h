// The ANM block that fills an animation table, in its two forms: with slot names and sound
// indices (2D objects, and meshes given a sound bank) or plain (frame keys only).
#pragma once
#include <cstdint>
#include <vector>

#include "anim/animation_table.h"
#include "resources/reader.h"

namespace kav {

// Clears `table` and reads one block. With `soundBank` the block is read in the form with
// sounds and its sound indices refer to the bank; without it the plain form is read.
// Returns the number of animations, or -1 after logging why; the animations read before a
// failure stay in the table.
int32_t ReadAnimationBlock(Reader& read, AnimationTable& table,
                           const std::vector<AnimSoundPtr>* soundBank);

}  // namespace kav
