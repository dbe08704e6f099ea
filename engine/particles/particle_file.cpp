/*
 * Parses a particle file: a three-byte kind tag, then a start marker and fixed system and emitter
 * blocks. Spray and explosion files then carry a spray block, and every file ends with a counted
 * list of TEX image records and an end marker. ReadParticleFile reads the tag and hands the rest
 * to ReadParticleBlocks, which stops at the first failure and reports it as a ParticleReadError,
 * leaving the fields read before it filled in. Each block reader uses one FieldReader and checks
 * its Ok state once at the end, so a short read anywhere fails the whole block.
 */
#include "particle_file.h"

#include <algorithm>
#include <cstring>

namespace kav {

namespace {

constexpr char kStartMarker[] = "PSYS_START";
constexpr char kEndMarker[] = "PSYS_END";
// TEX image data are read in pieces, so a damaged length fails at the end of the data
// instead of allocating what it claims.
constexpr int32_t kTextureChunk = 64 * 1024;

// Reads exactly strlen(marker) bytes and compares them; the 16-byte buffer fits either marker (10
// and 8 bytes). A short read or any differing byte gives false.
bool ReadMarker(Reader& read, const char* marker) {
    const int32_t n = int32_t(std::strlen(marker));
    char got[16];
    return ReadExact(read, got, n) && std::memcmp(got, marker, size_t(n)) == 0;
}

// Reads n consecutive floats; the 8x3 corners array is filled this way as 24 contiguous floats.
void ReadFloats(FieldReader& f, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = f.F32();
}

// Field order follows the 120-byte layout: 12 bytes of u32, 1 flag byte, 3 padding bytes, 4 for
// fixSizeValue, 96 for corners and 4 for directionViewX.
bool ReadSystemBlock(Reader& read, ParticleSystemBlock& s) {
    FieldReader f(read);
    s.maxSprite = f.U32();
    s.liveCount = f.U32();
    s.due = f.U32();
    s.fixSize = f.U8();
    f.Bytes(s.padding, 3);
    s.fixSizeValue = f.F32();
    ReadFloats(f, &s.corners[0][0], 24);
    s.directionViewX = f.F32();
    return f.Ok();
}

// Reads 37 floats in file order (37 * 4 = 148 bytes). Snow and spray readings share these
// positions, so every field is read whatever the kind.
bool ReadEmitterBlock(Reader& read, ParticleEmitterBlock& e) {
    FieldReader f(read);
    e.unused0 = f.F32();
    e.sizeSpriteStart = f.F32();
    e.sizeSpriteVar = f.F32();
    e.sizeSpriteEnd = f.F32();
    e.savedTimer = f.F32();
    e.flakeAlpha = f.F32();
    ReadFloats(f, e.wind, 3);
    ReadFloats(f, e.unused36, 3);
    ReadFloats(f, e.position, 3);
    ReadFloats(f, e.direction, 3);
    ReadFloats(f, e.speed, 3);
    e.unused84 = f.F32();
    e.lifeMax = f.F32();
    e.lifeVar = f.F32();
    e.alphaStart = f.F32();
    e.alphaEnd = f.F32();
    e.alphaVar = f.F32();
    ReadFloats(f, e.flakeBoxMin, 3);
    ReadFloats(f, e.flakeBoxMax, 3);
    ReadFloats(f, e.flakeColor, 4);
    return f.Ok();
}

// The single bytes between floats make this block packed: 8 + 12 + 8 + 2 + 4 + 3 + 12 + 1 + 32 + 8
// + 24 = 114 bytes.
bool ReadSprayBlock(Reader& read, ParticleSprayBlock& s) {
    FieldReader f(read);
    s.remainder = f.F32();
    s.spriteForSec = f.U32();
    s.gravityStart = f.F32();
    s.gravityEnd = f.F32();
    s.gravityVar = f.F32();
    s.speedValue = f.F32();
    s.speedValueVar = f.F32();
    s.movToDir = f.U8();
    s.loop = f.U8();
    s.timeEmission = f.F32();
    f.Bytes(s.forceCoord, 3);
    ReadFloats(f, s.force, 3);
    s.boxEnable = f.U8();
    ReadFloats(f, s.srcColor, 4);
    ReadFloats(f, s.dstColor, 4);
    s.colorVar = f.F32();
    s.theta = f.F32();
    ReadFloats(f, s.boxMin, 3);
    ReadFloats(f, s.boxMax, 3);
    return f.Ok();
}

// "TEX", u32 length N, N bytes of an image file.
bool ReadTexture(Reader& read, std::string& image) {
    uint32_t length = 0;
    if (!ReadTag(read, "TEX") || !ReadU32(read, length)) return false;
    image.clear();
    uint32_t left = length;
    // Grows the string one chunk at a time. A length of 150000 reads 65536, 65536, then 18928
    // bytes, so a length larger than the data fails on the read that runs out.
    while (left > 0) {
        const int32_t n = int32_t(std::min<uint32_t>(left, kTextureChunk));
        const size_t at = image.size();
        image.resize(at + size_t(n));
        if (!ReadExact(read, image.data() + at, n)) return false;
        left -= uint32_t(n);
    }
    // A zero-length record reads no data but still counts as damaged.
    return length > 0;
}

}  // namespace

// Only the first three bytes are compared, so the tag needs no terminator.
std::optional<ParticleKind> ParticleKindFromTag(const char* tag) {
    if (std::memcmp(tag, "SRY", 3) == 0) return ParticleKind::Spray;
    if (std::memcmp(tag, "SNW", 3) == 0) return ParticleKind::Snow;
    if (std::memcmp(tag, "EXP", 3) == 0) return ParticleKind::Explosion;
    return std::nullopt;
}

const char* ParticleKindTag(ParticleKind kind) {
    switch (kind) {
        case ParticleKind::Spray: return "SRY";
        case ParticleKind::Snow: return "SNW";
        case ParticleKind::Explosion: return "EXP";
    }
    return "???";
}

const char* ParticleReadErrorText(ParticleReadError e) {
    switch (e) {
        case ParticleReadError::None: return "no error";
        case ParticleReadError::StartMarker: return "start marker missing";
        case ParticleReadError::Truncated: return "block cut short";
        case ParticleReadError::TooManySlots: return "too many particle slots";
        case ParticleReadError::Texture: return "damaged texture";
        case ParticleReadError::EndMarker: return "end marker missing";
    }
    return "unknown error";
}

ParticleReadError ReadParticleBlocks(Reader& read, ParticleKind kind, ParticleParams& p) {
    if (!ReadMarker(read, kStartMarker)) return ParticleReadError::StartMarker;
    if (!ReadSystemBlock(read, p.system)) return ParticleReadError::Truncated;
    // The slot count is clamped before the error returns, so the params keep a bounded value
    // although reading stops before the emitter block.
    if (p.system.maxSprite > kMaxParticleSlots) {
        p.system.maxSprite = kMaxParticleSlots;
        return ParticleReadError::TooManySlots;
    }
    if (!ReadEmitterBlock(read, p.emitter)) return ParticleReadError::Truncated;
    // Snow files have no spray block, so p.spray keeps whatever it held before.
    if (kind != ParticleKind::Snow && !ReadSprayBlock(read, p.spray)) return ParticleReadError::Truncated;
    uint32_t count = 0;
    if (!ReadU32(read, count)) return ParticleReadError::Truncated;
    // Textures are replaced, not appended, and a failing record empties the list so no partial
    // list is left.
    p.textures.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string image;
        if (!ReadTexture(read, image)) {
            p.textures.clear();
            return ParticleReadError::Texture;
        }
        p.textures.push_back(std::move(image));
    }
    // A missing end marker still leaves every block and texture read.
    if (!ReadMarker(read, kEndMarker)) return ParticleReadError::EndMarker;
    return ParticleReadError::None;
}

std::optional<ParticleFile> ReadParticleFile(Reader& read, ParticleReadError* error, bool* unknownTag) {
    // Both out-params are reset first, so callers see defined values on every path.
    if (error) *error = ParticleReadError::None;
    if (unknownTag) *unknownTag = false;
    char tag[3];
    std::optional<ParticleKind> kind;
    // A tag cut short leaves kind empty and is reported as an unknown tag, with *error still None.
    if (ReadExact(read, tag, 3)) kind = ParticleKindFromTag(tag);
    if (!kind) {
        if (unknownTag) *unknownTag = true;
        return std::nullopt;
    }
    ParticleFile file;
    file.kind = *kind;
    const ParticleReadError e = ReadParticleBlocks(read, *kind, file.params);
    if (error) *error = e;
    // Any block error discards the whole parsed file.
    if (e != ParticleReadError::None) return std::nullopt;
    return file;
}

}  // namespace kav
