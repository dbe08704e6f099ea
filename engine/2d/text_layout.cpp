/*
 * Turns engine strings into glyph codes and places those codes as word-wrapped, aligned lines.
 * TextCodes maps each UTF-8 character to its Windows-1252 byte. LayoutText gathers words (runs of
 * codes the font has, other than its space code), starts a new line when the next word would not
 * fit, and hands each finished line to LineBuilder::Lay, which positions the glyphs for the format
 * and records the widest line. HotspotOffset and KeepInsideShift are separate per-axis offsets for
 * a finished block.
 */
#include "2d/text_layout.h"

#include <algorithm>
#include <cmath>

namespace kav {
namespace {

// Unicode of the Windows-1252 bytes 0x80..0x9F (0 where the code page leaves a hole).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// ASCII and 0xA0..0xFF map to themselves. A code point in 0x80..0x9F keeps its byte only where
// Windows-1252 leaves a hole (U+0081 gives 0x81); elsewhere that byte stands for another
// character, so it becomes '?'. Everything else is looked up: U+20AC gives 0x80.
uint8_t Cp1252Byte(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return uint8_t(cp);
    if (cp < 0xA0) return kCp1252High[cp - 0x80] == 0 ? uint8_t(cp) : '?';
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp) return uint8_t(0x80 + i);
    return '?';
}

// Length of the valid UTF-8 sequence at `s` (0 when it is not one) and its code point.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    const uint8_t b = uint8_t(s[i]);
    size_t n;
    uint32_t min;
    // Lead bytes C0, C1 and F5..FF are refused outright; `min` then refuses overlong three- and
    // four-byte forms.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t c = uint8_t(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

uint16_t SignExtend(uint8_t b) { return uint16_t(int16_t(int8_t(b))); }

// One entry of the text: a glyph, or nullptr for a word break.
using Entry = const Glyph*;

struct LineBuilder {
    const FontMetrics& font;
    const std::vector<uint16_t>& codes;
    int64_t maxWidth;
    uint32_t format;
    TextLayout& out;

    // `line` holds indices into codes, with -1 for a space between words.
    void Lay(const std::vector<int64_t>& line, int64_t width, int32_t y, bool final) {
        uint32_t f = format;
        // The last line of a justified block is laid left, not stretched.
        if (final && f == FORMAT_JUSTIFIED) f = FORMAT_LEFT;
        int64_t pen;
        double extra = 0;
        switch (f) {
            case FORMAT_LEFT: pen = 0; break;
            case FORMAT_RIGHT: pen = maxWidth - width; break;
            case FORMAT_JUSTIFIED: {
                pen = 0;
                const auto spaces = std::count(line.begin(), line.end(), -1);
                if (spaces) extra = double(maxWidth - width) / double(spaces);
                break;
            }
            default: pen = (maxWidth - width) / 2; break;
        }
        double run = 0;
        for (int64_t idx : line) {
            if (idx < 0) {
                pen += font.spaceWidth;
                if (f == FORMAT_JUSTIFIED) {
                    // Rounding the running total keeps the whole-pixel shifts summing to the
                    // rounded total: an extra of 2.5 over two gaps adds 3, then 2.
                    const int64_t before = int64_t(run + 0.5);
                    run += extra;
                    pen += int64_t(run + 0.5) - before;
                }
                continue;
            }
            // Never null, because a line holds only indices that passed isGlyph in LayoutText.
            const Glyph* g = font.Find(codes[size_t(idx)]);
            out.glyphs.push_back({codes[size_t(idx)], float(pen + g->xOffset), float(y + g->yOffset)});
            pen += g->Advance();
        }
        out.width = int32_t(std::max<int64_t>(out.width, width));
    }
};

}  // namespace

std::vector<uint16_t> TextCodes(std::string_view text) {
    std::vector<uint16_t> codes;
    codes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(text, i, cp);
        if (n == 0) {
            codes.push_back(SignExtend(uint8_t(text[i])));
            ++i;
        } else {
            codes.push_back(SignExtend(Cp1252Byte(cp)));
            i += n;
        }
    }
    return codes;
}

TextLayout LayoutText(const FontMetrics& font, const std::vector<uint16_t>& codes,
                      uint32_t maxWidth, uint32_t format) {
    TextLayout out;
    // Spaces and codes the font lacks both separate words, and a run of them becomes a single gap.
    auto isGlyph = [&](size_t i) {
        return codes[i] != font.spaceCode && font.Find(codes[i]) != nullptr;
    };
    LineBuilder builder{font, codes, int64_t(maxWidth), format, out};
    const int32_t lineHeight = font.lineHeight;
    std::vector<int64_t> line;
    int64_t lineWidth = 0;
    int32_t lineY = 0;
    size_t pos = 0;
    while (true) {
        while (pos < codes.size() && !isGlyph(pos)) ++pos;
        if (pos == codes.size()) break;
        size_t end = pos;
        int64_t wordWidth = 0;
        for (; end < codes.size() && isGlyph(end); ++end) wordWidth += font.Find(codes[end])->Advance();
        // The test adds a space even to an empty line, so with maxWidth 100 and spaceWidth 5 a
        // first word 96 wide lays an empty line at y 0 and starts on the next one.
        if (int64_t(maxWidth) < lineWidth + font.spaceWidth + wordWidth) {
            builder.Lay(line, lineWidth, lineY, false);
            lineY += lineHeight;
            line.clear();
            lineWidth = 0;
        } else if (!line.empty()) {
            line.push_back(-1);
            lineWidth += font.spaceWidth;
        }
        for (size_t i = pos; i < end; ++i) line.push_back(int64_t(i));
        lineWidth += wordWidth;
        pos = end;
    }
    // The last line is always laid, even with no words, so empty text still gets a height of two
    // line heights.
    builder.Lay(line, lineWidth, lineY, true);
    lineY += lineHeight;
    out.height = lineY + lineHeight;
    // Lay aligned each line within maxWidth; shifting by the widest width minus maxWidth (half of
    // it when centred) moves a right-aligned line to the widest width minus its own width, so the
    // block starts at the widest line's left edge.
    const float spare = float(out.width) - float(maxWidth);
    switch (format) {
        case FORMAT_LEFT: case FORMAT_JUSTIFIED: out.alignOffsetX = 0; break;
        case FORMAT_RIGHT: out.alignOffsetX = spare; break;
        default: out.alignOffsetX = spare * 0.5f; break;
    }
    return out;
}

TextOffset HotspotOffset(uint32_t horizontal, uint32_t vertical, int32_t width, int32_t height) {
    auto axis = [](uint32_t where, int32_t size) -> float {
        switch (where) {
            // Halved by integer division before negating: a width of 7 gives -3.
            case 1: return float(-(size / 2));
            case 2: return float(-size);
            default: return 0.0f;
        }
    };
    return {axis(horizontal, width), axis(vertical, height)};
}

TextOffset KeepInsideShift(float x, float y, TextOffset hotspot, int32_t width, int32_t height,
                           int32_t marginX, int32_t marginY, int32_t screenWidth,
                           int32_t screenHeight) {
    auto axis = [](float pos, float hot, int32_t size, int32_t margin, int32_t screen) -> float {
        const int64_t start = int64_t(pos + hot);  // truncated toward zero
        if (start < margin) return float(margin - start);
        // A block past the far edge is pulled back: with screen 640, margin 20, start 560 and size
        // 100 it ends at 660, beyond 620, so the shift is -40. The near edge is tested first and
        // wins when both fail.
        if (start + size > int64_t(screen) - margin) return float(int64_t(screen) - margin - start - size);
        return 0.0f;
    };
    return {axis(x, hotspot.x, width, marginX, screenWidth),
            axis(y, hotspot.y, height, marginY, screenHeight)};
}

}  // namespace kav
