/*
 * Reads an FNT font: first the page pictures as an FRM bank, then the tag, the space fields and
 * the glyph records, with every code of a record mapped to the same glyph. LoadFontFile opens the
 * data path first and tells a missing file apart from other open failures.
 */
#include "2d/graphic_font_data.h"

#include "frame/diagnostics.h"
#include "resources/game_file.h"

namespace kav {

Glyph::SourceRect Glyph::TexCoords(uint32_t pageWidth, uint32_t pageHeight) const {
    // A zero page size counts as 1. For example, x 10 and width 8 on a 256-wide page give u from
    // 10/256 to 17/256.
    const float w = pageWidth ? float(pageWidth) : 1.0f;
    const float h = pageHeight ? float(pageHeight) : 1.0f;
    return {x / w, y / h, (x + float(width) - 1) / w, (y + float(height) - 1) / h};
}

std::optional<FontData> ReadFnt(Reader& read, const ImageLoadOptions& options) {
    FontData font;
    if (!ReadFrmBank(read, options, font.pages)) return std::nullopt;
    if (!ReadTag(read, "FNT")) {
        ErrorMessage("DkGraphicFont::CreateGraphicFontFromFNT: Cannot find 'FNT' header");
        return std::nullopt;
    }
    FieldReader f(read);
    font.metrics.spaceCode = f.U16();
    font.metrics.spaceWidth = f.U16();
    font.reserved = f.U16();
    // The line height is fixed; the file's reserved field is only stored.
    font.metrics.lineHeight = FontMetrics::kLineHeight;
    const uint32_t count = f.U32();
    std::vector<uint16_t> codes;
    for (uint32_t i = 0; f.Ok() && i < count; ++i) {
        codes.resize(f.U16());
        for (uint16_t& code : codes) code = f.U16();
        Glyph g;
        g.page = f.U16();
        g.x = f.U16();
        g.y = f.U16();
        g.width = f.U16();
        g.height = f.U16();
        g.xOffset = f.U16();
        g.yOffset = f.U16();
        g.spacing = int8_t(f.U8());
        // A record that is cut short is dropped, and the check after the loop reports it.
        if (!f.Ok()) break;
        if (g.page >= font.pages.size()) {
            ErrorMessage("DkGraphicFont::CreateGraphicFontFromFNT: Glyph %u is on page %u of %zu",
                         i, g.page, font.pages.size());
            return std::nullopt;
        }
        for (uint16_t code : codes) font.metrics.glyphs[code] = g;  // later records win
    }
    if (!f.Ok()) {
        ErrorMessage("DkGraphicFont::CreateGraphicFontFromFNT: File cut short");
        return std::nullopt;
    }
    return font;
}

FontFileResult LoadFontFile(const std::string& dataPath, const ImageLoadOptions& options) {
    FontFileResult result;
    GameFileStatus status;
    Reader read = OpenGameFile(dataPath, &status);
    if (status == GameFileStatus::Missing) {
        result.fileMissing = true;
        result.message = "File '" + dataPath + "' does not exist";
        return result;
    }
    // Other open failures return with no message and no font.
    if (!read) return result;
    result.font = ReadFnt(read, options);
    return result;
}

}  // namespace kav
