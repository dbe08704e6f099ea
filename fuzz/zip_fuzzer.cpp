// FileZipArchive over a damaged archive: open, list, read every entry, extract one.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "resources/file_zip_archive.h"

namespace {

void ReadEntry(kav::FileZipArchive& zip, const std::string& name) {
    if (!zip.OpenEntry(name)) return;
    std::vector<uint8_t> buffer(8191);
    size_t total = 0;
    for (;;) {
        int32_t n = zip.Read(buffer.data(), int32_t(buffer.size()));
        if (n <= 0) break;
        total += size_t(n);
        if (total > (64u << 20)) break;
    }
    zip.CloseEntry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::FileZipArchive zip(kav::fuzz::WriteInput(data, size, ".zip"));
    if (!zip.IsOpen()) return 0;
    std::vector<std::string> names;
    zip.ListEntries(names);
    for (size_t i = 0; i < names.size() && i < 16; ++i) ReadEntry(zip, names[i]);
    // Reading with no entry open, and an entry the archive lacks, must fail cleanly.
    uint8_t byte;
    zip.Read(&byte, 1);
    zip.OpenEntry("kavfuzz-missing");
    if (!names.empty()) {
        std::string path;
        if (zip.ExtractToTemp(names.front(), path)) ::unlink(path.c_str());
    }
    return 0;
}
