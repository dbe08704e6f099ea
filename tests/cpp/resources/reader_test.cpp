/*
 * Exercises kav::Reader, a callable that fills a buffer and returns a byte count, or a negative
 * value on failure. It also covers the helpers built on it: readers over shared files and memory,
 * little-endian field reads, ReadExact and FieldReader with its sticky failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "fixtures.h"
#include "resources/file_gzip.h"
#include "resources/reader.h"

using namespace kavtest;

namespace {

TEST(Reader, SharedReaderKeepsItsFileOpen) {
    ScratchFolder dir;
    std::string path = dir.Make("f.gz", Gzip("TEXpayload"));
    kav::Reader read;
    {
        auto file = std::make_shared<kav::FileGZip>(path);
        read = kav::MakeReader(file);
    }
    ::unlink(path.c_str());
    EXPECT_TRUE(kav::ReadTag(read, "TEX"));
    char buf[16];
    // Sixteen bytes are requested, but only the seven after the tag remain.
    EXPECT_EQ(read(buf, 16), 7);
    EXPECT_EQ(std::string(buf, 7), "payload");
}

TEST(Reader, EmptyReaderThrowsBadCall) {
    kav::Reader read;
    char c;
    EXPECT_THROW(read(&c, 1), std::bad_function_call);
}

TEST(Reader, LittleEndianFields) {
    const char bytes[] = "\x01\x34\x12\x78\x56\x34\x12\xfe\xff\xfe\xff\xff\xff\x00\x00\x80\x3f"
                         "ab\0cd";
    kav::Reader read = kav::MakeMemoryReader(std::string(bytes, sizeof(bytes) - 1));
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    int16_t i16;
    int32_t i32;
    float f;
    std::string s;
    ASSERT_TRUE(kav::ReadU8(read, u8));
    ASSERT_TRUE(kav::ReadU16(read, u16));
    ASSERT_TRUE(kav::ReadU32(read, u32));
    ASSERT_TRUE(kav::ReadI16(read, i16));
    ASSERT_TRUE(kav::ReadI32(read, i32));
    ASSERT_TRUE(kav::ReadF32(read, f));
    ASSERT_TRUE(kav::ReadFixedString(read, 5, s));
    EXPECT_EQ(u8, 1);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f, 1.0f);
    // The five-byte fixed string ends at its first null, which gives ab.
    EXPECT_EQ(s, "ab");
    EXPECT_FALSE(kav::ReadU8(read, u8)) << "the source is used up";
}

TEST(Reader, TruncatedFieldsFail) {
    struct Case {
        std::string bytes;
        std::function<bool(kav::Reader&)> read;
    } cases[] = {
        {"", [](kav::Reader& r) { uint8_t v; return kav::ReadU8(r, v); }},
        {"\x01", [](kav::Reader& r) { uint16_t v; return kav::ReadU16(r, v); }},
        {"\x01\x02\x03", [](kav::Reader& r) { uint32_t v; return kav::ReadU32(r, v); }},
        {"\x01\x02\x03", [](kav::Reader& r) { float v; return kav::ReadF32(r, v); }},
        {"abc", [](kav::Reader& r) { std::string v; return kav::ReadFixedString(r, 4, v); }},
        {"TE", [](kav::Reader& r) { return kav::ReadTag(r, "TEX"); }},
        {"TEY", [](kav::Reader& r) { return kav::ReadTag(r, "TEX"); }},
        {"abc", [](kav::Reader& r) { std::string v; return kav::ReadFixedString(r, 2000000000, v); }},
    };
    for (auto& c : cases) {
        kav::Reader read = kav::MakeMemoryReader(c.bytes);
        EXPECT_FALSE(c.read(read)) << c.bytes;
    }
}

TEST(Reader, ReadExactGathersShortReadsAndStopsOnErrors) {
    int calls = 0;
    kav::Reader trickle = [&calls](void* buf, int32_t) {
        static_cast<char*>(buf)[0] = char('a' + calls++);
        // This reader returns one byte per call whatever size is requested, so ReadExact must loop
        // four times to fill out.
        return 1;
    };
    char out[4];
    ASSERT_TRUE(kav::ReadExact(trickle, out, 4));
    EXPECT_EQ(std::string(out, 4), "abcd");
    kav::Reader failing = [](void*, int32_t) { return -1; };
    EXPECT_FALSE(kav::ReadExact(failing, out, 4));
    kav::Reader overlong = [](void*, int32_t n) { return n + 1; };
    EXPECT_FALSE(kav::ReadExact(overlong, out, 4));
    // A zero-length read succeeds even with a reader that always fails.
    EXPECT_TRUE(kav::ReadExact(failing, out, 0));
}

TEST(Reader, FieldReaderFailureIsSticky) {
    kav::Reader read = kav::MakeMemoryReader(std::string("\x05\x00\x07", 3));
    kav::FieldReader fields(read);
    EXPECT_EQ(fields.U16(), 5);
    // After U16 takes two bytes only one is left, so U32 fails and yields 0.
    EXPECT_EQ(fields.U32(), 0u);
    EXPECT_FALSE(fields.Ok());
    EXPECT_EQ(fields.U8(), 0) << "the byte left is not read after a failure";
    EXPECT_FALSE(fields.Ok());
}

}  // namespace
