/*
 * Describes each uncompressed format by its bit count and channel masks over a little-endian pixel
 * word, and converts through 8-bit RGBA. DecodeToRgba and EncodeFromRgba both look the format up
 * in kMaskFormats; Extract stretches a masked field to 0..255 and Insert shrinks 0..255 back into
 * a field, so every conversion between two formats rounds through RGBA. DXT formats are sized here
 * but decoded by DecodeDxt, and they cannot be encoded.
 */
#include "2d/pixel_format.h"

#include <cmath>

#include "2d/dxt.h"
#include "platform/gfx/texture_formats.h"

namespace kav {
namespace {

// Uncompressed formats as channel masks over a little-endian pixel word.
struct MaskFormat {
    gfx::Format format;
    uint32_t bits;
    uint32_t r, g, b, a;
    bool luminance;  // r is the luminance mask
};

// Formats missing from this table, such as P8, A8P8 and the DXT formats, get PixelBits 0. RowPitch
// and LevelBytes then give 0 for the non-DXT ones, and both conversions go no further than
// FindMaskFormat for them. A8 has no colour masks, so it decodes to black with its alpha.
constexpr MaskFormat kMaskFormats[] = {
    {gfx::FMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {gfx::FMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
    {gfx::FMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {gfx::FMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0, false},
    {gfx::FMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0, false},
    {gfx::FMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, false},
    {gfx::FMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    {gfx::FMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0, false},
    {gfx::FMT_A8, 8, 0, 0, 0, 0xFF, false},
    {FMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x03, 0xFF00, false},
    {gfx::FMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0, false},
    {gfx::FMT_L8, 8, 0xFF, 0, 0, 0, true},
    {gfx::FMT_A8L8, 16, 0xFF, 0, 0, 0xFF00, true},
    {FMT_A4L4, 8, 0x0F, 0, 0, 0xF0, true},
};

const MaskFormat* FindMaskFormat(gfx::Format f) {
    for (const auto& m : kMaskFormats)
        if (m.format == f) return &m;
    return nullptr;
}

// Bit position of the mask's lowest set bit; an empty mask gives 0 because __builtin_ctz(0) is
// undefined.
int Shift(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// Scales the field to 0..255 by its own maximum: a 6-bit green field (mask 0x07E0, top 63) holding
// 32 gives lround(32 * 255 / 63) = 130. A missing channel gives `absent`, which callers set to 255
// for alpha and 0 for colour.
uint8_t Extract(uint32_t word, uint32_t mask, uint8_t absent) {
    if (!mask) return absent;
    const uint32_t top = mask >> Shift(mask);
    const uint32_t v = (word & mask) >> Shift(mask);
    return uint8_t(std::lround(double(v) * 255.0 / top));
}

uint32_t Insert(double value, uint32_t mask) {
    if (!mask) return 0;
    const uint32_t top = mask >> Shift(mask);
    long q = std::lround(value * top / 255.0);
    // Clamped so a value outside 0..255 cannot spill into a neighbouring field; 130 into the 6-bit
    // green field gives lround(130 * 63 / 255) = 32, the value Extract started from.
    if (q < 0) q = 0;
    if (q > long(top)) q = long(top);
    return uint32_t(q) << Shift(mask);
}

}  // namespace

uint32_t AlphaBits(gfx::Format format) {
    switch (uint32_t(format)) {
        case gfx::FMT_A8R8G8B8: case gfx::FMT_A8: case FMT_A8R3G3B2: case FMT_A8P8:
        case gfx::FMT_A8L8:
            return 8;
        case gfx::FMT_A4R4G4B4: case FMT_A4L4: case gfx::FMT_DXT3: case gfx::FMT_DXT5:
            return 4;
        case gfx::FMT_A1R5G5B5: case gfx::FMT_DXT1:
            return 1;
        default:
            return 0;
    }
}

bool IsDxt(gfx::Format format) { return gfx::IsBlockCompressed(format); }

uint32_t PixelBits(gfx::Format format) {
    const MaskFormat* m = FindMaskFormat(format);
    return m ? m->bits : 0;
}

uint32_t RowPitch(gfx::Format format, uint32_t width) {
    // DXT rows are rows of 4x4 blocks, and a zero width still counts one block: DXT1 at width 5 is
    // 2 blocks of 8 bytes, so 16 bytes. Other formats round bits up to whole bytes: R5G6B5 at
    // width 5 is (80 + 7) / 8 = 10.
    if (IsDxt(format)) return (width ? (width + 3) / 4 : 1) * (format == gfx::FMT_DXT1 ? 8 : 16);
    return (width * PixelBits(format) + 7) / 8;
}

size_t LevelBytes(gfx::Format format, uint32_t width, uint32_t height) {
    if (IsDxt(format)) return size_t(RowPitch(format, width)) * (height ? (height + 3) / 4 : 1);
    return size_t(RowPitch(format, width)) * height;
}

bool DecodeToRgba(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
                  uint32_t height, uint32_t pitch, std::vector<uint8_t>& rgba) {
    if (IsDxt(format)) return DecodeDxt(format, data, size, width, height, rgba);
    const MaskFormat* m = FindMaskFormat(format);
    if (!m) return false;
    const uint32_t bytes = m->bits / 8;
    if (pitch == 0) pitch = width * bytes;
    if (pitch < width * bytes) return false;
    // The last row needs only its pixels, not a full pitch: 3x2 R8G8B8 at pitch 12 needs 12 + 9 =
    // 21 bytes.
    if (height && size < size_t(pitch) * (height - 1) + size_t(width) * bytes) return false;
    rgba.assign(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = data + size_t(y) * pitch + size_t(x) * bytes;
            uint32_t word = 0;
            // Bytes are assembled low first, so the result does not depend on the host's byte
            // order.
            for (uint32_t i = 0; i < bytes; ++i) word |= uint32_t(p[i]) << (8 * i);
            uint8_t* o = &rgba[(size_t(y) * width + x) * 4];
            if (m->luminance) {
                o[0] = o[1] = o[2] = Extract(word, m->r, 0);
            } else {
                o[0] = Extract(word, m->r, 0);
                o[1] = Extract(word, m->g, 0);
                o[2] = Extract(word, m->b, 0);
            }
            o[3] = Extract(word, m->a, 255);
        }
    }
    return true;
}

bool EncodeFromRgba(gfx::Format format, const uint8_t* rgba, uint32_t width, uint32_t height,
                    std::vector<uint8_t>& out) {
    const MaskFormat* m = FindMaskFormat(format);
    if (!m) return false;
    const uint32_t bytes = m->bits / 8;
    out.assign(size_t(width) * height * bytes, 0);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* c = rgba + i * 4;
        uint32_t word;
        if (m->luminance) {
            // Luminance formats take the Rec. 601 weighted sum of red, green and blue.
            word = Insert(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2], m->r);
        } else {
            word = Insert(c[0], m->r) | Insert(c[1], m->g) | Insert(c[2], m->b);
        }
        word |= Insert(c[3], m->a);
        for (uint32_t b = 0; b < bytes; ++b) out[i * bytes + b] = uint8_t(word >> (8 * b));
    }
    return true;
}

}  // namespace kav
