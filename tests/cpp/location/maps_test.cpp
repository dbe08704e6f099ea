/*
 * Tests the location maps: the run-length COL collision mask, the CLR palette colour map, the CVM
 * camera-view map, the cLogic slots that hold them, and the fill, save, load, snap and
 * area-crossing operations on collision masks. Small helpers build the inputs: in-memory byte
 * strings for the readers, masks with chosen cells set, and a cLogic wrapping one mask. Damage
 * cases are tables looped over, each tagged with a label so a failure names its case. Building a
 * collision map's path finder rewrites the mask itself, so several expected cell strings show
 * cells cleared by that rebuild rather than the cells written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <limits>

#include "fixtures.h"
#include "frame/diagnostics.h"
#include "location/location_maps.h"
#include "location/path_finding.h"
#include "platform/message_box.h"

namespace kav {
namespace {

using test::FixtureReader;
using test::U16s;

// Expected value of each cell of the mask.col fixture; for example (1, 0) gives 3 % 7 = 3, set,
// and (0, 1) gives 5, clear.
bool MaskCell(uint32_t x, uint32_t y) { return (x * 3 + y * 5) % 7 < 4; }

// Reads `bytes` with `create`, returning the error-channel text it wrote.
template <class Create>
std::string ErrorsOf(Create create, const std::string& bytes, bool* loaded = nullptr) {
    // Capture is switched on before the reader runs so that anything `create` reports lands in the
    // buffer, and the text is taken before capture is turned off again for later tests.
    CaptureDebugOutput(true);
    Reader read = MakeMemoryReader(bytes);
    // Success is judged only by a non-null result; `loaded` is optional for callers that only want
    // the text.
    const bool ok = create(read) != nullptr;
    if (loaded) *loaded = ok;
    std::string text = TakeCapturedDebugOutput();
    CaptureDebugOutput(false);
    return text;
}

// Cells not listed are left as the constructor made them; the tests rely on them reading clear, as
// the all-zero Save in the Fill tests shows.
std::shared_ptr<DkMap> MapOf(uint32_t w, uint32_t h, std::initializer_list<CellPos> set) {
    auto map = std::make_shared<DkMap>(w, h);
    for (CellPos c : set) map->Set(c.column, c.row, true);
    return map;
}

TEST(ColMap, ToolchainMaskLoadsCellForCell) {
    Reader read = FixtureReader("mask.col");
    auto map = DkMap::CreateFromCOL(read);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->Width(), 7u);
    ASSERT_EQ(map->Height(), 5u);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(map->Get(x, y), MaskCell(x, y)) << x << "," << y;
}

// After the "COL" tag come width and height, then for each row its run count followed by that many
// run lengths.
TEST(ColMap, RunsAlternateFromClearAndEmptyRunsSwitchTheValue) {
    // Row 0: runs 0, 3 = three set cells. Row 1: runs 1, 0, 1, 1 = clear, clear, set.
    Reader read = MakeMemoryReader("COL" + U16s({3, 2}) + U16s({2, 0, 3}) + U16s({4, 1, 0, 1, 1}));
    auto map = DkMap::CreateFromCOL(read);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->Get(0, 0) && map->Get(1, 0) && map->Get(2, 0));
    EXPECT_FALSE(map->Get(0, 1));
    EXPECT_FALSE(map->Get(1, 1));
    EXPECT_TRUE(map->Get(2, 1));
}

// Every damaged input must yield a null map and put the reader's message, behind the channel's
// fixed prefix, into the captured error text.
TEST(ColMap, DamagedFilesGiveTheReadersMessageNeverAMap) {
    const std::string kHeader = "DkMap::CreateFromCOL: Header 'COL' not found";
    const std::string kLine = "DkMap::CreateFromCOL: Incomplete line found";
    struct Case { const char* what; std::string bytes; std::string message; };
    // Counts are checked against the width: width 3 with runs 1 and 5 overshoots, a single run of
    // 2 falls short, and 100 runs with two values present runs out of data; the size checks reject
    // a width of 1 and a height of 0 even when rows follow.
    const Case cases[] = {
        {"wrong tag", "CLR" + U16s({2, 2, 1, 2, 1, 2}), kHeader},
        {"cut in the tag", "CO", kHeader},
        {"row without runs", "COL" + U16s({2, 2, 0, 1, 2}), kLine},
        {"run past the row's end", "COL" + U16s({3, 2, 2, 1, 5, 1, 3}), kLine},
        {"row short of its width", "COL" + U16s({3, 2, 1, 2, 1, 3}), kLine},
        {"run count past the entry", "COL" + U16s({3, 2, 100, 1, 2}), kLine},
        {"rows missing", "COL" + U16s({3, 2, 1, 3}), kLine},
        {"size cut short", "COL" + U16s({3}), kLine},
        {"one column", "COL" + U16s({1, 2, 1, 1, 1, 1}),
         "DkMap::CreateFromCOL: Invalid map size 1x2"},
        {"no rows", "COL" + U16s({4, 0}), "DkMap::CreateFromCOL: Invalid map size 4x0"},
        // Two rows of one 65535-cell run would claim 4 Gi cells from a 15-byte file.
        {"past the size cap", "COL" + U16s({65535, 65535, 1, 65535, 1, 65535}),
         "DkMap::CreateFromCOL: Invalid map size 65535x65535"},
    };
    for (const Case& c : cases) {
        bool loaded = true;
        // The loader is passed as a plain function; ErrorsOf's template parameter accepts it.
        const std::string errors = ErrorsOf(DkMap::CreateFromCOL, c.bytes, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_NE(errors.find("ZuRavave: ERROR: " + c.message), std::string::npos)
            << c.what << ": " << errors;
    }
}

// A query scales each coordinate by size minus one and rounds half up: x 0.49 gives 0.49, column
// 0, x 0.5 gives column 1, and y 0.5 gives row 1.
TEST(ColourMap, TwoByTwoMapRoundsHalfUpAndReadsThePaletteAsRgb) {
    Reader read = FixtureReader("colors.clr");
    auto map = cColorMap::CreateFromCLR(read);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->Width(), 2u);
    // Index i has colour (i, 2i, 3i); cell (0, 1) holds index 12, cell (1, 1) index 13.
    const Rgb a = map->Query(0.49f, 0.5f), b = map->Query(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(a.r, 12 / 255.0f);
    EXPECT_FLOAT_EQ(a.g, 24 / 255.0f);
    EXPECT_FLOAT_EQ(a.b, 36 / 255.0f);
    EXPECT_FLOAT_EQ(b.r, 13 / 255.0f);
    // Points outside the map read its border cells.
    EXPECT_FLOAT_EQ(map->Query(-3.0f, 7.0f).r, 12 / 255.0f);
    // NaN in x reads column 0, and y 0 reads row 0, so this hits cell (0, 0), whose index is 10.
    EXPECT_FLOAT_EQ(map->Query(std::numeric_limits<float>::quiet_NaN(), 0).r, 10 / 255.0f);
}

// A wrong tag is reported through a message box with the error icon, while the other damage writes
// only to the error channel; boxes are recorded headless and drained first so earlier tests leave
// none behind.
TEST(ColourAndCameraMaps, WrongTagShowsTheBoxOtherDamageTheErrorChannel) {
    platform::SetHeadlessBoxes(true);
    platform::TakeRecordedBoxes();
    struct Case {
        const char* what;
        bool clr;
        std::string bytes;
        const char* box;      // text of the error box, or null
        const char* message;  // error-channel text, or null
    };
    // The intact fixtures are read whole so damaged variants can be made by swapping the
    // three-byte tag or cutting bytes off the end.
    const std::string clrOk = test::ReadWhole(test::Fixture("colors.clr"));
    const std::string cvmOk = test::ReadWhole(test::Fixture("views.cvm"));
    const Case cases[] = {
        {"CLR tag", true, "CVM" + clrOk.substr(3), "Invalid color map", nullptr},
        {"CVM tag", false, "CLR" + cvmOk.substr(3), "Invalid cameraview map", nullptr},
        {"CLR palette cut", true, clrOk.substr(0, clrOk.size() - 1), nullptr,
         "cColorMap::CreateFromCLR: Incomplete map"},
        {"CLR cells past the entry", true, "CLR" + U16s({300, 300}) + "abc", nullptr,
         "cColorMap::CreateFromCLR: Incomplete map"},
        {"CLR one row", true, "CLR" + U16s({5, 1}) + std::string(5 + 1024, '\0'), nullptr,
         "cColorMap::CreateFromCLR: Invalid map size 5x1"},
        {"CVM names cut", false, cvmOk.substr(0, cvmOk.size() - 3), nullptr,
         "cCameraViewMap::CreateFromCVM: Incomplete map"},
        {"CVM name past the entry", false, "CVM" + U16s({2, 2}) + "abcd" + U16s({9}) + "xy",
         nullptr, "cCameraViewMap::CreateFromCVM: Incomplete map"},
    };
    for (const Case& c : cases) {
        bool loaded = true;
        const std::string errors =
            c.clr ? ErrorsOf(cColorMap::CreateFromCLR, c.bytes, &loaded)
                  : ErrorsOf(cCameraViewMap::CreateFromCVM, c.bytes, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        auto boxes = platform::TakeRecordedBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        if (c.message) {
            EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << errors;
        }
    }
}

// views.cvm is 4 by 3; x 0.9 scales to 2.7 and rounds to column 3, whose cell is named "stairs",
// while (1, 1) lands on the far corner cell, which has no name.
TEST(CameraViewMap, ToolchainMapNamesItsCells) {
    Reader read = FixtureReader("views.cvm");
    auto map = cCameraViewMap::CreateFromCVM(read);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Width(), 4u);
    EXPECT_EQ(map->Height(), 3u);
    EXPECT_EQ(map->Query(0, 0), "hall");
    EXPECT_EQ(map->Query(0.9f, 0), "stairs");
    EXPECT_EQ(map->Query(1, 1), "");
    EXPECT_EQ(map->Names()[3], "");
}

// A fresh cLogic with no maps answers fixed defaults: not walkable, mid-grey colour, black shadow,
// full alpha and volume, and an empty camera name together with an error text; filling succeeds
// because there is no mask to change.
TEST(Logic, MissingMapsAnswerTheirDefaults) {
    cLogic logic;
    EXPECT_FALSE(logic.QueryCollisionMap(0.5f, 0.5f));
    const Rgb colour = logic.QueryColorMap(0.5f, 0.5f), shadow = logic.QueryShadowColor(0, 0);
    EXPECT_EQ(colour.r, 0.5f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.5f);
    EXPECT_EQ(shadow.r + shadow.g + shadow.b, 0.0f);
    EXPECT_EQ(logic.QueryShadowAlpha(0, 0), 1.0f);
    EXPECT_EQ(logic.QuerySoundVolume(0, 0), 1.0f);
    std::string error;
    EXPECT_EQ(logic.QueryCameraViewMap(0, 0, error), "");
    EXPECT_EQ(error, "A camera map should have been loaded at this moment");
    float x = 0.3f, y = 0.3f;
    EXPECT_FALSE(logic.SnapToCollisionMap(x, y));
    EXPECT_TRUE(logic.FillCollisionMap(0, 0, 1, 1, true, error));  // nothing to fill
}

// Loads go through numbered slots; a failed load reports the slot's name with a two-digit number
// and leaves the slot's earlier map in place.
TEST(Logic, LoadedSlotsAnswerFromTheirMapsAndAFailedLoadKeepsTheOldMap) {
    cLogic logic;
    std::string error;
    Reader col = FixtureReader("mask.col"), clr = FixtureReader("colors.clr"),
           cvm = FixtureReader("views.cvm");
    ASSERT_TRUE(logic.LoadSlot(MapSlot::Collision, col, 0, error)) << error;
    ASSERT_TRUE(logic.LoadSlot(MapSlot::ShadowAlpha, clr, 0, error)) << error;
    ASSERT_TRUE(logic.LoadSlot(MapSlot::CameraView, cvm, 0, error)) << error;
    // The path finder's build has closed off thin mixed strips of the mask; the queries
    // read the map as it is now, through the cell rule.
    const DkMap& cells = logic.CollisionMap()->Map();
    // Each point scales by 6 and 4 on the 7 by 5 mask and rounds half up: (0.24, 0.37) gives 1.44
    // and 1.48, cell (1, 1), while (0.25, 0.375) gives 1.5 and 1.5, cell (2, 2).
    for (auto [x, y, column, row] : {std::tuple{1 / 6.0f, 0.0f, 1, 0}, {0.24f, 0.37f, 1, 1},
                                     {0.25f, 0.375f, 2, 2}, {1.0f, 1.0f, 6, 4}})
        EXPECT_EQ(logic.QueryCollisionMap(x, y), cells.Get(column, row)) << x << "," << y;
    EXPECT_TRUE(logic.QueryCollisionMap(0, 0));  // an unsplit walkable corner
    // Cell (1, 1) of colors.clr holds index 13, colour (13, 26, 39); the alpha equals its red
    // component.
    EXPECT_FLOAT_EQ(logic.QueryShadowAlpha(1, 1), 13 / 255.0f);
    EXPECT_EQ(logic.QueryCameraViewMap(0.9f, 0, error), "stairs");
    // 0.5 times 6 is 3 and 0.9 times 4 is 3.6, which rounds to row 4.
    const CellPos cell = logic.ConvertCMapCoordinates(0.5f, 0.9f);
    EXPECT_EQ(cell.column, 3u);
    EXPECT_EQ(cell.row, 4u);

    const auto before = logic.ShadowAlphaMap();
    struct Case { MapSlot slot; int number; const char* message; };
    const Case cases[] = {
        {MapSlot::Collision, 3, "Cannot create cmap #03"},
        {MapSlot::Color, 12, "Cannot create colormap #12"},
        {MapSlot::ShadowColor, 1, "Cannot create shadow color map #01"},
        {MapSlot::ShadowAlpha, 0, "Cannot create shadow alpha map #00"},
        {MapSlot::SoundVolume, 7, "Cannot create sound volume map #07"},
        {MapSlot::CameraView, 2, "Cannot create camera map #02"},
    };
    // A "XYZ" tag matches no reader, so every slot fails at its tag check, and some of those
    // checks raise boxes, which are recorded rather than shown and drained afterwards.
    platform::SetHeadlessBoxes(true);
    for (const Case& c : cases) {
        Reader bad = MakeMemoryReader("XYZ");
        error.clear();
        EXPECT_FALSE(logic.LoadSlot(c.slot, bad, c.number, error));
        EXPECT_EQ(error, c.message);
    }
    platform::TakeRecordedBoxes();
    // The slot must still hold the very same shared map object it held before the failed loads.
    EXPECT_EQ(logic.ShadowAlphaMap(), before);
    EXPECT_EQ(logic.QueryCameraViewMap(0.9f, 0, error), "stairs");
    EXPECT_EQ(SlotEntryName(MapSlot::SoundVolume, 3), "soundvolume03");
}

// Wraps `map` in a collision map, which builds its path finder, and installs it in a fresh cLogic.
std::shared_ptr<cLogic> LogicWith(std::shared_ptr<DkMap> map) {
    auto logic = std::make_shared<cLogic>();
    logic->SetCollisionMap(std::make_shared<DkCollisionMap>(std::move(map)));
    return logic;
}

// On the 4 by 3 map, corners (1, 1) and (0, 0) fill columns [0, 3) and rows [0, 2); Save lists the
// cells row by row, one character each.
TEST(Fill, WholeRangeLeavesTheLastRowAndColumnAndRebuildsOnlyAtTheEnd) {
    auto logic = LogicWith(MapOf(4, 3, {}));
    const DkCollisionMap& cmap = *logic->CollisionMap();
    EXPECT_EQ(cmap.Paths().GetTree().Leaves().size(), 1u);
    std::string error;
    ASSERT_TRUE(logic->FillCollisionMap(1, 1, 0, 0, true, error));  // corners in any order
    EXPECT_EQ(cmap.Save(), "111011100000");
    EXPECT_EQ(cmap.Paths().GetTree().Leaves().size(), 1u);  // the old tree until the end
    logic->FillCollisionMapEnd();
    EXPECT_GT(logic->CollisionMap()->Paths().GetTree().Leaves().size(), 1u);
    // The rebuild closed the mixed one-row strip [2, 4) x [0, 1).
    EXPECT_EQ(cmap.Save(), "110011100000");

    // Equal columns fill nothing; a clear fill clears.
    ASSERT_TRUE(logic->FillCollisionMap(0.5f, 0, 0.5f, 1, true, error));
    // x 0.5 scales to 1.5, column 2, at both ends, so the column range is empty.
    EXPECT_EQ(cmap.Save(), "110011100000");
    // Columns 0 to round(1.02) = 1 and rows 0 to 1 cover only cell (0, 0), which is cleared.
    ASSERT_TRUE(logic->FillCollisionMap(0, 0, 0.34f, 0.5f, false, error));
    EXPECT_EQ(cmap.Save(), "010011100000");
}

// The coordinates are checked in the order sx, sy, ex, ey and only the first bad one is named,
// printed with six decimals: the first case also has sy = 2 out of range, yet -0.5 is shown.
TEST(Fill, FirstCoordinateOutsideTheRangeIsReportedAndNothingIsFilled) {
    auto logic = LogicWith(MapOf(4, 3, {}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float sx, sy, ex, ey; const char* shown; };
    const Case cases[] = {
        {-0.5f, 2, 1, 1, "-0.500000"},
        {0, 1.25f, 3, 1, "1.250000"},
        {0, 0, 1, -1, "-1.000000"},
        {nan, 0, 1, 1, "nan"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(logic->FillCollisionMap(c.sx, c.sy, c.ex, c.ey, true, error));
        EXPECT_EQ(error, std::string("Invalid coordinate ") + c.shown +
                             " for collision map fill (all coordinates should be in the range "
                             "[0, 1.000000]");
    }
    // A rejected fill writes no cell.
    EXPECT_EQ(logic->CollisionMap()->Save(), std::string(12, '0'));
}

// Save writes '1' or '0' per cell, row by row; Load needs at least one character per cell, ignores
// anything past that, and rebuilds the path finder on the new cells.
TEST(SaveLoad, TextRoundTripsAndAShortTextChangesNothing) {
    Reader read = FixtureReader("mask.col");
    auto cmap = std::make_shared<DkCollisionMap>(DkMap::CreateFromCOL(read));
    const std::string saved = cmap->Save();
    ASSERT_EQ(saved.size(), 35u);
    std::string expected;
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) expected += cmap->Map().Get(x, y) ? '1' : '0';
    EXPECT_EQ(saved, expected);

    std::string other(35, '1');
    other[3] = 'x';  // anything but "1" clears
    ASSERT_TRUE(cmap->Load(other));
    EXPECT_FALSE(cmap->Map().Get(3, 0));
    EXPECT_TRUE(cmap->Map().Get(6, 0));
    EXPECT_TRUE(cmap->Map().Get(0, 0));
    // Rebuilt on the new cells: (4, 0) shared a one-row strip with (3, 0) and was closed.
    EXPECT_FALSE(cmap->Map().Get(4, 0));
    EXPECT_GT(cmap->Paths().GetTree().Leaves().size(), 1u);

    EXPECT_FALSE(cmap->Load(saved.substr(0, 34)));
    EXPECT_FALSE(cmap->Map().Get(3, 0));  // unchanged
    ASSERT_TRUE(cmap->Load(saved + "trailing"));
    EXPECT_EQ(cmap->Save(), saved);
}

// Coordinates scale by 4, so (0.37, 0.37) rounds to cell (1, 1) and its east neighbour's point is
// (0.5, 0.25), about 0.18 away; from (0.25, 0.25) that point is 0.25 away, past the bound; on
// failure the point is left unchanged.
TEST(Snap, MovesToTheNearestWalkableNeighbourWithinTheBound) {
    // 5 x 5 map, cells a quarter apart. Cell (1, 1) is blocked.
    struct Case {
        const char* what;
        std::initializer_list<CellPos> walkable;
        float x, y;
        bool ok;
        float wantX, wantY;
    };
    const Case cases[] = {
        {"walkable cell keeps the point", {{1, 1}}, 0.3f, 0.3f, true, 0.3f, 0.3f},
        {"east neighbour, near its reference point", {{2, 1}}, 0.37f, 0.37f, true, 0.5f, 0.25f},
        {"east neighbour, beyond the bound", {{2, 1}}, 0.25f, 0.25f, false, 0.25f, 0.25f},
        {"east wins a tie with south", {{2, 1}, {1, 2}}, 0.37f, 0.37f, true, 0.5f, 0.25f},
        {"south alone", {{1, 2}}, 0.37f, 0.37f, true, 0.25f, 0.5f},
        {"nothing walkable", {}, 0.37f, 0.37f, false, 0.37f, 0.37f},
        {"only neighbours outside the map", {}, 0.0f, 0.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Each case builds its own mask so walkable cells never carry over.
        DkCollisionMap cmap(MapOf(5, 5, c.walkable));
        float x = c.x, y = c.y;
        EXPECT_EQ(cmap.Snap(x, y), c.ok) << c.what;
        EXPECT_FLOAT_EQ(x, c.wantX) << c.what;
        EXPECT_FLOAT_EQ(y, c.wantY) << c.what;
    }
}

TEST(ActiveAreas, CrossingsInAreaOrderAndWalkingOrder) {
    // "door": columns 2..4 of a 5 x 3 map; "room": all of a 4 x 2 map.
    auto door = MapOf(5, 3, {{2, 0}, {3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}});
    auto room = MapOf(4, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}});
    const std::vector<NamedArea> areas = {{"door", door}};

    // Arguments are the new point, then the old one; moving from x 0 (column 0) to x 1 (column 4)
    // enters the door.
    auto in = QueryActiveAreas(areas, 1.0f, 0.5f, 0.0f, 0.5f);  // new point first
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].name, "door");
    EXPECT_TRUE(in[0].enter);
    auto out = QueryActiveAreas(areas, 0.0f, 0.5f, 1.0f, 0.5f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].enter);
    // x 0.9 and x 0.95 both round to column 4, so no crossing is reported.
    EXPECT_TRUE(QueryActiveAreas(areas, 0.9f, 0.5f, 0.95f, 0.5f).empty());  // same cell, inside

    // A diagonal walk to the corner samples one step past its end cell, outside the map,
    // where nothing is set: the walk leaves the room there.
    const std::map<std::string, std::shared_ptr<DkMap>> byName = {{"room", room}, {"door", door}};
    // std::map iterates in key order, so "door" comes before "room" in the result.
    auto edge = QueryActiveAreas(byName, 1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].name, "door");
    EXPECT_TRUE(edge[0].enter);
    EXPECT_EQ(edge[1].name, "room");
    EXPECT_FALSE(edge[1].enter);
}

}  // namespace
}  // namespace kav
