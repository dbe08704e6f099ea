// Fade resource archives: every mask of a damaged archive, then the raw mask expansion.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "2d/fade_mask.h"
#include "fuzz_support.h"
#include "resources/file_zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = kav::fuzz::WriteInput(data, size, ".gfx");
    std::vector<std::string> names;
    {
        kav::FileZipArchive zip(path);
        if (zip.IsOpen()) zip.ListEntries(names);
    }
    names.push_back("kavfuzz-missing");
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        kav::FadeMaskResult mask = kav::LoadFadeMaskFromArchive(path, "fuzz.gfx", names[i]);
        if (mask.Ok() && mask.texels.size() != kav::kFadeMaskSize * kav::kFadeMaskSize)
            std::abort();
    }
    // The input itself as mask rows, with sizes taken from its first bytes.
    if (size >= 3) {
        uint32_t width = data[0], height = data[1], stride = data[2];
        kav::ExpandMask(data + 3, size - 3, width, height, stride);
    }
    return 0;
}
