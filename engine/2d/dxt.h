// Decoding of DXT1/3/5 blocks on the CPU, for devices without compressed textures and for
// converting compressed images into other formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace kav {

// One 4x4 block -> 16 RGBA texels (row by row). `format` is FMT_DXT1..FMT_DXT5 (DXT2 and
// DXT4 decode like DXT3 and DXT5).
void DecodeDxtBlock(gfx::Format format, const uint8_t* block, uint8_t rgba[64]);

// A whole level -> width x height RGBA bytes. False when `size` is below the level's size.
bool DecodeDxt(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
               uint32_t height, std::vector<uint8_t>& rgba);

}  // namespace kav
