// The OBJ and BKG readers on hand-made bytes: counts, sizes and indices checked.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/diagnostics.h"
#include "location/view_data.h"

namespace {

// Builds little-endian test input: tag appends exactly three characters, and wider values are
// split into 16-bit halves, low half first.
struct Bytes {
    std::string b;
    Bytes& tag(const char* t) { b.append(t, 3); return *this; }
    Bytes& u16(uint16_t v) { b.push_back(char(v)); b.push_back(char(v >> 8)); return *this; }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // The float's raw bits are written as a u32, so the reader sees the exact IEEE value.
    Bytes& f32(float v) { uint32_t u; std::memcpy(&u, &v, 4); return u32(u); }
};

// Returns only the debug output written while f ran, and turns capture off again afterwards.
std::string Logged(const std::function<void()>& f) {
    kav::CaptureDebugOutput(true);
    f();
    std::string log = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    return log;
}

TEST(ObjReader, ReadsPositionImagesAndPatches) {
    Bytes b;
    // Layout: tag, position (1, 2, 3), then an image count of 2.
    b.tag("OBJ").f32(1).f32(2).f32(3).u32(2);
    // Image 0 has bounds 0, 0, 10, 5 (the third value becomes right) and one patch with texture 1;
    // 0xFFFF is the only value here that can come back as x = -1.
    b.u32(0).u32(0).u32(10).u32(5).u16(1).u16(1).u16(0).u16(0).u16(10).u16(5).u16(0xFFFF).u16(2);
    // Image 1 has bounds 1, 1, 1, 1 and no patches, so it counts as empty.
    b.u32(1).u32(1).u32(1).u32(1).u16(0);
    kav::Reader read = kav::MakeMemoryReader(b.b);
    // With a bank of 2 textures, texture index 1 is in range.
    std::optional<kav::ObjData> obj = kav::ReadObjData(read, 2);
    ASSERT_TRUE(obj);
    EXPECT_FLOAT_EQ(obj->position.z, 3);
    ASSERT_EQ(obj->images.size(), 2u);
    EXPECT_EQ(obj->images[0].right, 10);
    ASSERT_EQ(obj->images[0].patches.size(), 1u);
    EXPECT_EQ(obj->images[0].patches[0].texture, 1);
    EXPECT_EQ(obj->images[0].patches[0].x, -1);
    EXPECT_TRUE(obj->images[1].Empty());
}

TEST(ObjReader, CountsPastTheDataAndIndicesPastTheBankAreRefused) {
    Bytes huge;
    // The count claims 0xFFFFFFFF images but only one image's bytes follow, so reading stops with
    // "cut short".
    huge.tag("OBJ").f32(0).f32(0).f32(0).u32(0xFFFFFFFFu).u32(0).u32(0).u32(1).u32(1).u16(0);
    std::optional<kav::ObjData> obj;
    std::string log = Logged([&] {
        kav::Reader read = kav::MakeMemoryReader(huge.b);
        obj = kav::ReadObjData(read, 0);
    });
    EXPECT_FALSE(obj);
    EXPECT_EQ(log, "ZuRavave: ERROR: DkObject::CreateFromOBJ: Object data cut short\n");

    Bytes bad;
    bad.tag("OBJ").f32(0).f32(0).f32(0).u32(1).u32(0).u32(0).u32(1).u32(1).u16(1);
    // The patch names texture 3, while the bank passed below holds 3 textures, indices 0 to 2.
    bad.u16(3).u16(0).u16(0).u16(1).u16(1).u16(0).u16(0);
    log = Logged([&] {
        kav::Reader read = kav::MakeMemoryReader(bad.b);
        obj = kav::ReadObjData(read, 3);
    });
    EXPECT_FALSE(obj);
    EXPECT_EQ(log, "ZuRavave: ERROR: DkObject::CreateFromOBJ: Internal Error: Found a frame whose texture is not in the texture bank\n");
}

TEST(BkgReader, ColumnsAndRowsRoundUpAndZeroTilesAreRefused) {
    struct Case {
        uint32_t w, h, tw, th;
        uint64_t columns, rows;
    } cases[] = {{1000, 10, 256, 256, 4, 1}, {1024, 768, 256, 256, 4, 3}, {1, 1, 256, 256, 1, 1},
                 {0xFFFFFFFFu, 1, 1, 1, 0xFFFFFFFFull, 1}};
    // Columns and rows round up: 1000 / 256 gives 4 columns and 10 / 256 gives 1 row, while 1024
    // by 768 splits exactly into 4 by 3; the 0xFFFFFFFF column count needs the 64-bit result type.
    for (const Case& c : cases) {
        Bytes b;
        b.tag("BKG").u32(c.w).u32(c.h).u32(c.tw).u32(c.th);
        kav::Reader read = kav::MakeMemoryReader(b.b);
        std::optional<kav::BkgHeader> h = kav::ReadBkgHeader(read);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->Columns(), c.columns);
        EXPECT_EQ(h->Rows(), c.rows);
    }
    // A tile width or height of zero is refused with a logged message.
    for (auto [tw, th] : {std::pair{0u, 4u}, std::pair{4u, 0u}}) {
        Bytes b;
        b.tag("BKG").u32(8).u32(8).u32(tw).u32(th);
        std::string log = Logged([&] {
            kav::Reader read = kav::MakeMemoryReader(b.b);
            EXPECT_FALSE(kav::ReadBkgHeader(read));
        });
        EXPECT_NE(log.find("Invalid tile size"), std::string::npos);
    }
    std::string log = Logged([&] {
        kav::Reader read = kav::MakeMemoryReader("BKX");
        EXPECT_FALSE(kav::ReadBkgHeader(read));
    });
    EXPECT_EQ(log, "ZuRavave: ERROR: DkBackground::CreateFromBKG: 'BKG' header not found\n");
    // A huge grid in a short file ends at the data.
    Bytes b;
    // The header is valid, but the grid of about 1.8e19 tiles has no tile data behind it, so
    // reading fails when the data runs out.
    b.tag("BKG").u32(0xFFFFFFFFu).u32(0xFFFFFFFFu).u32(1).u32(1);
    kav::Reader read = kav::MakeMemoryReader(b.b);
    EXPECT_FALSE(kav::ReadBkgData(read, kav::ImageLoadOptions{}));
}

}  // namespace
