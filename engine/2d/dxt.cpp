/*
 * Checks a DXT level's size, decodes it with the graphics library into BGRA, then swaps blue and
 * red in each texel to give RGBA.
 */
#include "2d/dxt.h"

#include <utility>

#include "2d/pixel_format.h"
#include "platform/gfx/texture_formats.h"

namespace kav {

bool DecodeDxt(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
               uint32_t height, std::vector<uint8_t>& rgba) {
    if (!IsDxt(format) || size < LevelBytes(format, width, height)) return false;
    rgba.assign(size_t(width) * height * 4, 0);
    gfx::ExpandToBgra(format, data, width, height, rgba.data());
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    return true;
}

}  // namespace kav
