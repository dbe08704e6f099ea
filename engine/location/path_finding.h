// Path finding over a collision map: a quad tree of uniformly walkable or blocked leaves,
// A* over the leaf graph, the leaf sequence turned into points through the shared edges, and
// two straightening passes with line-of-sight walks through the tree.
//
// Positions are in cell units: collision-map point (x, y) is ((W - 1) x, (H - 1) y); the
// cell of a position is (truncate(x + 0.5), truncate(y + 0.5)). All arithmetic is single
// precision, in a fixed order, so a path is the same on every build.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace kav {

class DkMap;

struct PathPoint {
    float x = 0, y = 0;
    bool operator==(const PathPoint&) const = default;
};

// One node of the quad tree. Leaves have no children; their A* state (parent, f, g, h, open,
// closed) lives in the path finder's arrays under the leaf's number.
struct Tree {
    uint32_t id = 0;    // creation order
    uint32_t leaf = 0;  // leaves only: number among the leaves, also in creation order
    Tree* children[4] = {nullptr, nullptr, nullptr, nullptr};
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // cells [x0, x1) x [y0, y1)
    bool free = false;
    // CentreX/Y() and Area() kept at creation for the search.
    int32_t centreX = 0, centreY = 0;
    float area = 0;
    // The leaves sharing an edge, in creation order, as leaf numbers:
    // QTree::Neighbours()[firstNeighbour .. firstNeighbour + neighbourCount).
    uint32_t firstNeighbour = 0, neighbourCount = 0;

    bool IsLeaf() const { return children[0] == nullptr; }
    bool Contains(int64_t column, int64_t row) const {
        return column >= x0 && column < x1 && row >= y0 && row < y1;
    }
    int32_t CentreX() const { return x0 + (x1 - x0) / 2; }
    int32_t CentreY() const { return y0 + (y1 - y0) / 2; }
    int64_t Area() const { return int64_t(x1 - x0) * (y1 - y0); }
};

// The quad tree of a map. Nodes come from blocks of 256 and never move.
class QTree {
public:
    // Builds the tree over `map`, clearing the cells of thin (1-cell) mixed strips in the map
    // itself, then the neighbour lists of every leaf. Maps wider or higher than 65535 cells,
    // or without cells, give an empty tree.
    explicit QTree(DkMap& map);
    QTree(const QTree&) = delete;
    QTree& operator=(const QTree&) = delete;

    const Tree* Root() const { return root_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    size_t NodeCount() const { return count_; }
    // Leaves in depth-first child order, which is their creation order.
    const std::vector<Tree*>& Leaves() const { return leaves_; }
    const std::vector<uint32_t>& Neighbours() const { return neighbours_; }
    // Leaf i's neighbours are Neighbours()[NeighbourStarts()[i] .. NeighbourStarts()[i + 1]).
    const std::vector<uint32_t>& NeighbourStarts() const { return starts_; }
    // The leaf holding the cell of position (x, y); null when no leaf does.
    const Tree* Lookup(float x, float y) const;
    // The leaf holding a cell: the one leaf that a descent from the root through the first
    // child containing the cell reaches, read from a table of the cells' leaves.
    const Tree* LookupCell(int64_t column, int64_t row) const {
        const int64_t leaf = LeafNumberAt(column, row);
        return leaf < 0 ? nullptr : leaves_[size_t(leaf)];
    }
    // The same as a leaf number; -1 outside the map.
    int64_t LeafNumberAt(int64_t column, int64_t row) const {
        if (column < 0 || row < 0 || column >= width_ || row >= height_) return -1;
        return cellLeaf_[size_t(row) * width_ + size_t(column)];
    }

private:
    Tree* NewNode(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);
    void Build(Tree* node, DkMap& map, const std::vector<uint32_t>& sums);
    void BuildNeighbours(Tree* leaf, std::vector<uint32_t>& found);
    void ScanRow(int64_t row, const Tree* leaf, std::vector<uint32_t>& found) const;
    void ScanColumn(int64_t column, const Tree* leaf, std::vector<uint32_t>& found) const;

    uint32_t width_ = 0, height_ = 0;
    std::vector<std::unique_ptr<Tree[]>> blocks_;
    size_t count_ = 0;
    Tree* root_ = nullptr;
    std::vector<Tree*> leaves_;
    std::vector<uint32_t> neighbours_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> cellLeaf_;  // leaf number of every cell, row-major
};

// The path finder of one collision map.
class PathFinding {
public:
    // Builds the tree over `map` (which the build may change, see QTree).
    explicit PathFinding(DkMap& map);

    const QTree& GetTree() const { return *tree_; }

    // A path from `start` to `end` (cell units) into `points` (cell units, starting with
    // `start`). False, with `points` empty, when a position lies in no leaf or no route exists.
    bool Search(PathPoint start, PathPoint end, std::vector<PathPoint>& points) const;

    // The same in collision-map coordinates (both in [0, 1]).
    bool ComputeMinPath(PathPoint start, PathPoint end, std::vector<PathPoint>& points) const;

    // The leaves of the cheapest route from the leaf of `start` to the leaf of `end` (empty
    // when there is none). Exposed for tests and the benchmark.
    std::vector<const kav::Tree*> SearchLeaves(PathPoint start, PathPoint end) const;
    // Whether the walk from `a` to `b` stays on free leaves.
    bool LineOfSight(PathPoint a, PathPoint b) const;

    // Edge cost between adjacent leaves: the centre distance split at the area ratio, each
    // part a thousand times dearer on a blocked leaf.
    static float Cost(const kav::Tree& a, const kav::Tree& b);
    static float Distance(const kav::Tree& a, const kav::Tree& b);

private:
    // What the search reads of a leaf, packed.
    struct LeafInfo {
        int32_t centreX, centreY;
        float area;
        bool free;
    };
    enum : uint8_t { kOpen = 1, kClosed = 2 };

    std::vector<PathPoint> LeavesToPoints(const std::vector<const kav::Tree*>& leaves,
                                          PathPoint start, PathPoint end) const;
    std::vector<PathPoint> Straighten(std::vector<PathPoint> points) const;
    void HeapPush(uint32_t leaf) const;
    uint32_t HeapPop() const;

    std::unique_ptr<QTree> tree_;
    std::vector<LeafInfo> info_;
    // A* state per leaf number. A leaf whose stamp is not the current search's reads as
    // reset: no parent, f = g = h = 0, neither open nor closed.
    mutable std::vector<float> f_, g_;
    mutable std::vector<int32_t> parent_;
    mutable std::vector<uint32_t> stamps_;
    mutable std::vector<uint8_t> state_;  // kOpen | kClosed
    mutable uint32_t stamp_ = 0;
    mutable std::vector<uint32_t> heap_;
};

}  // namespace kav
