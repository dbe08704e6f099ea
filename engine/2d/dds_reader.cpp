/*
 * Decodes an in-memory DDS file into a CpuImage. It checks the magic and header, rejects bad
 * sizes, cube maps and volumes, maps the header's pixel format to a gfx::Format, and copies each
 * mip level's bytes. FormatFromPixelFormat passes DXT FourCC codes through directly and matches
 * uncompressed layouts against kPatterns by bit count and channel masks. Any failure leaves a
 * reason in why and an empty image in out.
 */
#include "2d/dds_reader.h"

#include <cstring>

namespace kav {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4,
                   DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Reads four bytes in host byte order through memcpy, so the offset need not be aligned. The
// callers have already checked that the data holds the 128-byte header.
uint32_t Dword(const uint8_t* data, size_t offset) {
    uint32_t v;
    std::memcpy(&v, data + offset, 4);
    return v;
}

// One uncompressed layout. A file matches it only when the bit count and all four masks are equal
// to these values.
struct MaskPattern {
    gfx::Format format;
    uint32_t flags;  // DDPF_RGB, DDPF_LUMINANCE or DDPF_ALPHA
    uint32_t bits, r, g, b, a;
};

constexpr MaskPattern kPatterns[] = {
    {gfx::FMT_A8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {gfx::FMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
    {gfx::FMT_A1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {gfx::FMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {gfx::FMT_A4R4G4B4, DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {gfx::FMT_X4R4G4B4, DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {gfx::FMT_R3G3B2, DDPF_RGB, 8, 0xE0, 0x1C, 0x03, 0},
    {FMT_A8R3G3B2, DDPF_RGB, 16, 0xE0, 0x1C, 0x03, 0xFF00},
    {gfx::FMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {gfx::FMT_A8L8, DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00},
    {FMT_A4L4, DDPF_LUMINANCE, 8, 0x0F, 0, 0, 0xF0},
    {gfx::FMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
};

// The offsets are those of the pixel-format block in the standard DDS header: flags, FourCC, bit
// count, then the red, green, blue and alpha masks.
gfx::Format FormatFromPixelFormat(const uint8_t* data) {
    const uint32_t flags = Dword(data, 80);
    if (flags & DDPF_FOURCC) {
        const uint32_t fourcc = Dword(data, 84);
        switch (fourcc) {
            case gfx::FMT_DXT1: case gfx::FMT_DXT2: case gfx::FMT_DXT3:
            case gfx::FMT_DXT4: case gfx::FMT_DXT5:
                // The gfx::Format values of the DXT formats equal their FourCC codes, so only
                // these five codes pass, unchanged.
                return gfx::Format(fourcc);
            default:
                return gfx::FMT_UNKNOWN;
        }
    }
    const uint32_t bits = Dword(data, 88);
    const uint32_t r = Dword(data, 92), g = Dword(data, 96), b = Dword(data, 100);
    // The alpha mask counts only when a flag says the file has alpha; otherwise it is taken as 0.
    // So a 32-bit RGB file with masks FF0000, FF00 and FF and no alpha flag matches X8R8G8B8, not
    // A8R8G8B8.
    const uint32_t a = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? Dword(data, 104) : 0;
    const uint32_t kind = flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA);
    for (const auto& p : kPatterns) {
        // The alpha-only pattern needs the kind to be exactly alpha. The other patterns accept any
        // kind that contains their flag, and the first match in table order wins.
        const bool kindMatches = (p.flags == DDPF_ALPHA) ? (kind == DDPF_ALPHA) : (kind & p.flags);
        if (kindMatches && p.bits == bits && p.r == r && p.g == g && p.b == b && p.a == a)
            return p.format;
    }
    return gfx::FMT_UNKNOWN;
}

}  // namespace

// Checks only the four-byte magic; ReadDds does the header checks.
bool IsDds(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool ReadDds(const uint8_t* data, size_t size, CpuImage& out, std::string& why) {
    // out is cleared first, so every failure returns an empty image.
    out = CpuImage{};
    // 124 is the header size that the DDS format stores right after the magic.
    if (!IsDds(data, size) || size < kHeaderBytes || Dword(data, 4) != 124) {
        why = "not a DDS file";
        return false;
    }
    const uint32_t height = Dword(data, 12), width = Dword(data, 16);
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        why = "bad DDS size";
        return false;
    }
    if (Dword(data, 112) & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) {
        why = "cube and volume DDS files are not textures";
        return false;
    }
    const gfx::Format format = FormatFromPixelFormat(data);
    if (format == gfx::FMT_UNKNOWN) {
        why = "unsupported DDS pixel format";
        return false;
    }
    // A count of 0 means one level. Counts above 15 are cut to 15, which is the number of levels
    // from 16384 down to 1.
    uint32_t mips = Dword(data, 28);
    if (mips == 0) mips = 1;
    if (mips > 15) mips = 15;
    size_t pos = kHeaderBytes;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < mips; ++i) {
        const size_t bytes = LevelBytes(format, w, h);
        // The test is written as bytes > size - pos, which cannot wrap because pos never passes
        // size.
        if (bytes > size - pos) {
            if (i == 0) {
                why = "DDS data cut short";
                return false;
            }
            break;  // a file missing only its smaller levels still has a picture
        }
        ImageLevel level;
        level.width = w;
        level.height = h;
        level.pitch = RowPitch(format, w);
        level.bytes.assign(data + pos, data + pos + bytes);
        out.levels.push_back(std::move(level));
        pos += bytes;
        // Halving stops at 1: a 5 by 2 level is followed by 2 by 1, then by 1 by 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // format is set only on success, when at least one level has been stored.
    out.format = format;
    return true;
}

}  // namespace kav
