// The file half of DkGraphicFont: an FNT file read into its glyph table and page pictures.
//
//   FRM bank (the pages), "FNT", u16 space code, u16 space width, u16 reserved,
//   u32 glyph count G, G x { u16 K, K x u16 codes, u16 page, u16 x, u16 y, u16 width,
//   u16 height, u16 x offset, u16 y offset, i8 spacing }
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "2d/image.h"
#include "2d/texture_data.h"
#include "resources/reader.h"

namespace kav {

struct Glyph {
    uint16_t page = 0;
    uint16_t x = 0, y = 0;           // top-left pixel on the page
    uint16_t width = 0, height = 0;  // cell size; the glyph shows (width - 1) x (height - 1)
    uint16_t xOffset = 0;            // drawn right of the pen, and added to the advance
    uint16_t yOffset = 0;            // drawn below the line's top
    int8_t spacing = 0;              // added to the advance

    int32_t Advance() const { return int32_t(width) - 1 + xOffset + spacing; }

    struct SourceRect { float uMin, vMin, uMax, vMax; };
    // (x, y)..(x + width - 1, y + height - 1) in texture coordinates of a page.
    SourceRect TexCoords(uint32_t pageWidth, uint32_t pageHeight) const;
};

// What layout needs of a font.
struct FontMetrics {
    static constexpr uint16_t kLineHeight = 20;  // whatever the file's reserved field says

    uint16_t spaceCode = 32;   // a word break, never drawn
    uint16_t spaceWidth = 0;   // advance of the space code and of codes the font lacks
    uint16_t lineHeight = kLineHeight;
    std::unordered_map<uint16_t, Glyph> glyphs;

    const Glyph* Find(uint16_t code) const {
        auto it = glyphs.find(code);
        return it == glyphs.end() ? nullptr : &it->second;
    }
};

struct FontData {
    FontMetrics metrics;
    uint16_t reserved = 0;
    std::vector<CpuImage> pages;  // page i = texture i of the bank
};

// Reads an FNT file. A bank failure keeps the bank's error; a missing tag reports
// "DkGraphicFont::CreateGraphicFontFromFNT: Cannot find 'FNT' header"; a cut-short file or a
// glyph on a page the bank lacks is reported too. Every failure gives no font.
std::optional<FontData> ReadFnt(Reader& read, const ImageLoadOptions& options);

// The file half of cFontManager::LoadFont: the data path is looked up in the search roots
// (reporting a missing file) and read through the gzip reader. When the file is missing,
// `fileMissing` is set and `message` holds the font manager's pending text ("File '%s' does
// not exist", cfontmanager line 23); every failure leaves `font` empty.
struct FontFileResult {
    std::optional<FontData> font;
    bool fileMissing = false;
    std::string message;
};
FontFileResult LoadFontFile(const std::string& dataPath, const ImageLoadOptions& options);

}  // namespace kav
