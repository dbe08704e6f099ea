// Graphic fonts and text blocks on the device, and window fonts.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <fstream>

#include "2d/dk_text.h"
#include "2d/dk_windows_font.h"
#include "device_fixture.h"
#include "fixtures.h"
#include "core/services.h"
#include "platform/message_box.h"

namespace {

using kav::test::Fixture;

class TextTest : public TwoDDeviceTest {
protected:
    // Loads "sans" before every test and asserts the load left no error text, so any later pending
    // error comes from the test itself.
    void SetUp() override {
        TwoDDeviceTest::SetUp();
        kav::LoadFont("sans", Fixture("sans16.fnt.gz"));
        ASSERT_EQ(kav::TakePendingError(), "");
    }
    // The picture of one text block drawn alone.
    std::vector<std::pair<int, int>> Drawn(cText& text) {
        // Draw queues the block for one frame only, so the lit pixels after this Frame are the
        // picture of this block alone, and two calls can be compared as lists.
        text.Draw();
        Frame();
        return LitPixels(0, 0, kWidth, kHeight);
    }
};

// Starts inverted, so the first pixel sets all four edges; for an empty list it stays inverted,
// with x1 below x0.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box BoundingBox(const std::vector<std::pair<int, int>>& lit) {
    Box b;
    for (auto [x, y] : lit) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    }
    return b;
}

TEST_F(TextTest, GlyphPixelsAppearWhereTheLayoutPutsThem) {
    for (uint32_t format : {kav::FORMAT_LEFT, kav::FORMAT_CENTER, kav::FORMAT_RIGHT, kav::FORMAT_JUSTIFIED}) {
        cText text = kav::WriteText("sans", "Quarlo trova la barca nel fiume", 110, format);
        ASSERT_TRUE(text.Text());
        EXPECT_EQ(text.GetHeight(), 60) << format;  // two lines plus one line height
        // Keep-inside is turned off so the block stays at (30, 40) instead of being moved within
        // the margins.
        text.SetKeepInside(false);
        text.SetPosition(30, 40);
        const auto lit = Drawn(text);
        if (format == kav::FORMAT_LEFT) SaveBmp("text_block.bmp");
        ASSERT_FALSE(lit.empty());
        // Every glyph leaves pixels inside its own cell, and nothing lies outside the block,
        // whose widest line starts at its left edge, whatever the format.
        const DkText& block = *text.Text();
        // A glyph's cell on screen is the block origin plus the line alignment plus the glyph's
        // own position, sized by its source rectangle; each cell must hold lit pixels.
        for (const VPtr<DkPlacedSprite>& g : block.glyphs) {
            const int gx = 30 + int(block.alignX + g->x), gy = 40 + int(g->y);
            const int w = int(g->Source().Width()), h = int(g->Source().Height());
            EXPECT_FALSE(LitPixels(gx, gy, gx + w, gy + h).empty()) << format << ": " << gx << "," << gy;
        }
        const Box b = BoundingBox(lit);
        EXPECT_GE(b.x0, 30) << format;
        // The 2-pixel tolerance allows blank columns at the left of the first glyph's cell.
        EXPECT_LE(b.x0, 32) << format;
        EXPECT_GE(b.y0, 40) << format;
        // A justified line is spread to the full maximum width, past the natural block width.
        EXPECT_LT(b.x1, 30 + (format == kav::FORMAT_JUSTIFIED ? 110 : text.GetWidth())) << format;
        EXPECT_LT(b.y1, 40 + text.GetHeight()) << format;
        // Spaces get no glyph: the 31-character sentence yields 26 glyphs, one per letter.
        EXPECT_EQ(block.glyphs.size(), std::string("Quarlotrovalabarcanelfiume").size()) << format;
    }
}

TEST_F(TextTest, ColourModulatesTheGlyphs) {
    cText text = kav::WriteText("sans", "MMMM");
    text.SetColor(255, 0, 0);
    text.SetPosition(40, 40);
    const auto lit = Drawn(text);
    ASSERT_FALSE(lit.empty());
    int strongRed = 0;
    for (auto [x, y] : lit) {
        const auto p = Pixel(x, y);
        // Bytes 0 and 1 of a pixel are blue and green and byte 2 is red. The glyphs must show no
        // blue or green and more than 10 strongly red pixels, so the colour modulates the glyphs
        // instead of being added.
        EXPECT_LE(p[1], 2);
        EXPECT_LE(p[0], 2);
        strongRed += p[2] > 200;
    }
    EXPECT_GT(strongRed, 10);
    text.SetColor(0, 255, 0, 0);  // alpha 0: nothing
    EXPECT_TRUE(Drawn(text).empty());
}

TEST_F(TextTest, KeepInsideMovesABlockAtTheOriginToTwentyTwenty) {
    cText text = kav::WriteText("sans", "Inside", 100, kav::FORMAT_LEFT);
    text.SetPosition(0, 0);
    // Keep-inside is on when the text is made, so at (0, 0) the block is moved to (20, 20);
    // placing it there by hand with keep-inside off must give the very same pixels.
    const auto kept = Drawn(text);
    text.SetKeepInside(false);
    text.SetPosition(20, 20);
    EXPECT_EQ(Drawn(text), kept);
    ASSERT_FALSE(kept.empty());
    EXPECT_GE(BoundingBox(kept).x0, 20);
    // And the right and bottom margins.
    text.SetKeepInside(true);
    // Placed at the bottom-right corner, the block is pulled back so that no lit pixel comes
    // within 20 pixels of the right or bottom edge.
    text.SetPosition(kWidth, kHeight);
    const Box b = BoundingBox(Drawn(text));
    EXPECT_LE(b.x1, kWidth - 20);
    EXPECT_LE(b.y1, kHeight - 20);
}

TEST_F(TextTest, HotspotOffsetsTheBlockOnScreen) {
    cText text = kav::WriteText("sans", "Hotspot", 100, kav::FORMAT_LEFT);
    text.SetKeepInside(false);
    const int w = text.GetWidth(), h = text.GetHeight();
    ASSERT_GT(w, 0);
    text.SetPosition(200, 150);
    text.SetHotspot(kav::cText_HOTSPOT_CENTER, kav::cText_HOTSPOT_BOTTOM);
    // The centre offset halves the width with integer division, so an odd width w gives -(w - 1) /
    // 2; the bottom offset is the whole block height.
    EXPECT_EQ(text.Text()->hotspotX, float(-(w / 2)));
    EXPECT_EQ(text.Text()->hotspotY, float(-h));
    const auto centred = Drawn(text);
    text.SetHotspot(kav::cText_HOTSPOT_LEFT, kav::cText_HOTSPOT_TOP);
    text.SetPosition(200 - w / 2, 150 - h);
    // A left-top hotspot at the position shifted by the same offsets must draw identical pixels.
    EXPECT_EQ(Drawn(text), centred);
    ASSERT_FALSE(centred.empty());
    text.SetHotspot(kav::cText_HOTSPOT_RIGHT, 7);  // unknown value: no vertical offset
    EXPECT_EQ(text.Text()->hotspotX, float(-w));
    EXPECT_EQ(text.Text()->hotspotY, 0.0f);
}

TEST_F(TextTest, WriteTextBlockSizesAndPriority) {
    // An empty block has no width but still a height of 40, one line plus the extra line, and the
    // default priority 4.
    cText empty = kav::WriteText("sans", "");
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 40);
    EXPECT_EQ(empty.Text()->GetPriority(), 4);
    cText one = kav::WriteText("sans", "one line");
    EXPECT_EQ(one.GetHeight(), 40);
    cText unknown = kav::WriteText("sans", "\x01\x02");  // no character exists in the font
    ASSERT_TRUE(unknown.Text());
    EXPECT_TRUE(unknown.Text()->glyphs.empty());
    // Skipping unknown codes sets no error.
    EXPECT_EQ(kav::TakePendingError(), "");
}

TEST_F(TextTest, FontErrors) {
    cText none = kav::WriteText("nosuch", "text");
    EXPECT_FALSE(none.Text());
    // Each lookup of an unknown font sets the same error again, so both calls are checked and each
    // error is taken.
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cfontmanager(89): Cannot find font named 'nosuch'");
    EXPECT_FALSE(kav::IsCharacterSupported("nosuch", 'A'));
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cfontmanager(89): Cannot find font named 'nosuch'");

    kav::LoadFont("missing", Fixture("none.fnt"));
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: Kavorin(441): Cannot load font " + Fixture("none.fnt"));
    // Clears any message boxes the failed load recorded, so later checks of the box list start
    // empty.
    platform::TakeRecordedBoxes();

    // Every cut of a font file fails with a text that names the file and says what is wrong,
    // and no font.
    const std::string whole = kav::test::ReadWhole(Fixture("small.fnt"));
    // Prefixes of 3 and 20 bytes, half the file and all but its last byte are written to cut.fnt
    // and loaded in turn. Each load must fail with the fixed head followed by some detail and
    // leave no usable font under "cut".
    for (size_t cut : {size_t(3), size_t(20), whole.size() / 2, whole.size() - 1}) {
        std::ofstream(Fixture("cut.fnt"), std::ios::binary) << whole.substr(0, cut);
        kav::LoadFont("cut", Fixture("cut.fnt"));
        const std::string pending = kav::TakePendingError();
        const std::string head = "KAVORIN: Kavorin(441): Cannot load font " + Fixture("cut.fnt") + ": ";
        EXPECT_EQ(pending.substr(0, head.size()), head) << cut;
        EXPECT_GT(pending.size(), head.size()) << cut;
        EXPECT_FALSE(kav::IsCharacterSupported("cut", 'A')) << cut;
        // Clears anything the failed lookup left pending, so the next cut starts with no error.
        kav::TakePendingError();
    }
}

TEST_F(TextTest, CharacterSupportAndAccentedCodes) {
    kav::LoadFont("small", Fixture("small.fnt"));  // "A" and "è" only
    ASSERT_EQ(kav::TakePendingError(), "");
    EXPECT_TRUE(kav::IsCharacterSupported("small", 'A'));
    // Codes are sign-extended from the byte, so "è" is held as 0xFFE8, while 0x00E8 is not a code
    // the font has.
    EXPECT_TRUE(kav::IsCharacterSupported("small", 0xFFE8));
    EXPECT_FALSE(kav::IsCharacterSupported("small", 'B'));
    EXPECT_FALSE(kav::IsCharacterSupported("small", 0x00E8));
    cText text = kav::WriteText("small", "A\xC3\xA8 B");  // UTF-8 "Aè B": B is missing
    // The UTF-8 pair becomes the single code 0xFFE8 and the space gets no glyph, so only A and è
    // are placed and B is dropped.
    EXPECT_EQ(text.Text()->glyphs.size(), 2u);
    // Loading under the same name replaces the font.
    kav::LoadFont("small", Fixture("sans16.fnt"));
    EXPECT_TRUE(kav::IsCharacterSupported("small", 'B'));
}

TEST_F(TextTest, CheckString) {
    // A case-sensitive substring test: an empty part is found in any string, and "river" is not
    // found in the shorter "riv".
    EXPECT_TRUE(kav::CheckString("the river", "riv"));
    EXPECT_TRUE(kav::CheckString("the river", ""));
    EXPECT_TRUE(kav::CheckString("", ""));
    EXPECT_FALSE(kav::CheckString("the river", "River"));
    EXPECT_FALSE(kav::CheckString("riv", "river"));
}

// --- window fonts ---

class WindowsFontTest : public TwoDDeviceTest {};

TEST_F(WindowsFontTest, FaceNamesResolveToInstalledFonts) {
    const struct {
        const char* face;
        const char* file;
    } cases[] = {{"Courier New", "LiberationMono-Bold"}, {"Arial", "LiberationSans-Bold"},
                 {"No Such Face Anywhere", ""}};
    for (const auto& c : cases) {
        cWindowsFont font(c.face, 10, 15);
        ASSERT_TRUE(font.Ok());
        ASSERT_TRUE(font.Font()->HasFont()) << c.face;
        // An empty file name is found in any path, so the unknown face only has to yield some
        // font, while the known faces must map to the named files. The line height must be within
        // 1 of 15, and no message box may be recorded.
        EXPECT_NE(font.Font()->FontFile().find(c.file), std::string::npos) << font.Font()->FontFile();
        EXPECT_NEAR(font.Font()->LineHeight(), 15, 1) << c.face;
    }
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}

TEST_F(WindowsFontTest, QueuedStringsAreDrawnOnceInTheFontColour) {
    cWindowsFont font("Courier New", 10, 15);
    // The default colour is opaque black, packed as alpha, red, green, blue from the high byte
    // down.
    EXPECT_EQ(font.Font()->GetColor(), 0xFF000000u);
    font.SetColor(255, 255, 0, 255);
    font.AddString("Hello, world", 10, 100);
    font.AddString("second", 200, 10);
    font.Draw();
    Frame();
    SaveBmp("window_font.bmp");
    // The first string lies in rows 95..119 and the second in the top strip from x 195. The region
    // above row 95 must hold exactly the second string's pixels, so nothing else is drawn there.
    const auto first = LitPixels(0, 95, kWidth, 120), second = LitPixels(195, 0, kWidth, 30);
    EXPECT_GT(first.size(), 50u);
    EXPECT_GT(second.size(), 20u);
    EXPECT_EQ(LitPixels(0, 0, kWidth, 95).size(), second.size());
    const Box b = BoundingBox(first);
    EXPECT_GE(b.x0, 10);
    EXPECT_GE(b.y0, 100);
    EXPECT_LE(b.y1, 100 + 15);
    for (auto [x, y] : first) EXPECT_LE(Pixel(x, y)[0], 2);  // yellow: no blue
    // Draw takes every queued string, so a second Draw with nothing added leaves the screen unlit.
    EXPECT_EQ(font.Font()->QueuedCount(), 0u);
    font.Draw();  // nothing queued: nothing drawn
    Frame();
    EXPECT_TRUE(LitPixels(0, 0, kWidth, kHeight).empty());
}

TEST_F(WindowsFontTest, DeviceResetRebuildsTheFontAndEmptiesTheQueue) {
    cWindowsFont font("Arial", 8, 14);
    font.SetColor(255, 255, 255, 255);
    font.AddString("lost", 10, 10);
    // A device reset drops the strings queued before it, and the font works again afterwards: a
    // string added after the reset is drawn.
    ASSERT_TRUE(engine_->ResetDevice());
    EXPECT_EQ(font.Font()->QueuedCount(), 0u);
    font.AddString("after reset", 10, 10);
    font.Draw();
    Frame();
    EXPECT_GT(LitPixels(0, 0, kWidth, 40).size(), 30u);
}

TEST_F(WindowsFontTest, AFontThatCannotBeMadeShowsTheBoxAndAsksToQuit) {
    platform::TakeRecordedBoxes();
    // With the engine removed, the font has no device; the engine is put back right after
    // construction so that the rest of the test and the fixture find it.
    kav::Services().engine.reset();  // no device to put the font on
    cWindowsFont font("Arial", 8, 14);
    kav::Services().engine = engine_;
    const auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "D3DXCreateFontIndirect() - FAILED");
    // A font that cannot be made records one message box and sets the quit request. The request is
    // cleared here so it does not reach later tests, and strings given to the font afterwards draw
    // nothing.
    EXPECT_TRUE(kav::Services().quitRequest);
    kav::Services().quitRequest = false;
    font.AddString("never", 0, 0);
    font.Draw();
    Frame();
    EXPECT_TRUE(LitPixels(0, 0, kWidth, kHeight).empty());
}

TEST_F(WindowsFontTest, ColourComponentsAreTakenModuloTwoHundredFiftySix) {
    cWindowsFont font("Arial", 8, 14);
    font.SetColor(256 + 1, 2, 3, 255 + 256);
    // 257 wraps to 1 and 511 to 255, giving alpha FF, red 01, green 02 and blue 03.
    EXPECT_EQ(font.Font()->GetColor(), 0xFF010203u);
}

}  // namespace
