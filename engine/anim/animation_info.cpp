/*
 * Builds the scripts' Animation from a loaded record by copying its name, speed, loop flag and
 * each frame's key and dropping all sounds; __repr__ prints the speed with "%f".
 */
#include "anim/animation_info.h"

#include <cstdio>

std::string Animation::__repr__() const {
    char fps[64];
    std::snprintf(fps, sizeof fps, "%f", double(this->fps));
    return "Animation(name=" + name + ", fps=" + fps + ", loop=" + (bLoop ? "true" : "false") + ")";
}

Animation Animation::Of(const AnimationRecord& record) {
    Animation a;
    a.name = record.name;
    a.fps = record.fps;
    a.bLoop = record.loop;
    a.frames.reserve(record.frames.size());
    for (const AnimationFrame& f : record.frames) a.frames.push_back(uint32_t(f.key));
    return a;
}
