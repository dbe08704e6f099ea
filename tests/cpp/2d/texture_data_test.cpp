/*
 * Checks how texture records, FRM banks, picture files and DDS data become CPU images: format,
 * size, alpha bits and pixel bytes for each fixture, the formats chosen by the load options, and
 * the error text left for damaged, truncated or foreign input. LoadTex reads a fixture whole
 * through a PrefixReader into ReadTexRecord, and Rgba decodes level 0 so that converted formats
 * can be compared byte for byte with their .rgba fixtures. The truncation tests first set the
 * error text to "-" with ErrorMessage, so a changed LastErrorText shows that each failure set its
 * own message. The DXT tests decode single hand-built blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "2d/dds_reader.h"
#include "2d/dxt.h"
#include "2d/texture_data.h"
#include "fixtures.h"
#include "frame/diagnostics.h"

namespace kav {
namespace {

using test::Fixture;
using test::PrefixReader;
using test::ReadWhole;

// The picture make_fixtures.py draws: RGBA of pixel (x, y).
void PictureRgba(uint32_t x, uint32_t y, uint8_t out[4]) {
    // The uint8_t casts wrap the values at 256: at (11, 7), red is 220, green 210, blue 180 and
    // alpha (407 + 77) % 256 = 228.
    out[0] = uint8_t(x * 20);
    out[1] = uint8_t(y * 30);
    out[2] = uint8_t((x + y) * 10);
    out[3] = uint8_t((x * 37 + y * 11) % 256);
}

// Default options are used unless a test passes its own.
std::optional<CpuImage> LoadTex(const std::string& name, const ImageLoadOptions& options = {}) {
    Reader read = PrefixReader(ReadWhole(Fixture(name)));
    return ReadTexRecord(read, options);
}

std::vector<uint8_t> Rgba(const CpuImage& image) {
    std::vector<uint8_t> rgba;
    // Only level 0 is decoded. A failed decode is recorded and its possibly empty result is
    // returned, which the callers' size checks then catch.
    const ImageLevel& l = image.levels.at(0);
    EXPECT_TRUE(DecodeToRgba(image.format, l.bytes.data(), l.bytes.size(), l.width, l.height,
                             l.pitch, rgba));
    return rgba;
}

TEST(TexRecord, PngWithAlphaLoadsAsA8R8G8B8InDeviceByteOrder) {
    auto image = LoadTex("rgba.tex");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, gfx::FMT_A8R8G8B8);
    EXPECT_EQ(image->Width(), 12u);
    EXPECT_EQ(image->Height(), 8u);
    EXPECT_EQ(image->levels.size(), 1u);
    EXPECT_EQ(image->GetAlphaBits(), 8u);
    for (auto [x, y] : {std::pair{0u, 0u}, {11u, 7u}, {5u, 3u}}) {
        uint8_t want[4];
        PictureRgba(x, y, want);
        // Rows are pitch bytes apart, which can be more than four times the width, and each pixel
        // is stored as blue, green, red, alpha.
        const uint8_t* got = &image->levels[0].bytes[y * image->levels[0].pitch + x * 4];
        EXPECT_EQ(got[0], want[2]) << x << "," << y;  // B
        EXPECT_EQ(got[1], want[1]);                   // G
        EXPECT_EQ(got[2], want[0]);                   // R
        EXPECT_EQ(got[3], want[3]);                   // A
    }
}

TEST(TexRecord, PngWithoutAlphaLoadsAsX8R8G8B8WithNoAlphaBits) {
    auto image = LoadTex("rgb.tex");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, gfx::FMT_X8R8G8B8);
    EXPECT_EQ(image->GetAlphaBits(), 0u);
    EXPECT_EQ(image->Width(), 5u);
    EXPECT_EQ(image->Height(), 3u);
}

// Every format the toolchain converts to: the engine reads the DDS in that format, with the
// alpha bits the blending policy expects, and decodes exactly the toolchain's own decode.
TEST(TexRecord, ConvertedFormatsDecodeLikeTheToolchain) {
    struct Case { const char* name; gfx::Format format; uint32_t alphaBits; };
    const Case cases[] = {
        {"DXT1", gfx::FMT_DXT1, 1}, {"DXT3", gfx::FMT_DXT3, 4}, {"DXT5", gfx::FMT_DXT5, 4},
        {"A1R5G5B5", gfx::FMT_A1R5G5B5, 1}, {"A4R4G4B4", gfx::FMT_A4R4G4B4, 4},
        {"R5G6B5", gfx::FMT_R5G6B5, 0}, {"A8R8G8B8", gfx::FMT_A8R8G8B8, 8},
        {"X8R8G8B8", gfx::FMT_X8R8G8B8, 0}, {"R8G8B8", gfx::FMT_R8G8B8, 0},
        {"X1R5G5B5", gfx::FMT_X1R5G5B5, 0}, {"X4R4G4B4", gfx::FMT_X4R4G4B4, 0},
        {"R3G3B2", gfx::FMT_R3G3B2, 0}, {"A8", gfx::FMT_A8, 8}, {"L8", gfx::FMT_L8, 0},
        {"A8L8", gfx::FMT_A8L8, 8}, {"A4L4", FMT_A4L4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = LoadTex(std::string(c.name) + ".tex");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->GetAlphaBits(), c.alphaBits);
        EXPECT_EQ(image->Width(), 12u);
        const std::string want = ReadWhole(Fixture(std::string(c.name) + ".rgba"));
        const std::vector<uint8_t> got = Rgba(*image);
        ASSERT_EQ(got.size(), want.size());
        // Every decoded byte must equal the fixture's .rgba file, which holds the reference decode
        // of the same picture.
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), want.size()));
    }
}

// A picture that first comes out as A1R5G5B5 is loaded again: as A1R5G5B5 unless its DDS is
// DXT2..5, which go to the alpha texture format. DXT comes out as A1R5G5B5 on a device
// without compressed textures.
TEST(TexRecord, A1R5G5B5RuleKeepsDxt3And5AlphaDepth) {
    struct Case {
        const char* file;
        bool compressed;
        gfx::Format alphaFormat;
        gfx::Format want;  // FMT_UNKNOWN: no image
    };
    const Case cases[] = {
        {"A1R5G5B5.tex", true, gfx::FMT_A4R4G4B4, gfx::FMT_A1R5G5B5},
        {"DXT1.tex", false, gfx::FMT_A4R4G4B4, gfx::FMT_A1R5G5B5},
        {"DXT3.tex", false, gfx::FMT_A8R8G8B8, gfx::FMT_A8R8G8B8},
        {"DXT5.tex", false, gfx::FMT_A4R4G4B4, gfx::FMT_A4R4G4B4},
        {"DXT5.tex", true, gfx::FMT_A4R4G4B4, gfx::FMT_DXT5},
        {"DXT5.tex", false, gfx::FMT_UNKNOWN, gfx::FMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.compressed ? " compressed" : " decoded"));
        // The options are the compressed-texture flag followed by the format used for alpha
        // pictures; with FMT_UNKNOWN as that format, the DXT5 reload yields no image.
        auto image = LoadTex(c.file, {c.compressed, c.alphaFormat});
        if (c.want == gfx::FMT_UNKNOWN) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, c.want);
    }
    // The reloaded DXT5 keeps its alpha gradations (within A4R4G4B4's step), not one bit.
    auto image = LoadTex("DXT5.tex", {false, gfx::FMT_A4R4G4B4});
    ASSERT_TRUE(image);
    const std::string want = ReadWhole(Fixture("DXT5.rgba"));
    const std::vector<uint8_t> got = Rgba(*image);
    ASSERT_EQ(got.size(), want.size());
    int distinctAlpha = 0;
    bool seen[256] = {};
    for (size_t i = 3; i < got.size(); i += 4) {
        // A4R4G4B4 keeps 16 alpha levels 17 apart, so rounding can move an alpha by about half a
        // step, within 9.
        EXPECT_NEAR(got[i], uint8_t(want[i]), 9) << i;
        if (!seen[got[i]]) ++distinctAlpha, seen[got[i]] = true;
    }
    // More than two distinct values shows the alpha was not reduced to the two levels of a one-bit
    // channel.
    EXPECT_GT(distinctAlpha, 2);
}

TEST(TexRecord, WrongTagIsReported) {
    std::string bytes = ReadWhole(Fixture("tiny.tex"));
    // Only the first byte of the tag changes, so the rest of the record stays valid and the
    // failure comes from the tag check.
    bytes[0] = 'X';
    Reader read = PrefixReader(bytes);
    EXPECT_FALSE(ReadTexRecord(read, {}));
    EXPECT_EQ(LastErrorText(), "DkTexture::CreateFromTEX: Header 'TEX' not found");
}

TEST(TexRecord, EveryTruncationFailsWithAnError) {
    const std::string bytes = ReadWhole(Fixture("tiny.tex"));
    ASSERT_GT(bytes.size(), 20u);
    // n runs over every prefix shorter than the file, from empty to one byte short.
    for (size_t n = 0; n < bytes.size(); ++n) {
        ErrorMessage("-");
        Reader read = PrefixReader(bytes, n);
        EXPECT_FALSE(ReadTexRecord(read, {})) << n;
        EXPECT_NE(LastErrorText(), "-") << n;
    }
    Reader whole = PrefixReader(bytes);
    // The whole file reads fine, so each failure above came from the cut alone.
    EXPECT_TRUE(ReadTexRecord(whole, {}));
}

TEST(TexRecord, HugeLengthWithLittleDataFailsWithoutClaimingIt) {
    std::string bytes = "TEX";
    // The four bytes after the tag are the record length, read as 4294967280 as the expected text
    // shows, while only 100 bytes follow; the read must fail and report the announced length.
    bytes += std::string("\xF0\xFF\xFF\xFF", 4);
    bytes += std::string(100, '\0');
    Reader read = PrefixReader(bytes);
    EXPECT_FALSE(ReadTexRecord(read, {}));
    EXPECT_EQ(LastErrorText(),
              "DkTexture::CreateFromTEX: Image data cut short (4294967280 bytes announced)");
}

TEST(TexRecord, GarbageImageIsReported) {
    std::string bytes = "TEX";
    // The length 8 matches the 8 bytes of "notimage", so the record is complete and the failure
    // comes from the picture decoder.
    bytes += std::string("\x08\0\0\0", 4);
    bytes += "notimage";
    Reader read = PrefixReader(bytes);
    EXPECT_FALSE(ReadTexRecord(read, {}));
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the prefix; the rest is the decoder's own message.
    EXPECT_EQ(LastErrorText().rfind("DkTexture::CreateFromImageInMemory: Cannot load image (", 0), 0u)
        << LastErrorText();
}

TEST(ImageFile, ReadsPicturesFromDiskWhole) {
    auto png = LoadImageFile(Fixture("rgba.png"), {});
    ASSERT_TRUE(png);
    EXPECT_EQ(png->format, gfx::FMT_A8R8G8B8);
    EXPECT_EQ(png->Width(), 12u);
    EXPECT_FALSE(LoadImageFile(Fixture("no_such.png"), {}));
    EXPECT_FALSE(LoadImageFile(Fixture(""), {}));  // a folder
}

TEST(FrmBank, ReadsEveryRecordInOrder) {
    Reader read = PrefixReader(ReadWhole(Fixture("bank3.frm")));
    std::vector<CpuImage> bank;
    ASSERT_TRUE(ReadFrmBank(read, {}, bank));
    ASSERT_EQ(bank.size(), 3u);
    EXPECT_EQ(bank[0].format, gfx::FMT_A8R8G8B8);
    EXPECT_EQ(bank[1].format, gfx::FMT_X8R8G8B8);
    EXPECT_EQ(bank[1].Width(), 5u);
    EXPECT_EQ(bank[2].format, gfx::FMT_DXT5);
}

TEST(FrmBank, CountZeroIsAnEmptyBank) {
    Reader read = PrefixReader(ReadWhole(Fixture("empty.frm")));
    // Starting with two entries shows that a count of zero clears the bank instead of leaving old
    // entries.
    std::vector<CpuImage> bank(2);
    EXPECT_TRUE(ReadFrmBank(read, {}, bank));
    EXPECT_TRUE(bank.empty());
}

TEST(FrmBank, DamagedThirdRecordGivesFalseAndNoTextures) {
    Reader read = PrefixReader(ReadWhole(Fixture("bank3_damaged.frm")));
    std::vector<CpuImage> bank;
    // A failure in a later record discards the records already read and passes on the TEX reader's
    // error text.
    EXPECT_FALSE(ReadFrmBank(read, {}, bank));
    EXPECT_TRUE(bank.empty());
    EXPECT_EQ(LastErrorText(), "DkTexture::CreateFromTEX: Header 'TEX' not found");
}

TEST(FrmBank, WrongTagIsReported) {
    Reader read = PrefixReader(ReadWhole(Fixture("tiny.tex")));
    std::vector<CpuImage> bank;
    // A TEX record lacks the FRM tag and is rejected.
    EXPECT_FALSE(ReadFrmBank(read, {}, bank));
    EXPECT_EQ(LastErrorText(), "DkTexture::CreateBankFromFRM: Cannot find 'FRM' header");
}

TEST(FrmBank, EveryTruncationFailsEmpty) {
    const std::string bytes = ReadWhole(Fixture("tiny2.frm"));
    for (size_t n = 0; n < bytes.size(); ++n) {
        ErrorMessage("-");
        Reader read = PrefixReader(bytes, n);
        std::vector<CpuImage> bank;
        EXPECT_FALSE(ReadFrmBank(read, {}, bank)) << n;
        EXPECT_TRUE(bank.empty()) << n;
        EXPECT_NE(LastErrorText(), "-") << n;
    }
}

TEST(FrmBank, HugeCountWithTwoRecordsFails) {
    std::string bytes = ReadWhole(Fixture("tiny2.frm"));
    // Sets the four bytes after the tag to all ones, a count far above the two records present;
    // the read must fail and leave the bank empty.
    bytes[3] = bytes[4] = bytes[5] = bytes[6] = '\xFF';
    Reader read = PrefixReader(bytes);
    std::vector<CpuImage> bank;
    EXPECT_FALSE(ReadFrmBank(read, {}, bank));
    EXPECT_TRUE(bank.empty());
}

TEST(Dds, CutShortOrForeignFilesAreRejected) {
    // Dropping the 7-byte record header, a 3-byte tag and a 4-byte length, leaves the raw DDS
    // file.
    std::string dds = ReadWhole(Fixture("DXT1.tex")).substr(7);
    CpuImage image;
    std::string why;
    ASSERT_TRUE(ReadDds(reinterpret_cast<const uint8_t*>(dds.data()), dds.size(), image, why));
    // Lengths 0 and 4 hold at most the magic, 127 is one byte short of the 128-byte header, 128
    // has no pixel data, and the last misses one data byte. The image filled by the good read
    // above must come back with no levels after each failure.
    for (size_t n : {size_t(0), size_t(4), size_t(127), size_t(128), dds.size() - 1}) {
        EXPECT_FALSE(ReadDds(reinterpret_cast<const uint8_t*>(dds.data()), n, image, why)) << n;
        EXPECT_TRUE(image.levels.empty());
    }
    std::string cube = dds;
    cube[113] = 0x02;  // DDSCAPS2_CUBEMAP
    EXPECT_FALSE(ReadDds(reinterpret_cast<const uint8_t*>(cube.data()), cube.size(), image, why));
    std::string fourcc = dds;
    // Byte 87 is the last of the four-character format code, so the code no longer names a known
    // compressed format.
    fourcc[87] = '9';
    EXPECT_FALSE(ReadDds(reinterpret_cast<const uint8_t*>(fourcc.data()), fourcc.size(), image, why));
}

TEST(Dds, MipLevelsAreReadAsFarAsTheFileHoldsThem) {
    std::string dds = ReadWhole(Fixture("DXT1.tex")).substr(7);  // 12 x 8: 3 x 2 blocks
    ASSERT_EQ(dds.size(), 128u + 48u);
    // Byte 28 is the low byte of the DDS mip-count field. With only the 48 bytes of the first
    // level present, the missing levels are dropped and the read still succeeds.
    dds[28] = 3;  // three levels announced: 12x8, 6x4 (2 blocks), 3x2 (1 block)
    CpuImage image;
    std::string why;
    ASSERT_TRUE(ReadDds(reinterpret_cast<const uint8_t*>(dds.data()), dds.size(), image, why));
    EXPECT_EQ(image.levels.size(), 1u);  // only the first level is present
    // 16 bytes for the 6 by 4 level (2 blocks of 8) and 8 for the 3 by 2 level (1 block) complete
    // the chain.
    dds += std::string(16 + 8, '\0');
    ASSERT_TRUE(ReadDds(reinterpret_cast<const uint8_t*>(dds.data()), dds.size(), image, why));
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[1].width, 6u);
    EXPECT_EQ(image.levels[1].height, 4u);
    EXPECT_EQ(image.levels[1].bytes.size(), 16u);
    EXPECT_EQ(image.levels[2].width, 3u);
    EXPECT_EQ(image.levels[2].bytes.size(), 8u);
    // The texture factories keep the first level only.
    auto loaded = LoadImageInMemory(reinterpret_cast<const uint8_t*>(dds.data()), dds.size(), {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->levels.size(), 1u);
}

// One block decoded as a 4 x 4 level.
void DecodeDxtBlock(gfx::Format format, const uint8_t* block, uint8_t rgba[64]) {
    std::vector<uint8_t> level;
    // DXT1 blocks are 8 bytes and the other formats' blocks 16, and a 4 by 4 RGBA level is 64
    // bytes. A failed ASSERT returns only from this helper, so the caller goes on with whatever
    // rgba held.
    ASSERT_TRUE(DecodeDxt(format, block, format == gfx::FMT_DXT1 ? 8 : 16, 4, 4, level));
    ASSERT_EQ(level.size(), 64u);
    std::copy(level.begin(), level.end(), rgba);
}

TEST(Dxt, KnownBlocksOfEachMode) {
    uint8_t rgba[64];
    // Four-colour DXT1: red over blue, every texel index 2 = (2 red + blue) / 3.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA};
    DecodeDxtBlock(gfx::FMT_DXT1, four, rgba);
    // Texels are stored as red, green, blue, alpha, so rgba[4 * i + c] is channel c of texel i.
    EXPECT_EQ(rgba[0], 170);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 85);
    EXPECT_EQ(rgba[3], 255);
    // Three-colour DXT1 (c0 <= c1): index 3 is transparent black, index 2 the midpoint.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFE, 0x00, 0x00, 0x00};
    DecodeDxtBlock(gfx::FMT_DXT1, three, rgba);
    EXPECT_EQ(rgba[0 * 4 + 3], 255);  // texel 0: index 2
    EXPECT_EQ(rgba[0 * 4 + 0], 127);
    EXPECT_EQ(rgba[0 * 4 + 2], 127);
    EXPECT_EQ(rgba[1 * 4 + 3], 0);  // texel 1: index 3
    EXPECT_EQ(rgba[1 * 4 + 0], 0);
    // DXT3: explicit 4-bit alpha, texel 1 = 0xF -> 255, texel 0 = 0x1 -> 17.
    uint8_t dxt3[16] = {0xF1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    DecodeDxtBlock(gfx::FMT_DXT3, dxt3, rgba);
    EXPECT_EQ(rgba[3], 17);
    EXPECT_EQ(rgba[7], 255);
    EXPECT_EQ(rgba[0], 255);
    // DXT5 eight-alpha mode: a0 200 > a1 60; texel 0 index 2 = (6*200 + 60) / 7 = 180.
    uint8_t dxt5[16] = {200, 60, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    DecodeDxtBlock(gfx::FMT_DXT5, dxt5, rgba);
    EXPECT_EQ(rgba[3], 180);
    EXPECT_EQ(rgba[7], 200);
    // Six-alpha mode (a0 <= a1): index 6 is 0 and index 7 is 255.
    uint8_t six[16] = {60, 200, 0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    DecodeDxtBlock(gfx::FMT_DXT5, six, rgba);
    EXPECT_EQ(rgba[3], 0);    // index 6
    EXPECT_EQ(rgba[7], 255);  // index 7
}

}  // namespace
}  // namespace kav
