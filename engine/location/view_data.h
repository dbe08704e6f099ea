// The file half of a location view's pictures: BKG backgrounds (a grid of TEX tiles) and OBJ
// 2D objects (images cut from a texture bank as patches, followed by their ANM block). The
// readers check every count against what the stream really holds and every index against
// the bank it refers to; a failure is logged and gives no result.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "2d/image.h"
#include "2d/texture_data.h"
#include "math/vector.h"
#include "resources/reader.h"

namespace kav {

struct ObjPatch {
    uint16_t texture = 0;                          // index into the texture bank
    uint16_t left = 0, top = 0, right = 0, bottom = 0;  // source rectangle in that texture, pixels
    int16_t x = 0, y = 0;                          // placement relative to the object's position
};

struct ObjImage {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // screen pixels relative to the position
    std::vector<ObjPatch> patches;

    bool Empty() const { return top == bottom || left == right; }
};

struct ObjData {
    math::Vec3 position;
    std::vector<ObjImage> images;
};

// "OBJ", the position and the images (not the ANM block that follows). Patches must name a
// texture below `textureCount`.
std::optional<ObjData> ReadObjData(Reader& read, size_t textureCount);

struct BkgHeader {
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    uint64_t Columns() const { return (uint64_t(width) + tileWidth - 1) / tileWidth; }
    uint64_t Rows() const { return (uint64_t(height) + tileHeight - 1) / tileHeight; }
};

// "BKG" and the picture and tile sizes. Tile sizes of 0 are refused.
std::optional<BkgHeader> ReadBkgHeader(Reader& read);

// The whole background into CPU images, row 0 first, each row left to right.
struct BkgData {
    BkgHeader header;
    std::vector<CpuImage> tiles;
};
std::optional<BkgData> ReadBkgData(Reader& read, const ImageLoadOptions& options);

}  // namespace kav
