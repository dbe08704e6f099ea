/*
 * Turns image bytes from a file, a TEX record or an FRM bank into the first level of a CpuImage,
 * in the format its device texture will have. LoadImageInMemory drives it: LoadNatural reads DDS
 * data with ReadDds and anything else with DecodePicture, and an A1R5G5B5 result is loaded again
 * through LoadForced, which converts through 8-bit RGBA into the chosen format. LoadImageFile,
 * ReadTexRecord and ReadFrmBank only gather the bytes.
 */
#include "2d/texture_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "2d/dds_reader.h"
#include "2d/image_decoder.h"
#include "frame/diagnostics.h"
#include "resources/file.h"

namespace kav {
namespace {

// The picture as the file gives it (first level only, as the texture factories ask for).
bool LoadNatural(const uint8_t* data, size_t size, const ImageLoadOptions& options,
                 CpuImage& image, std::string& why) {
    if (IsDds(data, size)) {
        if (!ReadDds(data, size, image, why)) return false;
        image.levels.resize(1);
        // Without compressed textures, DXT data are decoded to RGBA and packed as A1R5G5B5,
        // keeping one alpha bit. A pitch of 0 is passed because DXT decoding ignores it.
        if (IsDxt(image.format) && !options.compressedTextures) {
            ImageLevel& level = image.levels[0];
            std::vector<uint8_t> rgba, packed;
            DecodeToRgba(image.format, level.bytes.data(), level.bytes.size(), level.width,
                         level.height, 0, rgba);
            EncodeFromRgba(gfx::FMT_A1R5G5B5, rgba.data(), level.width, level.height, packed);
            level.bytes = std::move(packed);
            level.pitch = RowPitch(gfx::FMT_A1R5G5B5, level.width);
            image.format = gfx::FMT_A1R5G5B5;
        }
        return true;
    }
    return DecodePicture(data, size, image, why);
}

// The picture converted into `format`.
bool LoadForced(const uint8_t* data, size_t size, const ImageLoadOptions& options,
                gfx::Format format, CpuImage& image, std::string& why) {
    ImageLoadOptions natural = options;
    // Reloading with DXT kept as it is lets a DXT picture go straight from its own alpha to the
    // target format, rather than through the one-bit A1R5G5B5 copy.
    natural.compressedTextures = true;
    if (!LoadNatural(data, size, natural, image, why)) return false;
    if (image.format == format) return true;
    ImageLevel& level = image.levels[0];
    std::vector<uint8_t> rgba, packed;
    if (!DecodeToRgba(image.format, level.bytes.data(), level.bytes.size(), level.width,
                      level.height, level.pitch, rgba) ||
        !EncodeFromRgba(format, rgba.data(), level.width, level.height, packed)) {
        // Reached for a target outside the mask formats, such as FMT_UNKNOWN when the device has
        // no alpha texture format.
        why = "cannot convert to format " + std::to_string(uint32_t(format));
        return false;
    }
    level.bytes = std::move(packed);
    level.pitch = RowPitch(format, level.width);
    image.format = format;
    return true;
}

// Reads `length` bytes, growing the buffer only as data arrive, so a damaged length cannot
// claim memory the file does not have.
bool ReadBlock(Reader& read, uint32_t length, std::vector<uint8_t>& out) {
    // Memory grows at most 1 MiB ahead of the bytes actually read, so a 4 GiB length in a short
    // stream fails after one chunk; a step that size also fits the int32_t count given to
    // ReadExact.
    constexpr uint32_t kChunk = 1u << 20;
    out.clear();
    while (out.size() < length) {
        const size_t step = std::min<size_t>(kChunk, length - out.size());
        const size_t old = out.size();
        out.resize(old + step);
        if (!ReadExact(read, out.data() + old, int32_t(step))) return false;
    }
    return true;
}

}  // namespace

int DxtVariant(const uint8_t* data, size_t size) {
    // Offset 84 is where a DDS file keeps its pixel format's four-character code; the DDS magic
    // itself is not checked. "DXT5" gives 5, "DXT9" gives 0.
    if (size < 88 || std::memcmp(data + 84, "DXT", 3) != 0) return 0;
    return (data[87] >= '1' && data[87] <= '5') ? data[87] - '0' : 0;
}

std::optional<CpuImage> LoadImageInMemory(const uint8_t* data, size_t size,
                                          const ImageLoadOptions& options) {
    // Taken from the raw bytes first, because once DXT is decoded to A1R5G5B5 the format no longer
    // tells which variant it came from.
    const int variant = DxtVariant(data, size);
    CpuImage image;
    std::string why;
    if (!LoadNatural(data, size, options, image, why)) {
        ErrorMessage("DkTexture::CreateFromImageInMemory: Cannot load image (%s)", why.c_str());
        return std::nullopt;
    }
    // Only DDS data come out as A1R5G5B5, since DecodePicture gives 32-bit formats. A non-DXT file
    // or DXT1 stays A1R5G5B5, and LoadForced returns at once when the format already matches; the
    // other variants take the alpha texture format.
    if (image.format == gfx::FMT_A1R5G5B5) {
        const gfx::Format forced = (variant == 0 || variant == 1) ? gfx::FMT_A1R5G5B5
                                                                  : options.alphaTextureFormat;
        if (!LoadForced(data, size, options, forced, image, why)) {
            ErrorMessage("DkTexture::CreateFromImageInMemory: Cannot load image (%s)", why.c_str());
            return std::nullopt;
        }
    }
    return image;
}

std::optional<CpuImage> LoadImageFile(const std::string& path, const ImageLoadOptions& options) {
    FilePlain file(path);
    // An unopened file gives no image, and nothing is logged here.
    if (!file.IsOpen()) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (;;) {
        const int32_t n = file.Read(chunk, int32_t(sizeof chunk));
        if (n < 0) return std::nullopt;  // a folder, or a read error
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    return LoadImageInMemory(data.data(), data.size(), options);
}

std::optional<CpuImage> ReadTexRecord(Reader& read, const ImageLoadOptions& options) {
    if (!ReadTag(read, "TEX")) {
        ErrorMessage("DkTexture::CreateFromTEX: Header 'TEX' not found");
        return std::nullopt;
    }
    uint32_t length = 0;
    std::vector<uint8_t> data;
    if (!ReadU32(read, length) || !ReadBlock(read, length, data)) {
        ErrorMessage("DkTexture::CreateFromTEX: Image data cut short (%u bytes announced)", length);
        return std::nullopt;
    }
    return LoadImageInMemory(data.data(), data.size(), options);
}

bool ReadFrmBank(Reader& read, const ImageLoadOptions& options, std::vector<CpuImage>& bank) {
    bank.clear();
    if (!ReadTag(read, "FRM")) {
        ErrorMessage("DkTexture::CreateBankFromFRM: Cannot find 'FRM' header");
        return false;
    }
    uint32_t count = 0;
    if (!ReadU32(read, count)) {
        ErrorMessage("DkTexture::CreateBankFromFRM: Cannot read the record count");
        return false;
    }
    // The count comes from the file: reserve only what a sane bank needs up front.
    bank.reserve(std::min<uint32_t>(count, 1024));
    // Records are read in order; a count of 0 gives an empty bank and true.
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<CpuImage> image = ReadTexRecord(read, options);
        if (!image) {
            bank.clear();
            return false;
        }
        bank.push_back(std::move(*image));
    }
    return true;
}

}  // namespace kav
