// Poses: the key search (binary, agreeing with the linear rule), fractions and extrapolation,
// blending, matrix keys, the rest position rule and inputs that must stay in bounds.
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "3d/mesh/mesh_data.h"
#include "3d/mesh/pose.h"
#include "math/random.h"

using namespace kav::mesh;
using kav::test::Fixture;
using kav::test::ReadWhole;

namespace {

bool Near(const Matrix& a, const Matrix& b, float eps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps)) return false;
    return true;
}

std::unique_ptr<MeshRoot> LoadRoot(const std::string& name) {
    kav::x::XScene scene;
    std::string e;
    if (!kav::x::LoadXScene(ReadWhole(Fixture(name)), scene, e)) {
        ADD_FAILURE() << e;
        return nullptr;
    }
    auto root = BuildMeshRoot(scene, e);
    EXPECT_TRUE(root) << e;
    return root;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(KeySearch, BinaryGivesTheLinearPairs) {
    const std::vector<std::vector<uint32_t>> tracks = {
        {0}, {0, 150}, {0, 150, 300, 450}, {100, 100, 100}, {0, 0, 300, 300, 300, 900}, {7, 3600, 36000}};
    const float taus[] = {-1, 0, 0.01f, 1.0f / 24, 0.05f, 1.0f / 12, 0.1f, 0.125f, 0.25f, 1, 10, 100,
                          kInf, -kInf, kNaN};
    for (const auto& times : tracks)
        for (float tau : taus) {
            auto get = [&](uint32_t i) { return times[i]; };
            const KeyPair b = FindKeyPair(uint32_t(times.size()), tau, get);
            const KeyPair l = FindKeyPairLinear(uint32_t(times.size()), tau, get);
            SCOPED_TRACE(::testing::Message() << "keys " << times.size() << " tau " << tau);
            EXPECT_EQ(b.lower, l.lower);
            EXPECT_EQ(b.upper, l.upper);
            EXPECT_LT(b.upper, times.size());
            if (std::isnan(l.fraction)) EXPECT_TRUE(std::isnan(b.fraction));
            else EXPECT_EQ(b.fraction, l.fraction);
        }
    math::Random random(7);
    std::vector<uint32_t> times;
    for (uint32_t t = 0; times.size() < 200; t += random.Next() % 300) times.push_back(t);
    for (int i = 0; i < 2000; ++i) {
        const float tau = float(random.Next() % 40000) / 1000.0f - 1.0f;
        auto get = [&](uint32_t k) { return times[k]; };
        const KeyPair b = FindKeyPair(uint32_t(times.size()), tau, get);
        const KeyPair l = FindKeyPairLinear(uint32_t(times.size()), tau, get);
        ASSERT_EQ(b.lower, l.lower) << tau;
        ASSERT_EQ(b.upper, l.upper) << tau;
    }
}

TEST(KeySearch, PairsAndFractions) {
    const std::vector<uint32_t> t = {0, 150, 300};   // keys 0, 1, 2 at 24 a second
    auto get = [&](uint32_t i) { return t[i]; };
    struct Case {
        float tau;
        uint32_t lower, upper;
        float fraction;
    } cases[] = {
        {-0.5f, 0, 0, 0},                     // before the first key: (0, 0)
        {0.0f, 0, 1, 0},                      // at a key: that key and the next
        {1.0f / 48, 0, 1, 0.5f},
        {1.0f / 24, 1, 2, 0},
        {1.0f / 12, 1, 2, 1.0f},              // at the last key: the last two, fraction 1
        {1.0f / 8, 1, 2, 2.0f},               // past it: extrapolated
    };
    for (const Case& c : cases) {
        const KeyPair p = FindKeyPair(3, c.tau, get);
        EXPECT_EQ(p.lower, c.lower) << c.tau;
        EXPECT_EQ(p.upper, c.upper) << c.tau;
        EXPECT_NEAR(p.fraction, c.fraction, 1e-5f) << c.tau;
    }
}

TEST(Pose, RotationKeysAndTheEqualMatrixKeysGiveTheSamePose) {
    auto root = LoadRoot("keys.x");
    ASSERT_TRUE(root);
    const int32_t r = root->FindFrame("R"), m = root->FindFrame("M");
    ASSERT_GE(r, 0);
    ASSERT_GE(m, 0);
    for (int key = 0; key < 5; ++key) {
        PoseRoot(*root, key, key, 0);
        EXPECT_TRUE(Near(root->frames[size_t(r)].local, root->frames[size_t(m)].local, 2e-5f)) << "key " << key;
    }
}

TEST(Pose, AStoredQuarterTurnAboutZTakesXToY) {
    // The stored quaternion of a +90 degree turn about z that takes +x to +y (row vectors).
    MeshFrame f;
    f.tracks.rotation.push_back({0, {0, 0, 0.70710678f, 0.70710678f}});   // after load: conjugated
    Matrix local;
    ASSERT_TRUE(SampleFrame(f, 0, 0, 0, local));
    const Vec3 p = math::TransformCoord({1, 0, 0}, local);
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);
    // And through the loader, from the value a file stores.
    kav::x::XScene scene;
    kav::x::XFrame xf;
    xf.name = "A";
    scene.frames.push_back(xf);
    kav::x::XAnimation a;
    a.frameName = "A";
    a.rotationKeys.push_back({0, {0, 0, -0.70710678f, 0.70710678f}});   // w 0.707, z -0.707 as stored
    scene.animationSets.push_back({"s", {a}});
    std::string e;
    auto root = BuildMeshRoot(scene, e);
    ASSERT_TRUE(root) << e;
    PoseRoot(*root, 0, 0, 0);
    const Vec3 q = math::TransformCoord({1, 0, 0}, root->frames[0].local);
    EXPECT_NEAR(q.y, 1, 1e-5f);
}

TEST(Pose, BlendsLerpsAndKeepsTheRestPosition) {
    MeshFrame f;
    f.restPosition = {5, 6, 7};
    f.local = math::MatrixTranslation(5, 6, 7);
    Matrix local = f.local;
    EXPECT_FALSE(SampleFrame(f, 0, 1, 0.5f, local));   // no track: left as it is
    EXPECT_TRUE(Near(local, f.local, 0));

    f.tracks.scale = {{0, {1, 1, 1}}, {150, {3, 3, 3}}};
    ASSERT_TRUE(SampleFrame(f, 1.0f / 48, 0, 0, local));   // halfway between keys: scale 2
    EXPECT_NEAR(local.m[0][0], 2, 1e-5f);
    EXPECT_NEAR(local.m[3][0], 5, 1e-6f);   // no position track: the rest position
    ASSERT_TRUE(SampleFrame(f, 0, 1.0f / 24, 0.25f, local));   // blend S(0)=1 towards S(1/24)=3 by 1/4
    EXPECT_NEAR(local.m[1][1], 1.5f, 1e-5f);
    ASSERT_TRUE(SampleFrame(f, 0, 1.0f / 24, 0.000001f, local));   // |t| below 1e-5: no blend
    EXPECT_NEAR(local.m[1][1], 1.0f, 1e-5f);
    ASSERT_TRUE(SampleFrame(f, 2.0f / 24, 0, 0, local));   // a key past the last: extrapolated
    EXPECT_NEAR(local.m[2][2], 5.0f, 1e-4f);

    f.tracks.position = {{0, {0, 0, 0}}, {150, {2, 0, 0}}};
    ASSERT_TRUE(SampleFrame(f, 1.0f / 96, 0, 0, local));
    EXPECT_NEAR(local.m[3][0], 0.5f, 1e-5f);
    EXPECT_NEAR(local.m[3][1], 0.0f, 1e-6f);

    // A matrix track wins: the nearer key, no blend, the other tracks ignored.
    f.tracks.matrix = {{0, math::MatrixTranslation(1, 0, 0)}, {150, math::MatrixTranslation(2, 0, 0)}};
    ASSERT_TRUE(SampleFrame(f, 0.4f / 24, 1.0f / 24, 0.9f, local));
    EXPECT_FLOAT_EQ(local.m[3][0], 1);
    ASSERT_TRUE(SampleFrame(f, 0.6f / 24, 0, 0.9f, local));
    EXPECT_FLOAT_EQ(local.m[3][0], 2);
}

TEST(Pose, OddInputsStayInBounds) {
    // No frames, no animated frames, an animated index past the frames, NaN and infinite keys.
    MeshRoot empty;
    PoseRoot(empty, 0, 1, 0.5f);
    empty.UpdateCombined(Matrix::Identity());
    EXPECT_EQ(empty.FindFrame("x"), -1);

    MeshRoot root;
    root.frames.resize(1);
    root.frames[0].tracks.rotation = {{0, {}}, {150, {0, 0, 1, 0}}};
    root.frames[0].animated = true;
    root.animatedFrames = {0, 5, -1};
    for (float t : {kNaN, kInf, -kInf, -3.0f, 1e30f})
        for (int32_t key : {-100000, -1, 0, 1, 2147483647}) PoseRoot(root, key, key, t);
    SUCCEED();   // reaching here without a fault is the point; sanitizers check the reads
}
