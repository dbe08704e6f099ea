// The character file (CHR): "CHR", u16 version (3, 4 or 5), a texture bank (FRM), from
// version 4 a sound bank (SND), the body mesh (MSH), then "SPD" and two speed parameters,
// "SIZE" and the box (width, height, depth), in version 5 the box offset (x, y, z), and the
// default interpolation time (optional: 0.125 when the file ends before it).
//
// The banks and the mesh are read by the caller's section readers, so this walk needs no
// device: the character reads them onto the engine's device and sound system, the tests
// and the fuzz target with the file halves.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "resources/reader.h"

namespace kav {

struct ChrSections {
    // Each reads its section from the reader, strictly sequentially; false on failure.
    std::function<bool(Reader&)> textures;
    std::function<bool(Reader&)> sounds;  // versions 4 and 5 only
    // Versions 3..5: reads the mesh (with the sound bank read before, empty in version 3).
    std::function<bool(Reader&)> mesh;
    // Version 3 only, before the mesh.
    std::function<void()> oldVersion;
};

struct ChrFile {
    uint16_t version = 0;
    float speed[2] = {0, 0};
    float box[3] = {0, 0, 0};
    bool hasBoxOffset = false;  // version 5
    float boxOffset[3] = {0, 0, 0};
    float interpolationTime = 0.125f;
};

enum class ChrStatus {
    Ok,
    InvalidHeader,   // not "CHR" (or shorter than its tag)
    TextureBank,     // no version or the texture bank failed
    TooNew,          // version above 5
    TooOld,          // version below 3
    NoMesh,          // the sound bank or the mesh failed
    NoSpd,           // "SPD" or its two values missing
    NoSize,          // "SIZE", the box or the version-5 offset missing
};

constexpr uint16_t kChrMinVersion = 3, kChrMaxVersion = 5;

// Walks one file. `out` holds what was read up to the failure.
ChrStatus ReadChr(Reader& read, const ChrSections& sections, ChrFile& out);

// The message of a failed status for the file `path` (the version for TooNew / TooOld);
// empty for Ok.
std::string ChrStatusMessage(ChrStatus status, const std::string& path, uint16_t version);

// Steps over an SND bank without decoding it (the fuzz target and tools): "SND" after a u16,
// i32 count, per sound u16 name length, name, u32 data length, data. False when cut short.
bool SkipSoundBank(Reader& read);

}  // namespace kav
