/*
 * Tests the fade-mask code. ExpandMask turns 1-bit mask rows into one byte a pixel: a set bit
 * gives 0x00 (transparent) and a clear bit gives 0xF0 (opaque). Named masks load from a .gfx
 * archive, with a status, line and message on failure. Data paths go through the search roots.
 * ComputeFadeState maps a fade amount to a covered flag and a texture-coordinate window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "2d/fade_mask.h"
#include "fixtures.h"
#include "resources/search_roots.h"

namespace kav {
namespace {

using test::Fixture;

TEST(Mask, MostSignificantBitIsTheLeftmostTransparentPixel) {
    // As these calls use it, ExpandMask takes the bits, the byte count, the width, the height and
    // the row stride. Here 0x80 sets the first pixel and 0x01 sets the sixteenth.
    const uint8_t bits[2] = {0x80, 0x01};
    const std::vector<uint8_t> texels = ExpandMask(bits, 2, 16, 1, 2);
    const std::vector<uint8_t> want = {0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
                                       0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x00};
    EXPECT_EQ(texels, want);
}

TEST(Mask, RowsAdvanceByTheStride) {
    // Row 0 starts at byte 0 (0xFF, all transparent) and row 1 at byte 3 (0x00, all opaque). Bytes
    // 0x12, 0x34 and 0x56, 0x78 are stride padding past the 8 pixels, so they never show.
    const uint8_t bits[6] = {0xFF, 0x12, 0x34, 0x00, 0x56, 0x78};  // stride 3, 8 pixels a row
    const std::vector<uint8_t> texels = ExpandMask(bits, 6, 8, 2, 3);
    ASSERT_EQ(texels.size(), 16u);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(texels[x], 0x00);
        EXPECT_EQ(texels[8 + x], 0xF0);
    }
}

TEST(Mask, TooFewBytesOrAnOddWidthGiveNothing) {
    const uint8_t bits[8] = {};
    // Eight rows of stride 1 need 8 bytes, so 7 are too few.
    EXPECT_TRUE(ExpandMask(bits, 7, 8, 8, 1).empty());
    // A width of 12 gives nothing even with enough bytes.
    EXPECT_TRUE(ExpandMask(bits, 8, 12, 1, 2).empty());
    // Exactly enough bytes expands to the full 8 x 8 = 64 texels.
    EXPECT_EQ(ExpandMask(bits, 8, 8, 8, 1).size(), 64u);
}

TEST(FadeArchive, MasksLoadByNameIgnoringCase) {
    FadeMaskResult square = LoadFadeMaskFromArchive(Fixture("masks.gfx"), "masks.gfx", "SQUARE");
    ASSERT_TRUE(square.Ok()) << square.message;
    ASSERT_EQ(square.texels.size(), 256u * 256u);
    // The square's transparent area begins at row 96, column 96; row 95 is still opaque.
    EXPECT_EQ(square.texels[128 * 256 + 128], 0x00);  // white centre: transparent
    EXPECT_EQ(square.texels[96 * 256 + 96], 0x00);
    EXPECT_EQ(square.texels[95 * 256 + 96], 0xF0);
    EXPECT_EQ(square.texels[0], 0xF0);  // black edge: opaque

    // Lowercase here and uppercase at 445 both find their masks.
    FadeMaskResult corner = LoadFadeMaskFromArchive(Fixture("masks.gfx"), "masks.gfx", "corner");
    ASSERT_TRUE(corner.Ok());
    // Only the corner texel is transparent; the one to its right (index 1) and the one below it
    // (index 256) are opaque.
    EXPECT_EQ(corner.texels[0], 0x00);
    EXPECT_EQ(corner.texels[1], 0xF0);
    EXPECT_EQ(corner.texels[256], 0xF0);
}

TEST(FadeArchive, FailuresGiveTheConstructorsTexts) {
    struct Case {
        std::string path, mask;
        FadeMaskResult::Status status;
        unsigned line;
        std::string message;
    };
    const Case cases[] = {
        {"nowhere.gfx", "square", FadeMaskResult::Status::FileMissing, 20,
         "File 'nowhere.gfx' does not exist"},
        {"masks.gfx", "nope", FadeMaskResult::Status::MaskMissing, 28,
         "Mask 'nope' does not exist in fade resource file masks.gfx"},
        {"rgba.png", "square", FadeMaskResult::Status::MaskMissing, 28,
         "Cannot read fade resource file rgba.png (damaged or not a zip archive)"},
        {"damaged.gfx", "short", FadeMaskResult::Status::BadMask, 39,
         "Cannot create BW mask (error: Mask data cut short (a mask has 8192 bytes)) from fade resource file "
         "damaged.gfx"},
    };
    for (const Case& c : cases) {
        FadeMaskResult r = LoadFadeMaskFromArchive(Fixture(c.path), c.path, c.mask);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.line, c.line) << c.path;
        EXPECT_EQ(r.message, c.message);
        // Every failure leaves the texels empty.
        EXPECT_TRUE(r.texels.empty());
    }
}

TEST(FadeArchive, DataPathsAreLookedUpInTheSearchRoots) {
    // The fixture folder is made absolute before it becomes the data root.
    const std::string dir = std::filesystem::absolute(Fixture("")).string();
    SetupSearchRoots("", dir, "Kavorin", false);
    // An uppercase name finds the lowercase fixture through the search roots.
    FadeMaskResult found = LoadFadeMask("MASKS.GFX", "corner");
    EXPECT_TRUE(found.Ok()) << found.message;
    FadeMaskResult missing = LoadFadeMask("Data/bue.gfx", "corner");
    EXPECT_EQ(missing.status, FadeMaskResult::Status::FileMissing);
    // The missing path is reported exactly as it was passed, folder included.
    EXPECT_EQ(missing.message, "File 'Data/bue.gfx' does not exist");
}

TEST(FadeState, CoversBelowTheThresholdAndOpensFully) {
    // Tiny amounts on either side of zero still count as covered.
    for (float s : {0.0f, 0.00005f, -0.00005f}) EXPECT_TRUE(ComputeFadeState(s).covered) << s;
    const FadeState open = ComputeFadeState(1.0f);
    EXPECT_FALSE(open.covered);
    EXPECT_NEAR(open.uvMin, 0.5f, 1e-6);
    EXPECT_NEAR(open.uvMax, 0.5f, 1e-6);
    const FadeState part = ComputeFadeState(0.01f);
    // The numbers follow e = log(1 + 40000 s) / log(40001), which is 1 at s = 1. Then 12.5e - 12
    // and 12 - 11.5e both give 0.5, as at 501. At s = 0.01, e is about 0.5656, so the window runs
    // from about -4.93 to 5.50.
    const double e = std::log(401.0) / std::log(40001.0);
    EXPECT_FALSE(part.covered);
    EXPECT_NEAR(part.uvMin, 12.5 * e - 12, 1e-5);
    EXPECT_NEAR(part.uvMax, 12 - 11.5 * e, 1e-5);
}

}  // namespace
}  // namespace kav
