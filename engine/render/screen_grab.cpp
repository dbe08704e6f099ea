/*
 * Reads the front buffer as B,G,R,A pixels and either writes it to a 24-bit BMP file or shrinks it
 * into an in-memory thumbnail. EncodeBmp24 writes the 14-byte file header and 40-byte info header
 * with the little-endian helpers, then the pixel rows. NextScreenShotName picks the first unused
 * numbered file name when no name is given.
 */
#include "render/screen_grab.h"

#include <cstdio>
#include <sys/stat.h>

#include "frame/diagnostics.h"
#include "render/zuravave.h"

namespace {

// Writes the low byte first, as the little-endian BMP header fields require.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

constexpr const char* kGrabSource = ".\\ZuRavave";

}  // namespace

std::vector<uint8_t> EncodeBmp24(const uint8_t* bgra, uint32_t width, uint32_t height) {
    // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes rounded up to 16, so one
    // zero byte per row.
    const uint32_t rowSize = (width * 3 + 3) & ~3u;
    const uint32_t imageSize = rowSize * height;
    std::vector<uint8_t> out;
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    Put32(out, uint32_t(-int32_t(height)));  // negative: rows stored top to bottom
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, imageSize);
    // These two values fill the horizontal and vertical resolution fields of the info header.
    Put32(out, 2834);
    Put32(out, 2834);
    Put32(out, 0);
    Put32(out, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bgra + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            // Bytes 0..2 of each pixel (B, G, R) are copied and alpha is dropped.
            out.push_back(row[x * 4 + 0]);
            out.push_back(row[x * 4 + 1]);
            out.push_back(row[x * 4 + 2]);
        }
        for (uint32_t pad = width * 3; pad < rowSize; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> MakeThumbnail(const uint8_t* bgra, uint32_t width, uint32_t height,
                                   uint32_t* thumbWidth, uint32_t* thumbHeight) {
    // Integer division drops the last width % 5 columns and height % 5 rows: 642 x 480 gives 128 x
    // 96, leaving two columns unused. Anything under 5 pixels wide or high gives an empty
    // thumbnail.
    const uint32_t tw = width / 5, th = height / 5;
    std::vector<uint8_t> out(size_t(tw) * th * 3);
    for (uint32_t row = 0; row < th; ++row)
        for (uint32_t col = 0; col < tw; ++col)
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 5; ++dy)
                    for (uint32_t dx = 0; dx < 5; ++dx)
                        sum += bgra[(size_t(row * 5 + dy) * width + col * 5 + dx) * 4 + c];
                out[(size_t(row) * tw + col) * 3 + c] = uint8_t(sum / 25);
            }
    if (thumbWidth) *thumbWidth = tw;
    if (thumbHeight) *thumbHeight = th;
    return out;
}

std::string NextScreenShotName(const std::string& folder) {
    // Counts up from 0 until a path does not exist. Past 999 the name just gains a digit, as in
    // sshot1000.bmp.
    for (unsigned n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "sshot%03u.bmp", n);
        std::string path = folder + "/" + name;
        if (!Exists(path)) return path;
    }
}

bool ZuRavave::SaveScreenShot(const std::string& folder, const std::string& name) {
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    if (!device_ || gfx::Failed(device_->GetFrontBufferData(&pixels, &w, &h))) {
        std::printf("Error GetFrontBuffer line %d file %s\n", __LINE__, kGrabSource);
        return false;
    }
    std::string path = name.empty() ? NextScreenShotName(folder) : folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open returns false before the image is encoded.
    if (!f) return false;
    std::vector<uint8_t> bmp = EncodeBmp24(pixels.data(), w, h);
    bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    // The file is closed even when the write fell short. Success needs both a full write and a
    // clean close.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool ZuRavave::SaveThumb(std::vector<uint8_t>* bytes, uint32_t* width, uint32_t* height) {
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    if (!device_ || gfx::Failed(device_->GetFrontBufferData(&pixels, &w, &h))) {
        std::printf("Error GetFrontBuffer line %d file %s\n", __LINE__, kGrabSource);
        return false;
    }
    *bytes = MakeThumbnail(pixels.data(), w, h, width, height);
    return true;
}
