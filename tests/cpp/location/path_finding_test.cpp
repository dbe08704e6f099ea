#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "location/location_maps.h"
#include "location/path_finding.h"

namespace kav {
namespace {

float FromBits(const std::string& hex) {
    const uint32_t bits = uint32_t(std::stoul(hex, nullptr, 16));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Rows of '#' (walkable) and '.' (blocked).
std::shared_ptr<DkMap> Parse(std::initializer_list<const char*> rows) {
    const uint32_t h = uint32_t(rows.size()), w = uint32_t(std::strlen(*rows.begin()));
    auto map = std::make_shared<DkMap>(w, h);
    uint32_t y = 0;
    for (const char* row : rows) {
        for (uint32_t x = 0; x < w; ++x) map->Set(x, y, row[x] == '#');
        ++y;
    }
    return map;
}

std::vector<PathPoint> Path(const DkCollisionMap& cmap, PathPoint a, PathPoint b) {
    std::vector<PathPoint> points;
    cmap.Paths().Search(a, b, points);
    return points;
}

// The engine's path finder against the reference of path_reference.py over a table of random
// maps: the cleared cells after the build and every path, point for point, bit for bit.
TEST(PathFinding, MatchesTheReferenceOnRandomMaps) {
    std::ifstream in(test::Fixture("paths.txt"));
    ASSERT_TRUE(in) << "paths.txt";
    std::string line;
    std::shared_ptr<DkCollisionMap> cmap;
    std::string mapName;
    int maps = 0, paths = 0, found = 0, multi = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "map") {
            s >> mapName;
            Reader read = test::FixtureReader(mapName);
            auto map = DkMap::CreateFromCOL(read);
            ASSERT_TRUE(map) << mapName;
            cmap = std::make_shared<DkCollisionMap>(map);
            ++maps;
        } else if (kind == "cleared") {
            std::string cells;
            s >> cells;
            EXPECT_EQ(cmap->Save(), cells) << mapName;
        } else if (kind == "path") {
            std::string sx, sy, ex, ey, colon, count;
            s >> sx >> sy >> ex >> ey >> colon >> count;
            const PathPoint start{FromBits(sx), FromBits(sy)}, end{FromBits(ex), FromBits(ey)};
            std::vector<PathPoint> got;
            const bool ok = cmap->Paths().ComputeMinPath(start, end, got);
            ++paths;
            if (count == "none") {
                EXPECT_FALSE(ok) << mapName << " " << line;
                EXPECT_TRUE(got.empty());
                continue;
            }
            ++found;
            std::vector<PathPoint> want(std::stoul(count));
            for (PathPoint& p : want) {
                std::string x, y;
                s >> x >> y;
                p = {FromBits(x), FromBits(y)};
            }
            if (want.size() > 2) ++multi;
            EXPECT_TRUE(ok) << mapName << " " << line;
            ASSERT_EQ(got.size(), want.size()) << mapName << " " << line;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].x, want[i].x) << mapName << " point " << i << " " << line;
                EXPECT_EQ(got[i].y, want[i].y) << mapName << " point " << i << " " << line;
            }
        }
    }
    EXPECT_EQ(maps, 60);
    // The table must exercise real routes, not only straight lines.
    EXPECT_GT(found, paths / 2);
    EXPECT_GT(multi, 40);
}

TEST(QTree, ChildrenAreMadeEastNorthFirstAndLeavesKnowTheirNeighboursInCreationOrder) {
    auto map = Parse({"##..",
                      "##..",
                      "####",
                      "####"});
    QTree tree(*map);
    const Tree* root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    const uint16_t want[4][4] = {{2, 0, 4, 2}, {0, 0, 2, 2}, {0, 2, 2, 4}, {2, 2, 4, 4}};
    for (int i = 0; i < 4; ++i) {
        const Tree* c = root->children[i];
        EXPECT_TRUE(c->IsLeaf());
        EXPECT_EQ(c->id, uint32_t(i + 1));
        EXPECT_EQ((std::array<int, 4>{c->x0, c->y0, c->x1, c->y1}),
                  (std::array<int, 4>{want[i][0], want[i][1], want[i][2], want[i][3]}));
        EXPECT_EQ(c->free, i != 0);
    }
    // Child 2 (bottom left) scans the row above and the column to its right.
    const Tree* c2 = root->children[2];
    ASSERT_EQ(c2->neighbourCount, 2u);
    EXPECT_EQ(tree.Neighbours()[c2->firstNeighbour], root->children[1]->leaf);
    EXPECT_EQ(tree.Neighbours()[c2->firstNeighbour + 1], root->children[3]->leaf);
    // A row scan of a leaf at the map's right edge stops short of the last column: child 0
    // reaches x = 4 = W, so it scans row 2 only up to column 3 and finds child 3 once.
    const Tree* c0 = root->children[0];
    ASSERT_EQ(c0->neighbourCount, 2u);
}

TEST(QTree, ThinMixedStripsAreClearedInTheMapItself) {
    // A one-cell-wide walkable corridor: the 3-wide map splits into a 1-wide strip and a
    // 2-wide half; the strip holds both blocked and walkable cells and is closed off.
    auto map = Parse({"#.#",
                      "#.#",
                      "###",
                      "###"});
    DkCollisionMap cmap(map);
    EXPECT_EQ(cmap.Save(), "101101111111");
    // Whole walkable strips stay.
    DkCollisionMap open(Parse({"###", "###"}));
    EXPECT_EQ(open.Save(), "111111");
}

TEST(PathFinding, EdgeCasesOfRoutesAndSight) {
    DkCollisionMap cmap(Parse({"########",
                               "########",
                               "####....",
                               "####....",
                               "########",
                               "########",
                               "########",
                               "########"}));
    const PathFinding& paths = cmap.Paths();
    // Same free leaf: exactly start and end.
    auto same = Path(cmap, {0.2f, 0.3f}, {1.1f, 1.4f});
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0], (PathPoint{0.2f, 0.3f}));
    EXPECT_EQ(same[1], (PathPoint{1.1f, 1.4f}));
    // A straight unobstructed line across leaves: two points.
    auto straight = Path(cmap, {0.0f, 0.0f}, {0.0f, 7.0f});
    ASSERT_EQ(straight.size(), 2u);
    // Around the block: more than two points, first the start and last the end.
    auto around = Path(cmap, {7.0f, 1.0f}, {7.0f, 5.0f});
    ASSERT_GT(around.size(), 2u);
    EXPECT_EQ(around.front(), (PathPoint{7.0f, 1.0f}));
    EXPECT_EQ(around.back(), (PathPoint{7.0f, 5.0f}));
    for (size_t i = 1; i < around.size(); ++i)
        EXPECT_TRUE(paths.LineOfSight(around[i - 1], around[i]));
    // The end in a blocked area: the route stops at the last free leaf.
    auto blocked = Path(cmap, {1.0f, 1.0f}, {6.0f, 2.5f});
    ASSERT_FALSE(blocked.empty());
    EXPECT_NE(blocked.back(), (PathPoint{6.0f, 2.5f}));
    EXPECT_TRUE(paths.GetTree().Lookup(blocked.back().x, blocked.back().y)->free);
    // Sight to the same point: clear from a free leaf, never from a blocked one.
    EXPECT_TRUE(paths.LineOfSight({1, 1}, {1, 1}));
    EXPECT_FALSE(paths.LineOfSight({5, 2}, {5, 2}));
    EXPECT_FALSE(paths.LineOfSight({3, 2}, {7, 3}));
    // A position in no leaf: no path at all.
    std::vector<PathPoint> none{{1, 1}};
    EXPECT_FALSE(paths.Search({-5.0f, 1.0f}, {1, 1}, none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(paths.Search({1, 1}, {1, 40.0f}, none));
}

TEST(PathFinding, BlockedLeavesArePassableAtAThousandTimesTheCost) {
    auto map = Parse({"##..", "##..", "####", "####"});
    QTree tree(*map);
    const Tree& blocked = *tree.Root()->children[0];
    const Tree& freeLeaf = *tree.Root()->children[1];
    const float t = PathFinding::Distance(freeLeaf, blocked);
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(PathFinding::Cost(freeLeaf, blocked), 1.0f + 1000.0f);
    EXPECT_FLOAT_EQ(PathFinding::Cost(blocked, freeLeaf), 1000.0f + 1.0f);
    EXPECT_FLOAT_EQ(PathFinding::Cost(freeLeaf, *tree.Root()->children[2]), 2.0f);
}

TEST(PathFinding, MapsWithoutACellRuleHaveNoPaths) {
    DkMap one(1, 1);
    one.Set(0, 0, true);
    PathFinding paths(one);
    std::vector<PathPoint> points;
    EXPECT_FALSE(paths.ComputeMinPath({0, 0}, {1, 1}, points));
    EXPECT_TRUE(points.empty());
    DkMap empty(0, 0);
    PathFinding none(empty);
    EXPECT_EQ(none.GetTree().Root(), nullptr);
    EXPECT_FALSE(none.Search({0, 0}, {0, 0}, points));
}

}  // namespace
}  // namespace kav
