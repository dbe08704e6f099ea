// ReadFrmBank over a damaged FRM bank: a failure leaves the bank empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "2d/texture_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::Reader read =
        kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<kav::CpuImage> bank;
    if (!kav::ReadFrmBank(read, kav::ImageLoadOptions{}, bank) && !bank.empty()) std::abort();
    return 0;
}
