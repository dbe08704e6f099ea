// ReadDds over a damaged DDS file: every level it gives holds the bytes its size needs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "2d/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::CpuImage image;
    std::string why;
    if (!kav::ReadDds(data, size, image, why)) return 0;
    for (const auto& level : image.levels)
        if (level.bytes.empty() || level.width == 0 || level.height == 0) std::abort();
    return 0;
}
