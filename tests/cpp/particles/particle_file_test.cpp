// The particle file reader on files written by `kavtool particles`, and on damaged copies.
#include <gtest/gtest.h>

#include <cstring>

#include "tool_fixtures.h"
#include "particles/particle_file.h"

namespace {

using kav::ParticleKind;
using kav::ParticleReadError;
using kav::test::Fixture;
using kav::test::ReadWhole;

// Collects what one read reports: the parsed file when it succeeded, the error code, and whether
// the leading tag was refused. An unknown tag leaves error at None (see the truncation test).
struct ReadOutcome {
    std::optional<kav::ParticleFile> file;
    ParticleReadError error = ParticleReadError::None;
    bool unknownTag = false;
};

// Runs ReadParticleFile over an in-memory copy of the bytes, so damaged copies can be built as
// strings and fed straight in.
ReadOutcome Read(const std::string& bytes) {
    ReadOutcome o;
    kav::Reader read = kav::MakeMemoryReader(bytes);
    o.file = kav::ReadParticleFile(read, &o.error, &o.unknownTag);
    return o;
}

// Overwrites four bytes at offset at with v, least significant byte first; e.g. 0x01020304 becomes
// 04 03 02 01. The caller must keep at + 4 within the string, since operator[] does not check
// bounds.
void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i));
}

// Byte offsets into every fixture. A 3-byte kind tag and a 10-byte start marker come before the
// 120-byte system block, which is followed by a 148-byte emitter block. kSprayAt is where the
// spray block starts, or, for snow, where the texture count sits.
constexpr size_t kSystemAt = 3 + 10;
constexpr size_t kEmitterAt = kSystemAt + 120;
constexpr size_t kSprayAt = kEmitterAt + 148;

TEST(ParticleFile, SprayFieldsComeFromTheirPlaces) {
    const ReadOutcome o = Read(ReadWhole(Fixture("spray.psb")));
    // The streamed text turns a bare failure into the reader's reason.
    ASSERT_TRUE(o.file) << kav::ParticleReadErrorText(o.error);
    EXPECT_EQ(o.file->kind, ParticleKind::Spray);
    const kav::ParticleParams& p = o.file->params;
    // maxSprite is the first u32 of the system block, at kSystemAt; the slot-count test overwrites
    // it there.
    EXPECT_EQ(p.system.maxSprite, 300u);
    EXPECT_EQ(p.system.fixSize, 1);
    EXPECT_FLOAT_EQ(p.system.fixSizeValue, 1.5f);
    // The editor's box size 2 x 4 x 6 as corners: (-,0,-), (+,0,-), (+,0,+), (-,0,+), then at y.
    const float corners[8][3] = {{-1, 0, -3}, {1, 0, -3}, {1, 0, 3}, {-1, 0, 3},
                                 {-1, 4, -3}, {1, 4, -3}, {1, 4, 3}, {-1, 4, 3}};
    // Streaming i and a names the corner and the axis of any mismatch.
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(p.system.corners[i][a], corners[i][a]) << i << a;
    EXPECT_FLOAT_EQ(p.system.directionViewX, 0.5f);

    const kav::ParticleEmitterBlock& e = p.emitter;
    // Each pair is (value read, value the fixture was written with), so one loop checks them all
    // and i points at the failing entry.
    const std::pair<float, float> emitter[] = {
        {e.sizeSpriteStart, 0.2f}, {e.sizeSpriteVar, 0.05f}, {e.sizeSpriteEnd, 0.6f},
        {e.position[0], 1.5f}, {e.position[1], 2.5f}, {e.position[2], 3.5f},
        {e.direction[0], 0.25f}, {e.direction[1], -1.0f}, {e.direction[2], 0.125f},
        {e.speed[0], 7.0f}, {e.speed[1], 8.0f}, {e.speed[2], 9.0f},
        {e.lifeMax, 2.0f}, {e.lifeVar, 0.25f},
        {e.alphaStart, 0.9f}, {e.alphaEnd, 0.1f}, {e.alphaVar, 0.05f},
    };
    for (size_t i = 0; i < std::size(emitter); ++i) EXPECT_FLOAT_EQ(emitter[i].first, emitter[i].second) << i;

    const kav::ParticleSprayBlock& s = p.spray;
    EXPECT_EQ(s.spriteForSec, 40u);
    EXPECT_EQ(s.movToDir, 1);
    EXPECT_EQ(s.loop, 0);
    EXPECT_EQ(s.forceCoord[0], 0);
    EXPECT_EQ(s.forceCoord[1], 1);
    EXPECT_EQ(s.boxEnable, 1);
    // Same layout as the emitter table, for the 114-byte spray block.
    const std::pair<float, float> spray[] = {
        {s.gravityStart, 0.3f}, {s.gravityEnd, 0.7f}, {s.gravityVar, 0.1f},
        {s.speedValue, 5.0f}, {s.speedValueVar, 0.5f}, {s.timeEmission, 2.0f},
        {s.force[0], 11.0f}, {s.force[1], 12.0f}, {s.force[2], 13.0f},
        {s.srcColor[0], 1.0f}, {s.srcColor[1], 0.5f}, {s.srcColor[2], 0.25f}, {s.srcColor[3], 0.75f},
        {s.dstColor[0], 0.1f}, {s.dstColor[1], 0.2f}, {s.dstColor[2], 0.3f}, {s.dstColor[3], 0.4f},
        {s.colorVar, 0.125f}, {s.theta, 30.0f},
        {s.boxMin[0], -1.0f}, {s.boxMin[1], -2.0f}, {s.boxMin[2], -3.0f},
        {s.boxMax[0], 1.0f}, {s.boxMax[1], 2.0f}, {s.boxMax[2], 3.0f},
    };
    for (size_t i = 0; i < std::size(spray); ++i) EXPECT_FLOAT_EQ(spray[i].first, spray[i].second) << i;

    // The spray fixture holds two texture records, the same two that the damage test locates at
    // firstTex and secondTex.
    ASSERT_EQ(p.textures.size(), 2u);
    EXPECT_EQ(p.textures[0].substr(1, 3), "PNG");  // the embedded image file, not its record
}

TEST(ParticleFile, SnowHasNoSprayBlock) {
    // Kept as raw bytes as well, so the texture count can be read straight from its offset.
    const std::string bytes = ReadWhole(Fixture("snow.psb"));
    const ReadOutcome o = Read(bytes);
    ASSERT_TRUE(o.file) << kav::ParticleReadErrorText(o.error);
    EXPECT_EQ(o.file->kind, ParticleKind::Snow);
    const kav::ParticleEmitterBlock& e = o.file->params.emitter;
    EXPECT_FLOAT_EQ(e.sizeSpriteStart, 0.3f);
    EXPECT_FLOAT_EQ(e.sizeSpriteVar, 0.1f);
    EXPECT_FLOAT_EQ(e.flakeAlpha, 0.8f);
    EXPECT_FLOAT_EQ(e.wind[0], 0.5f);
    EXPECT_FLOAT_EQ(e.wind[1], -2.0f);
    EXPECT_FLOAT_EQ(e.wind[2], 0.25f);
    EXPECT_FLOAT_EQ(e.alphaStart, 0.7f);
    EXPECT_FLOAT_EQ(e.alphaVar, 0.1f);
    const float boxMin[3] = {-5, 0, -4}, boxMax[3] = {5, 8, 4}, color[4] = {0.9f, 0.95f, 1, 0.5f};
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(e.flakeBoxMin[a], boxMin[a]);
        EXPECT_FLOAT_EQ(e.flakeBoxMax[a], boxMax[a]);
    }
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(e.flakeColor[c], color[c]);
    // The texture count follows the emitter block directly.
    uint32_t count;
    // kSprayAt holds the count here because snow files skip the 114-byte spray block. Reading the
    // raw u32 checks that layout, and the parsed list must agree with it.
    std::memcpy(&count, bytes.data() + kSprayAt, 4);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(o.file->params.textures.size(), 1u);
}

TEST(ParticleFile, UnknownTagsAreNotRead) {
    // Each tag breaks the 3-byte kind tag differently: a wrong word, a lower-case word, a two-byte
    // tag that shifts the whole file by one, and an empty one that deletes the tag bytes outright.
    for (const char* tag : {"XYZ", "sry", "SR", ""}) {
        std::string bytes = ReadWhole(Fixture("spray.psb"));
        // replace swaps the first 3 bytes for the tag's own length, so shorter tags shorten the
        // file.
        bytes.replace(0, 3, tag);
        const ReadOutcome o = Read(bytes);
        EXPECT_FALSE(o.file) << tag;
        EXPECT_TRUE(o.unknownTag) << tag;
    }
}

TEST(ParticleFile, MarkersMustBeThere) {
    std::string noStart = ReadWhole(Fixture("explosion.psb"));
    // Byte 5 lies inside the 10-byte start marker, which spans offsets 3 to 12.
    noStart[5] = 'x';
    EXPECT_EQ(Read(noStart).error, ParticleReadError::StartMarker);

    // Every parameter was read, but the end marker is wrong: the read fails, the values stay.
    std::string noEnd = ReadWhole(Fixture("explosion.psb"));
    // The end marker is the last 8 bytes, so the last byte falls inside it.
    noEnd.back() = 'x';
    kav::Reader read = kav::MakeMemoryReader(noEnd);
    // ReadParticleBlocks expects the stream just past the tag, so the 3 tag bytes are consumed
    // first. Calling it directly exposes the params it filled before it failed.
    char tag[3];
    ASSERT_TRUE(kav::ReadExact(read, tag, 3));
    kav::ParticleParams params;
    EXPECT_EQ(kav::ReadParticleBlocks(read, ParticleKind::Explosion, params), ParticleReadError::EndMarker);
    // 64 slots and a theta of 30 are the values the explosion fixture was written with.
    EXPECT_EQ(params.system.maxSprite, 64u);
    EXPECT_FLOAT_EQ(params.spray.theta, 30.0f);
}

TEST(ParticleFile, EveryTruncationFailsWithItsReason) {
    for (const char* name : {"spray.psb", "snow.psb", "explosion.psb"}) {
        const std::string bytes = ReadWhole(Fixture(name));
        // Where the first texture record begins: past the count, and past the spray block for
        // every kind but snow. A cut before it, inside the count included, is a plain truncation.
        const size_t texturesAt = kSprayAt + (std::strcmp(name, "snow.psb") == 0 ? 0 : 114) + 4;
        // n runs to size - 1, so every proper prefix is tried, the empty one included.
        for (size_t n = 0; n < bytes.size(); ++n) {
            const ReadOutcome o = Read(bytes.substr(0, n));
            ASSERT_FALSE(o.file) << name << " cut at " << n;
            // The expected reason depends on where the cut falls. E.g. spray cut at kSystemAt + 50
            // lands in the system block and must give Truncated. Cuts inside the texture records
            // give Texture, and cuts in the last 8 bytes give EndMarker.
            ParticleReadError expected;
            if (n < 3) expected = ParticleReadError::None;  // no tag: unknown
            else if (n < kSystemAt) expected = ParticleReadError::StartMarker;
            else if (n < texturesAt) expected = ParticleReadError::Truncated;
            else if (n < bytes.size() - 8) expected = ParticleReadError::Texture;
            else expected = ParticleReadError::EndMarker;
            EXPECT_EQ(o.error, expected) << name << " cut at " << n;
            // Only cuts shorter than the tag set the flag; every longer cut keeps an intact tag.
            EXPECT_EQ(o.unknownTag, n < 3);
        }
    }
}

TEST(ParticleFile, AbsurdSlotCountIsCappedAndFails) {
    std::string bytes = ReadWhole(Fixture("spray.psb"));
    // Writes an absurd count into maxSprite, the first u32 of the system block.
    PutU32(bytes, kSystemAt, 0xFFFFFFFFu);
    // substr(3) drops the tag, since ReadParticleBlocks starts after it.
    kav::Reader read = kav::MakeMemoryReader(bytes.substr(3));
    kav::ParticleParams params;
    EXPECT_EQ(kav::ReadParticleBlocks(read, ParticleKind::Spray, params), ParticleReadError::TooManySlots);
    // The stored count is clamped to the cap even though the read fails.
    EXPECT_EQ(params.system.maxSprite, kav::kMaxParticleSlots);

    PutU32(bytes, kSystemAt, kav::kMaxParticleSlots);  // the cap itself is allowed
    // Read takes the full bytes, tag included.
    EXPECT_TRUE(Read(bytes).file);
    PutU32(bytes, kSystemAt, 0);  // no slots: a system that never shows anything
    const ReadOutcome none = Read(bytes);
    ASSERT_TRUE(none.file);
    EXPECT_EQ(none.file->params.system.maxSprite, 0u);
}

TEST(ParticleFile, DamagedTextureClearsTheList) {
    const std::string good = ReadWhole(Fixture("spray.psb"));
    // The spray block ends 114 bytes after kSprayAt; then come 4 bytes of count, then the first
    // record.
    const size_t firstTex = kSprayAt + 114 + 4;
    ASSERT_EQ(good.substr(firstTex, 3), "TEX");
    uint32_t length;
    // A record is the 3-byte TEX tag, a 4-byte length and then that many image bytes, so the next
    // record starts 7 + length further on.
    std::memcpy(&length, good.data() + firstTex + 3, 4);
    const size_t secondTex = firstTex + 7 + length;
    ASSERT_EQ(good.substr(secondTex, 3), "TEX");

    // Each case damages one thing: a tag byte when isTag is set, otherwise the u32 at offset at.
    struct Case { const char* what; size_t at; uint32_t value; bool isTag; };
    const Case cases[] = {
        {"second record's tag", secondTex, 0, true},
        {"length beyond the file", secondTex + 3, 0x7FFFFFF0u, false},
        {"length of 4 GB", firstTex + 3, 0xFFFFFFFFu, false},
        {"empty image", secondTex + 3, 0, false},
        {"texture count beyond the file", kSprayAt + 114, 3, false},
    };
    // In the second-record cases the first record is intact, yet the list must still end empty:
    // one bad record discards every texture, not only itself.
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.isTag) bytes[c.at] = 'X';
        else PutU32(bytes, c.at, c.value);
        kav::Reader read = kav::MakeMemoryReader(bytes.substr(3));
        kav::ParticleParams params;
        EXPECT_EQ(kav::ReadParticleBlocks(read, ParticleKind::Spray, params), ParticleReadError::Texture) << c.what;
        EXPECT_TRUE(params.textures.empty()) << c.what;
    }
}

}  // namespace
