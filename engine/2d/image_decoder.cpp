#include "2d/image_decoder.h"

#include <climits>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// No texture the device takes is larger; a damaged header cannot ask for more memory.
#define STBI_MAX_DIMENSIONS 8192
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>

namespace kav {

bool DecodePicture(const uint8_t* data, size_t size, CpuImage& out, std::string& why) {
    out = CpuImage{};
    if (size == 0 || size > size_t(INT_MAX)) {
        why = "no picture data";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unknown picture format";
        return false;
    }
    const bool alpha = channels == 2 || channels == 4;
    ImageLevel level;
    level.width = uint32_t(w);
    level.height = uint32_t(h);
    level.pitch = level.width * 4;
    level.bytes.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const stbi_uc* s = pixels + i * 4;
        uint8_t* d = &level.bytes[i * 4];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = alpha ? s[3] : 0xFF;
    }
    stbi_image_free(pixels);
    out.format = alpha ? gfx::FMT_A8R8G8B8 : gfx::FMT_X8R8G8B8;
    out.levels.push_back(std::move(level));
    return true;
}

}  // namespace kav
