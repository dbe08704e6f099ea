// ReadBkgData over a damaged background: the tile count must match the grid when it succeeds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "location/view_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::Reader read = kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data), size));
    std::optional<kav::BkgData> bkg = kav::ReadBkgData(read, kav::ImageLoadOptions{});
    if (bkg && bkg->tiles.size() != bkg->header.Columns() * bkg->header.Rows()) std::abort();
    return 0;
}
