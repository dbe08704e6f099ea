// DkTexture: the engine's one texture type, a shared handle on a device texture in the managed
// pool, and the factories that make every picture the game shows. A factory that fails reports
// on the error channel and returns an empty pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "2d/image.h"
#include "platform/gfx/gfx_device.h"
#include "resources/reader.h"

class DkTexture;
using DkTexturePtr = std::shared_ptr<DkTexture>;

class DkTexture {
public:
    explicit DkTexture(std::shared_ptr<gfx::Texture> texture = {}) : texture_(std::move(texture)) {}
    virtual ~DkTexture() = default;

    const std::shared_ptr<gfx::Texture>& Get() const { return texture_; }
    uint32_t Width() const { return texture_ ? texture_->Width() : 0; }
    uint32_t Height() const { return texture_ ? texture_->Height() : 0; }
    gfx::Format GetFormat() const { return texture_ ? texture_->GetFormat() : gfx::FMT_UNKNOWN; }
    // Alpha bits of the first level's format (what automatic blending reads).
    uint32_t GetAlphaBits() const;

    static DkTexturePtr CreateFromTEX(kav::Reader& read, gfx::Device* device);
    // On any failure the vector is left empty.
    static bool CreateBankFromFRM(kav::Reader& read, gfx::Device* device, std::vector<DkTexturePtr>& bank);

private:
    std::shared_ptr<gfx::Texture> texture_;
};

namespace kav {

// The alpha texture format of a device: the first of A4R4G4B4, A8R8G8B8, A8R3G3B2 it can make
// (FMT_UNKNOWN when none). Chosen once per device and remembered.
gfx::Format AlphaTextureFormat(gfx::Device* device);

// width x height, one level, R5G6B5. The DkTexture has no device texture when creation failed.
DkTexturePtr CreateBlankTexture(gfx::Device* device, uint32_t width, uint32_t height);
// A blank texture with every byte set to 0xFF; empty when the blank one has no texture.
DkTexturePtr CreateWhiteTexture(gfx::Device* device, uint32_t width, uint32_t height);
DkTexturePtr CreateFromImageInMemory(gfx::Device* device, const uint8_t* data, size_t size);
DkTexturePtr CreateFromImageFile(gfx::Device* device, const std::string& fullPath);
// Rows of `pitch` bytes of pixels in `format` -> an R8G8B8 texture.
DkTexturePtr CreateFromRawImage(gfx::Device* device, const uint8_t* pixels, uint32_t width,
                                uint32_t height, uint32_t pitch, gfx::Format format);
// 1-bit rows (most significant bit leftmost, set = transparent) -> an A4L4 texture. `size` is
// the number of bytes available at `bits`.
DkTexturePtr CreateMaskTexture(gfx::Device* device, const uint8_t* bits, size_t size,
                               uint32_t width, uint32_t height, uint32_t stride);
// The same from texels already expanded (one A4L4 byte per pixel, rows of `width`).
DkTexturePtr CreateMaskTextureFromTexels(gfx::Device* device, const std::vector<uint8_t>& texels,
                                         uint32_t width, uint32_t height);
// A decoded picture put on the device as it is. The second form may take the picture's
// pixels over instead of copying them.
DkTexturePtr CreateFromCpuImage(gfx::Device* device, const CpuImage& image);
DkTexturePtr CreateFromCpuImage(gfx::Device* device, CpuImage&& image);

}  // namespace kav
