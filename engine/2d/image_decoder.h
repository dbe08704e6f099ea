// PNG, JPEG, BMP and TGA pictures through stb_image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "2d/image.h"

namespace kav {

// One level in A8R8G8B8 (bytes B, G, R, A) when the file has an alpha channel, else in
// X8R8G8B8 with the unused byte 0xFF. False, with stb_image's reason in `why`, otherwise.
bool DecodePicture(const uint8_t* data, size_t size, CpuImage& out, std::string& why);

}  // namespace kav
