// The location archive's own entries: view names, objects, parameters and active areas, and
// the messages for damaged ones.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/diagnostics.h"
#include "location/location_file.h"

namespace {

// The same little-endian writer as the light tests, plus str (a u16 length, then the bytes) and
// col, which writes 'COL', the width, the row count, and each row as a run count followed by run
// lengths.
struct Bytes {
    std::string b;
    Bytes& raw(const std::string& s) { b += s; return *this; }
    Bytes& u8(uint8_t v) { b.push_back(char(v)); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& i32(int32_t v) { return u16(uint16_t(v)).u16(uint16_t(uint32_t(v) >> 16)); }
    Bytes& f32(float v) { int32_t u; std::memcpy(&u, &v, 4); return i32(u); }
    Bytes& str(const std::string& s) { return u16(uint16_t(s.size())).raw(s); }
    // A W x H COL map whose rows are given as runs (clear first).
    Bytes& col(uint16_t w, std::vector<std::vector<uint16_t>> rows) {
        // In width 2 a row {1, 1} is one clear cell then one set cell, {2} is both clear and {0,
        // 2} is both set.
        raw("COL").u16(w).u16(uint16_t(rows.size()));
        for (auto& runs : rows) {
            u16(uint16_t(runs.size()));
            for (uint16_t r : runs) u16(r);
        }
        return *this;
    }
};

// Reader over the data with the last cut bytes removed.
kav::Reader R(const Bytes& b, size_t cut = 0) { return kav::MakeMemoryReader(b.b.substr(0, b.b.size() - cut)); }

TEST(LocationFile, ViewNamesMapNamesToNumbersAndGroups) {
    Bytes b;
    // Each entry is a name then its light group; its number is its position, so door is 1 and hall
    // uses group 1.
    b.i32(2).str("hall").u16(1).str("door").u16(0);
    kav::ViewNames names;
    std::string error;
    kav::Reader read = R(b);
    ASSERT_TRUE(kav::ReadViewNames(read, "loc.loc", names, error));
    EXPECT_EQ(names.indices.at("door"), 1);
    EXPECT_EQ(names.lightGroups.at("hall"), 1);
    // Three names are promised and one is present: the read fails, names the file, and keeps the
    // one entry it read.
    kav::Reader past = R(Bytes().i32(3).str("a").u16(0));
    kav::ViewNames some;
    EXPECT_FALSE(kav::ReadViewNames(past, "loc.loc", some, error));
    EXPECT_EQ(error, "Cannot load view names from file loc.loc");
    EXPECT_EQ(some.indices.size(), 1u);
}

TEST(LocationFile, ObjectsNeedTheirTag) {
    Bytes b;
    // Objects are an i32 count, then for each object 'ITM', the name, viewpoint x and y, and view
    // direction x and y.
    b.i32(2).raw("ITM").str("door").f32(0.25f).f32(0.5f).f32(1).f32(0);
    b.raw("ITM").str("shelf").f32(0.75f).f32(0.125f).f32(0).f32(-1);
    std::vector<LocationObjectRecord> objects;
    std::string error;
    kav::Reader read = R(b);
    ASSERT_TRUE(kav::ReadLocationObjects(read, objects, error)) << error;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].name, "shelf");
    EXPECT_FLOAT_EQ(objects[1].viewDirectionY, -1);

    // A wrong second tag and a second object cut by one byte both report #01, the second object,
    // and leave the first in the list.
    for (auto [bytes, message] : {std::pair{Bytes().i32(2).raw("ITM").str("a").f32(0).f32(0).f32(0).f32(0).raw("ITX").b,
                                            "Cannot load object #01"},
                                  std::pair{b.b.substr(0, b.b.size() - 1), "Cannot load object #01"}}) {
        objects.clear();
        kav::Reader bad = kav::MakeMemoryReader(bytes);
        EXPECT_FALSE(kav::ReadLocationObjects(bad, objects, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(objects.size(), 1u);
    }
}

TEST(LocationFile, ParametersHoldALocatorPointPerFloorAndTheLightGroups) {
    Bytes b;
    // Two floors and one locator 'exit' with a point for each floor: (0.1, 0.2), then (0.3, 0.4).
    b.u16(2).i32(1).raw("L2D").str("exit").f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f);
    // Two light groups follow: group 0 with no lights and ambient (1, 0.5, 0), and group 1 with
    // one 'sun' light and a black ambient.
    b.i32(2);
    b.i32(0).f32(1).f32(0.5f).f32(0);
    b.i32(1).raw("LIG").u16(1).str("sun").f32(0).f32(-1).f32(0).f32(1).f32(1).f32(1).f32(0).u16(0).u8(0).u16(0);
    b.f32(0).f32(0).f32(0);
    kav::LocationParameters p;
    std::string error;
    kav::Reader read = R(b);
    ASSERT_TRUE(kav::ReadParameters(read, p, error)) << error;
    EXPECT_EQ(p.floorCount, 2);
    ASSERT_EQ(p.locators.size(), 1u);
    ASSERT_EQ(p.locators[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(p.locators[0].points[1].x, 0.3f);  // the second floor's pair
    ASSERT_EQ(p.lightGroups.size(), 2u);
    EXPECT_TRUE(p.lightGroups[0]->lights.empty());
    EXPECT_EQ(p.lightGroups[1]->lights[0]->name, "sun");

    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {Bytes().u16(1).i32(1).raw("L3D").b, "Cannot find 'L2D' header"},
        {Bytes().u16(1).i32(0).i32(1).i32(1).raw("LIX").b, "Cannot find 'LIG' header"},
        {Bytes().u16(60000).i32(1).raw("L2D").str("x").f32(0).b, "Cannot read parameters: the entry is cut short"},
        {b.b.substr(0, b.b.size() - 2), "Cannot read parameters: the entry is cut short"},
    };
    // The third case's 60000 floors need 120000 floats for the locator but only one follows; the
    // fourth loses half of the last ambient float.
    for (const Case& c : cases) {
        kav::LocationParameters q;
        kav::Reader bad = kav::MakeMemoryReader(c.bytes);
        EXPECT_FALSE(kav::ReadParameters(bad, q, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(LocationFile, ActiveAreasKeepTheLaterDuplicateAndThoseBeforeAFailure) {
    Bytes b;
    // Three areas where pond appears twice; the later entry replaces the earlier one, which leaves
    // two.
    b.raw("ACT").u16(3);
    b.str("pond").col(2, {{1, 1}, {2}});
    b.str("gate").col(2, {{2}, {2}});
    b.str("pond").col(2, {{0, 2}, {0, 2}});
    std::map<std::string, std::shared_ptr<kav::DkMap>> areas;
    std::string error;
    kav::Reader read = R(b);
    ASSERT_TRUE(kav::ReadActiveAreas(read, areas, error)) << error;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(areas.at("pond")->Get(0, 1));  // the later pond: all set

    // Debug output is captured around the failing reads and released at the end.
    kav::CaptureDebugOutput(true);
    Bytes damaged;
    // The second area, pond, has a bad 'COX' tag: the error names area 1, and gate, read before
    // it, stays.
    damaged.raw("ACT").u16(2).str("gate").col(2, {{2}, {2}}).str("pond").raw("COX");
    std::map<std::string, std::shared_ptr<kav::DkMap>> some;
    kav::Reader bad = R(damaged);
    EXPECT_FALSE(kav::ReadActiveAreas(bad, some, error));
    EXPECT_EQ(error, "Cannot create active area 1");
    EXPECT_EQ(some.size(), 1u);
    // With three bytes only, the 'ACT' tag check fails at once.
    kav::Reader noTag = kav::MakeMemoryReader("ACX");
    EXPECT_FALSE(kav::ReadActiveAreas(noTag, some, error));
    EXPECT_EQ(error, "Cannot find 'ACT' header for activeareas");
    kav::CaptureDebugOutput(false);
}

TEST(LocationFile, NamesJoinOrSayNone) {
    // Names join with a comma and a space; an empty list gives the fallback text.
    EXPECT_EQ(kav::JoinNames({"a", "b"}, "(no objects found)"), "a, b");
    EXPECT_EQ(kav::JoinNames({}, "(no objects found)"), "(no objects found)");
}

}  // namespace
