// Result names, format sizes, vertex strides and the matrix type.
#include "platform/gfx/gfx_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gfx {

const char* ResultName(Result r) {
    switch (r) {
    case OK: return "D3D_OK";
    case ERR_DEVICELOST: return "D3DERR_DEVICELOST";
    case ERR_DEVICENOTRESET: return "D3DERR_DEVICENOTRESET";
    case ERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case ERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case ERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case ERR_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case ERR_FAIL: return "E_FAIL";
    default: break;
    }
    // Unknown codes are printed in hex; the buffer is per thread so the text stays valid
    // until the next unknown code on the same thread.
    thread_local char text[16];
    // 0x plus eight hex digits plus the terminator is 11 bytes, within the 16.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(r));
    return text;
}

uint32_t FormatBytes(Format f) {
    switch (f) {
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: return 4;
    case FMT_R8G8B8: return 3;
    case FMT_R5G6B5: case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: case FMT_A8R3G3B2: case FMT_A8L8: return 2;
    case FMT_R3G3B2: case FMT_A8: case FMT_L8: case FMT_A4L4: return 1;
    // Depth, block-compressed and unknown formats land here and report 0.
    default: return 0;
    }
}

uint32_t FvfStride(uint32_t fvf) {
    uint32_t size = 0;
    switch (fvf & FVF_POSITION_MASK) {
    case FVF_XYZ: size = 12; break;
    // Both are 16 bytes: 12 for the position plus either the reciprocal w or one blend weight.
    // Each further weight adds 4, so XYZB5 is 12 + 20 = 32; a position code of 0 adds nothing.
    case FVF_XYZRHW: case FVF_XYZB1: size = 16; break;
    case FVF_XYZB2: size = 20; break;
    case FVF_XYZB3: size = 24; break;
    case FVF_XYZB4: size = 28; break;
    case FVF_XYZB5: size = 32; break;
    default: break;
    }
    if (fvf & FVF_NORMAL) size += 12;
    if (fvf & FVF_PSIZE) size += 4;
    if (fvf & FVF_DIFFUSE) size += 4;
    if (fvf & FVF_SPECULAR) size += 4;
    const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // At most eight sets are counted. Each set takes two format bits from bit 16, where codes 0..3
    // mean 2, 3, 4 and 1 floats, so one set with code 0 adds 8 bytes.
    for (uint32_t i = 0; i < sets && i < 8; ++i) {
        static constexpr uint32_t kFloats[4] = {2, 3, 4, 1};
        size += 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    // memcpy copies the bit pattern without breaking aliasing rules; 1.0f gives 0x3F800000.
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace gfx

namespace gfx {

PresentLayout LetterboxLayout(int imageWidth, int imageHeight, int surfaceWidth, int surfaceHeight) {
    PresentLayout l;
    l.surfaceWidth = surfaceWidth;
    l.surfaceHeight = surfaceHeight;
    // A non-positive size leaves width and height at 0, which makes SurfaceToImage refuse.
    if (imageWidth <= 0 || imageHeight <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) return l;
    // The smaller ratio makes the image fit both ways: 640x480 in 1920x1080 gives min(3, 2.25) =
    // 2.25, a 1440x1080 image at x 240, y 0.
    const double scale = std::min(double(surfaceWidth) / imageWidth, double(surfaceHeight) / imageHeight);
    l.width = int(std::lround(imageWidth * scale));
    l.height = int(std::lround(imageHeight * scale));
    l.x = (surfaceWidth - l.width) / 2;
    l.y = (surfaceHeight - l.height) / 2;
    return l;
}

bool PresentLayout::SurfaceToImage(double sx, double sy, int imageWidth, int imageHeight, int* ix,
                                   int* iy) const {
    // floor, unlike truncation, keeps points on the left and top bars negative. In the layout
    // above, sx 242.25 maps to 2.25 * 640 / 1440 = pixel 1.
    if (width <= 0 || height <= 0) return false;
    *ix = int(std::floor((sx - x) * imageWidth / width));
    *iy = int(std::floor((sy - y) * imageHeight / height));
    return true;
}

}  // namespace gfx
