// The loaded hierarchy: the same model in every X form, skins, blended groups, and processor
// skinning agreeing with the way the device blends the groups.
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include <cmath>

#include "3d/mesh/blended_mesh.h"
#include "3d/mesh/mesh_data.h"
#include "3d/mesh/pose.h"

using namespace kav::mesh;
using kav::test::Fixture;
using kav::test::ReadWhole;

namespace {

// Reads the fixture and parses it as an X scene. A parse failure is recorded as a test failure and
// gives null without touching `error`. Otherwise the root comes from BuildMeshRoot, and its
// message is copied out whether or not the build succeeded, so callers can check a null root
// against the text.
std::unique_ptr<MeshRoot> LoadRoot(const std::string& name, std::string* error = nullptr) {
    kav::x::XScene scene;
    std::string e;
    if (!kav::x::LoadXScene(ReadWhole(Fixture(name)), scene, e)) {
        ADD_FAILURE() << name << ": " << e;
        return nullptr;
    }
    auto root = BuildMeshRoot(scene, e);
    if (error) *error = e;
    return root;
}

// The test is written as `!(diff <= eps)` so that a NaN in either matrix counts as a mismatch
// rather than passing silently.
bool Near(const Matrix& a, const Matrix& b, float eps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps)) return false;
    return true;
}

}  // namespace

// The text form is the reference. The binary and both compressed forms must give identical frame
// links, rest matrices, part index lists, vertex counts and bone counts, and then identical
// combined matrices after the same poses.
TEST(MeshData, EveryXFormGivesTheSameHierarchyAndPose) {
    auto text = LoadRoot("humanoid.text.x");
    ASSERT_TRUE(text);
    ASSERT_GE(text->frames.size(), 16u);
    EXPECT_GE(text->FindFrame("NECK"), 0);
    EXPECT_GE(text->FindFrame("loc_position"), 0);
    EXPECT_FALSE(text->animatedFrames.empty());
    for (const char* form : {"binary", "tzip", "bzip"}) {
        SCOPED_TRACE(form);
        auto other = LoadRoot(std::string("humanoid.") + form + ".x");
        ASSERT_TRUE(other);
        ASSERT_EQ(other->frames.size(), text->frames.size());
        EXPECT_EQ(other->animatedFrames, text->animatedFrames);
        for (size_t i = 0; i < text->frames.size(); ++i) {
            const MeshFrame &a = text->frames[i], &b = other->frames[i];
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.parent, b.parent);
            EXPECT_EQ(a.firstChild, b.firstChild);
            EXPECT_EQ(a.nextSibling, b.nextSibling);
            EXPECT_TRUE(Near(a.rest, b.rest, 1e-5f)) << a.name;
            ASSERT_EQ(a.parts.size(), b.parts.size());
            for (size_t p = 0; p < a.parts.size(); ++p) {
                EXPECT_EQ(a.parts[p].geometry.vertices.size(), b.parts[p].geometry.vertices.size());
                EXPECT_EQ(a.parts[p].geometry.indices, b.parts[p].geometry.indices);
                EXPECT_EQ(a.parts[p].skin.bones.size(), b.parts[p].skin.bones.size());
            }
        }
        // The same pose at a few keys and blends.
        for (auto [from, to, t] : {std::tuple{0, 0, 0.0f}, {5, 6, 0.5f}, {13, 40, 0.25f}}) {
            // Poses are applied first, and the combined matrices are compared only after
            // UpdateCombined has walked each hierarchy from the identity. The cases cover a single
            // key (0, 0, 0) and blends between neighbouring and distant keys.
            PoseRoot(*text, from, to, t);
            PoseRoot(*other, from, to, t);
            text->UpdateCombined(Matrix::Identity());
            other->UpdateCombined(Matrix::Identity());
            for (size_t i = 0; i < text->frames.size(); ++i)
                EXPECT_TRUE(Near(text->frames[i].combined, other->frames[i].combined, 1e-4f))
                    << text->frames[i].name << " keys " << from << ".." << to;
        }
    }
}

// strip.x is a chain in which each frame is the child of the one before. In depth-first order the
// index equals the depth, so B0's parent is -1 and B3's is 2.
TEST(MeshData, FramesAreDepthFirstWithLinks) {
    auto root = LoadRoot("strip.x");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root->frames[size_t(i)].name, "B" + std::to_string(i));
        EXPECT_EQ(root->frames[size_t(i)].parent, i - 1);
    }
    // The world translation of 10 on x reaches B3 unchanged. The y of 3 comes from the chain's
    // rest offsets, since frame b sits at y = b, matching the bone offsets checked below.
    root->UpdateCombined(math::MatrixTranslation(10, 0, 0));
    EXPECT_FLOAT_EQ(root->frames[3].combined.m[3][0], 10);
    EXPECT_FLOAT_EQ(root->frames[3].combined.m[3][1], 3);
}

// The skin names a bone "Nowhere" that no frame carries. The build gives no root, and its message
// must contain the name.
TEST(MeshData, BoneNamingNoFrameFailsTheLoad) {
    std::string error;
    auto root = LoadRoot("badbone.x", &error);
    EXPECT_FALSE(root);
    EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
}

TEST(MeshData, SkinMapsBonesToFramesWithOffsetsAndInfluences) {
    auto root = LoadRoot("strip.x");
    ASSERT_TRUE(root);
    // The single skinned part is found on the root frame.
    const MeshPart& part = root->frames[0].parts.at(0);
    ASSERT_EQ(part.skin.bones.size(), 4u);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(part.skin.bones[size_t(b)].frame, b);
        // Each offset translates y by -b, which moves frame b's rest position at y = b back to the
        // origin.
        EXPECT_FLOAT_EQ(part.skin.bones[size_t(b)].offset.m[3][1], float(-b));
    }
    EXPECT_EQ(part.skin.maxVertexInfluences, 3u);
    EXPECT_EQ(part.skin.maxFaceInfluences, 3u);
    EXPECT_EQ(part.geometry.attributes.size(), 2u);
}

TEST(BlendedMesh, GroupsFitTheirBonesAndSplitAtTheFirstThreeBoneGroup) {
    auto root = LoadRoot("strip.x");
    ASSERT_TRUE(root);
    const MeshPart& part = root->frames[0].parts.at(0);
    // Faces are grouped so that each group's bones fit the blend limit. Group 0 needs only two
    // bones, and the split lands at group 1, the first group that needs three.
    const BlendedMesh bm = BuildBlendedMesh(part.geometry, part.skin);
    EXPECT_EQ(bm.influences, 3u);
    ASSERT_GE(bm.groups.size(), 2u);
    EXPECT_EQ(bm.groups[0].attribute, 0u);
    EXPECT_EQ(bm.groups[0].ValidBones(bm.influences), 2u);
    EXPECT_EQ(bm.splitGroup, 1u);
    uint32_t faces = 0;
    for (const BlendedGroup& g : bm.groups) {
        EXPECT_LE(g.ValidBones(bm.influences), bm.influences);
        faces += g.faceCount;
        // Indices are local to their group: every index in the group's face range must stay below
        // that group's own vertex count. The face counts must also add up to the source triangle
        // count, so no face is lost or doubled.
        for (uint32_t i = g.faceStart * 3; i < (g.faceStart + g.faceCount) * 3; ++i)
            EXPECT_LT(bm.indices[i], g.vertexCount);
    }
    EXPECT_EQ(faces, part.geometry.TriangleCount());
}

TEST(BlendedMesh, BlendingTheGroupsMatchesSkinningTheMesh) {
    for (const char* name : {"strip.x", "humanoid.text.x"}) {
        SCOPED_TRACE(name);
        auto root = LoadRoot(name);
        ASSERT_TRUE(root);
        // The same comparison runs on the small strip and on the full humanoid.
        PoseRoot(*root, 3, 9, 0.3f);
        // Turn a bone by hand as well, so every influence matters.
        if (root->frames.size() > 2) root->frames[2].local = math::MatrixRotationZ(0.7f) * root->frames[2].local;
        root->UpdateCombined(math::MatrixTranslation(1, 2, 3));
        for (const MeshFrame& f : root->frames)
            for (const MeshPart& part : f.parts) {
                if (part.skin.Empty()) continue;
                std::vector<Matrix> bones;
                // Bone matrices are read from the combined matrices, so this call must follow
                // UpdateCombined.
                ComputeBoneMatrices(part.skin, *root, bones);
                std::vector<MeshVertex> skinned, blended;
                SkinVertices(part.geometry, part.skin, bones, skinned);
                const BlendedMesh bm = BuildBlendedMesh(part.geometry, part.skin);
                // Once every group has been skinned, `blended` must hold exactly one vertex per
                // blended-mesh vertex.
                for (uint32_t g = 0; g < bm.groups.size(); ++g) SkinBlendedGroup(bm, g, bones, blended);
                ASSERT_EQ(blended.size(), bm.vertices.size());
                // Generated weights sum to 1 and no vertex has more than 4 bones, so both agree.
                for (size_t i = 0; i < bm.vertices.size(); ++i) {
                    // sourceVertex maps each blended vertex back to the source vertex it was
                    // copied from. This lets both paths be compared position by position.
                    const MeshVertex& a = skinned[bm.sourceVertex[i]];
                    EXPECT_NEAR(a.position.x, blended[i].position.x, 1e-3f);
                    EXPECT_NEAR(a.position.y, blended[i].position.y, 1e-3f);
                    EXPECT_NEAR(a.position.z, blended[i].position.z, 1e-3f);
                }
            }
    }
}

TEST(BlendedMesh, ATriangleOnMoreThanFourBonesKeepsTheHeaviestFour) {
    MeshGeometry g;
    for (int i = 0; i < 3; ++i) g.vertices.push_back(MeshVertex{{float(i), 0, 0}, {0, 0, -1}, 0xFFFFFFFF, {}});
    g.indices = {0, 1, 2};
    g.attributes.push_back({0, 0, 1, 0, 3});
    SkinInfo skin;
    // Bone b touches only vertex b % 3, so the triangle depends on six bones. Sorted by weight
    // they are 1 (0.3), 3 (0.25), 2 (0.2), then 4 and 5 tied at 0.1, and 0 (0.05). Capped at four
    // influences, bone 0 must be dropped, and either of the tied bones may be kept.
    const float weights[6] = {0.05f, 0.3f, 0.2f, 0.25f, 0.1f, 0.1f};
    for (uint32_t b = 0; b < 6; ++b) {
        SkinBone bone;
        bone.frame = 0;
        bone.vertices = {b % 3};
        bone.weights = {weights[b]};
        skin.bones.push_back(bone);
    }
    // This is set by hand because the skin is built directly here, not loaded.
    skin.maxFaceInfluences = 6;
    const BlendedMesh bm = BuildBlendedMesh(g, skin);
    ASSERT_EQ(bm.groups.size(), 1u);
    EXPECT_EQ(bm.influences, 4u);
    for (uint32_t b : bm.groups[0].bones) EXPECT_TRUE(b == 1 || b == 2 || b == 3 || b == 4 || b == 5) << b;
}

TEST(MeshData, GeometrySplitsCornersWithDifferentNormalsAndFansPolygons) {
    kav::x::XMesh m;
    m.name = "Cube face";
    m.positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    // The quad is fanned into two triangles and the triangle is kept, giving 3. Each face has its
    // own normal, so no corner is shared: 4 + 3 = 7 vertices.
    m.faces.counts = {4, 3};
    m.faces.indices = {0, 1, 2, 3, 0, 2, 3};
    m.hasNormals = true;
    m.normals = {{0, 0, -1}, {0, 0, 1}};
    m.normalFaces.counts = {4, 3};
    m.normalFaces.indices = {0, 0, 0, 0, 1, 1, 1};
    MeshGeometry g;
    std::string error;
    ASSERT_TRUE(BuildGeometry(m, g, error)) << error;
    EXPECT_EQ(g.TriangleCount(), 3u);
    EXPECT_EQ(g.vertices.size(), 7u);   // 4 corners facing -z, 3 facing +z
    // Without normals they are computed, facing the viewer of the clockwise side.
    m.hasNormals = false;
    ASSERT_TRUE(BuildGeometry(m, g, error)) << error;
    // With computed normals the shared positions are no longer split, so the count falls back to
    // the four positions.
    EXPECT_EQ(g.vertices.size(), 4u);
}
