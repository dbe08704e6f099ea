// The file half of cFade: 1-bit masks from a fade resource archive (a zip archive with one
// 8192-byte entry per 256 x 256 mask), their expansion into A4L4 texels, and the mapping of
// a fade state to the mask's source rectangle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/reader.h"

namespace kav {

inline constexpr uint32_t kFadeMaskSize = 256;
inline constexpr uint32_t kFadeMaskStride = 32;
inline constexpr uint32_t kFadeMaskBytes = kFadeMaskSize * kFadeMaskStride;  // 8192

// Rows of `stride` bytes, most significant bit leftmost -> width x height A4L4 texels:
// 0x00 (transparent) for a set bit, 0xF0 (opaque black) for a clear one. Empty when `size`
// holds fewer bytes than the rows need or the width is not a multiple of 8.
std::vector<uint8_t> ExpandMask(const uint8_t* bits, size_t size, uint32_t width,
                                uint32_t height, uint32_t stride);

// Reads one mask entry: exactly 8192 bytes. False (error channel) when the entry is shorter.
bool ReadMaskBits(Reader& read, std::vector<uint8_t>& bits);

struct FadeMaskResult {
    enum class Status { Ok, FileMissing, MaskMissing, BadMask };
    Status status = Status::Ok;
    unsigned line = 0;            // source line of cFade's pending error
    std::string message;          // the pending error text, empty when Ok
    std::vector<uint8_t> texels;  // 256 x 256 A4L4 texels when Ok
    bool Ok() const { return status == Status::Ok; }
};

// Loads mask `maskName` from the fade resource archive at `fullPath` (already resolved;
// `shownPath` is the name the error texts show).
FadeMaskResult LoadFadeMaskFromArchive(const std::string& fullPath, const std::string& shownPath,
                                       const std::string& maskName);
// The same for a data path looked up in the search roots (reporting a missing file).
FadeMaskResult LoadFadeMask(const std::string& fadeFile, const std::string& maskName);

// cFade.SetState: covered below |s| 0.0001; otherwise the mask's source rectangle is
// uMin = vMin = 12.5 e - 12 and uMax = vMax = 12 - 11.5 e with e = ln(40000 s + 1) / ln(40001).
struct FadeState {
    bool covered = true;
    float uvMin = 0, uvMax = 1;
};
FadeState ComputeFadeState(float s);

}  // namespace kav
