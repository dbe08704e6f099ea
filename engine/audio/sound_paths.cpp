#include "audio/sound_paths.h"

#include "resources/paths.h"
#include "resources/search_roots.h"

namespace audio {

// Absolute names are taken as they are (matched ignoring case on disk); relative ones are
// looked up in the game's search roots. Failure is silent here: the caller answers false.
std::string ResolveSoundPath(const std::string& path) {
    std::string slashed = kav::ToSlashes(path);
    if (!slashed.empty() && slashed[0] == '/') return kav::NativePath(slashed);
    if (auto found = kav::ResolvePath(slashed, false)) return *found;
    return kav::NativePath(slashed);
}

}  // namespace audio
