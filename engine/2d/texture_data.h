// The file half of the texture factories: TEX records and FRM banks read into CPU images in
// the formats the device textures will have. Every failure is reported on the error channel
// and gives an empty result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "2d/image.h"
#include "resources/reader.h"

namespace kav {

struct ImageLoadOptions {
    // The device takes DXT data as they are; without it DXT pictures are decoded into the
    // 16-bit format with one alpha bit, as the image loaders of such devices do.
    bool compressedTextures = true;
    // The engine's alpha texture format (the first of A4R4G4B4, A8R8G8B8, A8R3G3B2 the device
    // can make; FMT_UNKNOWN when none).
    gfx::Format alphaTextureFormat = gfx::FMT_A4R4G4B4;
};

// The DXT variant of a DDS file: the digit after "DXT" at offset 84 ('1'..'5'), 0 otherwise.
int DxtVariant(const uint8_t* data, size_t size);

// A whole image file in memory -> its first level. A picture that comes out as A1R5G5B5 is
// loaded again, as A1R5G5B5 when the file is not DXT or is DXT1, else in the alpha texture
// format, so DXT3 and DXT5 alpha keeps more than one bit.
std::optional<CpuImage> LoadImageInMemory(const uint8_t* data, size_t size,
                                          const ImageLoadOptions& options);

// An image file on disk, read whole (no path lookup). No image when it cannot be read.
std::optional<CpuImage> LoadImageFile(const std::string& path, const ImageLoadOptions& options);

// "TEX", u32 length N, N bytes of an image file.
std::optional<CpuImage> ReadTexRecord(Reader& read, const ImageLoadOptions& options);

// "FRM", u32 count C, C TEX records. On any failure `bank` is left empty.
bool ReadFrmBank(Reader& read, const ImageLoadOptions& options, std::vector<CpuImage>& bank);

}  // namespace kav
