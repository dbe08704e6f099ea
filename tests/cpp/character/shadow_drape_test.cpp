// The blob shadow's grid and its draping over floors (no device).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "3d/dk_shadow.h"
#include "location/floor.h"

namespace {

using math::Vec3;

// Quads (two triangles each, wound so the floor queries see them) at given heights.
struct Quad {
    float x0, z0, x1, z1, y;
};

std::shared_ptr<kav::DkFloor> MakeFloor(std::initializer_list<Quad> quads) {
    std::vector<Vec3> vertices;
    std::vector<kav::DkFloor::Triangle> triangles;
    Vec3 lo{1e9f, 0, 1e9f}, hi{-1e9f, 0, -1e9f};
    for (const Quad& q : quads) {
        const auto base = uint16_t(vertices.size());
        vertices.insert(vertices.end(), {{q.x0, q.y, q.z0}, {q.x1, q.y, q.z0}, {q.x1, q.y, q.z1}, {q.x0, q.y, q.z1}});
        for (kav::DkFloor::Triangle t : {kav::DkFloor::Triangle{0, 1, 2}, kav::DkFloor::Triangle{0, 2, 3}}) {
            for (auto& i : t) i = uint16_t(i + base);
            // Upward normal as the floor defines it: (v0 - v1) x (v0 - v2) with y > 0.
            const Vec3 a = vertices[t[0]] - vertices[t[1]], b = vertices[t[0]] - vertices[t[2]];
            if (math::Cross(a, b).y < 0) std::swap(t[1], t[2]);
            triangles.push_back(t);
        }
        lo = {std::min(lo.x, q.x0), 0, std::min(lo.z, q.z0)};
        hi = {std::max(hi.x, q.x1), 0, std::max(hi.z, q.z1)};
    }
    return std::make_shared<kav::DkFloor>(vertices, triangles, lo, hi);
}

TEST(DkShadowGrid, VerticesIndicesAndTextureCoordinates) {
    DkShadow shadow(DkShadow::kCharacterGrid, DkShadow::kCharacterGrid);
    EXPECT_EQ(shadow.VertexCount(), 36);
    EXPECT_EQ(shadow.TriangleCount(), 50);
    ASSERT_EQ(shadow.Vertices().size(), 36u);
    const DkShadow::GridVertex& v = shadow.Vertices()[6 * 2 + 3];  // i = 3, j = 2
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.4f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.u, 0.6f);
    EXPECT_FLOAT_EQ(v.v, 0.4f);
    EXPECT_EQ(v.triangle, -1);
    EXPECT_EQ(v.color, 0xff808080u);
    EXPECT_EQ(shadow.Alpha(), 0.3f);
    EXPECT_EQ(shadow.SizeX(), 1.0f);

    const std::vector<uint16_t> indices = shadow.Indices();
    ASSERT_EQ(indices.size(), 150u);
    // Every cell's two triangles cover its four corners and every index names a vertex.
    std::set<uint16_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), 36u);
    EXPECT_LT(*used.rbegin(), 36);
    for (size_t t = 0; t < 50; ++t) {
        std::set<uint16_t> corners(indices.begin() + long(t * 3), indices.begin() + long(t * 3 + 3));
        EXPECT_EQ(corners.size(), 3u) << "degenerate triangle " << t;
    }
}

TEST(DkShadowGrid, DegenerateAndHugeGridsAreBounded) {
    DkShadow none(0, -4);
    EXPECT_EQ(none.VertexCount(), 4);
    EXPECT_EQ(none.TriangleCount(), 2);
    DkShadow huge(100000, 100000);
    EXPECT_LE(huge.VertexCount(), 4096);  // the world vertex ring and 16-bit indices
    const std::vector<uint16_t> indices = huge.Indices();
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), huge.VertexCount());
}

TEST(DkShadowDrape, SquareIsCentredOnThePositionAtAnyPlace) {
    DkShadow shadow(4, 4);
    shadow.SetPosition(100, 7, -50);
    shadow.SetSize(2, 6);
    std::vector<Vec3> world;
    shadow.Drape(world);
    ASSERT_EQ(world.size(), 25u);
    float x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
    for (const Vec3& w : world) {
        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x);
        z0 = std::min(z0, w.z), z1 = std::max(z1, w.z);
        EXPECT_EQ(w.y, 7.0f);  // no floor: the position's height
    }
    EXPECT_FLOAT_EQ(x0, 99);
    EXPECT_FLOAT_EQ(x1, 101);
    EXPECT_FLOAT_EQ(z0, -53);
    EXPECT_FLOAT_EQ(z1, -47);
}

TEST(DkShadowDrape, FollowsAStepVertexByVertex) {
    // A step at x = 0: the lower floor west of it, one unit higher east of it.
    auto floor = MakeFloor({{-10, -10, 0, 10, 0.0f}, {0, -10, 10, 10, 1.0f}});
    DkShadow shadow(DkShadow::kCharacterGrid, DkShadow::kCharacterGrid);
    shadow.SetFloor(floor);
    shadow.SetSize(2, 2);
    std::vector<Vec3> world;
    for (float x : {-5.0f, -0.5f, 0.5f, 5.0f}) {  // walking east over the step
        SCOPED_TRACE(x);
        shadow.SetPosition(x, 3, 0);
        shadow.Drape(world);
        for (const Vec3& w : world) {
            if (w.x < 0) EXPECT_EQ(w.y, 0.0f) << w.x;
            if (w.x > 0) EXPECT_EQ(w.y, 1.0f) << w.x;
        }
    }
    // Straddling the step, both heights are present.
    shadow.SetPosition(0.1f, 3, 0);
    shadow.Drape(world);
    const auto [lo, hi] = std::minmax_element(world.begin(), world.end(),
                                              [](const Vec3& a, const Vec3& b) { return a.y < b.y; });
    EXPECT_EQ(lo->y, 0.0f);
    EXPECT_EQ(hi->y, 1.0f);
}

TEST(DkShadowDrape, AFloorChangeForgetsTheRememberedTriangles) {
    auto low = MakeFloor({{-10, -10, 10, 10, 0.0f}});
    auto high = MakeFloor({{-10, -10, 10, 10, 4.0f}});
    DkShadow shadow(3, 3);
    shadow.SetFloor(low);
    std::vector<Vec3> world;
    shadow.Drape(world);
    for (const auto& v : shadow.Vertices()) EXPECT_GE(v.triangle, 0);
    shadow.SetFloor(low);  // the same floor keeps them
    for (const auto& v : shadow.Vertices()) EXPECT_GE(v.triangle, 0);
    shadow.SetFloor(high);
    for (const auto& v : shadow.Vertices()) EXPECT_EQ(v.triangle, -1);
    shadow.Drape(world);
    for (const Vec3& w : world) EXPECT_EQ(w.y, 4.0f);
    // Off the floor a vertex keeps the position's height and learns no triangle.
    shadow.SetPosition(50, 2, 50);
    shadow.Drape(world);
    for (const Vec3& w : world) EXPECT_EQ(w.y, 2.0f);
    for (const auto& v : shadow.Vertices()) EXPECT_EQ(v.triangle, -1);
}

}  // namespace
