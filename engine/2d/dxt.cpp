#include "2d/dxt.h"

#include <cstring>

#include "2d/pixel_format.h"

namespace kav {
namespace {

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Dword(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Expand565(uint16_t c, int out[3]) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The colour half of a block; DXT2..5 always use the four-colour mode.
void DecodeColors(const uint8_t* block, bool fourAlways, uint8_t rgba[64]) {
    const uint16_t c0 = Word(block), c1 = Word(block + 2);
    int pal[4][4];
    Expand565(c0, pal[0]);
    Expand565(c1, pal[1]);
    const bool four = fourAlways || c0 > c1;
    for (int i = 0; i < 3; ++i) {
        if (four) {
            pal[2][i] = (2 * pal[0][i] + pal[1][i]) / 3;
            pal[3][i] = (pal[0][i] + 2 * pal[1][i]) / 3;
        } else {
            pal[2][i] = (pal[0][i] + pal[1][i]) / 2;
            pal[3][i] = 0;
        }
    }
    pal[0][3] = pal[1][3] = pal[2][3] = 255;
    pal[3][3] = four ? 255 : 0;
    const uint32_t indices = Dword(block + 4);
    for (int t = 0; t < 16; ++t) {
        const int* c = pal[(indices >> (2 * t)) & 3];
        for (int i = 0; i < 4; ++i) rgba[t * 4 + i] = uint8_t(c[i]);
    }
}

void DecodeAlpha3(const uint8_t* block, uint8_t rgba[64]) {
    for (int t = 0; t < 16; ++t) {
        const int nibble = (block[t / 2] >> (4 * (t & 1))) & 15;
        rgba[t * 4 + 3] = uint8_t(nibble * 17);
    }
}

void DecodeAlpha5(const uint8_t* block, uint8_t rgba[64]) {
    const int a0 = block[0], a1 = block[1];
    int pal[8] = {a0, a1};
    for (int k = 2; k < 8; ++k) {
        if (a0 > a1) pal[k] = ((8 - k) * a0 + (k - 1) * a1) / 7;
        else if (k <= 5) pal[k] = ((6 - k) * a0 + (k - 1) * a1) / 5;
        else pal[k] = k == 6 ? 0 : 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) rgba[t * 4 + 3] = uint8_t(pal[(bits >> (3 * t)) & 7]);
}

}  // namespace

void DecodeDxtBlock(gfx::Format format, const uint8_t* block, uint8_t rgba[64]) {
    if (format == gfx::FMT_DXT1) {
        DecodeColors(block, false, rgba);
        return;
    }
    DecodeColors(block + 8, true, rgba);
    if (format == gfx::FMT_DXT2 || format == gfx::FMT_DXT3) DecodeAlpha3(block, rgba);
    else DecodeAlpha5(block, rgba);
}

bool DecodeDxt(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
               uint32_t height, std::vector<uint8_t>& rgba) {
    if (!IsDxt(format) || size < LevelBytes(format, width, height)) return false;
    const size_t blockBytes = format == gfx::FMT_DXT1 ? 8 : 16;
    const uint32_t bw = width ? (width + 3) / 4 : 1, bh = height ? (height + 3) / 4 : 1;
    rgba.assign(size_t(width) * height * 4, 0);
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            DecodeDxtBlock(format, data + (size_t(by) * bw + bx) * blockBytes, texels);
            for (uint32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
                for (uint32_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
                    const size_t dst = ((size_t(by) * 4 + ty) * width + bx * 4 + tx) * 4;
                    std::memcpy(&rgba[dst], &texels[(ty * 4 + tx) * 4], 4);
                }
            }
        }
    }
    return true;
}

}  // namespace kav
