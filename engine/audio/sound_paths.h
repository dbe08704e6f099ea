// Where the sound code finds a data file named relative to the game folder.
#pragma once
#include <string>

namespace audio {
std::string ResolveSoundPath(const std::string& path);
}
