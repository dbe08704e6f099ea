// One scene written by the toolchain in every X form loads to the same records, and those
// records hold what was written, as stored.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "math/quaternion.h"
#include "x_test_support.h"

namespace kav::x::test {
namespace {

const char* const kForms[] = {"text.32", "text.64", "binary.32", "binary.64",
                              "tzip.32", "tzip.64", "bzip.32", "bzip.64"};

TEST(XForms, EveryFormLoadsTheSameScene) {
    const XScene text = Load(Fixture("bend.text.32.x"));
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        std::string data = Fixture(std::string("bend.") + form + ".x");
        ASSERT_GT(data.size(), 16u);
        XFile file;
        std::string error;
        ASSERT_TRUE(ReadXFile(data, file, error)) << error;
        EXPECT_EQ(file.floatBits, std::strstr(form, "64") ? 64 : 32);
        EXPECT_TRUE(SameScene(Load(data), text));
    }
}

math::Matrix Translation(float x, float y, float z) {
    math::Matrix m = math::Matrix::Identity();
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

TEST(XForms, SceneHoldsWhatWasWritten) {
    const XScene s = Load(Fixture("bend.bzip.32.x"));
    EXPECT_EQ(s.ticksPerSecond, 4800u);
    ASSERT_EQ(s.frames.size(), 1u);
    const XFrame& root = s.frames[0];
    EXPECT_EQ(root.name, "Root");
    EXPECT_TRUE(root.hasTransform);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "Upper");
    EXPECT_EQ(root.children[0].transform, Translation(0, 1, 0));
    ASSERT_EQ(root.meshes.size(), 1u);
    const XMesh& m = root.meshes[0];
    EXPECT_EQ(m.name, "Body");
    ASSERT_EQ(m.positions.size(), 6u);
    EXPECT_EQ(m.positions[4], (math::Vec3{0.5f, 2, 0}));
    // The quad stays one polygon of four corners; the triangulated view fans it in its winding.
    EXPECT_EQ(m.faces.counts, (std::vector<uint32_t>{4, 3, 3}));
    auto tris = m.Triangles();
    ASSERT_EQ(tris.size(), 4u);
    const uint32_t expect[4][4] = {{0, 3, 2, 0}, {0, 2, 1, 0}, {3, 5, 4, 1}, {3, 4, 2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tris[i].v[0], expect[i][0]);
        EXPECT_EQ(tris[i].v[1], expect[i][1]);
        EXPECT_EQ(tris[i].v[2], expect[i][2]);
        EXPECT_EQ(tris[i].face, expect[i][3]);
    }
    EXPECT_TRUE(m.hasNormals);
    EXPECT_EQ(m.normals, (std::vector<math::Vec3>{{0, 0, -1}}));
    EXPECT_EQ(m.normalFaces.counts, m.faces.counts);
    ASSERT_EQ(m.texCoords.size(), 6u);
    EXPECT_EQ(m.texCoords[0], (math::Vec2{0, 1}));   // v as written, not flipped
    ASSERT_EQ(m.vertexColors.size(), 2u);
    EXPECT_EQ(m.vertexColors[1].vertex, 5u);
    EXPECT_EQ(m.vertexColors[1].color, (math::Vec4{0, 0.25f, 0.5f, 0.75f}));
    // Materials: a reference to the top-level Red, then Blue inline with its texture.
    EXPECT_EQ(m.faceMaterials, (std::vector<uint32_t>{0, 1, 1}));
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[0].name, "Red");
    EXPECT_EQ(m.materials[0].faceColor, (math::Vec4{1, 0, 0, 1}));
    EXPECT_EQ(m.materials[0].power, 20.0f);
    EXPECT_EQ(m.materials[0].textureFileName, "");
    EXPECT_EQ(m.materials[1].textureFileName, "blue.png");
    EXPECT_TRUE(m.hasSkinHeader);
    EXPECT_EQ(m.skinHeader.bones, 2);
    ASSERT_EQ(m.skinWeights.size(), 2u);
    EXPECT_EQ(m.skinWeights[1].transformNodeName, "Upper");
    EXPECT_EQ(m.skinWeights[1].vertexIndices, (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(m.skinWeights[1].weights, (std::vector<float>{0.5f, 0.5f, 1, 1}));
    EXPECT_EQ(m.skinWeights[1].matrixOffset, Translation(0, -1, 0));
    ASSERT_EQ(s.animationSets.size(), 1u);
    ASSERT_EQ(s.animationSets[0].animations.size(), 1u);
    const XAnimation& a = s.animationSets[0].animations[0];
    EXPECT_EQ(a.name, "Anim-Upper");
    EXPECT_EQ(a.frameName, "Upper");   // the reference, not the animation's own name
    EXPECT_TRUE(a.hasOptions);
    EXPECT_EQ(a.openClosed, 1u);
    ASSERT_EQ(a.rotationKeys.size(), 2u);
    EXPECT_EQ(a.rotationKeys[1].time, 4800u);
    // File order w, x, y, z, kept without conjugation.
    EXPECT_FLOAT_EQ(a.rotationKeys[1].value.w, 0.707107f);
    EXPECT_EQ(a.rotationKeys[1].value.x, 0.0f);
    EXPECT_FLOAT_EQ(a.rotationKeys[1].value.z, -0.707107f);
    ASSERT_EQ(a.positionKeys.size(), 2u);
    EXPECT_EQ(a.positionKeys[0].value, (math::Vec3{0, 1, 0}));
    EXPECT_TRUE(a.scaleKeys.empty());
    EXPECT_TRUE(a.matrixKeys.empty());
}

bool Near(const math::Matrix& a, const math::Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f) return false;
    return true;
}

// Scale, rotation and position keys give the same local matrix as matrix keys of type 3 and 4
// (S * R * T in row vectors, the stored quaternion being the conjugate of the row-vector one).
TEST(XForms, TheFourKeyKindsDescribeTheSamePose) {
    const XScene s = Load(Fixture("keys.x"));
    ASSERT_EQ(s.animationSets.size(), 1u);
    const auto& anims = s.animationSets[0].animations;
    ASSERT_EQ(anims.size(), 3u);
    const XAnimation& srt = anims[0];
    ASSERT_EQ(srt.scaleKeys.size(), 1u);
    ASSERT_EQ(srt.rotationKeys.size(), 1u);
    ASSERT_EQ(srt.positionKeys.size(), 1u);
    EXPECT_EQ(srt.rotationKeys[0].time, 10u);
    math::Quaternion q = srt.rotationKeys[0].value;
    q.x = -q.x, q.y = -q.y, q.z = -q.z;
    const math::Vec3 sc = srt.scaleKeys[0].value, p = srt.positionKeys[0].value;
    const math::Matrix local = math::MatrixScaling(sc.x, sc.y, sc.z) * math::MatrixRotationQuaternion(q) *
                               math::MatrixTranslation(p.x, p.y, p.z);
    // +X goes to +Y (scaled by 2), and the translation is (1, 2, 3).
    math::Vec3 x = math::TransformCoord({1, 0, 0}, local);
    EXPECT_NEAR(x.x, 1, 1e-5);
    EXPECT_NEAR(x.y, 4, 1e-5);
    EXPECT_NEAR(x.z, 3, 1e-5);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(anims[i].name);
        ASSERT_EQ(anims[i].matrixKeys.size(), 1u);
        EXPECT_EQ(anims[i].matrixKeys[0].time, 10u);
        EXPECT_TRUE(Near(anims[i].matrixKeys[0].value, local));
    }
    EXPECT_EQ(anims[1].frameName, "B");
    EXPECT_EQ(anims[2].frameName, "C");
}

// A large mesh spans several MSZIP blocks, once with independent blocks and once with blocks
// that refer back into the previous block's output; both inflate to the text form.
TEST(XForms, CompressedBlocksWithAndWithoutHistory) {
    const XScene text = Load(Fixture("big.text.x"));
    ASSERT_EQ(text.frames.size(), 1u);
    ASSERT_EQ(text.frames[0].meshes.size(), 1u);
    EXPECT_EQ(text.frames[0].meshes[0].positions.size(), 1600u);
    for (const char* name : {"big.tzip.x", "big.tzip-dict.x"}) {
        SCOPED_TRACE(name);
        std::string data = Fixture(name);
        EXPECT_TRUE(SameScene(Load(data), text));
        std::string inflated, error;
        ASSERT_TRUE(InflateMsZip(std::string_view(data).substr(16), inflated, error)) << error;
        EXPECT_EQ(inflated, Fixture("big.text.x").substr(16));
    }
    // The second fixture really depends on the history: its second block does not inflate alone.
    std::string data = Fixture("big.tzip-dict.x");
    size_t p = 16 + 4;
    uint16_t raw, packed;
    std::memcpy(&packed, data.data() + p + 2, 2);
    p += 4 + packed;
    std::memcpy(&raw, data.data() + p, 2);
    std::memcpy(&packed, data.data() + p + 2, 2);
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out(raw, '\0');
    z.next_in = reinterpret_cast<Bytef*>(data.data() + p + 6);
    z.avail_in = packed - 2;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = raw;
    EXPECT_NE(inflate(&z, Z_FINISH), Z_STREAM_END);
    inflateEnd(&z);
}

}  // namespace
}  // namespace kav::x::test
