#include <gtest/gtest.h>

#include "2d/text_layout.h"

namespace kav {
namespace {

// Lower-case letters advance 10 (cell 11 wide), 'x' is drawn 2 right and 3 down of the pen
// and advances 12, the space is 5 wide, and 0xFFE8 exists.
FontMetrics TestFont() {
    FontMetrics m;
    m.spaceCode = 32;
    m.spaceWidth = 5;
    for (char c = 'a'; c <= 'z'; ++c) m.glyphs[uint16_t(c)] = Glyph{0, 0, 0, 11, 15, 0, 0, 0};
    m.glyphs['x'] = Glyph{0, 0, 0, 11, 15, 2, 3, 0};
    m.glyphs[0xFFE8] = Glyph{0, 0, 0, 9, 15, 0, 0, 1};
    return m;
}

TextLayout Lay(const std::string& text, uint32_t width = 500, uint32_t format = FORMAT_LEFT) {
    return LayoutText(TestFont(), TextCodes(text), width, format);
}

std::vector<float> Xs(const TextLayout& l) {
    std::vector<float> xs;
    for (const auto& g : l.glyphs) xs.push_back(g.x);
    return xs;
}

TEST(TextCodes, BytesAreSignExtendedWindows1252) {
    EXPECT_EQ(TextCodes("A"), std::vector<uint16_t>{0x41});
    EXPECT_EQ(TextCodes("\xE8"), std::vector<uint16_t>{0xFFE8});        // a lone byte
    EXPECT_EQ(TextCodes("\xC3\xA8"), std::vector<uint16_t>{0xFFE8});    // U+00E8 in UTF-8
    EXPECT_EQ(TextCodes("\xE2\x82\xAC"), std::vector<uint16_t>{0xFF80});  // euro sign
    EXPECT_EQ(TextCodes("\xC5\x93"), std::vector<uint16_t>{0xFF9C});    // oe ligature
    EXPECT_EQ(TextCodes("\xE4\xB8\xAD"), std::vector<uint16_t>{'?'});   // not in the code page
    EXPECT_EQ(TextCodes("\xC3"), std::vector<uint16_t>{0xFFC3});        // cut-off sequence
}

TEST(TextLayout, BlockHeightsCountOneExtraLine) {
    struct Case { const char* text; uint32_t width; int32_t blockWidth, height; };
    const Case cases[] = {
        {"", 500, 0, 40},
        {"   ", 500, 0, 40},
        {"ab cd", 500, 45, 40},
        {"aaaa bbbb", 60, 40, 60},
        {"aaaa bbbb cccc", 60, 40, 80},
    };
    for (const Case& c : cases) {
        const TextLayout l = Lay(c.text, c.width);
        EXPECT_EQ(l.width, c.blockWidth) << c.text;
        EXPECT_EQ(l.height, c.height) << c.text;
    }
    const TextLayout two = Lay("aaaa bbbb", 60);
    ASSERT_EQ(two.glyphs.size(), 8u);
    EXPECT_EQ(two.glyphs[4].x, 0);
    EXPECT_EQ(two.glyphs[4].y, 20);
}

TEST(TextLayout, RepeatedAndLeadingSpacesCountOnce) {
    EXPECT_EQ(Xs(Lay("ab  cd")), Xs(Lay("ab cd")));
    EXPECT_EQ(Xs(Lay("   ab cd")), Xs(Lay("ab cd")));
    EXPECT_EQ(Xs(Lay("ab cd")), (std::vector<float>{0, 10, 25, 35}));
    // A code the font lacks breaks words like a space.
    EXPECT_EQ(Xs(Lay("ab#cd")), Xs(Lay("ab cd")));
}

TEST(TextLayout, WordWiderThanTheLineFollowsAnEmptyLine) {
    const TextLayout l = Lay("aaaaaaaaaa", 50);
    ASSERT_EQ(l.glyphs.size(), 10u);
    EXPECT_EQ(l.glyphs[0].y, 20);
    EXPECT_EQ(l.width, 100);
    EXPECT_EQ(l.height, 60);
}

TEST(TextLayout, FormatsPlaceTheLineAndTheBlock) {
    struct Case { uint32_t format; float firstX; float alignX; };
    // One line "ab cd" of width 45 in a 100 wide box.
    const Case cases[] = {
        {FORMAT_LEFT, 0, 0},
        {FORMAT_RIGHT, 55, -55},
        {FORMAT_CENTER, 27, -27.5f},  // (100 - 45) / 2 in whole pixels
        {FORMAT_JUSTIFIED, 0, 0},     // a single line is the last line: left-aligned
    };
    for (const Case& c : cases) {
        const TextLayout l = Lay("ab cd", 100, c.format);
        ASSERT_EQ(l.glyphs.size(), 4u);
        EXPECT_EQ(l.glyphs[0].x, c.firstX) << c.format;
        EXPECT_EQ(l.alignOffsetX, c.alignX) << c.format;
    }
}

TEST(TextLayout, JustifiedSpreadsExtraPixelsAndLeavesTheLastLineLeft) {
    // "aa bb" (45) then "cc dd" in 60: the first line's one space takes all 15 extra pixels.
    const TextLayout l = Lay("aa bb cc dd", 60, FORMAT_JUSTIFIED);
    ASSERT_EQ(l.glyphs.size(), 8u);
    EXPECT_EQ(Xs(l), (std::vector<float>{0, 10, 40, 50, 0, 10, 25, 35}));
    // Two spaces sharing one extra pixel: rounded running sums give it to the first.
    const TextLayout odd = Lay("a b c dddddd", 41, FORMAT_JUSTIFIED);
    ASSERT_EQ(odd.glyphs.size(), 9u);
    EXPECT_EQ(odd.glyphs[1].x, 16);
    EXPECT_EQ(odd.glyphs[2].x, 31);
    EXPECT_EQ(odd.glyphs[3].y, 20);
    EXPECT_EQ(odd.height, 60);
}

TEST(TextLayout, GlyphOffsetsMoveTheGlyphAndTheAdvance) {
    const TextLayout l = Lay("axa");
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_EQ(l.glyphs[1].x, 12);
    EXPECT_EQ(l.glyphs[1].y, 3);
    EXPECT_EQ(l.glyphs[2].x, 22);
    EXPECT_EQ(l.width, 32);
}

TEST(TextLayout, AccentedByteUsesTheSignExtendedGlyph) {
    const TextLayout l = Lay("a\xE8");
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[1].code, 0xFFE8);
    EXPECT_EQ(l.width, 10 + 9);
}

TEST(TextPlacement, HotspotOffsets) {
    struct Case { uint32_t h, v; float x, y; };
    const Case cases[] = {
        {cText_HOTSPOT_CENTER, cText_HOTSPOT_BOTTOM, -50, -40},
        {cText_HOTSPOT_LEFT, cText_HOTSPOT_TOP, 0, 0},
        {cText_HOTSPOT_RIGHT, cText_HOTSPOT_CENTER, -100, -20},
        {7, 9, 0, 0},
    };
    for (const Case& c : cases) {
        const TextOffset o = HotspotOffset(c.h, c.v, 100, 40);
        EXPECT_EQ(o.x, c.x) << c.h;
        EXPECT_EQ(o.y, c.y) << c.v;
    }
}

TEST(TextPlacement, KeepInsideMovesTheBlockWithinTheMargins) {
    struct Case { float x, y; TextOffset hot; float dx, dy; };
    const Case cases[] = {
        {0, 0, {0, 0}, 20, 20},           // shown at (0, 0): ends at (20, 20)
        {500, 300, {0, 0}, 0, 0},         // already inside
        {1000, 740, {0, 0}, -96, -32},    // right and bottom margins
        {40, 400, {-50, -40}, 30, 0},     // the hotspot counts
    };
    for (const Case& c : cases) {
        const TextOffset s = KeepInsideShift(c.x, c.y, c.hot, 100, 40, 20, 20, 1024, 768);
        EXPECT_EQ(s.x, c.dx) << c.x;
        EXPECT_EQ(s.y, c.dy) << c.y;
    }
}

}  // namespace
}  // namespace kav
