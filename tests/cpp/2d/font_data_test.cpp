/*
 * Tests reading FNT fonts. It checks glyph metrics and where glyphs sit on their pages, the rule
 * that a cell is drawn one pixel smaller than stored, and glyphs spread over two pages. It also
 * checks layout against the toolchain's own placements, gzip input, lookup through the search
 * roots, and the error text for a missing tag, a bad page index, each truncation and a repeated
 * code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "2d/graphic_font_data.h"
#include "2d/text_layout.h"
#include "fixtures.h"
#include "frame/diagnostics.h"
#include "resources/file_gzip.h"
#include "resources/search_roots.h"

namespace kav {
namespace {

using test::Fixture;
using test::PrefixReader;
using test::ReadWhole;

// Reads the whole string with default options.
std::optional<FontData> LoadFont(const std::string& bytes) {
    Reader read = PrefixReader(bytes);
    return ReadFnt(read, {});
}

uint8_t AlphaAt(const CpuImage& page, uint32_t x, uint32_t y) {
    // Level-0 pixels are 4 bytes with alpha at byte 3, and rows are `pitch` bytes apart. For
    // example, with a pitch of 1024, (2, 1) reads byte 1024 + 8 + 3 = 1035.
    return page.levels[0].bytes[size_t(y) * page.levels[0].pitch + x * 4 + 3];
}

TEST(FntFile, MadeFontHasAsciiAndAccentedGlyphsOnItsPages) {
    auto font = LoadFont(ReadWhole(Fixture("sans16.fnt")));
    ASSERT_TRUE(font);
    const FontMetrics& m = font->metrics;
    EXPECT_EQ(m.spaceCode, 32);
    EXPECT_GT(m.spaceWidth, 0);
    EXPECT_EQ(m.lineHeight, 20);
    EXPECT_FALSE(font->pages.empty());
    // Codes 0xFF80 to 0xFFFF are bytes 0x80 to 0xFF sign-extended; 0xFFE8 is the byte 0xE8.
    for (uint16_t code : {uint16_t('A'), uint16_t('z'), uint16_t('~'), uint16_t(0xFFE8),
                          uint16_t(0xFFC0), uint16_t(0xFFFF), uint16_t(0xFF80)}) {
        EXPECT_NE(m.Find(code), nullptr) << std::hex << code;
    }
    EXPECT_EQ(m.Find(0x00E8), nullptr);  // accents live on the sign-extended codes only
    // The space has no glyph; it is carried by spaceCode and spaceWidth instead.
    EXPECT_EQ(m.Find(' '), nullptr);
    for (const auto& [code, g] : m.glyphs) {
        ASSERT_LT(g.page, font->pages.size());
        const CpuImage& page = font->pages[g.page];
        ASSERT_LE(g.x + g.width, page.Width()) << code;
        ASSERT_LE(g.y + g.height, page.Height()) << code;
        // The drawn height (height - 1) below yOffset must end within the 20-pixel line.
        EXPECT_LE(g.yOffset + g.height - 1, 20) << code;  // fits the line
    }
}

// A cell is drawn (width - 1) x (height - 1): the glyph's ink sits inside that, the spare
// column and row stay empty, and the advance counts the drawn width only.
TEST(FntFile, GlyphCellsFollowTheDrawnSizeRule) {
    auto font = LoadFont(ReadWhole(Fixture("sans16.fnt")));
    ASSERT_TRUE(font);
    for (uint16_t code : {uint16_t('A'), uint16_t('W'), uint16_t(0xFFE8)}) {
        const Glyph& g = *font->metrics.Find(code);
        const CpuImage& page = font->pages[g.page];
        int ink = 0;
        // Ink is counted only inside the drawn cell, as alpha above 128.
        for (uint32_t y = g.y; y < g.y + g.height - 1u; ++y)
            for (uint32_t x = g.x; x < g.x + g.width - 1u; ++x) ink += AlphaAt(page, x, y) > 128;
        EXPECT_GT(ink, 10) << code;
        for (uint32_t y = g.y; y < g.y + g.height; ++y)
            EXPECT_EQ(AlphaAt(page, g.x + g.width - 1, y), 0) << code;
        for (uint32_t x = g.x; x < g.x + g.width; ++x)
            EXPECT_EQ(AlphaAt(page, x, g.y + g.height - 1), 0) << code;
        // For example, width 10, xOffset 1 and spacing 2 give an advance of 9 + 1 + 2 = 12.
        EXPECT_EQ(g.Advance(), int32_t(g.width) - 1 + g.xOffset + g.spacing);
        const Glyph::SourceRect uv = g.TexCoords(page.Width(), page.Height());
        EXPECT_FLOAT_EQ(uv.uMin, float(g.x) / page.Width());
        // vMax stops at the drawn height, so the empty spare row is never sampled.
        EXPECT_FLOAT_EQ(uv.vMax, float(g.y + g.height - 1) / page.Height());
    }
    EXPECT_GT(font->metrics.Find('W')->Advance(), font->metrics.Find('i')->Advance());
}

TEST(FntFile, TwoPageFontPointsGlyphsAtTheirPages) {
    auto font = LoadFont(ReadWhole(Fixture("small.fnt")));
    ASSERT_TRUE(font);
    ASSERT_EQ(font->pages.size(), 2u);
    EXPECT_EQ(font->metrics.glyphs.size(), 2u);
    EXPECT_EQ(font->metrics.Find('A')->page, 0);
    EXPECT_EQ(font->metrics.Find(0xFFE8)->page, 1);
    // A text with the byte 0xE8 is laid out with that glyph.
    TextLayout layout = LayoutText(font->metrics, TextCodes("A\xE8"), 500, FORMAT_LEFT);
    ASSERT_EQ(layout.glyphs.size(), 2u);
    EXPECT_EQ(layout.glyphs[1].code, 0xFFE8);
}

// The toolchain previews texts with the same layout rules; both must place every glyph alike.
TEST(FntFile, LayoutMatchesTheToolchainPreview) {
    auto font = LoadFont(ReadWhole(Fixture("sans16.fnt")));
    ASSERT_TRUE(font);
    const std::string text =
        "L\xC3\xA0 dove il fiume \xC3\xA8 pi\xC3\xB9 largo, Quarlo trov\xC3\xB2 una barca  nascosta.";
    // Formats 0 to 3 each have a file layoutN.txt: width and height, then a code, x and y for each
    // glyph.
    for (uint32_t format = 0; format < 4; ++format) {
        SCOPED_TRACE(format);
        std::ifstream in(Fixture("layout" + std::to_string(format) + ".txt"));
        int32_t width = 0, height = 0;
        ASSERT_TRUE(in >> width >> height);
        // A width of 200 forces the text to wrap over several lines; it also holds a double space.
        const TextLayout layout = LayoutText(font->metrics, TextCodes(text), 200, format);
        EXPECT_EQ(layout.width, width);
        EXPECT_EQ(layout.height, height);
        EXPECT_GT(height, 40);  // the text wraps
        size_t i = 0;
        for (uint32_t code; in >> code; ++i) {
            float x = 0, y = 0;
            in >> x >> y;
            ASSERT_LT(i, layout.glyphs.size());
            // The glyph listed first for a shared picture may differ; the picture may not.
            const Glyph* want = font->metrics.Find(uint16_t(code));
            const Glyph* got = font->metrics.Find(layout.glyphs[i].code);
            ASSERT_TRUE(want && got);
            EXPECT_EQ(want->x, got->x);
            EXPECT_EQ(want->y, got->y);
            EXPECT_EQ(layout.glyphs[i].x, x) << i;
            EXPECT_EQ(layout.glyphs[i].y, y) << i;
        }
        // The file and the layout must list the same number of glyphs.
        EXPECT_EQ(i, layout.glyphs.size());
    }
}

TEST(FntFile, GzipFileReadsThroughTheGzipReader) {
    FileGZip file(Fixture("sans16.fnt.gz"));
    ASSERT_TRUE(file.IsOpen());
    Reader read = MakeReader(file);
    auto font = ReadFnt(read, {});
    ASSERT_TRUE(font);
    EXPECT_NE(font->metrics.Find('A'), nullptr);
}

TEST(FntFile, FontFilesAreFoundInTheSearchRootsAndMayBeCompressed) {
    SetupSearchRoots("", std::filesystem::absolute(Fixture("")).string(), "Kavorin", false);
    // Case and a .gz suffix do not stop the lookup.
    for (const char* name : {"sans16.fnt", "SANS16.FNT.GZ"}) {
        FontFileResult r = LoadFontFile(name, {});
        ASSERT_TRUE(r.font) << name;
        EXPECT_FALSE(r.fileMissing);
        EXPECT_NE(r.font->metrics.Find(0xFFE8), nullptr);
    }
    FontFileResult missing = LoadFontFile("Data/FontSpeak.fnt", {});
    EXPECT_FALSE(missing.font);
    EXPECT_TRUE(missing.fileMissing);
    EXPECT_EQ(missing.message, "File 'Data/FontSpeak.fnt' does not exist");
    // The file exists but does not load, so fileMissing stays false.
    FontFileResult damaged = LoadFontFile("bank3_damaged.frm", {});
    EXPECT_FALSE(damaged.font);
    EXPECT_FALSE(damaged.fileMissing);
}

TEST(FntFile, MissingFntTagIsReported) {
    auto font = LoadFont(ReadWhole(Fixture("bank3.frm")));
    EXPECT_FALSE(font);
    EXPECT_EQ(LastErrorText(), "DkGraphicFont::CreateGraphicFontFromFNT: Cannot find 'FNT' header");
}

TEST(FntFile, GlyphOnAMissingPageIsRejected) {
    std::string bytes = ReadWhole(Fixture("small.fnt"));
    const size_t fnt = bytes.rfind("FNT");
    ASSERT_NE(fnt, std::string::npos);
    // First record: K at fnt+13, one code, then the page.
    const size_t page = fnt + 3 + 2 + 2 + 2 + 4 + 2 + 2;
    // Page 7 is out of range for a font with 2 pages; the message names glyph 0 and both numbers.
    bytes[page] = 7;
    EXPECT_FALSE(LoadFont(bytes));
    EXPECT_EQ(LastErrorText(), "DkGraphicFont::CreateGraphicFontFromFNT: Glyph 0 is on page 7 of 2");
}

TEST(FntFile, EveryTruncationFailsWithAnError) {
    const std::string bytes = ReadWhole(Fixture("small.fnt"));
    for (size_t n = 0; n < bytes.size(); ++n) {
        // "-" is a marker: a failure that sets no error text would leave it in place and fail the
        // check at 712.
        ErrorMessage("-");
        EXPECT_FALSE(LoadFont(bytes.substr(0, n))) << n;
        EXPECT_NE(LastErrorText(), "-") << n;
    }
    // The full file loads, so every failure above comes from the cut alone.
    EXPECT_TRUE(LoadFont(bytes));
}

TEST(FntFile, LaterRecordOfACodeWins) {
    std::string bytes = ReadWhole(Fixture("small.fnt"));
    const size_t fnt = bytes.rfind("FNT");
    // Second record's single code (after the first record's 2 + 2 + 7 * 2 + 1 bytes) -> 'A'.
    const size_t second = fnt + 3 + 2 + 2 + 2 + 4 + (2 + 2 + 14 + 1);
    // The record's 2-byte code follows its 2-byte K and is written low byte first, giving 0x0041.
    bytes[second + 2] = 'A';
    bytes[second + 3] = 0;
    auto font = LoadFont(bytes);
    ASSERT_TRUE(font);
    // Both records now carry 'A'. One glyph remains, on page 1, the second record's page.
    EXPECT_EQ(font->metrics.glyphs.size(), 1u);
    EXPECT_EQ(font->metrics.Find('A')->page, 1);
}

}  // namespace
}  // namespace kav
