// Pixel formats of the texture data the loaders produce: the device's numbering, the alpha
// bits the blending policy reads, and conversion to and from 8-bit RGBA.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace kav {

// Formats the device enumeration leaves out but texture data can carry.
inline constexpr gfx::Format FMT_A8R3G3B2 = gfx::Format(29);
inline constexpr gfx::Format FMT_A8P8 = gfx::Format(40);
inline constexpr gfx::Format FMT_P8 = gfx::Format(41);
inline constexpr gfx::Format FMT_A4L4 = gfx::Format(52);

// 8 for A8R8G8B8, A8, A8R3G3B2, A8P8, A8L8; 4 for A4R4G4B4, A4L4, DXT3, DXT5; 1 for
// A1R5G5B5 and DXT1; 0 for every other format.
uint32_t AlphaBits(gfx::Format format);

bool IsDxt(gfx::Format format);
// Bits per pixel of an uncompressed format this module converts; 0 otherwise.
uint32_t PixelBits(gfx::Format format);
// Bytes of one level: rows of (w * bits + 7) / 8, or 4x4 blocks of 8 (DXT1) or 16 bytes.
// 0 for formats this module does not know.
size_t LevelBytes(gfx::Format format, uint32_t width, uint32_t height);
// Bytes of one row of pixels (or of one row of blocks for DXT).
uint32_t RowPitch(gfx::Format format, uint32_t width);

// Decodes a level (tightly packed, or at `pitch`) into width x height RGBA bytes.
// False for an unknown format or too few bytes.
bool DecodeToRgba(gfx::Format format, const uint8_t* data, size_t size, uint32_t width,
                  uint32_t height, uint32_t pitch, std::vector<uint8_t>& rgba);
// Encodes RGBA pixels into an uncompressed format, tightly packed. False for DXT or an
// unknown format.
bool EncodeFromRgba(gfx::Format format, const uint8_t* rgba, uint32_t width, uint32_t height,
                    std::vector<uint8_t>& out);

}  // namespace kav
