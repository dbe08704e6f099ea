// DDS files: the uncompressed formats described by channel masks, and DXT1..DXT5.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "2d/image.h"

namespace kav {

// Reads the DDS file in `data` into `out` (every mip level the file holds, each checked
// against the bytes present). False, with the reason in `why`, for anything else.
bool ReadDds(const uint8_t* data, size_t size, CpuImage& out, std::string& why);

// True when `data` starts with the DDS magic.
bool IsDds(const uint8_t* data, size_t size);

}  // namespace kav
