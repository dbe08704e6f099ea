// Word-wrapped, aligned text blocks: the placement half of WriteText and of DkText's
// rendering, free of any device so it can be checked pixel for pixel.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "2d/graphic_font_data.h"

namespace kav {

enum TextFormat : uint32_t {
    FORMAT_CENTER = 0,
    FORMAT_LEFT = 1,
    FORMAT_RIGHT = 2,
    FORMAT_JUSTIFIED = 3,
};

inline constexpr uint32_t cText_HOTSPOT_LEFT = 0;
inline constexpr uint32_t cText_HOTSPOT_CENTER = 1;
inline constexpr uint32_t cText_HOTSPOT_RIGHT = 2;
inline constexpr uint32_t cText_HOTSPOT_TOP = 0;
inline constexpr uint32_t cText_HOTSPOT_BOTTOM = 2;

inline constexpr uint32_t kDefaultMaxLineWidth = 500;
inline constexpr int32_t kKeepInsideMargin = 20;

// The glyph codes of an engine string (UTF-8): each character becomes its Windows-1252 byte,
// sign-extended to 16 bits, so 0x80..0xFF land on 0xFF80..0xFFFF. A byte that is not part of
// valid UTF-8 is taken as a Windows-1252 byte itself; a character Windows-1252 lacks becomes
// '?'.
std::vector<uint16_t> TextCodes(std::string_view text);

struct PlacedGlyph {
    uint16_t code;
    float x, y;  // top-left of the glyph within the block: pen + x offset, line top + y offset
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    int32_t width = 0;   // the widest line
    int32_t height = 0;  // the lines' height plus one more line height
    float alignOffsetX = 0, alignOffsetY = 0;
};

// Lays out `codes` in lines of at most `maxWidth` pixels (a word wider than that gets a line
// of its own, after an empty one). Spaces and codes the font lacks break words.
TextLayout LayoutText(const FontMetrics& font, const std::vector<uint16_t>& codes,
                      uint32_t maxWidth, uint32_t format);

struct TextOffset {
    float x = 0, y = 0;
};

// SetHotspot: 0, -size / 2 or -size per axis for left/top, centre, right/bottom; other values 0.
TextOffset HotspotOffset(uint32_t horizontal, uint32_t vertical, int32_t width, int32_t height);

// The extra translation that keeps a block at (x, y) with `hotspot` at least `margin` pixels
// inside a screen of the given size.
TextOffset KeepInsideShift(float x, float y, TextOffset hotspot, int32_t width, int32_t height,
                           int32_t marginX, int32_t marginY, int32_t screenWidth,
                           int32_t screenHeight);

}  // namespace kav
