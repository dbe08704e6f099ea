// DXT1..5 levels decoded on the CPU, for devices without compressed textures and for
// converting compressed images into other formats. The block decoder is the graphics
// device's (gfx::DecodeDxtBlock); this adds the size check and the RGBA byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace kav {

// A whole level -> width x height RGBA bytes. `format` is FMT_DXT1..FMT_DXT5 (DXT2 and DXT4
// decode like DXT3 and DXT5). False when `size` is below the level's size.
bool DecodeDxt(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
               uint32_t height, std::vector<uint8_t>& rgba);

}  // namespace kav
