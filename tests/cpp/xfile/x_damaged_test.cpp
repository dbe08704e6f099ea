// Damaged X data gives a message naming the fault, never a crash or a read past the data.
#include <gtest/gtest.h>

#include <cstring>

#include "x_test_support.h"

namespace kav::x::test {
namespace {

// Header of the text form with 32-bit floats, used as the prefix of most text cases.
const std::string kText = "xof 0303txt 0032\n";
// A valid mesh of three vertices and one face, left open so each case can append a child object
// and the closing brace.
const std::string kMesh = "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; ";

// Opens depth Frame objects and then closes them all. 1000 levels must be refused as too deep,
// while 100 load.
std::string Nested(int depth) {
    std::string s = kText;
    for (int i = 0; i < depth; ++i) s += "Frame {";
    for (int i = 0; i < depth; ++i) s += "}";
    return s;
}

TEST(XDamaged, TableOfFaults) {
    // A binary header followed by hand-laid tokens ending in an integer list whose declared count
    // exceeds the bytes left. The loader must report the list as reaching past the end of the
    // data.
    std::string binaryCount = "xof 0303bin 0032";
    const char listHuge[] = {6, 0, '\xff', '\xff', '\xff', '\x0f'};
    binaryCount += std::string("\x01\x00\x04\x00\x00\x00Mesh\x0a\x00", 12) + std::string(listHuge, 6);
    const std::pair<std::string, const char*> cases[] = {
        {"", "shorter than the 16-byte header"},
        {"xof 0303txt", "shorter than the 16-byte header"},
        {"xaf 0303txt 0032", "does not start with \"xof \""},
        {"xof 0301txt 0032", "version 0301"},
        {"xof 0303abc 0032", "unknown X file format 'abc '"},
        {"xof 0303txt 0016", "unknown float size '0016'"},
        {kText + "Foo { 1; }", "unknown template 'Foo'"},
        {kText + "Mesh { 4000000000; }", "more than the data holds"},
        {binaryCount, "integer list of 268435455 values past the end of the data"},
        {kText + "Mesh { 3; 0;0;0;, 1;0;0;; }", "expected a number for x, found '}'"},
        {kText + "Mesh M { 2; 0;0;0;, 1;0;0;; 1; 3;0,1,7;; }", "vertex index 7 past the 2"},
        {kText + kMesh + "MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }", "normal index 1 past the 1"},
        {kText + kMesh + "MeshMaterialList { 1; 1; 1; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         "face material 1 past the 1 materials"},
        {kText + kMesh + "SkinWeights { \"B\"; 1; 5; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
         "weight for vertex 5 of 3"},
        {kText + kMesh + "MeshVertexColors { 1; 3; 1;1;1;1;;; } }", "colour for vertex 3 of 3"},
        {kText + "Frame F {} AnimationSet { Animation { {F} AnimationKey { 0; 1; 0; 3; 1,0,0;;; } } }",
         "key 0 holds 3 values, a rotation key takes 4"},
        {kText + "Frame F {} AnimationSet { Animation { {F} AnimationKey { 7; 1; 0; 3; 1,0,0;;; } } }",
         "unknown key type 7"},
        {kText + "AnimationSet { Animation { { Nope } } }", "reference to an unknown object 'Nope'"},
        {kText + "Frame { AnimationKey { 0; 0; } } AnimationSet { Frame {} }", "takes no child of type Frame"},
        {kText + "Vector { 1; 2; 3; Frame {} }", "takes no child of type Frame"},
        {kText + "TextureFilename { \"abc; }", "string without its closing quote"},
        {kText + "Frame { <12-34> }", "bad GUID"},
        {kText + "template T { <11111111-2222-3333-4444-555555555555> CSTRING s; } T { \"a\"; }",
         "does not support"},
        {kText + "template T { <11111111-2222-3333-4444-555555555555> Nothing s; }", "unknown member type 'Nothing'"},
        {kText + "template T { <11111111-2222-3333-4444-555555555555> array DWORD a[n]; }",
         "array size 'n' is not an earlier integer member"},
        {kText + "Frame F { FrameTransformMatrix { 1,0,0,0;; } ", "matrix counts 16 values, more than the data holds"},
        {kText + "Frame F { FrameTransformMatrix { 1,0,0,0;; } } Frame G { Frame H { Frame I { Frame J {} } } }",
         "expected a number for matrix, found '}'"},
        {kText + "Frame F { ", "expected a child object or '}', found the end of the data"},
        {Nested(1000), "nested too deeply"},
        {kText + "Header { 1; 2.5; 3; }", "expected an integer for minor, found a number"},
    };
    // Each case only needs its reason to appear somewhere in the message, so the wording around it
    // may differ.
    for (const auto& [data, reason] : cases) {
        SCOPED_TRACE(data.substr(0, 120));
        const std::string message = Refusal(data);
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
    EXPECT_TRUE(Load(Nested(100)).frames.size() == 1u) << "ordinary nesting is fine";
}

// The format must be four characters, as in xof 0303tzip0032.
std::string Header(const char* format) { return std::string("xof 0303") + format + "0032"; }

// A compressed block: the uncompressed size, then the compressed size counting the two signature
// bytes, both as 16-bit values, then the signature and the deflated bytes. For example,
// Block(40000 copies of a, empty) gives sizes 40000 and 2, followed by CK.
std::string Block(const std::string& raw, const std::string& deflated, const char* signature = "CK") {
    uint16_t sizes[2] = {uint16_t(raw.size()), uint16_t(deflated.size() + 2)};
    return std::string(reinterpret_cast<const char*>(sizes), 4) + signature + deflated;
}

// The 4-byte total size that follows the header in compressed forms, in host byte order.
std::string Total(uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

TEST(XDamaged, BadMsZipData) {
    const std::string good = Fixture("bend.tzip.32.x");
    ASSERT_TRUE(Load(good).frames.size() == 1u);
    std::string badSignature = good;
    // Offset 24 lies past the 16-byte header, the 4-byte total and the first block's 4 size bytes,
    // so this overwrites the first signature byte.
    badSignature[16 + 4 + 4] = 'X';
    std::string badTotal = good;
    badTotal[17] = char(badTotal[17] + 1);   // 256 bytes more than the blocks hold
    std::string badDeflate = good;
    // Flips every seventh byte from the start of the first block's deflated data onward, so the
    // stream no longer inflates.
    for (size_t i = 16 + 4 + 6; i < badDeflate.size(); i += 7) badDeflate[i] ^= 0x5a;
    // Dropping the last 10 bytes leaves the final block claiming more than remains.
    std::string blockPastEnd = good.substr(0, good.size() - 10);
    const std::pair<std::string, const char*> cases[] = {
        {badSignature, "lacks its \"CK\" signature"},
        {badTotal, "the header declares"},
        {badDeflate, "does not inflate"},
        {blockPastEnd, "runs past the end of the data"},
        {Header("tzip"), "compressed X data without its size"},
        {Header("tzip") + Total(0xFFFFFFF0u), "declares 4294967280 bytes"},
        {Header("bzip") + Total(16 + 10) + Block(std::string(40000, 'a'), ""), "more than the file declares"},
        {Header("tzip") + Total(16 + 10) + "\x0a\x00", "block header cut short"},
    };
    for (const auto& [data, reason] : cases) {
        SCOPED_TRACE(reason);
        const std::string message = Refusal(data);
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

// Every prefix of a file in each form: a message, or (cut at the end of a top-level object in
// text) a shorter scene, never a crash. The full file loads.
TEST(XDamaged, TruncationAtEveryByte) {
    // Covers text, binary with 32- and 64-bit floats, and one compressed form. Every prefix length
    // from 0 up to one byte short of the whole is tried.
    for (const char* name : {"bend.text.32.x", "bend.binary.32.x", "bend.binary.64.x", "bend.bzip.32.x"}) {
        SCOPED_TRACE(name);
        const std::string data = Fixture(name);
        ASSERT_GT(data.size(), 100u);
        // Counts the refused prefixes. More than nine in ten must be refused, since a clean end is
        // possible only at an object or template boundary.
        size_t refused = 0;
        for (size_t n = 0; n < data.size(); ++n) {
            // A copy of exactly n bytes, so a read past it is a heap overflow under sanitizers.
            std::unique_ptr<char[]> copy(new char[n ? n : 1]);
            std::memcpy(copy.get(), data.data(), n);
            XScene scene;
            std::string error;
            // A prefix that loads is allowed, but any refusal must come with a message.
            if (!LoadXScene(std::string_view(copy.get(), n), scene, error)) {
                ++refused;
                EXPECT_FALSE(error.empty()) << n;
            }
        }
        // Text may end cleanly after a top-level object; a binary or compressed prefix may
        // only where a template or object ends.
        EXPECT_GT(refused, data.size() * 9 / 10);
        EXPECT_TRUE(Load(data).frames.size() == 1u);
    }
}

}  // namespace
}  // namespace kav::x::test

namespace kav::x::test {
namespace {

// X data inside a stream (the MSH body): a length that claims more than the stream holds is
// refused without allocating it.
TEST(XDamaged, XDataFromAReader) {
    const std::string data = Fixture("bend.binary.32.x");
    Reader whole = MakeMemoryReader(data);
    XFile file;
    std::string error;
    // The stated length covers the whole data, so the reader yields the binary file.
    ASSERT_TRUE(ReadXFile(whole, uint32_t(data.size()), file, error)) << error;
    EXPECT_EQ(file.format, XFormat::Binary);
    Reader cut = MakeMemoryReader(data.substr(0, 100));
    // A reader holding only the first 100 bytes, with a declared length of 4294967280, must fail
    // with the message below.
    EXPECT_FALSE(ReadXFile(cut, 0xFFFFFFF0u, file, error));
    EXPECT_EQ(error, "X data cut short: the stream ends before its 4294967280 bytes");
    // The earlier call filled this file; the failed read leaves its objects empty.
    EXPECT_TRUE(file.objects.empty());
}

}  // namespace
}  // namespace kav::x::test
