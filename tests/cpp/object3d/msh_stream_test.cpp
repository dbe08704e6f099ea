// MSH streams: animated and static bodies, and every truncation of a real stream refused with a
// message instead of a fault.
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include "3d/mesh/msh_stream.h"

using namespace kav::mesh;
using kav::test::Fixture;
using kav::test::ReadWhole;

// An animated stream must set the animated flag, build a hierarchy, and make at least six
// animations findable by name.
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

// A static stream clears the animated flag, keeps a mesh with triangles, and builds no hierarchy.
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
    // A stream's layout, as StaticMsh below writes it, is "MSH", four flag bytes, four length
    // bytes, then X text from byte 11. `substr(0, 7)` therefore keeps the magic and flags and
    // replaces only the length. The two cases that follow give the X header with different length
    // fields: one must be reported cut short, the other as having no frame. The last case swaps in
    // the 16-character X header with an unknown version. Its empty message always matches, so that
    // case checks only that the load fails with some message.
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

// Every prefix of the stream is cut: one byte at a time through the first 64 bytes, then every 997
// bytes (0 to 63, 64, 1061 and so on). Each must fail with a message. The last 40 prefixes
// exercise the end of the animation data and are checked only for failure.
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

namespace {

// A static MSH stream around X text.
std::string StaticMsh(const std::string& x) {
    // Flags and length are written as their raw in-memory bytes, giving the 11-byte header. The
    // length is the size of the X text that follows.
    std::string out = "MSH";
    const uint32_t flags = 0, length = uint32_t(x.size());
    out.append(reinterpret_cast<const char*>(&flags), 4);
    out.append(reinterpret_cast<const char*>(&length), 4);
    return out + x;
}

// A mesh of `n` triangles (3 n vertices) named `name`.
std::string MeshText(const std::string& name, int n) {
    // The mesh has 3n vertices at (i, 0, 0), and each face uses its own three vertices. For
    // example, n = 2 gives six vertices and faces 0,1,2 and 3,4,5. The triangle count tells which
    // mesh was kept.
    std::string s = "Mesh " + name + " { " + std::to_string(3 * n) + ";";
    for (int i = 0; i < 3 * n; ++i) s += std::string(i ? "," : "") + " " + std::to_string(i) + ";0;0;";
    s += "; " + std::to_string(n) + ";";
    for (int i = 0; i < n; ++i)
        s += std::string(i ? "," : "") + " 3;" + std::to_string(3 * i) + "," + std::to_string(3 * i + 1) + "," +
             std::to_string(3 * i + 2) + ";";
    return s + "; }\n";
}

}  // namespace

TEST(MshStream, StaticObjectKeepsTheLastMeshInFileOrder) {
    const std::string head =
        "xof 0303txt 0032\n"
        "template Holder { <11111111-2222-3333-4444-555555555556> DWORD n; [...] }\n";
    const struct {
        std::string body;
        const char* kept;
        uint32_t triangles;
    } cases[] = {
        // A top-level mesh after a frame's: the later one, wherever it sits.
        {"Frame F { " + MeshText("inFrame", 1) + "}\n" + MeshText("topLevel", 2), "topLevel", 2},
        {MeshText("topLevel", 2) + "Frame F { " + MeshText("inFrame", 1) + "}\n", "inFrame", 1},
        // Depth-first: a nested frame's mesh comes before a later sibling's.
        {"Frame F { Frame G { " + MeshText("deep", 3) + "} " + MeshText("sibling", 1) + "}\n", "sibling", 1},
        {"Frame F { " + MeshText("first", 1) + "Frame G { " + MeshText("deep", 3) + "} }\n", "deep", 3},
        // A mesh inside another kind of data object counts too.
        {MeshText("topLevel", 2) + "Holder H { 1; " + MeshText("held", 4) + "}\n", "held", 4},
        // A reference is not a mesh of its own.
        {MeshText("named", 2) + "Frame F { " + MeshText("inFrame", 1) + "{ named } }\n", "inFrame", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        kav::Reader read = kav::MakeMemoryReader(StaticMsh(head + c.body));
        MshContents out;
        std::string error;
        ASSERT_TRUE(ParseMshStream(read, out, nullptr, error)) << error;
        ASSERT_TRUE(out.staticMesh);
        EXPECT_EQ(out.staticMesh->name, c.kept);
        EXPECT_EQ(out.staticMesh->geometry.TriangleCount(), c.triangles);
    }
}
