// Other exporters' X files (Debian's assimp-testmodels): each one loads with the frames,
// meshes, skins and keys its text shows, or is in the table of refused files with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "x_test_support.h"

namespace kav::x::test {
namespace {

const std::string kSamples = "/usr/share/assimp/models/";

struct Counts {
    int frames = 0, meshes = 0, skins = 0;
    size_t vertices = 0, faces = 0;
    size_t sets = 0, animations = 0, keys = 0;
};

void CountFrame(const XFrame& f, Counts& c) {
    ++c.frames;
    for (const XMesh& m : f.meshes) {
        ++c.meshes;
        c.skins += int(m.skinWeights.size());
        c.vertices += m.positions.size();
        c.faces += m.faces.size();
    }
    for (const XFrame& child : f.children) CountFrame(child, c);
}

Counts CountScene(const XScene& s) {
    Counts c;
    for (const XFrame& f : s.frames) CountFrame(f, c);
    c.sets = s.animationSets.size();
    for (const auto& set : s.animationSets)
        for (const XAnimation& a : set.animations) {
            ++c.animations;
            c.keys += a.rotationKeys.size() + a.scaleKeys.size() + a.positionKeys.size() + a.matrixKeys.size();
        }
    return c;
}

const XMesh* FirstMesh(const XFrame& f) {
    if (!f.meshes.empty()) return &f.meshes[0];
    for (const XFrame& c : f.children)
        if (const XMesh* m = FirstMesh(c)) return m;
    return nullptr;
}

struct Sample {
    const char* file;
    XFormat format;
    int minor;
    Counts expect;   // counted in the text form: "Frame", "Mesh", "SkinWeights", nVertices, nKeys
    uint32_t ticks;
};

// frames, meshes, skins, vertices, faces, sets, animations, keys
const Sample kLoads[] = {
    {"X/BCN_Epileptic.X", XFormat::Text, 3, {57, 3, 54, 3014, 0, 1, 57, 1834}, 4800},
    {"X/Testwuson.X", XFormat::Text, 3, {39, 1, 37, 3205, 0, 3, 117, 4565}, 4800},
    {"X/anim_test.x", XFormat::Text, 3, {4, 1, 4, 1720, 0, 1, 4, 288}, 24},
    {"X/fromtruespace_bin32.x", XFormat::Binary, 2, {1, 1, 0, 4132, 0, 0, 0, 0}, 0},
    {"X/kwxport_test_cubewithvcolors.x", XFormat::Text, 3, {1, 1, 0, 24, 12, 0, 0, 0}, 0},
    {"X/test.x", XFormat::Text, 3, {1, 1, 0, 24, 12, 0, 0, 0}, 0},
    {"X/TestFormatDetection", XFormat::Text, 3, {1, 1, 0, 24, 12, 0, 0, 0}, 0},
    {"X/test_cube_text.x", XFormat::Text, 3, {2, 1, 1, 24, 12, 0, 0, 0}, 24},
    {"X/test_cube_binary.x", XFormat::Binary, 3, {2, 1, 1, 24, 12, 0, 0, 0}, 24},
    {"X/test_cube_compressed.x", XFormat::BinaryCompressed, 3, {2, 1, 1, 24, 12, 0, 0, 0}, 24},
};

TEST(XSamples, OtherExportersFilesLoad) {
    for (const Sample& s : kLoads) {
        SCOPED_TRACE(s.file);
        const std::string data = ReadWhole(kSamples + s.file);
        ASSERT_FALSE(data.empty()) << "assimp-testmodels is not installed";
        XFile file;
        std::string error;
        ASSERT_TRUE(ReadXFile(data, file, error)) << error;
        EXPECT_EQ(file.format, s.format);
        EXPECT_EQ(file.minor, s.minor);
        const XScene scene = Load(data);
        const Counts c = CountScene(scene);
        EXPECT_EQ(c.frames, s.expect.frames);
        EXPECT_EQ(c.meshes, s.expect.meshes);
        EXPECT_EQ(c.skins, s.expect.skins);
        EXPECT_EQ(c.vertices, s.expect.vertices);
        if (s.expect.faces) {
            EXPECT_EQ(c.faces, s.expect.faces);
        }
        EXPECT_EQ(c.sets, s.expect.sets);
        EXPECT_EQ(c.animations, s.expect.animations);
        EXPECT_EQ(c.keys, s.expect.keys);
        EXPECT_EQ(scene.ticksPerSecond, s.ticks);
        // Every animation names the frame it drives, and every face of every mesh was checked
        // against its vertices by the reader: the triangulated view indexes within them.
        for (const auto& set : scene.animationSets)
            for (const XAnimation& a : set.animations) EXPECT_FALSE(a.frameName.empty()) << a.name;
        for (const XFrame& f : scene.frames) {
            const XMesh* m = FirstMesh(f);
            if (!m) continue;
            for (const XTriangle& t : m->Triangles())
                for (uint32_t v : t.v) ASSERT_LT(v, m->positions.size());
        }
    }
}

TEST(XSamples, DetailsAsTheTextShowsThem) {
    // test.x: a Maya cube; the texture path keeps its doubled backslashes (strings have no escapes).
    const XScene maya = Load(ReadWhole(kSamples + "X/test.x"));
    const XMesh* cube = FirstMesh(maya.frames.at(0));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->name, "pCubeShape1");
    ASSERT_EQ(cube->materials.size(), 1u);
    EXPECT_EQ(cube->materials[0].textureFileName, ".\\\\test.png");
    EXPECT_EQ(cube->faceMaterials.size(), 12u);
    // BCN_Epileptic: three meshes over one skeleton.
    const XScene body = Load(ReadWhole(kSamples + "X/BCN_Epileptic.X"));
    std::vector<std::string> names;
    std::function<void(const XFrame&)> walk = [&](const XFrame& f) {
        for (const XMesh& m : f.meshes) names.push_back(m.name + ":" + std::to_string(m.positions.size()));
        for (const XFrame& c : f.children) walk(c);
    };
    for (const XFrame& f : body.frames) walk(f);
    EXPECT_EQ(names, (std::vector<std::string>{"mesh_Torso:1170", "mesh_Head:1196", "mesh_Legs:648"}));
}

// The compressed cube inflates to the binary cube byte for byte; the text cube holds the same
// values to the six decimals it was printed with.
TEST(XSamples, TheCubeInThreeForms) {
    const XScene binary = Load(ReadWhole(kSamples + "X/test_cube_binary.x"));
    const XScene compressed = Load(ReadWhole(kSamples + "X/test_cube_compressed.x"));
    const XScene text = Load(ReadWhole(kSamples + "X/test_cube_text.x"));
    EXPECT_TRUE(SameScene(binary, compressed));
    const XMesh* a = FirstMesh(binary.frames.at(0));
    const XMesh* b = FirstMesh(text.frames.at(0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->faces.indices, b->faces.indices);
    ASSERT_EQ(a->positions.size(), b->positions.size());
    for (size_t i = 0; i < a->positions.size(); ++i) {
        EXPECT_NEAR(a->positions[i].x, b->positions[i].x, 1e-5);
        EXPECT_NEAR(a->positions[i].y, b->positions[i].y, 1e-5);
        EXPECT_NEAR(a->positions[i].z, b->positions[i].z, 1e-5);
    }
    EXPECT_EQ(a->skinWeights.at(0).vertexIndices, b->skinWeights.at(0).vertexIndices);
    EXPECT_EQ(a->duplicationIndices, b->duplicationIndices);
}

// Files a loader of this kind refuses too, with the reason.
struct Refused {
    const char* file;
    const char* reason;   // part of the message
};
const Refused kRefused[] = {
    // A damaged copy of test_cube_compressed.x: its deflate data ends 3 bytes short of the
    // 2800 bytes its block declares.
    {"X/OV_GetNextToken", "does not inflate to its 2800 bytes"},
    // An empty file.
    {"invalid/empty.x", "shorter than the 16-byte header"},
};

TEST(XSamples, DamagedSamplesAreRefused) {
    for (const Refused& r : kRefused) {
        SCOPED_TRACE(r.file);
        const std::string data = ReadWhole(kSamples + r.file);
        EXPECT_NE(Refusal(data).find(r.reason), std::string::npos) << Refusal(data);
    }
}

}  // namespace
}  // namespace kav::x::test
