// Animation: the scripts' description of one animation (what characters answer to
// GetAnimationInfo): its name, the key of each frame, its speed and whether it repeats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim/animation_table.h"

struct Animation {
    std::string name;
    std::vector<uint32_t> frames;
    float fps = 0;
    bool bLoop = false;

    // "Animation(name=walk, fps=12.500000, loop=true)"
    std::string __repr__() const;
    static Animation Of(const AnimationRecord& record);
};
