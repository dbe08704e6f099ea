/*
 * Builds candidate temporary names from rand() in the platform temp folder, seeding once per
 * process through call_once. It returns the first name at which nothing exists and does not create
 * the file.
 */
#include "resources/temp_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/system.h"

namespace kav {

void SeedRandomOnce() {
    static std::once_flag once;
    std::call_once(once, [] { std::srand(unsigned(std::time(nullptr))); });
}

std::optional<std::string> TempFileName(const std::string& extension) {
    constexpr int kAttempts = 1000;
    SeedRandomOnce();
    const std::string folder = platform::TempFolder();
    for (int i = 0; i < kAttempts; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "kav%08x.", unsigned(std::rand()));
        std::string path = folder + name + extension;
        struct stat st {};
        // Any lstat failure, not only a missing file, counts as a free name.
        if (::lstat(path.c_str(), &st) != 0) return path;
    }
    return std::nullopt;
}

}  // namespace kav
