#include "2d/image_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// No texture the device takes is larger; a damaged header cannot ask for more memory.
#define STBI_MAX_DIMENSIONS 8192
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb/stb_image.h>

namespace kav {
namespace {

// stb_image 2.27 trusts two things a damaged JPEG gets wrong, and then reads or writes past
// its Huffman tables: a table whose 16 code counts add up to more than 256 codes, and a scan
// that uses a table no DHT segment defined (the decoder's tables are never cleared). Neither
// is valid JPEG, so the file is walked the way the decoder will walk it and refused first.
class JpegTableCheck {
public:
    JpegTableCheck(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Null when the tables are sound (or the data are no JPEG), else the reason.
    const char* Problem() {
        // The decoder takes any run of 0xFF before the SOI marker.
        size_t p = 0;
        while (p < size_ && data_[p] == 0xFF) ++p;
        if (p == 0 || Byte(p) != 0xD8) return nullptr;
        ++p;
        // Segments are skipped by their length; between them (scan data) a 0xFF starts a
        // marker unless 0x00, 0xFF or RSTn follows.
        while (p + 1 < size_) {
            const uint8_t marker = data_[p + 1];
            if (data_[p] != 0xFF || marker == 0xFF) {
                ++p;
            } else if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                p += 2;
            } else if (marker == 0xD9) {
                break;
            } else {
                const int length = Byte(p + 2) << 8 | Byte(p + 3);
                if (marker == 0xC2) progressive_ = true;
                if (marker == 0xC4 && !DefineTables(p + 4, length - 2))
                    return "JPEG Huffman table with more than 256 codes";
                if (marker == 0xDA && !ScanTablesDefined(p + 4))
                    return "JPEG scan uses an undefined Huffman table";
                p += 2 + size_t(length);
            }
        }
        return nullptr;
    }

private:
    uint8_t Byte(size_t at) const { return at < size_ ? data_[at] : 0; }  // 0 past the end

    // A DHT segment, table by table as the decoder reads them.
    bool DefineTables(size_t p, int left) {
        while (left > 0 && p < size_) {
            const uint8_t id = Byte(p);
            int codes = 0;
            for (size_t i = 1; i <= 16; ++i) codes += Byte(p + i);
            if (codes > 256) return false;
            if ((id >> 4) <= 1 && (id & 15) <= 3) defined_[id >> 4] |= 1u << (id & 15);
            p += 17 + size_t(codes);
            left -= 17 + codes;
        }
        return true;
    }

    // An SOS segment: every table the scan decodes with must be defined. Progressive scans
    // use the DC table only in a first DC scan and the AC table only in AC scans.
    bool ScanTablesDefined(size_t p) const {
        const unsigned count = Byte(p);
        if (count < 1 || count > 4) return true;  // the decoder refuses it
        const uint8_t spectralStart = Byte(p + 1 + 2 * count);
        const uint8_t successiveHigh = Byte(p + 3 + 2 * count) >> 4;
        const bool dc = !progressive_ || (spectralStart == 0 && successiveHigh == 0);
        const bool ac = !progressive_ || spectralStart != 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t tables = Byte(p + 2 + 2 * i);
            if ((tables >> 4) > 3 || (tables & 15) > 3) return true;  // refused by the decoder
            if (dc && !(defined_[0] >> (tables >> 4) & 1)) return false;
            if (ac && !(defined_[1] >> (tables & 15) & 1)) return false;
        }
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    bool progressive_ = false;
    unsigned defined_[2] = {0, 0};  // DC and AC tables defined so far, one bit per id
};

// PNG chunks, walked as stb_image reads them. It grows the image data buffer to an IDAT
// chunk's length before checking that the file holds that many bytes, so a damaged length
// claims gigabytes: a chunk running past the end of the file is refused first. An empty
// IDAT chunk ahead of the data makes it copy zero bytes to a null buffer, so empty IDAT
// chunks (which add nothing) are dropped from the copy it decodes.
struct PngCheck {
    const char* problem = nullptr;
    std::vector<uint8_t> withoutEmptyData;  // filled only when an empty IDAT chunk was seen
};

PngCheck CheckPngChunks(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PngCheck check;
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return check;
    bool emptyData = false;
    for (size_t p = 8; p + 8 <= size;) {
        const uint32_t length = uint32_t(data[p]) << 24 | data[p + 1] << 16 | data[p + 2] << 8 |
                                data[p + 3];
        const uint8_t* type = data + p + 4;
        if (length > size - p - 8) {
            check.problem = "PNG chunk runs past the end of the file";
            return check;
        }
        emptyData |= length == 0 && std::memcmp(type, "IDAT", 4) == 0;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        p += 12 + size_t(length);
    }
    if (!emptyData) return check;
    check.withoutEmptyData.assign(data, data + 8);
    for (size_t p = 8; p < size;) {
        const size_t length = p + 8 <= size ? (size_t(data[p]) << 24 | data[p + 1] << 16 |
                                               data[p + 2] << 8 | data[p + 3])
                                            : 0;
        const size_t end = std::min(size, p + 12 + length);
        if (!(length == 0 && p + 8 <= size && std::memcmp(data + p + 4, "IDAT", 4) == 0))
            check.withoutEmptyData.insert(check.withoutEmptyData.end(), data + p, data + end);
        p = end;
    }
    return check;
}

// R, G, B, A -> B, G, R, A in place, four pixels a step (stb_image already gives alpha 255
// to pictures without it). A plain loop of this is not vectorised at -O2, and then the swap is a
// quarter of a picture's decoding time.
void RgbaToBgra(uint8_t* p, size_t count) {
    using Quad = uint32_t __attribute__((vector_size(16)));
    auto swap = [](auto v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Quad v;
        std::memcpy(&v, p + i * 4, 16);
        v = swap(v);
        std::memcpy(p + i * 4, &v, 16);
    }
    for (; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, p + i * 4, 4);
        v = swap(v);
        std::memcpy(p + i * 4, &v, 4);
    }
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, CpuImage& out, std::string& why) {
    out = CpuImage{};
    if (size == 0 || size > size_t(INT_MAX)) {
        why = "no picture data";
        return false;
    }
    if (const char* problem = JpegTableCheck(data, size).Problem()) {
        why = problem;
        return false;
    }
    PngCheck png = CheckPngChunks(data, size);
    if (png.problem) {
        why = png.problem;
        return false;
    }
    if (!png.withoutEmptyData.empty()) {
        data = png.withoutEmptyData.data();
        size = png.withoutEmptyData.size();
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        why = reason ? reason : "unknown picture format";
        return false;
    }
    const bool alpha = channels == 2 || channels == 4;
    ImageLevel level;
    level.width = uint32_t(w);
    level.height = uint32_t(h);
    level.pitch = level.width * 4;
    level.bytes.assign(pixels, pixels + size_t(w) * h * 4);
    RgbaToBgra(level.bytes.data(), size_t(w) * h);
    stbi_image_free(pixels);
    out.format = alpha ? gfx::FMT_A8R8G8B8 : gfx::FMT_X8R8G8B8;
    out.levels.push_back(std::move(level));
    return true;
}

}  // namespace kav
