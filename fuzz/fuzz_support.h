// Helpers shared by the fuzz targets. The loaders report every damaged input on the error
// channel (stderr); run_fuzzers.sh closes stderr for the targets (-close_fd_mask=2), while
// libFuzzer and the sanitizers keep reporting on a copy of it.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kav::fuzz {

// Loaders that only open paths get the input through one file per process, rewritten for
// every input (the folder is $TMPDIR, else /tmp).
inline const std::string& InputPath(const char* extension) {
    static const std::string path = [extension] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/kavfuzz_" +
               std::to_string(getpid()) + extension;
    }();
    return path;
}

inline const std::string& WriteInput(const uint8_t* data, size_t size, const char* extension) {
    const std::string& path = InputPath(extension);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace kav::fuzz
