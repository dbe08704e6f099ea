/*
 * Parses a location view's OBJ and BKG records from a Reader into plain data: an object's position
 * with its patch-built images, and a background's header with its grid of TEX tiles. Each reader
 * logs a failure through ErrorMessage and returns nullopt. The caller gets either a complete
 * result or nothing, never a partial one.
 */
#include "location/view_data.h"

#include "frame/diagnostics.h"

namespace kav {

std::optional<ObjData> ReadObjData(Reader& read, size_t textureCount) {
    if (!ReadTag(read, "OBJ")) {
        ErrorMessage("DkObject::CreateFromOBJ: Cannot find 'OBJ' header");
        return std::nullopt;
    }
    // Fields are read through f without checking each read. f.Ok() is tested in the loop
    // conditions, after each patch and once at the end, so a read past the data is caught at one
    // of those points.
    FieldReader f(read);
    ObjData obj;
    obj.position = {f.F32(), f.F32(), f.F32()};
    const uint32_t imageCount = f.U32();
    // Images are appended as they are read, so a count past the data ends at the data.
    for (uint32_t i = 0; f.Ok() && i < imageCount; ++i) {
        ObjImage image;
        image.left = int32_t(f.U32());
        image.top = int32_t(f.U32());
        image.right = int32_t(f.U32());
        image.bottom = int32_t(f.U32());
        // The patch count is 16-bit, so an image holds at most 65535 patches.
        const uint16_t patchCount = f.U16();
        for (uint16_t p = 0; f.Ok() && p < patchCount; ++p) {
            ObjPatch patch;
            patch.texture = f.U16();
            patch.left = f.U16();
            patch.top = f.U16();
            patch.right = f.U16();
            patch.bottom = f.U16();
            patch.x = f.I16();
            patch.y = f.I16();
            // A patch cut short is not stored. The check after the loops then reports the data as
            // cut short.
            if (!f.Ok()) break;
            // The texture index must be below the bank's size so later lookups stay in range. With
            // textureCount 3, indices 0 to 2 pass and 3 fails the whole object.
            if (patch.texture >= textureCount) {
                ErrorMessage("DkObject::CreateFromOBJ: Internal Error: Found a frame whose texture is not in the texture bank");
                return std::nullopt;
            }
            image.patches.push_back(patch);
        }
        // The image is added even when its patch loop stopped early; the final Ok() check then
        // throws the whole result away.
        obj.images.push_back(std::move(image));
    }
    if (!f.Ok()) {
        ErrorMessage("DkObject::CreateFromOBJ: Object data cut short");
        return std::nullopt;
    }
    return obj;
}

std::optional<BkgHeader> ReadBkgHeader(Reader& read) {
    if (!ReadTag(read, "BKG")) {
        ErrorMessage("DkBackground::CreateFromBKG: 'BKG' header not found");
        return std::nullopt;
    }
    BkgHeader h;
    // The reads stop at the first failure, and any failure gives the same message.
    if (!ReadU32(read, h.width) || !ReadU32(read, h.height) || !ReadU32(read, h.tileWidth) ||
        !ReadU32(read, h.tileHeight)) {
        ErrorMessage("DkBackground::CreateFromBKG: Header cut short");
        return std::nullopt;
    }
    // Columns() and Rows() divide by the tile sizes, so zero must be refused here.
    if (h.tileWidth == 0 || h.tileHeight == 0) {
        ErrorMessage("DkBackground::CreateFromBKG: Invalid tile size %ux%u", h.tileWidth, h.tileHeight);
        return std::nullopt;
    }
    return h;
}

std::optional<BkgData> ReadBkgData(Reader& read, const ImageLoadOptions& options) {
    std::optional<BkgHeader> header = ReadBkgHeader(read);
    if (!header) return std::nullopt;
    BkgData data;
    data.header = *header;
    // Tile counts round up. Width 1000 with tileWidth 256 gives (1000 + 255) / 256 = 4 columns.
    // Height 600 with tileHeight 256 gives 3 rows, so 12 tiles.
    const uint64_t tiles = header->Columns() * header->Rows();
    // The count comes from the file and nothing is reserved, so a count past the data ends at the
    // first TEX record that fails.
    for (uint64_t i = 0; i < tiles; ++i) {
        std::optional<CpuImage> tile = ReadTexRecord(read, options);
        if (!tile) return std::nullopt;  // the TEX reader said why
        data.tiles.push_back(std::move(*tile));
    }
    return data;
}

}  // namespace kav
