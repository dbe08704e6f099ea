// A picture decoded on the CPU, ready to go into a device texture: the device format, and
// each mip level's bytes in that format (uncompressed rows at `pitch`, or DXT blocks).
#pragma once
#include <cstdint>
#include <vector>

#include "2d/pixel_format.h"

namespace kav {

struct ImageLevel {
    uint32_t width = 0, height = 0;
    uint32_t pitch = 0;  // bytes per row (per row of blocks for DXT)
    std::vector<uint8_t> bytes;
};

struct CpuImage {
    gfx::Format format = gfx::FMT_UNKNOWN;
    std::vector<ImageLevel> levels;

    uint32_t Width() const { return levels.empty() ? 0 : levels[0].width; }
    uint32_t Height() const { return levels.empty() ? 0 : levels[0].height; }
    // Alpha bits of the first level's format, as the blending policy reads them.
    uint32_t GetAlphaBits() const { return AlphaBits(format); }
};

}  // namespace kav
