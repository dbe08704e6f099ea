/*
 * Maps the engine's texture formats to GL upload parameters and decodes on the CPU the formats GL
 * cannot take directly. GlFormatFor picks an internal format, pixel format, type and swizzle for
 * each format. When it sets expand, each level is meant to go through ExpandToBgra and be uploaded
 * as B,G,R,A bytes with the returned parameters; when it sets compressed, the DXT blocks go up
 * unchanged. LevelPitch and LevelRows describe the CPU layout both paths read: rows of 4x4 blocks
 * for DXT, rows of texels otherwise.
 */
#include "platform/gfx/texture_formats.h"

#include <cstring>

namespace gfx {

bool IsBlockCompressed(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

// Within this file it is only called for DXT formats, so the 16 it gives any other format is never
// used here.
uint32_t BlockBytes(Format f) { return f == FMT_DXT1 ? 8 : 16; }

// Any DXT format counts as a texture format, as does any other format with a nonzero per-texel
// byte count from FormatBytes.
bool IsTextureFormat(Format f) { return IsBlockCompressed(f) || FormatBytes(f) != 0; }

uint32_t LevelPitch(Format f, uint32_t width) {
    // Widths round up to whole blocks: DXT1 at width 10 is (13 / 4) = 3 blocks of 8 bytes, a pitch
    // of 24.
    if (IsBlockCompressed(f)) return ((width + 3) / 4) * BlockBytes(f);
    return width * FormatBytes(f);
}

uint32_t LevelRows(Format f, uint32_t height) {
    // A height of 1 still needs one block row, and a height of 5 needs two.
    return IsBlockCompressed(f) ? (height + 3) / 4 : height;
}

GlTextureFormat GlFormatFor(Format f, bool s3tc) {
    GlTextureFormat g;
    auto set = [&g](GLenum i, GLenum fmt, GLenum type) {
        g.internalFormat = i; g.format = fmt; g.type = type;
    };
    auto swizzle = [&g](GLint r, GLint gg, GLint b, GLint a) {
        g.swizzle[0] = r; g.swizzle[1] = gg; g.swizzle[2] = b; g.swizzle[3] = a;
    };
    // B,G,R,A bytes go to an unsized RGBA texture: the driver then picks the storage that
    // matches the data. Asking for RGBA8 makes Mesa's software driver store R,G,B,A and swap
    // every texel on upload, four times slower than a copy.
    constexpr GLenum kBgra8 = GL_RGBA;
    switch (f) {
    case FMT_A8R8G8B8: set(kBgra8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV); break;
    // The swizzle reads alpha as one, so whatever sits in the X bits never shows as alpha.
    case FMT_X8R8G8B8: set(kBgra8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV); swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case FMT_R8G8B8: set(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE); break;
    case FMT_R5G6B5: set(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5); break;
    case FMT_X1R5G5B5: set(GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case FMT_A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV); break;
    case FMT_A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); break;
    case FMT_X4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV); swizzle(GL_RED, GL_GREEN, GL_BLUE, GL_ONE); break;
    case FMT_R3G3B2: set(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2); break;
    // The single byte lands in red; the swizzle turns it into alpha and makes the colour black.
    case FMT_A8: set(GL_R8, GL_RED, GL_UNSIGNED_BYTE); swizzle(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED); break;
    case FMT_L8: set(GL_R8, GL_RED, GL_UNSIGNED_BYTE); swizzle(GL_RED, GL_RED, GL_RED, GL_ONE); break;
    // Read as bytes, each texel is L then A, so L lands in red and A in green, and the swizzle
    // spreads them to R,G,B and alpha.
    case FMT_A8L8: set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE); swizzle(GL_RED, GL_RED, GL_RED, GL_GREEN); break;
    // GL has no matching pixel type for these, so ExpandToBgra decodes them to 8-bit B,G,R,A.
    case FMT_A8R3G3B2: case FMT_A4L4:
        set(kBgra8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV); g.expand = true; break;
    case FMT_DXT1: case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5:
        // Without S3TC support the blocks are decoded on the CPU and uploaded like A8R8G8B8.
        if (!s3tc) {
            set(kBgra8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
            g.expand = true;
            break;
        }
        g.compressed = true;
        // DXT2 and DXT4 share the block layouts of DXT3 and DXT5, so they take those GL formats.
        g.internalFormat = f == FMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                           : (f == FMT_DXT2 || f == FMT_DXT3) ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                               : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        break;
    // Other formats keep the zeroed defaults, an internal format of 0.
    default: break;
    }
    return g;
}

namespace {

// Reads little-endian whatever the host byte order.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void Rgb565(uint16_t c, int* rgb) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Repeating the top bits fills the 8-bit range: r = 31 gives 248 | 7 = 255, and r = 16 gives
    // 128 | 4 = 132.
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// Colour part of a block; fourColour forces the 4-colour mode (DXT2..5).
void DecodeColour(const uint8_t* p, bool fourColour, uint8_t* bgra) {
    const uint16_t c0 = Read16(p), c1 = Read16(p + 2);
    int pal[4][4];
    Rgb565(c0, pal[0]);
    Rgb565(c1, pal[1]);
    pal[0][3] = pal[1][3] = 255;
    // In DXT1, c0 <= c1 selects three colours plus transparent black. With c0 = 0xF800 and c1 =
    // 0x001F, c0 > c1, so pal[2] is (2 * 255 + 0) / 3 = 170 red and 85 blue.
    if (fourColour || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
            pal[3][k] = 0;
        }
        pal[2][3] = 255;
        pal[3][3] = 0;
    }
    for (int y = 0; y < 4; ++y) {
        // Each row byte holds four 2-bit indices, with the lowest bits for the leftmost texel.
        const uint8_t bits = p[4 + y];
        for (int x = 0; x < 4; ++x) {
            const int* c = pal[(bits >> (2 * x)) & 3];
            uint8_t* out = bgra + 4 * (4 * y + x);
            // The palette holds R,G,B,A, so the channels are reversed to write B,G,R,A.
            out[0] = uint8_t(c[2]); out[1] = uint8_t(c[1]); out[2] = uint8_t(c[0]); out[3] = uint8_t(c[3]);
        }
    }
}

}  // namespace

void DecodeDxtBlock(Format f, const uint8_t* block, uint8_t* bgra) {
    // A DXT1 block is 8 bytes of colour only; DXT2 to DXT5 blocks are 8 bytes of alpha followed by
    // 8 bytes of colour.
    if (f == FMT_DXT1) {
        DecodeColour(block, false, bgra);
        return;
    }
    // These formats always use four interpolated colours, whatever the order of c0 and c1.
    DecodeColour(block + 8, true, bgra);
    if (f == FMT_DXT2 || f == FMT_DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Each row of four texels takes 16 bits, 4 bits per texel. Multiplying by 17 maps 15
            // to 255 and 8 to 136.
            const int a = (Read16(block + 2 * (i / 4)) >> (4 * (i % 4))) & 15;
            bgra[4 * i + 3] = uint8_t(a * 17);
        }
        return;
    }
    const int a0 = block[0], a1 = block[1];
    int pal[8] = {a0, a1};
    if (a0 > a1) {
        // With a0 = 255 and a1 = 0, k = 2 gives 1530 / 7 = 218 and k = 7 gives 255 / 7 = 36.
        for (int k = 2; k < 8; ++k) pal[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
    } else {
        // With a0 <= a1 there are four interpolated values plus fixed 0 and 255.
        for (int k = 2; k < 6; ++k) pal[k] = ((6 - k) * a0 + (k - 1) * a1) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    uint64_t bits = 0;
    // Six bytes hold 48 bits, which is 16 texels of 3-bit indices.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) bgra[4 * i + 3] = uint8_t(pal[(bits >> (3 * i)) & 7]);
}

void ExpandToBgra(Format f, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    if (IsBlockCompressed(f)) {
        const uint32_t pitch = LevelPitch(f, width), bb = BlockBytes(f);
        // One decoded block is 16 texels of 4 bytes each.
        uint8_t block[64];
        for (uint32_t by = 0; by < LevelRows(f, height); ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDxtBlock(f, src + by * pitch + bx * bb, block);
                // Edge blocks are clipped: at width 6, the second block column copies only x = 0
                // and 1.
                for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                    for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                        std::memcpy(dst + 4 * ((by * 4 + y) * width + bx * 4 + x), block + 4 * (4 * y + x), 4);
            }
        return;
    }
    // Past this point every format is one texel per element of src, with 2 bytes each for A8R3G3B2
    // and 1 byte for A4L4.
    const uint32_t n = width * height;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* o = dst + 4 * i;
        if (f == FMT_A8R3G3B2) {
            const uint16_t v = Read16(src + 2 * i);
            // Alpha is the high byte and R3G3B2 the low byte; r = 7 gives 255, g = 3 gives 109,
            // and b = 2 gives 170.
            const int r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
            o[0] = uint8_t(b * 85); o[1] = uint8_t((g * 255) / 7); o[2] = uint8_t((r * 255) / 7);
            o[3] = uint8_t(v >> 8);
        } else if (f == FMT_A4L4) {
            const uint8_t v = src[i];
            // The low nibble is luminance and the high nibble is alpha, each times 17 to fill
            // 0..255.
            o[0] = o[1] = o[2] = uint8_t((v & 15) * 17);
            o[3] = uint8_t((v >> 4) * 17);
        } else {
            // Any other format decodes to transparent black.
            o[0] = o[1] = o[2] = o[3] = 0;
        }
    }
}

}  // namespace gfx
