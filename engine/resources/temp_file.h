// Temporary file names, for libraries that need a real file.
#pragma once
#include <optional>
#include <string>

namespace kav {

// Seeds the C library's random generator with the current time, once per process.
void SeedRandomOnce();

// A name "<temp folder>kav<8 lower-case hex digits>.<extension>" that no file has yet, trying
// up to 1000 random numbers; none when all of them are taken.
std::optional<std::string> TempFileName(const std::string& extension);

}  // namespace kav
