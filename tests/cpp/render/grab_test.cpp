/*
 * Checks the 24-bit BMP encoder and the 5:1 thumbnail downscaler on hand-built pixels, then checks
 * the engine's screenshot and thumbnail saving on a frame cleared to a known colour. EncodeBmp24
 * and MakeThumbnail take BGRA input; the BMP header is read back field by field with Le32, and
 * saved files are located in a fresh folder made by MakeTempFolder.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "render/screen_grab.h"
#include "render_fixture.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The fourth byte is cast to uint32_t before the shift by 24, because a uint8_t promotes to
    // int and shifting it into the sign bit would misbehave.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Builds the vector from the whole stream; a file that failed to open yields an empty vector,
    // so a size check reports the failure.
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string MakeTempFolder() {
    char pattern[] = "/tmp/kavgrabXXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a writable array
    // and not a string literal.
    return ::mkdtemp(pattern);
}

}  // namespace

TEST(Bmp, HeaderAndPaddedRowsTopToBottom) {
    // 3 x 2 image: row size 9 bytes padded to 12.
    const uint8_t bgra[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
                            10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    std::vector<uint8_t> bmp = EncodeBmp24(bgra, 3, 2);
    // 3 pixels of 3 bytes give 9 bytes, padded to 12 per row; 2 rows give 24 bytes after the
    // 54-byte header.
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // File size: 54 + 24 = 78.
    EXPECT_EQ(Le32(bmp, 2), 78u);
    EXPECT_EQ(Le32(bmp, 6), 0u);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 3u);
    // A negative height marks top-down rows, so the first stored row is the top one.
    EXPECT_EQ(int32_t(Le32(bmp, 22)), -2);
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), 24u);
    // Offsets 38 and 42 are the horizontal and vertical resolution fields, expected equal.
    EXPECT_EQ(Le32(bmp, 38), 2834u);
    EXPECT_EQ(Le32(bmp, 42), 2834u);
    EXPECT_EQ(Le32(bmp, 46), 0u);
    EXPECT_EQ(Le32(bmp, 50), 0u);
    // Alpha is dropped, and each row ends with three zero pad bytes.
    const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bmp.data() + 54, rows, sizeof rows));
}

TEST(Thumbnail, AveragesFiveByFiveBlocksPerChannelTruncated) {
    // 11 / 5 = 2 and 6 / 5 = 1, rounded down.
    const uint32_t w = 11, h = 6;  // 2 x 1 thumbnail; the last column and row are ignored
    std::vector<uint8_t> img(w * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &img[(y * w + x) * 4];
            p[0] = uint8_t(x);           // blue: 0..4 -> 2, 5..9 -> 7
            p[1] = (x + y) % 2 ? 1 : 0;  // green: 12 or 13 ones of 25 -> 0
            p[2] = x < 5 ? 255 : (y == 0 && x == 5 ? 24 : 0);  // red: 255 and 24/25 -> 0
        }
    uint32_t tw = 0, th = 0;
    std::vector<uint8_t> t = MakeThumbnail(img.data(), w, h, &tw, &th);
    ASSERT_EQ(tw, 2u);
    ASSERT_EQ(th, 1u);
    // The thumbnail holds 3 bytes per pixel in B, G, R order, with no alpha.
    EXPECT_EQ(t, (std::vector<uint8_t>{2, 0, 255, 7, 0, 0}));
}

TEST(Thumbnail, SizeIsAFifthOfTheResolution) {
    std::vector<uint8_t> img(800 * 600 * 4, 0);
    uint32_t tw = 0, th = 0;
    // 160 * 120 * 3 = 57600 bytes.
    EXPECT_EQ(MakeThumbnail(img.data(), 800, 600, &tw, &th).size(), 57600u);
    EXPECT_EQ(tw, 160u);
    EXPECT_EQ(th, 120u);
}

// The first screenshot is sshot000.bmp and each later call takes the next three-digit number;
// sshot002 being absent shows that exactly two were written.
TEST_F(RenderTest, ScreenshotsAreNumberedFromZeroAndHoldTheFrame) {
    std::string folder = MakeTempFolder();
    engine_->SetClearColor(30, 60, 90);
    engine_->Frame(false);
    ASSERT_TRUE(engine_->SaveScreenShot(folder, ""));
    ASSERT_TRUE(engine_->SaveScreenShot(folder, ""));
    std::vector<uint8_t> first = ReadAll(folder + "/sshot000.bmp");
    // A full-size image of 3-byte pixels; no padding is expected here because the row size comes
    // out to a multiple of 4.
    ASSERT_EQ(first.size(), 54u + kWidth * 3 * kHeight);
    EXPECT_EQ(Le32(first, 18), uint32_t(kWidth));
    EXPECT_EQ(int32_t(Le32(first, 22)), -kHeight);
    EXPECT_EQ(first[54], 90);  // B, G, R of the top-left pixel
    EXPECT_EQ(first[55], 60);
    EXPECT_EQ(first[56], 30);
    struct stat st;
    EXPECT_EQ(::stat((folder + "/sshot001.bmp").c_str(), &st), 0);
    EXPECT_NE(::stat((folder + "/sshot002.bmp").c_str(), &st), 0);
}

TEST_F(RenderTest, ThumbnailOfTheFrame) {
    engine_->SetClearColor(250, 5, 100);
    engine_->Frame(false);
    std::vector<uint8_t> bytes;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(engine_->SaveThumb(&bytes, &w, &h));
    EXPECT_EQ(w, uint32_t(kWidth / 5));
    EXPECT_EQ(h, uint32_t(kHeight / 5));
    ASSERT_EQ(bytes.size(), size_t(w) * h * 3);
    // The colour was set as R 250, G 5, B 100, so the first thumbnail pixel reads back reversed.
    EXPECT_EQ(bytes[0], 100);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(bytes[2], 250);
}
