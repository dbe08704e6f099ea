#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.h"
#include "frame/diagnostics.h"
#include "location/camera.h"
#include "location/floor.h"
#include "location/location_floors.h"

namespace kav {
namespace {

using math::Vec2;
using math::Vec3;
using test::F32s;
using test::U16s;

std::shared_ptr<DkFloor> LoadFloor(const std::string& name) {
    Reader read = test::FixtureReader(name);
    return DkFloor::CreateFromFLO(read);
}

std::shared_ptr<DkCamera> LoadCamera(const std::string& name) {
    Reader read = test::FixtureReader(name);
    return DkCamera::CreateFromCAM(read);
}

const math::Viewport kScreen{0, 0, 1024, 768, 0, 1};

// The screen point of a world point through the camera.
Vec2 ScreenOf(const DkCamera& camera, const Vec3& world) {
    const Vec3 s = math::Vec3Project(world, kScreen, camera.Projection(kScreen), camera.View(),
                                     math::Matrix::Identity());
    return {s.x, s.y};
}

TEST(Floor, CornersInEitherOrderGiveTheSameBoundsAndTheMeanHeightIsAreaWeighted) {
    auto maxFirst = LoadFloor("ramp.flo"), minFirst = LoadFloor("ramp_minfirst.flo");
    ASSERT_TRUE(maxFirst && minFirst);
    EXPECT_EQ(maxFirst->Min(), (Vec3{0, 0, 0}));
    EXPECT_EQ(maxFirst->Max(), (Vec3{10, 1, 10}));
    EXPECT_EQ(minFirst->Min(), maxFirst->Min());
    EXPECT_EQ(minFirst->Max(), maxFirst->Max());
    EXPECT_FLOAT_EQ(maxFirst->MeanHeight(), 0.5f);
    auto stack = LoadFloor("stack.flo");
    ASSERT_TRUE(stack);
    // 100 units at height 0 and 50 at height 3.
    EXPECT_FLOAT_EQ(stack->MeanHeight(), 1.0f);
}

TEST(Floor, ConversionsBetweenCollisionMapAndWorld) {
    auto floor = LoadFloor("ramp.flo");
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->CMapToWorldNoHeight(0.25f, 0.5f), (Vec3{2.5f, 0, 5}));
    EXPECT_EQ(floor->WorldToCMap({2.5f, 7, 5}), (Vec2{0.25f, 0.5f}));
    EXPECT_EQ(floor->WorldToCMap({12.5f, 0, -5}), (Vec2{1, 0}));
    EXPECT_EQ(floor->WorldToCMapInfinite({12.5f, 0, -5}), (Vec2{1.25f, -0.5f}));
    float y = -1;
    ASSERT_TRUE(floor->Height(2.5f, 5, y));
    EXPECT_FLOAT_EQ(y, 0.25f);
    ASSERT_TRUE(floor->Height(10, 10, y));  // a corner counts
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_FALSE(floor->Height(10.5f, 5, y));
}

TEST(Floor, TheThreeHeightModes) {
    auto stack = LoadFloor("stack.flo");
    ASSERT_TRUE(stack);
    float y = 0;
    // First containing triangle: the ground comes first in the file.
    ASSERT_TRUE(stack->Height(2, 5, y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    // A reference height near the balcony picks the balcony; near the ground the ground.
    ASSERT_TRUE(stack->HeightNear(2, 5, 2.8f, y));
    EXPECT_FLOAT_EQ(y, 3.0f);
    ASSERT_TRUE(stack->HeightNear(2, 5, 1.2f, y));
    EXPECT_FLOAT_EQ(y, 0.0f);
    ASSERT_TRUE(stack->HeightNear(2, 5, 1.5f, y));  // a tie: the first
    EXPECT_FLOAT_EQ(y, 0.0f);
    // A remembered triangle is tried first and the triangle used is stored back.
    int triangle = -1;
    ASSERT_TRUE(stack->Height(2, 5, y, triangle));
    EXPECT_GE(triangle, 0);
    EXPECT_FLOAT_EQ(y, 0.0f);
    float balconyY = 0;
    int balcony = -1;
    for (int t = 2; t < 4 && balcony < 0; ++t) {
        int probe = t;
        if (stack->Height(1, 1, balconyY, probe) && balconyY == 3.0f) balcony = t;
    }
    ASSERT_GE(balcony, 0);
    triangle = balcony;
    ASSERT_TRUE(stack->Height(1, 1, y, triangle));
    EXPECT_FLOAT_EQ(y, 3.0f);
    EXPECT_EQ(triangle, balcony);
    triangle = balcony;
    ASSERT_TRUE(stack->Height(8, 5, y, triangle));  // off the balcony: the ground
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_LT(triangle, 2);
    EXPECT_FALSE(stack->Height(40, 5, y, triangle));
    EXPECT_EQ(triangle, -1);
    // Normals: up on the flat parts, none off the floor.
    const Vec3 up = stack->Normal({8, 0, 5});
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_EQ(stack->Normal({40, 0, 5}), (Vec3{0, 0, 0}));
}

std::string FloBytes(std::initializer_list<float> vertices, std::initializer_list<uint16_t> tris,
                     uint16_t vertexCount, uint16_t triangleCount) {
    return "FLO" + U16s({vertexCount, triangleCount}) + F32s(vertices) + U16s(tris) + "LOC" +
           F32s({0, 0, 0}) + "LOC" + F32s({10, 0, 10});
}

TEST(Floor, DamagedFilesGiveTheReadersMessageNeverAFloor) {
    const std::string good = FloBytes({0, 0, 0, 0, 0, 10, 10, 0, 0}, {0, 1, 2}, 3, 1);
    {
        Reader read = MakeMemoryReader(good);
        ASSERT_TRUE(DkFloor::CreateFromFLO(read));
    }
    struct Case { const char* what; std::string bytes; const char* message; };
    std::string badLoc = good;
    badLoc[good.size() - 15] = 'X';  // the second "LOC"
    const Case cases[] = {
        {"wrong tag", "FLX" + good.substr(3), "DkFloor::CreateFromFLO: Cannot find 'FLO' header"},
        {"wrong corner tag", badLoc, "DkFloor::CreateFromFLO: Cannot find 'LOC' header"},
        {"counts past the entry", FloBytes({0, 0, 0}, {}, 500, 0).substr(0, 40),
         "DkFloor::CreateFromFLO: Incomplete floor"},
        {"vertex out of range", FloBytes({0, 0, 0, 0, 0, 10, 10, 0, 0}, {0, 1, 3}, 3, 1),
         "DkFloor::CreateFromFLO: Triangle 0 uses vertex 3 of 3"},
        {"corner cut short", good.substr(0, good.size() - 2),
         "DkFloor::CreateFromFLO: Incomplete floor"},
    };
    for (const Case& c : cases) {
        CaptureDebugOutput(true);
        Reader read = MakeMemoryReader(c.bytes);
        EXPECT_FALSE(DkFloor::CreateFromFLO(read)) << c.what;
        const std::string errors = TakeCapturedDebugOutput();
        CaptureDebugOutput(false);
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    }
}

TEST(Floor, WindingDegenerateTrianglesAndZeroAreaFloorsAreSafe) {
    // Wound downwards: contains no point and faces away from a ray from above.
    DkFloor down({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {{0, 1, 2}}, {0, 0, 0}, {10, 0, 10});
    float y = 0;
    EXPECT_FALSE(down.Height(1, 1, y));
    Vec3 hit;
    EXPECT_FALSE(down.RayHitMesh({1, 5, 1}, {0, -1, 0}, hit));
    // Collinear in x-z (a wall) and a rectangle without extent: no division by zero.
    DkFloor wall({{0, 0, 0}, {0, 5, 0}, {0, 0, 10}}, {{0, 1, 2}, {0, 0, 0}}, {3, 0, 0}, {3, 2, 0});
    EXPECT_FALSE(wall.Height(0, 5, y));
    EXPECT_TRUE(std::isfinite(wall.MeanHeight()));
    EXPECT_EQ(wall.WorldToCMapInfinite({7, 0, 7}), (Vec2{0, 0}));
    EXPECT_EQ(wall.Normal({0, 0, 5}), (Vec3{0, 0, 0}));
    DkFloor empty({}, {}, {0, 0, 0}, {1, 0, 1});
    EXPECT_EQ(empty.MeanHeight(), 0.0f);
}

TEST(Floor, RaysHitFrontFacesInFrontOfTheOriginElseTheBox) {
    auto floor = LoadFloor("flat.flo");
    ASSERT_TRUE(floor);
    Vec3 hit;
    ASSERT_TRUE(floor->RayHitMesh({5, 1, 5}, {0, -1, 0}, hit));
    EXPECT_EQ(hit, (Vec3{5, 0, 5}));
    // The same triangle behind the origin is not hit.
    EXPECT_FALSE(floor->RayHitMesh({5, -1, 5}, {0, -1, 0}, hit));
    // From below the floor faces away.
    EXPECT_FALSE(floor->RayHitMesh({5, -1, 5}, {0, 1, 0}, hit));
    // Box: over the far edge the ray meets z = min.z first; y is forced to 0.
    const Vec3 dir = math::Normalize(Vec3{0, -0.1f, -1});
    const Vec3 box = floor->RayHitBox({5, 2, 8}, dir);
    EXPECT_FLOAT_EQ(box.z, 0.0f);
    EXPECT_EQ(box.y, 0.0f);
    // Straight down outside the mesh: the plane at the mean height.
    const Vec3 down = floor->RayHitBox({5, 2, 5}, {0, -1, 0});
    EXPECT_FLOAT_EQ(down.y, 0.0f);
    // A ray that reaches no plane ends 1e10 along itself.
    EXPECT_FLOAT_EQ(floor->RayHitBox({5, 2, 5}, {0, 1, 0}).y, 0.0f);
}

TEST(Camera, LoadsTheToolchainsLookAtAndCastsRaysThroughItsPicture) {
    auto camera = LoadCamera("view.cam");
    ASSERT_TRUE(camera);
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 45.0f);
    EXPECT_NEAR(camera->Position().x, 5, 1e-4);
    EXPECT_NEAR(camera->Position().y, 10, 1e-4);
    EXPECT_NEAR(camera->Position().z, 20, 1e-4);
    // The target sits in the middle of the screen.
    const Vec2 centre = ScreenOf(*camera, {5, 0, 5});
    EXPECT_NEAR(centre.x, 512, 1e-2);
    EXPECT_NEAR(centre.y, 384, 1e-2);
    Vec3 origin, dir;
    ASSERT_TRUE(camera->Ray(centre.x, centre.y, kScreen, origin, dir));
    EXPECT_NEAR(math::Length(dir), 1.0f, 1e-6);
    auto floor = LoadFloor("flat.flo");
    Vec3 hit;
    ASSERT_TRUE(floor->RayHitMesh(origin, dir, hit));
    EXPECT_NEAR(hit.x, 5, 1e-3);
    EXPECT_NEAR(hit.z, 5, 1e-3);
    // An empty viewport has no rays.
    EXPECT_FALSE(camera->Ray(0, 0, math::Viewport{}, origin, dir));
}

TEST(Camera, RenderOffsetShiftsThePictureByThatManyPixels) {
    auto camera = LoadCamera("view.cam");
    ASSERT_TRUE(camera);
    const Vec2 before = ScreenOf(*camera, {2, 0, 3});
    camera->SetRenderOffset(10, -4);
    const Vec2 after = ScreenOf(*camera, {2, 0, 3});
    EXPECT_NEAR(after.x - before.x, 10, 1e-2);
    EXPECT_NEAR(after.y - before.y, 4, 1e-2);  // +y in clip space is up the screen
}

TEST(Camera, DamagedFilesGiveTheReadersMessage) {
    const std::string good = test::ReadWhole(test::Fixture("view.cam"));
    std::string zeroFov = good;
    const std::string zero = F32s({0});
    zeroFov.replace(zeroFov.size() - 4, 4, zero);
    std::string singular = "CAM" + std::string(64, '\0') + F32s({45});
    struct Case { const char* what; std::string bytes; const char* message; };
    const Case cases[] = {
        {"wrong tag", "MAC" + good.substr(3), "DkCamera::CreateFromCAM: Cannot find CAM header"},
        {"cut short", good.substr(0, 40), "DkCamera::CreateFromCAM: Incomplete camera"},
        {"no field of view", zeroFov, "DkCamera::CreateFromCAM: Invalid field of view 0.000000"},
        {"singular view", singular, "DkCamera::CreateFromCAM: Invalid view matrix"},
    };
    for (const Case& c : cases) {
        CaptureDebugOutput(true);
        Reader read = MakeMemoryReader(c.bytes);
        EXPECT_FALSE(DkCamera::CreateFromCAM(read)) << c.what;
        const std::string errors = TakeCapturedDebugOutput();
        CaptureDebugOutput(false);
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    }
}

// ---- the floors of a location --------------------------------------------------------------

void AddFloor(LocationFloors& floors, const std::string& flo, uint32_t cells = 11) {
    cLogic& logic = floors.AddFloor();
    logic.SetFloor(LoadFloor(flo));
    auto map = std::make_shared<DkMap>(cells, cells);
    for (uint32_t y = 0; y < cells; ++y)
        for (uint32_t x = 0; x < cells; ++x) map->Set(x, y, true);
    logic.SetCollisionMap(std::make_shared<DkCollisionMap>(map));
}

TEST(LocationFloors, FloorChoicesAreCheckedAndMapOperationsReachOnlyExistingFloors) {
    LocationFloors floors;
    std::string error;
    // No floors: every query answers its default.
    EXPECT_EQ(floors.Current().QueryShadowAlpha(0.5f, 0.5f), 1.0f);
    EXPECT_EQ(floors.CurrentForChange(), nullptr);
    EXPECT_TRUE(floors.ComputeMinPath({0, 0}, {1, 1}, error).empty());
    EXPECT_EQ(floors.ConvertWorldToCMap({1, 2, 3}), (Vec2{0, 0}));

    AddFloor(floors, "flat.flo");
    AddFloor(floors, "side.flo");
    ASSERT_TRUE(floors.SetCurrentFloor(1, error));
    EXPECT_FALSE(floors.SetCurrentFloor(2, error));
    EXPECT_EQ(error, "Invalid floor number specified: 2");
    EXPECT_EQ(floors.CurrentFloor(), 1);
    EXPECT_EQ(floors.PreviousFloor(), 0);

    EXPECT_FALSE(floors.FillCollisionMapBegin(2, error));
    EXPECT_EQ(error, "Floor 2 does not exist");
    EXPECT_EQ(floors.FillFloor(), 0);
    ASSERT_TRUE(floors.FillCollisionMapBegin(1, error));
    ASSERT_TRUE(floors.FillCollisionMap({0, 0}, {0.5f, 0.5f}, false, error));
    floors.FillCollisionMapEnd();
    const std::string saved = floors.SaveCollisionMap(1, error);
    EXPECT_EQ(saved.substr(0, 11), "00000111111");
    EXPECT_EQ(floors.SaveCollisionMap(0, error), std::string(121, '1'));

    error.clear();
    EXPECT_EQ(floors.SaveCollisionMap(5, error), "");
    EXPECT_EQ(error, "Floor 5 does not exist");
    EXPECT_FALSE(floors.LoadCollisionMap(2, saved, error));
    EXPECT_EQ(error, "Floor 2 does not exist");
    EXPECT_FALSE(floors.LoadCollisionMap(0, "0101", error));
    EXPECT_EQ(error, "The collision map of floor 0 needs 121 characters, not 4");
    EXPECT_EQ(floors.SaveCollisionMap(0, error), std::string(121, '1'));
    ASSERT_TRUE(floors.LoadCollisionMap(0, saved, error));
    EXPECT_EQ(floors.SaveCollisionMap(0, error), saved);
}

TEST(LocationFloors, PathsRefusePointsOutsideTheMap) {
    LocationFloors floors;
    AddFloor(floors, "flat.flo");
    std::string error;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { Vec2 start, end; const char* message; };
    const Case cases[] = {
        {{-0.5f, 0}, {2, 2}, "Trying to compute a path starting from a point outside the "
                             "collision map: (-0.500000, 0.000000)"},
        {{0, nan}, {0, 0}, "Trying to compute a path starting from a point outside the "
                           "collision map: (0.000000, nan)"},
        {{0, 0}, {0.5f, 1.5f}, "Trying to compute a path towards a point outside the "
                               "collision map: (0.500000, 1.500000)"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_TRUE(floors.ComputeMinPath(c.start, c.end, error).empty());
        EXPECT_EQ(error, c.message);
    }
    error.clear();
    const auto path = floors.ComputeMinPath({0, 0}, {1, 1}, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path.back(), (Vec2{1, 1}));
}

TEST(LocationFloors, ConversionsOnTheCurrentFloor) {
    LocationFloors floors;
    AddFloor(floors, "ramp.flo");
    AddFloor(floors, "side.flo");
    std::string error;
    Vec3 world;
    ASSERT_TRUE(floors.ConvertCMapToWorld({0.5f, 0.5f}, world, error));
    EXPECT_FLOAT_EQ(world.y, 0.5f);
    EXPECT_EQ(floors.ConvertCMapToWorldNoHeight({0.5f, 0.5f}), (Vec3{5, 0, 5}));
    // On the side floor (x 20..30): a world point of the ramp carried over by the target.
    ASSERT_TRUE(floors.SetCurrentFloor(1, error));
    EXPECT_EQ(floors.RecalculateTarget({0.5f, 0.5f}), (Vec2{0, 0.5f}));
    EXPECT_EQ(floors.ConvertWorldToCMapInfinite({35, 0, 5}), (Vec2{1.5f, 0.5f}));

    // A point on no triangle: its collision-map cell and the floor in the message.
    LocationFloors other;
    cLogic& logic = other.AddFloor();
    logic.SetFloor(std::make_shared<DkFloor>(std::vector<Vec3>{}, std::vector<DkFloor::Triangle>{},
                                             Vec3{0, 0, 0}, Vec3{10, 0, 10}));
    auto map = std::make_shared<DkMap>(11, 11);
    logic.SetCollisionMap(std::make_shared<DkCollisionMap>(map));
    EXPECT_FALSE(other.ConvertCMapToWorld({0.3f, 0.75f}, world, error));
    EXPECT_EQ(error, "Point (3,8) is outside the current floor (0)");
}

TEST(LocationFloors, MouseRaysTryTheCurrentFloorThenTheOthersThenTheBox) {
    auto camera = LoadCamera("view.cam");
    ASSERT_TRUE(camera);
    LocationFloors floors;
    AddFloor(floors, "flat.flo");   // x 0..10
    AddFloor(floors, "side.flo");   // x 20..30, to the right of the picture's centre
    std::string error;
    // The mouse on the flat floor's middle.
    const Vec2 centre = ScreenOf(*camera, {5, 0, 5});
    Vec2 p = floors.ConvertMouseToCMap(*camera, kScreen, centre.x, centre.y);
    EXPECT_NEAR(p.x, 0.5f, 1e-3);
    EXPECT_NEAR(p.y, 0.5f, 1e-3);
    // The mouse over the side floor while the flat floor is current: the side floor's point
    // carried over to the flat floor's map, clamped.
    const Vec2 side = ScreenOf(*camera, {25, 0, 8});
    p = floors.ConvertMouseToCMap(*camera, kScreen, side.x, side.y);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_NEAR(p.y, 0.8f, 1e-3);
    // From the side floor the same point is its own.
    ASSERT_TRUE(floors.SetCurrentFloor(1, error));
    p = floors.ConvertMouseToCMap(*camera, kScreen, side.x, side.y);
    EXPECT_NEAR(p.x, 0.5f, 1e-3);
    EXPECT_NEAR(p.y, 0.8f, 1e-3);
    // Above the far edge of every floor: the box plane z = min.z, on the map border.
    ASSERT_TRUE(floors.SetCurrentFloor(0, error));
    p = floors.ConvertMouseToCMap(*camera, kScreen, 512, 5);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_NEAR(p.x, 0.5f, 1e-3);
    // Up and to the left the ray leaves the box through its side x = min.x first.
    p = floors.ConvertMouseToCMap(*camera, kScreen, 100, 5);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_GT(p.y, 0.0f);
}

}  // namespace
}  // namespace kav
