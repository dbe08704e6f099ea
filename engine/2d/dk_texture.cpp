/*
 * Turns decoded images into device textures wrapped in DkTexture. AlphaTextureFormat probes each
 * device once for an alpha format it can create and caches the answer, which the image loaders
 * receive through ImageLoadOptions. Images from memory, files, TEX records and FRM banks all pass
 * through FromCpuImage. It makes a single-level managed texture and either hands over the level-0
 * bytes or copies them row by row with FillLevel. Raw pixels are converted through RGBA to 24-bit,
 * and bit masks are expanded to one byte per texel in A4L4. Failures are reported with
 * ErrorMessage and return null, except in CreateBlankTexture, which returns a wrapper with no
 * texture.
 */
#include "2d/dk_texture.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "2d/fade_mask.h"
#include "2d/pixel_format.h"
#include "2d/texture_data.h"
#include "frame/diagnostics.h"

using namespace gfx;

namespace kav {
namespace {

// Cache of the alpha format chosen for each device, keyed by the device's address.
std::map<const Device*, Format>& AlphaFormats() {
    static std::map<const Device*, Format> formats;
    return formats;
}

ImageLoadOptions OptionsFor(Device* device) {
    ImageLoadOptions options;
    options.alphaTextureFormat = AlphaTextureFormat(device);
    return options;
}

// Copies `rows` rows of `rowBytes` from `src` (at srcPitch) into level 0.
bool FillLevel(Texture& texture, const uint8_t* src, uint32_t srcPitch, uint32_t rowBytes,
               uint32_t rows, Result* result) {
    LockedRect locked;
    *result = texture.Lock(0, &locked, nullptr, 0);
    if (Failed(*result)) return false;
    auto* dst = static_cast<uint8_t*>(locked.bits);
    // Copying at most one destination pitch per row keeps each row inside its own texture row.
    const uint32_t n = std::min<uint32_t>(rowBytes, uint32_t(locked.pitch));
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * locked.pitch, src + size_t(y) * srcPitch, n);
    *result = texture.Unlock(0);
    return !Failed(*result);
}

}  // namespace

Format AlphaTextureFormat(Device* device) {
    // A null device gets FMT_UNKNOWN, and nothing is cached for it.
    if (!device) return FMT_UNKNOWN;
    auto& known = AlphaFormats();
    auto it = known.find(device);
    if (it != known.end()) return it->second;
    Format chosen = FMT_UNKNOWN;
    // The first format the device can create at 256 x 256 wins. FMT_UNKNOWN is cached when none
    // works, so the probe is not repeated.
    for (Format f : {FMT_A4R4G4B4, FMT_A8R8G8B8, FMT_A8R3G3B2}) {
        std::shared_ptr<Texture> probe;
        if (!Failed(device->CreateTexture(256, 256, 1, 0, f, POOL_MANAGED, &probe)) && probe) {
            chosen = f;
            break;
        }
    }
    known[device] = chosen;
    return chosen;
}

DkTexturePtr CreateBlankTexture(Device* device, uint32_t width, uint32_t height) {
    std::shared_ptr<Texture> texture;
    const Result r = device ? device->CreateTexture(width, height, 1, 0, FMT_R5G6B5, POOL_MANAGED, &texture)
                            : ERR_INVALIDCALL;
    if (Failed(r)) {
        ErrorMessage("DkTexture::DkTexture: CreateTexture failed with code %s", ResultName(r));
        texture.reset();
    }
    // A wrapper is returned even after a failure, with an empty texture, which is why callers
    // check Get().
    return std::make_shared<DkTexture>(std::move(texture));
}

DkTexturePtr CreateWhiteTexture(Device* device, uint32_t width, uint32_t height) {
    DkTexturePtr blank = CreateBlankTexture(device, width, height);
    if (!blank->Get()) return nullptr;
    LockedRect locked;
    if (Failed(blank->Get()->Lock(0, &locked, nullptr, 0))) return nullptr;
    auto* rows = static_cast<uint8_t*>(locked.bits);
    // R5G6B5 uses two bytes per texel with every bit set for white, so a width of 4 fills 8 bytes
    // of each row.
    for (uint32_t y = 0; y < height; ++y) std::memset(rows + size_t(y) * locked.pitch, 0xFF, size_t(width) * 2);
    blank->Get()->Unlock(0);
    return blank;
}

namespace {

// `take`: the image's first level, which the texture may take over instead of copying it.
DkTexturePtr FromCpuImage(Device* device, const CpuImage& image, std::vector<uint8_t>* take) {
    if (!device || image.levels.empty()) return nullptr;
    const ImageLevel& level = image.levels[0];
    std::shared_ptr<Texture> texture;
    Result r = device->CreateTexture(level.width, level.height, 1, 0, image.format, POOL_MANAGED, &texture);
    if (Failed(r)) {
        ErrorMessage("DkTexture::CreateFromImageInMemory: CreateTexture failed with code %s", ResultName(r));
        return nullptr;
    }
    // DXT data is stored in 4 x 4 blocks, so rows here are block rows: a height of 10 gives 3.
    const uint32_t rows = IsDxt(image.format) ? (level.height + 3) / 4 : level.height;
    // Rows as the texture keeps them: the whole level goes over without a copy (Fill refuses
    // anything but exactly the level, and then leaves the bytes where they are).
    const bool taken = take && level.pitch == RowPitch(image.format, level.width) &&
                       !Failed(texture->Fill(0, std::move(*take)));
    // A copy needs pitch * rows bytes; a shorter level is refused before any read.
    if (!taken && (level.bytes.size() < size_t(level.pitch) * rows ||
                   !FillLevel(*texture, level.bytes.data(), level.pitch, level.pitch, rows, &r))) {
        ErrorMessage("DkTexture::CreateFromImageInMemory: Cannot fill texture (%s)", ResultName(r));
        return nullptr;
    }
    return std::make_shared<DkTexture>(std::move(texture));
}

}  // namespace

DkTexturePtr CreateFromCpuImage(Device* device, const CpuImage& image) {
    return FromCpuImage(device, image, nullptr);
}

DkTexturePtr CreateFromCpuImage(Device* device, CpuImage&& image) {
    // Offers the first level's bytes for takeover, so the image's bytes may be moved out. The
    // const overload always copies.
    return FromCpuImage(device, image, image.levels.empty() ? nullptr : &image.levels[0].bytes);
}

DkTexturePtr CreateFromImageInMemory(Device* device, const uint8_t* data, size_t size) {
    std::optional<CpuImage> image = LoadImageInMemory(data, size, OptionsFor(device));
    return image ? CreateFromCpuImage(device, std::move(*image)) : nullptr;
}

DkTexturePtr CreateFromImageFile(Device* device, const std::string& fullPath) {
    std::optional<CpuImage> image = LoadImageFile(fullPath, OptionsFor(device));
    return image ? CreateFromCpuImage(device, std::move(*image)) : nullptr;
}

DkTexturePtr CreateFromRawImage(Device* device, const uint8_t* pixels, uint32_t width,
                                uint32_t height, uint32_t pitch, Format format) {
    if (!device) return nullptr;
    // Like the utility library, ask for no more than the card allows; the size check below
    // then refuses the picture.
    const Caps& caps = device->GetCaps();
    std::shared_ptr<Texture> texture;
    // Sizes are clamped to the card's limits, so a larger picture is refused by the size check
    // below.
    Result r = device->CreateTexture(std::min(width, caps.maxTextureWidth), std::min(height, caps.maxTextureHeight),
                                     1, 0, FMT_R8G8B8, POOL_MANAGED, &texture);
    if (Failed(r) || !texture) {
        ErrorMessage("Cannot create texture from image 24 bit");
        return nullptr;
    }
    if (texture->LevelCount() < 1) {
        ErrorMessage("CreateFromRawImage - Cannot GetSurfaceLevel");
        return nullptr;
    }
    if (texture->Width() < width || texture->Height() < height) {
        ErrorMessage("CreateFromRawImage - Invalid texture size");
        return nullptr;
    }
    std::vector<uint8_t> rgba, bgr;
    // The last row needs only its own bytes, not a full pitch: a pitch of 16, a height of 3 and a
    // 12-byte row need 32 + 12 = 44.
    const size_t size = height ? size_t(pitch) * (height - 1) + RowPitch(format, width) : 0;
    // Starts as an invalid-call code so the message has a code even when decoding or encoding
    // fails before FillLevel runs.
    r = ERR_INVALIDCALL;
    if (pixels && DecodeToRgba(format, pixels, size, width, height, pitch, rgba) &&
        EncodeFromRgba(FMT_R8G8B8, rgba.data(), width, height, bgr) &&
        FillLevel(*texture, bgr.data(), width * 3, width * 3, height, &r)) {
        return std::make_shared<DkTexture>(std::move(texture));
    }
    ErrorMessage("Cannot fill texture from memory - D3DX says %s m:%p, w:%u, h:%u, p:%u", ResultName(r),
                 static_cast<const void*>(pixels), width, height, pitch);
    return nullptr;
}

DkTexturePtr CreateMaskTextureFromTexels(Device* device, const std::vector<uint8_t>& texels, uint32_t width,
                                         uint32_t height) {
    std::shared_ptr<Texture> texture;
    if (!device || Failed(device->CreateTexture(width, height, 1, 0, FMT_A4L4, POOL_MANAGED, &texture))) {
        ErrorMessage("Cannot create BW texture in memory");
        return nullptr;
    }
    Result r = ERR_INVALIDCALL;
    // One byte per texel with rows of `width` bytes; fewer than width * height texels are refused.
    if (texels.size() < size_t(width) * height || !FillLevel(*texture, texels.data(), width, width, height, &r)) {
        ErrorMessage("Cannot fill BW texture from depacked mask data - D3DX says %s", ResultName(r));
        return nullptr;
    }
    return std::make_shared<DkTexture>(std::move(texture));
}

DkTexturePtr CreateMaskTexture(Device* device, const uint8_t* bits, size_t size, uint32_t width,
                               uint32_t height, uint32_t stride) {
    std::vector<uint8_t> texels;
    // Null bits leave the texel list empty, so the size check in CreateMaskTextureFromTexels
    // refuses them.
    if (bits) texels = ExpandMask(bits, size, width, height, stride);
    return CreateMaskTextureFromTexels(device, texels, width, height);
}

}  // namespace kav

// No texture counts as 0 alpha bits, which BP_Auto draws without blending.
uint32_t DkTexture::GetAlphaBits() const { return texture_ ? kav::AlphaBits(texture_->GetFormat()) : 0; }

DkTexturePtr DkTexture::CreateFromTEX(kav::Reader& read, Device* device) {
    std::optional<kav::CpuImage> image = kav::ReadTexRecord(read, kav::OptionsFor(device));
    return image ? kav::CreateFromCpuImage(device, std::move(*image)) : nullptr;
}

bool DkTexture::CreateBankFromFRM(kav::Reader& read, Device* device, std::vector<DkTexturePtr>& bank) {
    // The bank is cleared at the start and again on any failure, so the caller never gets part of
    // a bank.
    bank.clear();
    std::vector<kav::CpuImage> images;
    if (!kav::ReadFrmBank(read, kav::OptionsFor(device), images)) return false;
    bank.reserve(images.size());
    for (kav::CpuImage& image : images) {
        DkTexturePtr texture = kav::CreateFromCpuImage(device, std::move(image));
        if (!texture) {
            bank.clear();
            return false;
        }
        bank.push_back(std::move(texture));
    }
    return true;
}
