// LoadImageInMemory over damaged pictures (DDS, PNG, JPEG, BMP, TGA), with each option set.
#include <cstdint>

#include "2d/texture_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::ImageLoadOptions options[] = {
        {true, gfx::FMT_A4R4G4B4},
        {false, gfx::FMT_A8R3G3B2},
    };
    for (const auto& o : options) kav::LoadImageInMemory(data, size, o);
    kav::DxtVariant(data, size);
    return 0;
}
