// The SND and S3D sound banks of object, character, location and item files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/bsnd_sfx.h"
#include "resources/reader.h"

class BSound;
class BSound3D;

template <typename Sfx>
struct SoundBankOf {
    std::vector<std::shared_ptr<Sfx>> sounds;
    std::vector<std::string> names;
};
using SoundBank = SoundBankOf<BSndSfx>;
using SoundBank3D = SoundBankOf<BSndSfx3D>;

// Where a caller keeps the sound files' bytes instead of having them freed after loading.
using SoundDataList = std::vector<std::shared_ptr<std::vector<uint8_t>>>;

// Reads one bank from `read` (strictly sequentially). A missing tag writes
// "LoadSound SND not found\n" (or S3D) to the debugger output; a missing tag or a bank cut
// short gives an empty bank.
SoundBank LoadSound(BSound& device, kav::Reader& read, SoundDataList* keepData = nullptr);
SoundBank3D LoadSound3D(BSound3D& device, kav::Reader& read, SoundDataList* keepData = nullptr);
