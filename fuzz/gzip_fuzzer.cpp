// FileGZip over a damaged file: every read ends in bytes, the end or an error.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "resources/file_gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::FileGZip file(kav::fuzz::WriteInput(data, size, ".gz"));
    if (!file.IsOpen()) return 0;
    // Odd piece sizes so reads end inside the stream's blocks and members.
    std::vector<uint8_t> buffer(4099);
    size_t total = 0;
    for (int32_t piece = 1;; piece = piece * 3 % 4099 + 1) {
        int32_t n = file.Read(buffer.data(), piece);
        if (n <= 0 || n > piece) break;
        total += size_t(n);
        if (total > (64u << 20)) break;  // a stream of zeros may inflate a long way
    }
    return 0;
}
