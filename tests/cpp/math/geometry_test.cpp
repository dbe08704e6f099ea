// Planes, the shadow matrix, ray queries and projection through a viewport.
#include <cmath>

#include "math/intersect.h"
#include "math/plane.h"
#include "math/project.h"
#include "math_test_util.h"

using namespace math;
using mathtest::ExpectMatrixNear;
using mathtest::ExpectVecNear;
using mathtest::Rows;

TEST(MathPlane, ConstructionAndNormalize) {
    EXPECT_EQ(PlaneFromPointNormal({1, 2, 3}, {0, 2, 0}), (Plane{0, 2, 0, -4}));
    EXPECT_EQ(PlaneFromPoints({0, 0, 5}, {1, 0, 5}, {0, 1, 5}), (Plane{0, 0, 1, -5}));
    // Clockwise seen from +Z: the normal points the other way.
    EXPECT_EQ(PlaneFromPoints({0, 0, 5}, {0, 1, 5}, {1, 0, 5}), (Plane{0, 0, -1, 5}));
    EXPECT_EQ(PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (Plane{0, 0, 0, 0}));  // collinear
    EXPECT_EQ(PlaneNormalize({0, 0, 2, -10}), (Plane{0, 0, 1, -5}));
    EXPECT_EQ(PlaneNormalize({0, 0, 0, 3}), (Plane{0, 0, 0, 3}));
    EXPECT_FLOAT_EQ(PlaneDotCoord({0, 0, 1, -5}, {7, 8, 9}), 4.0f);
    EXPECT_FLOAT_EQ(PlaneDotNormal({0, 0, 1, -5}, {7, 8, 9}), 9.0f);
}

TEST(MathPlane, IntersectLine) {
    const Plane p{0, 0, 1, -5};
    Vec3 hit{-1, -1, -1};
    ASSERT_TRUE(PlaneIntersectLine(p, {1, 2, 0}, {1, 2, 10}, &hit));
    ExpectVecNear(hit, {1, 2, 5});
    // The line, not the segment: both points below the plane still meet it.
    ASSERT_TRUE(PlaneIntersectLine(p, {0, 0, 1}, {1, 1, 2}, &hit));
    ExpectVecNear(hit, {4, 4, 5});
    hit = {-1, -1, -1};
    EXPECT_FALSE(PlaneIntersectLine(p, {0, 0, 1}, {3, 4, 1}, &hit));  // parallel
    EXPECT_FALSE(PlaneIntersectLine(p, {0, 0, 1}, {0, 0, 1}, &hit));  // no direction
    EXPECT_EQ(hit, (Vec3{-1, -1, -1}));
}

TEST(MathIntersect, RayPlane) {
    const Plane p{0, 0, 1, -5};
    float t = -1;
    ASSERT_TRUE(IntersectRayPlane(p, {0, 0, 0}, {0, 0, 2}, &t));
    EXPECT_FLOAT_EQ(t, 2.5f);
    ASSERT_TRUE(IntersectRayPlane(p, {0, 0, 9}, {0, 0, -1}, &t));  // from the back side
    EXPECT_FLOAT_EQ(t, 4.0f);
    t = -1;
    EXPECT_FALSE(IntersectRayPlane(p, {0, 0, 9}, {0, 0, 1}, &t));  // plane behind the origin
    EXPECT_FALSE(IntersectRayPlane(p, {0, 0, 0}, {1, 0, 0}, &t));  // parallel
    EXPECT_EQ(t, -1);
}

// Hand-computed: hit = origin + dist dir = p0 + u (p1 - p0) + v (p2 - p0).
TEST(MathIntersect, RayTriangleTable) {
    struct Case {
        const char* name;
        Vec3 p0, p1, p2, origin, dir;
        bool hit;
        float u, v, dist;
    };
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const Case cases[] = {
        {"front", a, b, c, {0.25f, 0.5f, -2}, {0, 0, 1}, true, 0.25f, 0.5f, 2},
        {"dist in units of dir", a, b, c, {0.25f, 0.5f, -2}, {0, 0, 2}, true, 0.25f, 0.5f, 1},
        {"back face", a, b, c, {0.25f, 0.5f, 3}, {0, 0, -1}, true, 0.25f, 0.5f, 3},
        {"oblique", a, b, c, {0, 0, -1}, {0.2f, 0.3f, 1}, true, 0.2f, 0.3f, 1},
        {"on the hypotenuse", a, b, c, {0.5f, 0.5f, -1}, {0, 0, 1}, true, 0.5f, 0.5f, 1},
        {"on a corner", a, b, c, {0, 0, -1}, {0, 0, 1}, true, 0, 0, 1},
        // Plane x + y/2 + z/3 = 1 meets (t, t, t) at t = 6/11.
        {"tilted", {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 0, 0}, {1, 1, 1}, true, 3.0f / 11, 2.0f / 11, 6.0f / 11},
        {"outside", a, b, c, {0.8f, 0.8f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"outside u < 0", a, b, c, {-0.1f, 0.5f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"behind the origin", a, b, c, {0.25f, 0.5f, 1}, {0, 0, 1}, false, 0, 0, 0},
        {"parallel above", a, b, c, {0.25f, 0.25f, -1}, {1, 0, 0}, false, 0, 0, 0},
        {"parallel in the plane", a, b, c, {-1, 0.25f, 0}, {1, 0, 0}, false, 0, 0, 0},
        {"collinear triangle", {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0.5f, 0.5f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"point triangle", {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"no direction", a, b, c, {0.25f, 0.25f, -1}, {0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TriangleHit hit{-1, -1, -1};
        ASSERT_EQ(IntersectTri(k.p0, k.p1, k.p2, k.origin, k.dir, &hit), k.hit);
        if (!k.hit) {
            EXPECT_EQ(hit.dist, -1.0f);  // untouched
            continue;
        }
        EXPECT_NEAR(hit.u, k.u, 1e-6f);
        EXPECT_NEAR(hit.v, k.v, 1e-6f);
        EXPECT_NEAR(hit.dist, k.dist, 1e-6f);
    }
}

// Matrices and flattened points from numpy: P = plane / |(a,b,c)|, k = P.L, M = k I - P^T L.
// The flattened points were checked by hand against the line from the light through the point.
TEST(MathShadow, FlattensOntoThePlane) {
    const Plane ground{0, 2, 0, -1};  // y = 0.5, scaled normal
    struct Case { Vec4 light; Matrix expected; Vec3 flattened; };
    const Case cases[] = {
        {{1, 10, 2, 1}, Rows({9.5f, 0, 0, 0, -1, -0.5f, -2, -1, 0, 0, 9.5f, 0, 0.5f, 5, 1, 10}),
         {4.16666667f, 0.5f, -2.75f}},
        {{1, 2, 0.5f, 0}, Rows({2, 0, 0, 0, -1, 0, -0.5f, 0, 0, 0, 2, 0, 0.5f, 1, 0.25f, 2}),
         {1.25f, 0.5f, -1.875f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light.w);
        const Matrix m = MatrixShadow(c.light, ground);
        ExpectMatrixNear(m, c.expected);
        ExpectVecNear(TransformCoord({3, 4, -1}, m), c.flattened);
        for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{-5, 3, 7}, Vec3{2, 0.5f, 2}, Vec3{10, 1, -3}}) {
            const Vec4 h = Transform({p.x, p.y, p.z, 1}, m);
            EXPECT_GT(h.w, 0.0f);
            EXPECT_NEAR(PlaneDotCoord(ground, TransformCoord(p, m)), 0.0f, 1e-5f);
        }
    }
}

TEST(MathProject, KnownPointAndRoundTrip) {
    const Viewport vp{10, 20, 640, 480, 0.0f, 1.0f};
    const Matrix world = MatrixTranslation(0.5f, 0, 0);
    const Matrix view = MatrixLookAtRH({3, 4, 10}, {1, 0, -2}, {0, 1, 0});
    const Matrix proj = MatrixPerspectiveFovRH(1.0f, 1.5f, 0.5f, 200.0f);
    // numpy: p = (2,-1,0,1) W V P / w; (X + (1 + p.x) Width/2, Y + (1 - p.y) Height/2, MinZ + p.z (MaxZ - MinZ)).
    ExpectVecNear(Vec3Project({2, -1, 0}, vp, proj, view, world), {370.815538f, 325.564395f, 0.956980222f}, 1e-3f);
    // The eye's target lands in the viewport's centre.
    const Vec3 centre = Vec3Project({0.5f, 0, -2}, vp, proj, view, world);
    EXPECT_NEAR(centre.x, 330.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 260.0f, 1e-3f);

    const Viewport depthRange{0, 0, 800, 600, 0.2f, 0.8f};
    for (const Vec3& p : {Vec3{2, -1, 0}, Vec3{-3, 2, -20}, Vec3{0.5f, 0.1f, 5}}) {
        for (const Viewport& v : {vp, depthRange}) {
            Vec3 back;
            ASSERT_TRUE(Vec3Unproject(Vec3Project(p, v, proj, view, world), v, proj, view, world, &back));
            ExpectVecNear(back, p, 2e-3f);
        }
    }
    Vec3 untouched{9, 9, 9};
    EXPECT_FALSE(Vec3Unproject({1, 1, 0.5f}, vp, proj, view, MatrixScaling(0, 1, 1), &untouched));
    EXPECT_FALSE(Vec3Unproject({1, 1, 0.5f}, Viewport{0, 0, 0, 480, 0, 1}, proj, view, world, &untouched));
    EXPECT_EQ(untouched, (Vec3{9, 9, 9}));
}
