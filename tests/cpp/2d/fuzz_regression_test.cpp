// Damaged files the fuzz targets found: each must end in the loader's error (or load as the
// valid file it still is), never in a read or write past a buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "2d/fade_mask.h"
#include "2d/image_decoder.h"
#include "fixtures.h"

namespace kav {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes FileBytes(const std::string& path) {
    const std::string s = test::ReadWhole(path);
    return Bytes(s.begin(), s.end());
}

// A JPEG from PIL (24 x 16), baseline or progressive.
Bytes PilJpeg(bool progressive) {
    const std::string path = test::Fixture(progressive ? "fuzz_progressive.jpg" : "fuzz_base.jpg");
    const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; "
                            "Image.new('RGB', (24, 16), (200, 80, 30)).save('" + path +
                            "', 'JPEG', progressive=" + (progressive ? "True" : "False") + ")\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return FileBytes(path);
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};
// SOF0 (or SOF2): 8-bit, 8 x 8, one component with id 1, no subsampling, table 0.
Bytes Frame(uint8_t marker) { return {0xFF, marker, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0}; }
// A DQT segment with table 0 all ones.
Bytes Quant() {
    Bytes b = {0xFF, 0xDB, 0, 67, 0};
    b.resize(b.size() + 64, 1);
    return b;
}
// A DHT segment defining table `id` (class << 4 | number) with one 1-bit code for symbol 0.
Bytes Huffman(uint8_t id) {
    Bytes b = {0xFF, 0xC4, 0, 20, id, 1};
    b.resize(b.size() + 15, 0);
    b.push_back(0);
    return b;
}
// An SOS segment over component 1 with DC table 0, AC table 0 and the given spectral range
// and successive approximation, followed by a little scan data.
Bytes Scan(uint8_t start, uint8_t end, uint8_t approx) {
    return {0xFF, 0xDA, 0, 8, 1, 1, 0x00, start, end, approx, 0x00, 0x00, 0x00, 0x00};
}

std::string Why(const Bytes& file) {
    CpuImage image;
    std::string why;
    if (DecodePicture(file.data(), file.size(), image, why)) return "loaded";
    return why;
}

TEST(PictureDamage, JpegTableOfMoreThan256CodesIsRefused) {
    // 16 lengths of 17 codes: 272 symbols for a table of 256.
    Bytes dht = {0xFF, 0xC4, 0x01, 0x23, 0x00};
    dht.resize(dht.size() + 16, 17);
    dht.resize(dht.size() + 272, 0);
    EXPECT_EQ(Why(Concat({kSoi, dht, kEoi})), "JPEG Huffman table with more than 256 codes");
    // A run of 0xFF ahead of the SOI is still a JPEG to the decoder.
    EXPECT_EQ(Why(Concat({{0xFF, 0xFF}, kSoi, dht, kEoi})),
              "JPEG Huffman table with more than 256 codes");
}

TEST(PictureDamage, JpegScanOverAnUndefinedTableIsRefused) {
    const std::string undefined = "JPEG scan uses an undefined Huffman table";
    const Bytes head = Concat({kSoi, Quant()});
    const Bytes dc = Huffman(0x00), ac = Huffman(0x10);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"baseline, no table", Concat({head, Frame(0xC0), Scan(0, 63, 0), kEoi})},
        {"baseline, DC only", Concat({head, Frame(0xC0), dc, Scan(0, 63, 0), kEoi})},
        {"baseline, AC only", Concat({head, Frame(0xC0), ac, Scan(0, 63, 0), kEoi})},
        {"progressive DC, AC only", Concat({head, Frame(0xC2), ac, Scan(0, 0, 0), kEoi})},
        {"progressive AC, DC only", Concat({head, Frame(0xC2), dc, Scan(1, 63, 0), kEoi})},
        {"tables after the scan", Concat({head, Frame(0xC0), Scan(0, 63, 0), dc, ac, kEoi})},
    };
    for (const Case& c : cases) EXPECT_EQ(Why(c.file), undefined) << c.what;
    // Scans that need no more than the file defines get past the check.
    EXPECT_NE(Why(Concat({head, Frame(0xC0), dc, ac, Scan(0, 63, 0), kEoi})), undefined);
    EXPECT_NE(Why(Concat({head, Frame(0xC2), dc, Scan(0, 0, 0), kEoi})), undefined);
    // A DC refinement scan decodes no Huffman code at all.
    EXPECT_NE(Why(Concat({head, Frame(0xC2), Scan(0, 0, 0x10), kEoi})), undefined);
}

TEST(PictureDamage, ValidJpegsStillLoad) {
    for (bool progressive : {false, true}) {
        const Bytes file = PilJpeg(progressive);
        CpuImage image;
        std::string why;
        ASSERT_TRUE(DecodePicture(file.data(), file.size(), image, why)) << why;
        EXPECT_EQ(image.Width(), 24u);
        EXPECT_EQ(image.Height(), 16u);
    }
}

// Offset of the first chunk of `type` in a PNG file.
size_t ChunkAt(const Bytes& png, const char* type) {
    for (size_t p = 8; p + 8 <= png.size();) {
        if (std::equal(type, type + 4, png.begin() + p + 4)) return p;
        p += 12 + (size_t(png[p]) << 24 | png[p + 1] << 16 | png[p + 2] << 8 | png[p + 3]);
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

TEST(PictureDamage, PngChunkLongerThanTheFileIsRefused) {
    const Bytes png = FileBytes(test::Fixture("rgba.png"));
    Bytes damaged = png;
    const size_t idat = ChunkAt(damaged, "IDAT");
    damaged[idat] = 0x7F;  // about 2 GB of image data in a file of a few hundred bytes
    EXPECT_EQ(Why(damaged), "PNG chunk runs past the end of the file");
    // Cut inside the image data: the same.
    EXPECT_EQ(Why(Bytes(png.begin(), png.begin() + idat + 10)),
              "PNG chunk runs past the end of the file");
}

TEST(PictureDamage, EmptyImageDataChunksAreSkipped) {
    const Bytes png = FileBytes(test::Fixture("rgba.png"));
    const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    Bytes padded = png;
    padded.insert(padded.begin() + ChunkAt(png, "IDAT"), empty.begin(), empty.end());
    CpuImage want, got;
    std::string why;
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), want, why)) << why;
    ASSERT_TRUE(DecodePicture(padded.data(), padded.size(), got, why)) << why;
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.levels.at(0).bytes, want.levels.at(0).bytes);
}

TEST(MaskDamage, ZeroWidthGivesNoTexels) {
    const uint8_t bits[8] = {};
    EXPECT_TRUE(ExpandMask(bits, sizeof bits, 0, 4, 1).empty());
}

}  // namespace
}  // namespace kav
