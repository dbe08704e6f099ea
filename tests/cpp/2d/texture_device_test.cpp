// Textures on the device: every factory, the formats and alpha bits they end up with, and
// their error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "2d/dk_texture.h"
#include "2d/pixel_format.h"
#include "2d/texture_data.h"
#include "device_fixture.h"
#include "fixtures.h"
#include "frame/diagnostics.h"

namespace {

using kav::test::Fixture;
using kav::test::PrefixReader;
using kav::test::ReadWhole;

// Adds nothing to TwoDDeviceTest; every test gets its device through Device().
class TextureDeviceTest : public TwoDDeviceTest {};

// Level 0 of a texture as the device holds it, rows packed.
std::vector<uint8_t> LevelBytes(const DkTexture& t) {
    // Locks level 0 read-only and copies only the first FormatBytes × Width bytes of each row,
    // skipping the pitch padding, so results can be compared as packed arrays. For example, a 12 ×
    // 8 A8R8G8B8 texture gives 48 bytes per row and 384 in all. The lock result is checked with
    // EXPECT, so the copy still runs when the lock fails.
    gfx::LockedRect locked;
    EXPECT_EQ(t.Get()->Lock(0, &locked, nullptr, gfx::LOCK_READONLY), gfx::OK);
    const uint32_t row = gfx::FormatBytes(t.GetFormat()) * t.Width();
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < t.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch;
        out.insert(out.end(), p, p + row);
    }
    t.Get()->Unlock(0);
    return out;
}

// Serves the whole fixture file through a PrefixReader with no cut and hands it to CreateFromTEX.
DkTexturePtr FromTex(gfx::Device* device, const std::string& name) {
    kav::Reader read = PrefixReader(ReadWhole(Fixture(name)));
    return DkTexture::CreateFromTEX(read, device);
}

// Each fixture is a 12 × 8 record. The alpha bits follow the format: 8 for A8R8G8B8 and A8L8, 4
// for A4R4G4B4, DXT3 and DXT5, 1 for A1R5G5B5 and DXT1, and 0 for the X8, R5G6B5 and L8 formats.
TEST_F(TextureDeviceTest, TexRecordsKeepTheirFormatAndAlphaBitsOnTheDevice) {
    const struct {
        const char* file;
        gfx::Format format;
        uint32_t alphaBits;
    } cases[] = {
        {"rgba.tex", gfx::FMT_A8R8G8B8, 8}, {"X8R8G8B8.tex", gfx::FMT_X8R8G8B8, 0},
        {"A1R5G5B5.tex", gfx::FMT_A1R5G5B5, 1}, {"A4R4G4B4.tex", gfx::FMT_A4R4G4B4, 4},
        {"DXT1.tex", gfx::FMT_DXT1, 1}, {"DXT3.tex", gfx::FMT_DXT3, 4}, {"DXT5.tex", gfx::FMT_DXT5, 4},
        {"R5G6B5.tex", gfx::FMT_R5G6B5, 0}, {"A8L8.tex", gfx::FMT_A8L8, 8}, {"L8.tex", gfx::FMT_L8, 0},
    };
    for (const auto& c : cases) {
        DkTexturePtr t = FromTex(Device(), c.file);
        // Streaming c.file into each check names the failing fixture, because one test runs all
        // ten cases.
        ASSERT_TRUE(t && t->Get()) << c.file;
        EXPECT_EQ(t->GetFormat(), c.format) << c.file;
        EXPECT_EQ(t->GetAlphaBits(), c.alphaBits) << c.file;
        EXPECT_EQ(t->Width(), 12u) << c.file;
        EXPECT_EQ(t->Height(), 8u) << c.file;
        // Textures loaded from records are expected in the managed pool.
        EXPECT_EQ(t->Get()->GetPool(), gfx::POOL_MANAGED) << c.file;
    }
}

// The device holds A8R8G8B8 texels as B, G, R, A, while the reference decode is R, G, B, A. Bytes
// 0 and 2 of each pixel therefore swap, and bytes 1 and 3 stay put. An RGBA pixel (10, 20, 30, 40)
// must appear as (30, 20, 10, 40).
TEST_F(TextureDeviceTest, PictureBytesReachTheDeviceUnchanged) {
    DkTexturePtr t = FromTex(Device(), "A8R8G8B8.tex");
    ASSERT_TRUE(t);
    const std::string rgba = ReadWhole(Fixture("A8R8G8B8.rgba"));  // the toolchain's own decode
    const std::vector<uint8_t> bgra = LevelBytes(*t);
    // Both sides are packed at 4 bytes per pixel, so equal sizes also mean equal dimensions.
    ASSERT_EQ(bgra.size(), rgba.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        ASSERT_EQ(bgra[i + 0], uint8_t(rgba[i + 2])) << i;
        ASSERT_EQ(bgra[i + 1], uint8_t(rgba[i + 1])) << i;
        ASSERT_EQ(bgra[i + 2], uint8_t(rgba[i + 0])) << i;
        ASSERT_EQ(bgra[i + 3], uint8_t(rgba[i + 3])) << i;
    }
}

TEST_F(TextureDeviceTest, AlphaTextureFormatIsTheFirstTheDeviceMakes) {
    // The expected value is the first alpha-capable format this test device reports.
    EXPECT_EQ(kav::AlphaTextureFormat(Device()), gfx::FMT_A4R4G4B4);
}

TEST_F(TextureDeviceTest, OnlyA1R5G5B5LoadsOfDxt3AndDxt5GoToTheAlphaTextureFormat) {
    // A device without compressed textures gets DXT pictures as A1R5G5B5 first; the reload
    // keeps more than one alpha bit for DXT3 and DXT5 only.
    kav::ImageLoadOptions options;
    // Turning compressed textures off makes ReadTexRecord convert DXT data on the CPU instead of
    // keeping it.
    options.compressedTextures = false;
    // The format that DXT3 and DXT5 are reloaded into when they need more than one alpha bit.
    options.alphaTextureFormat = kav::AlphaTextureFormat(Device());
    const struct {
        const char* file;
        gfx::Format format;
        uint32_t alphaBits;
    } cases[] = {{"DXT5.tex", gfx::FMT_A4R4G4B4, 4}, {"DXT3.tex", gfx::FMT_A4R4G4B4, 4},
                 {"DXT1.tex", gfx::FMT_A1R5G5B5, 1}, {"A1R5G5B5.tex", gfx::FMT_A1R5G5B5, 1}};
    for (const auto& c : cases) {
        kav::Reader read = PrefixReader(ReadWhole(Fixture(c.file)));
        // Decoding to a CpuImage first and uploading with CreateFromCpuImage is the path that lets
        // the options take effect; CreateFromTEX takes none.
        std::optional<kav::CpuImage> image = kav::ReadTexRecord(read, options);
        ASSERT_TRUE(image) << c.file;
        DkTexturePtr t = kav::CreateFromCpuImage(Device(), *image);
        ASSERT_TRUE(t) << c.file;
        EXPECT_EQ(t->GetFormat(), c.format) << c.file;
        EXPECT_EQ(t->GetAlphaBits(), c.alphaBits) << c.file;
    }
}

// The same PNG must give identical level bytes whether it is read from memory or from the file. A
// missing file and a buffer cut to 40 bytes must both give no texture.
TEST_F(TextureDeviceTest, ImagesFromMemoryAndFiles) {
    const std::string png = ReadWhole(Fixture("rgba.png"));
    DkTexturePtr fromMemory = kav::CreateFromImageInMemory(Device(), reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(fromMemory);
    DkTexturePtr fromFile = kav::CreateFromImageFile(Device(), Fixture("rgba.png"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(LevelBytes(*fromMemory), LevelBytes(*fromFile));
    EXPECT_FALSE(kav::CreateFromImageFile(Device(), Fixture("no such picture.png")));
    EXPECT_FALSE(kav::CreateFromImageInMemory(Device(), reinterpret_cast<const uint8_t*>(png.data()), 40));
}

TEST_F(TextureDeviceTest, DamagedRecordsGiveTheirErrorAndNoTexture) {
    const std::string tex = ReadWhole(Fixture("rgba.tex"));
    std::string wrongTag = tex;
    // Overwriting the first byte breaks the 'TEX' tag, and the error text names the factory and
    // the tag.
    wrongTag[0] = 'X';
    kav::Reader read = PrefixReader(wrongTag);
    EXPECT_FALSE(DkTexture::CreateFromTEX(read, Device()));
    EXPECT_EQ(kav::LastErrorText(), "DkTexture::CreateFromTEX: Header 'TEX' not found");
    // Every cut of the record fails cleanly.
    for (size_t cut : {size_t(0), size_t(2), size_t(5), size_t(7), size_t(30), tex.size() - 1}) {
        kav::Reader cutRead = PrefixReader(tex, cut);
        EXPECT_FALSE(DkTexture::CreateFromTEX(cutRead, Device())) << cut;
    }
}

TEST_F(TextureDeviceTest, FrmBanks) {
    // The single null entry shows that a successful load replaces the vector's contents rather
    // than appending to them.
    std::vector<DkTexturePtr> bank{nullptr};
    kav::Reader three = PrefixReader(ReadWhole(Fixture("bank3.frm")));
    ASSERT_TRUE(DkTexture::CreateBankFromFRM(three, Device(), bank));
    ASSERT_EQ(bank.size(), 3u);
    EXPECT_EQ(bank[0]->GetFormat(), gfx::FMT_A8R8G8B8);
    EXPECT_EQ(bank[1]->GetFormat(), gfx::FMT_X8R8G8B8);
    EXPECT_EQ(bank[2]->GetFormat(), gfx::FMT_DXT5);

    kav::Reader empty = PrefixReader(ReadWhole(Fixture("empty.frm")));
    // A bank file with no entries still succeeds, and it leaves the vector empty.
    EXPECT_TRUE(DkTexture::CreateBankFromFRM(empty, Device(), bank));
    EXPECT_TRUE(bank.empty());

    // The two placeholders must be gone after the failure, so a failed load clears the bank
    // instead of leaving stale entries.
    bank.assign(2, nullptr);
    kav::Reader damaged = PrefixReader(ReadWhole(Fixture("bank3_damaged.frm")));
    EXPECT_FALSE(DkTexture::CreateBankFromFRM(damaged, Device(), bank));
    EXPECT_TRUE(bank.empty());

    const std::string whole = ReadWhole(Fixture("tiny2.frm"));
    // Tries every prefix whose length is a multiple of 7 (0, 7, 14, …), all shorter than the file.
    // Each must fail and leave the one-element bank empty.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        kav::Reader read = PrefixReader(whole, cut);
        bank.assign(1, nullptr);
        EXPECT_FALSE(DkTexture::CreateBankFromFRM(read, Device(), bank)) << cut;
        EXPECT_TRUE(bank.empty()) << cut;
    }
    std::string notFrm = whole;
    // Changing the second byte is enough to make the 'FRM' header check fail with its own message.
    notFrm[1] = 'X';
    kav::Reader wrong = PrefixReader(notFrm);
    EXPECT_FALSE(DkTexture::CreateBankFromFRM(wrong, Device(), bank));
    EXPECT_EQ(kav::LastErrorText(), "DkTexture::CreateBankFromFRM: Cannot find 'FRM' header");
}

TEST_F(TextureDeviceTest, BlankAndWhiteTextures) {
    DkTexturePtr white = kav::CreateWhiteTexture(Device(), 5, 3);
    ASSERT_TRUE(white && white->Get());
    // R5G6B5 is 2 bytes per texel, so a white 5 × 3 texture is 30 bytes, all 0xFF.
    EXPECT_EQ(white->GetFormat(), gfx::FMT_R5G6B5);
    EXPECT_EQ(LevelBytes(*white), std::vector<uint8_t>(5 * 3 * 2, 0xFF));

    // With zero width, CreateBlankTexture still returns an object, but it holds no device texture
    // and leaves the creation error text. CreateWhiteTexture returns null for the same size.
    DkTexturePtr blank = kav::CreateBlankTexture(Device(), 0, 4);
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->Get());
    EXPECT_EQ(kav::LastErrorText(), "DkTexture::DkTexture: CreateTexture failed with code D3DERR_INVALIDCALL");
    EXPECT_FALSE(kav::CreateWhiteTexture(Device(), 0, 4));
}

TEST_F(TextureDeviceTest, RawImagesBecomeR8G8B8) {
    // 2 x 2 A8R8G8B8 pixels (bytes B, G, R, A) in rows of 12 bytes.
    const uint8_t pixels[24] = {1, 2, 3, 255, 4, 5, 6, 255, 0, 0, 0, 0,
                                7, 8, 9, 255, 10, 11, 12, 255, 0, 0, 0, 0};
    // A pitch of 12 bytes gives 8 bytes of pixels plus 4 of padding per row. The result is R8G8B8:
    // alpha is dropped and the padding skipped, so the two rows pack into 2 × 6 = 12 bytes of B,
    // G, R values.
    DkTexturePtr t = kav::CreateFromRawImage(Device(), pixels, 2, 2, 12, gfx::FMT_A8R8G8B8);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetFormat(), gfx::FMT_R8G8B8);
    EXPECT_EQ(LevelBytes(*t), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

    // One texel wider than the device allows is refused with the size error.
    const uint32_t tooWide = Device()->GetCaps().maxTextureWidth + 1;
    std::vector<uint8_t> row(size_t(tooWide) * 3, 0);
    EXPECT_FALSE(kav::CreateFromRawImage(Device(), row.data(), tooWide, 1, tooWide * 3, gfx::FMT_R8G8B8));
    EXPECT_EQ(kav::LastErrorText(), "CreateFromRawImage - Invalid texture size");

    // The format value 77 is handed to the fill. Only the start of the message is compared: rfind
    // at position 0 returns 0 exactly when the text begins with the given prefix.
    EXPECT_FALSE(kav::CreateFromRawImage(Device(), pixels, 2, 2, 12, gfx::Format(77)));
    EXPECT_EQ(kav::LastErrorText().rfind("Cannot fill texture from memory - D3DX says D3DERR_INVALIDCALL m:", 0), 0u)
        << kav::LastErrorText();
}

// Each byte holds 8 pixels, most significant bit first. A set bit becomes a transparent texel
// (0x00), and a clear bit becomes opaque (0xF0, alpha nibble F in A4L4). In row 1, byte 0x01
// leaves pixels 24 to 30 opaque and pixel 31 transparent.
TEST_F(TextureDeviceTest, MaskBitsExpandMostSignificantFirst) {
    std::vector<uint8_t> bits(2 * 4, 0xFF);  // 16 x 4 pixels, row stride 2: all transparent
    bits[0] = 0x80;                          // row 0: one transparent pixel, seven opaque
    bits[3] = 0x01;                          // row 1, pixels 8..15: opaque except the last
    DkTexturePtr t = kav::CreateMaskTexture(Device(), bits.data(), bits.size(), 16, 4, 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetFormat(), kav::FMT_A4L4);
    const std::vector<uint8_t> texels = LevelBytes(*t);
    // A4L4 is 1 byte per texel, so 16 × 4 gives 64 bytes.
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(texels[0], 0x00);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(texels[x], 0xF0) << x;
    for (int x = 8; x < 16; ++x) EXPECT_EQ(texels[x], 0x00) << x;
    for (int x = 24; x < 31; ++x) EXPECT_EQ(texels[x], 0xF0) << x;
    EXPECT_EQ(texels[31], 0x00);

    // Three bytes are fewer than the stride × height of 2 × 4 = 8, so the fill fails with its own
    // message.
    EXPECT_FALSE(kav::CreateMaskTexture(Device(), bits.data(), 3, 16, 4, 2));  // rows cut short
    EXPECT_EQ(kav::LastErrorText(), "Cannot fill BW texture from depacked mask data - D3DX says D3DERR_INVALIDCALL");
    // A width of 0 fails earlier, at creation, with a different message.
    EXPECT_FALSE(kav::CreateMaskTexture(Device(), bits.data(), bits.size(), 0, 4, 2));
    EXPECT_EQ(kav::LastErrorText(), "Cannot create BW texture in memory");
}

}  // namespace
