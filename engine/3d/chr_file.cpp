/*
 * Reads a CHR character file in one forward pass. The caller's ChrSections callbacks read the
 * texture bank, the sound bank and the mesh at their turn, and this code reads the version and the
 * trailing SPD, SIZE, offset and time fields into ChrFile. ChrStatusMessage turns a failed status
 * into text. SkipSoundBank is a section reader that steps over an SND bank without keeping any of
 * it.
 */
#include "3d/chr_file.h"

#include <cstdio>
#include <cstring>

namespace kav {

namespace {

// Stops at the first failed read, leaving the entries before it written.
bool ReadFloats(Reader& read, float* out, int count) {
    for (int i = 0; i < count; ++i)
        if (!ReadF32(read, out[i])) return false;
    return true;
}

// Consumes the length in chunks of at most 4096 bytes, so 10000 bytes are read as 4096, 4096 and
// 1808.
bool Skip(Reader& read, uint32_t length) {
    char buffer[4096];
    while (length > 0) {
        const uint32_t piece = length < sizeof buffer ? length : uint32_t(sizeof buffer);
        if (!ReadExact(read, buffer, int32_t(piece))) return false;
        length -= piece;
    }
    return true;
}

// A marker longer than the 8-byte buffer fails without reading anything.
bool ReadMarker(Reader& read, const char* expected) {
    const size_t length = std::strlen(expected);
    char tag[8] = {};
    return length <= sizeof tag && ReadExact(read, tag, int32_t(length)) && std::memcmp(tag, expected, length) == 0;
}

}  // namespace

ChrStatus ReadChr(Reader& read, const ChrSections& sections, ChrFile& out) {
    out = ChrFile{};
    char tag[3] = {};
    if (!ReadExact(read, tag, 3) || std::memcmp(tag, "CHR", 3) != 0) return ChrStatus::InvalidHeader;
    if (!ReadU16(read, out.version)) return ChrStatus::TextureBank;
    // The texture bank is read before the version is range-checked, so TooNew and TooOld are only
    // reported after the textures reader has succeeded.
    if (!sections.textures || !sections.textures(read)) return ChrStatus::TextureBank;
    if (out.version > kChrMaxVersion) return ChrStatus::TooNew;
    if (out.version < kChrMinVersion) return ChrStatus::TooOld;

    if (out.version == 3) {
        if (sections.oldVersion) sections.oldVersion();
    } else if (!sections.sounds || !sections.sounds(read)) {
        // A bank cut short leaves nothing sound to read the mesh from.
        return ChrStatus::NoMesh;
    }
    if (!sections.mesh || !sections.mesh(read)) return ChrStatus::NoMesh;

    if (!ReadMarker(read, "SPD") || !ReadFloats(read, out.speed, 2)) return ChrStatus::NoSpd;
    // The default is set here so that a file ending after the box keeps 0.125.
    out.interpolationTime = 0.125f;
    if (!ReadMarker(read, "SIZE") || !ReadFloats(read, out.box, 3)) return ChrStatus::NoSize;
    if (out.version == 5) {
        if (!ReadFloats(read, out.boxOffset, 3)) return ChrStatus::NoSize;
        out.hasBoxOffset = true;
    }
    float time = 0;
    // A missing final float is not an error; the status stays Ok.
    if (ReadF32(read, time)) out.interpolationTime = time;
    return ChrStatus::Ok;
}

std::string ChrStatusMessage(ChrStatus status, const std::string& path, uint16_t version) {
    char text[160];
    switch (status) {
    case ChrStatus::Ok: return {};
    case ChrStatus::InvalidHeader: return "Invalid CHR file!";
    case ChrStatus::TextureBank: return "Cannot load texture bank from file: " + path;
    case ChrStatus::TooNew:
        std::snprintf(text, sizeof text, "CHR version %u is not supported: it is too new", unsigned(version));
        return text;
    case ChrStatus::TooOld:
        std::snprintf(text, sizeof text, "CHR version %u is not supported: it is too old", unsigned(version));
        return text;
    case ChrStatus::NoMesh: return "Cannot create the mesh from file " + path;
    case ChrStatus::NoSpd: return "Cannot find 'SPD' header while loading " + path;
    case ChrStatus::NoSize: return "Cannot find 'SIZE' header while loading " + path;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

bool SkipSoundBank(Reader& read) {
    uint16_t unused = 0;
    int32_t count = 0;
    // The leading u16 is read and then discarded. A count of zero or less skips the loop and
    // succeeds.
    if (!ReadU16(read, unused) || !ReadTag(read, "SND") || !ReadI32(read, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t nameLength = 0;
        uint32_t dataLength = 0;
        if (!ReadU16(read, nameLength) || !Skip(read, nameLength) || !ReadU32(read, dataLength) ||
            !Skip(read, dataLength))
            return false;
    }
    return true;
}

}  // namespace kav
