// MSH streams: animated and static bodies, and every truncation of a real stream refused with a
// message instead of a fault.
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include "3d/mesh/msh_stream.h"

using namespace kav::mesh;
using kav::test::Fixture;
using kav::test::ReadWhole;

TEST(MshStream, AnimatedStreamGivesHierarchyAndAnimations) {
    kav::Reader read = kav::MakeMemoryReader(ReadWhole(Fixture("humanoid.msh")));
    MshContents c;
    std::string error;
    ASSERT_TRUE(ParseMshStream(read, c, nullptr, error)) << error;
    EXPECT_EQ(c.flags & kMshAnimated, kMshAnimated);
    ASSERT_TRUE(c.root);
    EXPECT_GE(c.animationCount, 6);
    for (const char* name : {"walk", "run", "stand", "idle", "talk"}) EXPECT_GE(c.animations.Find(name), 0) << name;
}

TEST(MshStream, StaticStreamKeepsItsMesh) {
    kav::Reader read = kav::MakeMemoryReader(ReadWhole(Fixture("crate.msh")));
    MshContents c;
    std::string error;
    ASSERT_TRUE(ParseMshStream(read, c, nullptr, error)) << error;
    EXPECT_EQ(c.flags & kMshAnimated, 0u);
    ASSERT_TRUE(c.staticMesh);
    EXPECT_GT(c.staticMesh->geometry.TriangleCount(), 0u);
    EXPECT_FALSE(c.root);
}

TEST(MshStream, DamagedStreamsGiveMessages) {
    const std::string whole = ReadWhole(Fixture("humanoid.msh"));
    ASSERT_GT(whole.size(), 1000u);
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"MSX" + whole.substr(3), "MSH not found"},
        {"MS", "MSH not found"},
        {whole.substr(0, 9), "cut short"},
        {whole.substr(0, 7) + std::string("\xff\xff\xff\x7f", 4), "past the limit"},
        {whole.substr(0, 7) + std::string("\x20\x00\x00\x00", 4) + "xof 0303txt 0032", "cut short"},
        {whole.substr(0, 7) + std::string("\x10\x00\x00\x00", 4) + "xof 0303txt 0032", "no frame"},
        {whole.substr(0, 11) + "xof 0999txt 0032" + whole.substr(27), ""},
    };
    for (const Case& c : cases) {
        kav::Reader read = kav::MakeMemoryReader(c.bytes);
        MshContents out;
        std::string error;
        EXPECT_FALSE(ParseMshStream(read, out, nullptr, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(MshStream, EveryTruncationIsRefused) {
    const std::string whole = ReadWhole(Fixture("humanoid.msh"));
    // Cuts in the header, through the X data and through the animation chunk.
    for (size_t n = 0; n < whole.size(); n += (n < 64 ? 1 : 997)) {
        kav::Reader read = kav::MakeMemoryReader(whole.substr(0, n));
        MshContents out;
        std::string error;
        ASSERT_FALSE(ParseMshStream(read, out, nullptr, error)) << n;
        ASSERT_FALSE(error.empty()) << n;
    }
    for (size_t n = whole.size() - 40; n < whole.size(); ++n) {
        kav::Reader read = kav::MakeMemoryReader(whole.substr(0, n));
        MshContents out;
        std::string error;
        ASSERT_FALSE(ParseMshStream(read, out, nullptr, error)) << n;
    }
}
