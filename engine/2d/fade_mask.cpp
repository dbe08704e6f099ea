/*
 * Loads a fade mask. The archive path is resolved, the named zip entry is read as 8192 bytes of
 * 1-bit rows, and those rows are expanded to 256 x 256 A4L4 texels. Each failure comes back as a
 * status, a source line and a message for cFade, and ComputeFadeState maps a fade value to the
 * mask's source rectangle.
 */
#include "2d/fade_mask.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "frame/diagnostics.h"
#include "resources/file_zip_archive.h"
#include "resources/paths.h"
#include "resources/search_roots.h"

namespace kav {
namespace {

FadeMaskResult Failure(FadeMaskResult::Status status, unsigned line, std::string message) {
    FadeMaskResult r;
    r.status = status;
    r.line = line;
    r.message = std::move(message);
    return r;
}

std::string Format(const char* fmt, const std::string& arg) {
    // The first call measures the text and the second writes it; size + 1 covers the terminator
    // slot the string already keeps.
    const int n = std::snprintf(nullptr, 0, fmt, arg.c_str());
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, arg.c_str());
    return out;
}

}  // namespace

std::vector<uint8_t> ExpandMask(const uint8_t* bits, size_t size, uint32_t width,
                                uint32_t height, uint32_t stride) {
    const uint32_t rowBytes = width / 8;
    if (width % 8 != 0 || stride < rowBytes) return {};
    // The last row needs only its rowBytes, not a full stride: 256 rows at stride 32 need 32 * 255
    // + 32 = 8192 bytes.
    if (height > 0 && size < size_t(stride) * (height - 1) + rowBytes) return {};
    std::vector<uint8_t> texels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + size_t(y) * stride;
        uint8_t* out = texels.data() + size_t(y) * width;  // no element when width is 0
        for (uint32_t x = 0; x < width; ++x) {
            const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
            out[x] = set ? 0x00 : 0xF0;
        }
    }
    return texels;
}

bool ReadMaskBits(Reader& read, std::vector<uint8_t>& bits) {
    bits.assign(kFadeMaskBytes, 0);
    if (!ReadExact(read, bits.data(), int32_t(kFadeMaskBytes))) {
        bits.clear();
        ErrorMessage("Mask data cut short (a mask has %u bytes)", kFadeMaskBytes);
        return false;
    }
    return true;
}

FadeMaskResult LoadFadeMaskFromArchive(const std::string& fullPath, const std::string& shownPath,
                                       const std::string& maskName) {
    using Status = FadeMaskResult::Status;
    if (!CanOpenForReading(fullPath))
        return Failure(Status::FileMissing, 20, Format("File '%s' does not exist", shownPath));
    // Every text names the file: the player's report must say which one is damaged.
    FileZipArchive archive(fullPath);
    if (!archive.IsOpen())
        return Failure(Status::MaskMissing, 28,
                       Format("Cannot read fade resource file %s (damaged or not a zip archive)", shownPath));
    if (!archive.OpenEntry(maskName))
        return Failure(Status::MaskMissing, 28,
                       Format("Mask '%s' does not exist in fade resource file ", maskName) + shownPath);
    Reader read = MakeReader(archive);
    std::vector<uint8_t> bits;
    FadeMaskResult result;
    if (ReadMaskBits(read, bits))
        result.texels = ExpandMask(bits.data(), bits.size(), kFadeMaskSize, kFadeMaskSize,
                                   kFadeMaskStride);
    // The entry is closed before the result is checked, so it is released on both paths.
    archive.CloseEntry();
    // Empty texels mean a short read or a rejected expansion, and the error channel's last text
    // goes into the message.
    if (result.texels.empty())
        return Failure(Status::BadMask, 39,
                       Format("Cannot create BW mask (error: %s) from fade resource file ", LastErrorText()) +
                           shownPath);
    return result;
}

FadeMaskResult LoadFadeMask(const std::string& fadeFile, const std::string& maskName) {
    std::optional<std::string> full = ResolvePath(fadeFile, true);
    if (!full)
        return Failure(FadeMaskResult::Status::FileMissing, 20,
                       Format("File '%s' does not exist", fadeFile));
    return LoadFadeMaskFromArchive(*full, fadeFile, maskName);
}

FadeState ComputeFadeState(float s) {
    FadeState state;
    // A value near zero stays fully covered, with the default 0..1 rectangle.
    if (std::fabs(s) < 0.0001f) return state;
    state.covered = false;
    // e is 0 at s = 0 and 1 at s = 1. So s = 1 gives uvMin = uvMax = 0.5, while s = 0.0001 gives e
    // ≈ 0.152 and bounds of about -10.1..10.25, far wider than the mask.
    const double e = std::log(40000.0 * s + 1.0) / std::log(40001.0);
    state.uvMin = float(12.5 * e - 12.0);
    state.uvMax = float(12.0 - 11.5 * e);
    return state;
}

}  // namespace kav
