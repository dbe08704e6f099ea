// Frame animations shared by 2D view objects and 3D meshes: named sequences of frame keys
// (an image index of a 2D object, a keyframe number of a skeleton) with a speed, a loop flag
// and the sounds that fire when the animation starts or a frame is reached.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_sound.h"

struct AnimationFrame {
    int32_t key = 0;
    std::vector<AnimSoundPtr> sounds;
};

struct AnimationRecord {
    std::string name;
    float fps = 0;  // never negative once loaded
    bool loop = false;
    bool frameSoundsEnabled = true;
    std::vector<AnimationFrame> frames;
    std::vector<AnimSoundPtr> sounds;  // the animation's own sounds, started when it is selected
};

struct AnimationTable {
    std::vector<AnimationRecord> animations;  // in file order
    std::map<std::string, int32_t> names;     // a later animation of the same name takes it over

    void Clear() {
        animations.clear();
        names.clear();
    }
    // Index of the named animation, -1 when there is none.
    int32_t Find(const std::string& name) const {
        auto it = names.find(name);
        return it == names.end() ? -1 : it->second;
    }
    void Append(AnimationRecord record) {
        names[record.name] = int32_t(animations.size());
        animations.push_back(std::move(record));
    }
};
using AnimationTablePtr = std::shared_ptr<AnimationTable>;
