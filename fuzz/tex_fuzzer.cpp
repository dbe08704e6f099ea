// ReadTexRecord over a damaged TEX record, with and without compressed textures.
#include <cstdint>
#include <string>

#include "2d/texture_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kav::ImageLoadOptions options[] = {
        {true, gfx::FMT_A4R4G4B4},
        {false, gfx::FMT_A8R8G8B8},
    };
    for (const auto& o : options) {
        kav::Reader read = kav::MakeMemoryReader(bytes);
        kav::ReadTexRecord(read, o);
    }
    return 0;
}
