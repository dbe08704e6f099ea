// The file half of the particle systems: SRY, EXP and SNW files read into plain records.
// No device and no simulation here, so the reader can be tested and fuzzed on its own.
//
// Layout (little-endian, possibly gzip-compressed): kind tag (3 bytes), "PSYS_START", the
// system block (120 bytes), the emitter block (148 bytes), the spray block (114 bytes, spray
// and explosion only), u32 texture count, that many TEX records, "PSYS_END".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resources/reader.h"

namespace kav {

// Numbering of the script classes' kind field.
enum class ParticleKind : int32_t { Spray = 0, Snow = 1, Explosion = 2 };

std::optional<ParticleKind> ParticleKindFromTag(const char* tag3);
const char* ParticleKindTag(ParticleKind kind);

// More slots than this are refused: a damaged count must not allocate gigabytes.
inline constexpr uint32_t kMaxParticleSlots = 1u << 18;
inline constexpr uint32_t kDefaultParticleSlots = 1000;

struct ParticleSystemBlock {  // 120 bytes
    uint32_t maxSprite = kDefaultParticleSlots;
    uint32_t liveCount = 0;    // saved run-time value, recomputed every update
    uint32_t due = 0;          // saved run-time value, recomputed every update
    uint8_t fixSize = 0;
    uint8_t padding[3] = {};
    float fixSizeValue = 0.75f;
    float corners[8][3] = {};  // bounding box around the emitter, relative to its position
    float directionViewX = 0;
};

// One block, two readings: spray/explosion fields and snow fields share positions.
struct ParticleEmitterBlock {  // 148 bytes
    float unused0 = 0;
    float sizeSpriteStart = 0;  // snow: flake size base
    float sizeSpriteVar = 0;    // snow: flake size spread
    float sizeSpriteEnd = 0;
    float savedTimer = 0;       // snow's saved timer, ignored
    float flakeAlpha = 0;
    float wind[3] = {};
    float unused36[3] = {};
    float position[3] = {};
    float direction[3] = {};
    float speed[3] = {};
    float unused84 = 0;
    float lifeMax = 0;
    float lifeVar = 0;
    float alphaStart = 0;       // spray, explosion and snow
    float alphaEnd = 0;
    float alphaVar = 0;         // spray, explosion and snow
    float flakeBoxMin[3] = {};
    float flakeBoxMax[3] = {};
    float flakeColor[4] = {};
};

struct ParticleSprayBlock {  // 114 bytes, packed
    float remainder = 0;        // fraction of a particle carried between updates
    uint32_t spriteForSec = 0;
    float gravityStart = 0, gravityEnd = 0, gravityVar = 0;
    float speedValue = 0, speedValueVar = 0;
    uint8_t movToDir = 0;
    uint8_t loop = 0;
    float timeEmission = 0;
    uint8_t forceCoord[3] = {};
    float force[3] = {};
    uint8_t boxEnable = 0;
    float srcColor[4] = {};
    float dstColor[4] = {};
    float colorVar = 0;
    float theta = 0;
    float boxMin[3] = {};
    float boxMax[3] = {};
};

inline constexpr int32_t kParticleSystemBlockSize = 120;
inline constexpr int32_t kParticleEmitterBlockSize = 148;
inline constexpr int32_t kParticleSprayBlockSize = 114;

// The parameter set a system is built from (what a file holds after its tag).
struct ParticleParams {
    ParticleSystemBlock system;
    ParticleEmitterBlock emitter;
    ParticleSprayBlock spray;
    // The image files of the TEX records, in file order; drawing uses the first.
    std::vector<std::string> textures;
};

enum class ParticleReadError {
    None,
    StartMarker,     // "PSYS_START" missing
    Truncated,       // a block or count cut short
    TooManySlots,    // maxSprite above kMaxParticleSlots (the slot count is capped)
    Texture,         // a TEX record is damaged or cut short (the list is cleared)
    EndMarker,       // "PSYS_END" missing (everything before it was read)
};
const char* ParticleReadErrorText(ParticleReadError e);

// Reads everything after the kind tag into `params`, field by field, keeping what was read
// when it fails. Snow files have no spray block.
ParticleReadError ReadParticleBlocks(Reader& read, ParticleKind kind, ParticleParams& params);

struct ParticleFile {
    ParticleKind kind = ParticleKind::Spray;
    ParticleParams params;
};
// Tag and blocks; empty on an unknown tag or any read error (its reason in *error if given).
std::optional<ParticleFile> ReadParticleFile(Reader& read, ParticleReadError* error = nullptr,
                                             bool* unknownTag = nullptr);

}  // namespace kav
