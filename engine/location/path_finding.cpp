#include "location/path_finding.h"

#include <algorithm>
#include <cmath>

#include "location/location_maps.h"

namespace kav {

namespace {

constexpr size_t kBlockSize = 256;
constexpr float kBlockedFactor = 1000.0f;

// The cell of a position: truncate(v + 0.5), toward zero.
int64_t CellOfPosition(float v) {
    const float f = v + 0.5f;
    if (std::isnan(f)) return -1;
    if (f >= 1.0e9f) return int64_t(1e9);
    if (f <= -1.0e9f) return -int64_t(1e9);
    return int64_t(f);
}

// Walkable cells in [x0, x1) x [y0, y1) from the summed-area table (stride W + 1).
uint32_t CountWalkable(const std::vector<uint32_t>& sums, uint32_t stride, const Tree& r) {
    auto at = [&](uint32_t x, uint32_t y) { return sums[size_t(y) * stride + x]; };
    return at(r.x1, r.y1) - at(r.x0, r.y1) - at(r.x1, r.y0) + at(r.x0, r.y0);
}

}  // namespace

// ---- QTree -------------------------------------------------------------------------------

QTree::QTree(DkMap& map) : width_(map.Width()), height_(map.Height()) {
    if (width_ == 0 || height_ == 0 || width_ > 65535 || height_ > 65535) return;
    // Summed-area table of walkable cells, so a node's uniformity costs four reads. Cells a
    // thin leaf clears lie in that leaf alone, so the table stays right for the nodes after it.
    const uint32_t stride = width_ + 1;
    std::vector<uint32_t> sums(size_t(stride) * (height_ + 1), 0);
    const uint8_t* cells = map.Cells();
    for (uint32_t y = 0; y < height_; ++y) {
        uint32_t rowSum = 0;
        for (uint32_t x = 0; x < width_; ++x) {
            rowSum += cells[size_t(y) * width_ + x] ? 1 : 0;
            sums[size_t(y + 1) * stride + x + 1] = sums[size_t(y) * stride + x + 1] + rowSum;
        }
    }
    root_ = NewNode(0, 0, uint16_t(width_), uint16_t(height_));
    Build(root_, map, sums);
    sums = {};
    // The leaves tile the map, so every cell gets exactly one leaf.
    cellLeaf_.resize(size_t(width_) * height_);
    for (const Tree* leaf : leaves_)
        for (uint32_t y = leaf->y0; y < leaf->y1; ++y)
            std::fill_n(cellLeaf_.begin() + ptrdiff_t(size_t(y) * width_ + leaf->x0),
                        leaf->x1 - leaf->x0, leaf->leaf);
    std::vector<uint32_t> found;
    starts_.reserve(leaves_.size() + 1);
    for (Tree* leaf : leaves_) {
        BuildNeighbours(leaf, found);
        starts_.push_back(leaf->firstNeighbour);
    }
    starts_.push_back(uint32_t(neighbours_.size()));
}

Tree* QTree::NewNode(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
    if (count_ % kBlockSize == 0) blocks_.push_back(std::make_unique<Tree[]>(kBlockSize));
    Tree* node = &blocks_.back()[count_ % kBlockSize];
    node->id = uint32_t(count_++);
    node->x0 = x0;
    node->y0 = y0;
    node->x1 = x1;
    node->y1 = y1;
    node->centreX = node->CentreX();
    node->centreY = node->CentreY();
    node->area = float(node->Area());
    return node;
}

void QTree::Build(Tree* node, DkMap& map, const std::vector<uint32_t>& sums) {
    const uint32_t w = node->x1 - node->x0, h = node->y1 - node->y0;
    const uint32_t walkable = CountWalkable(sums, width_ + 1, *node);
    const uint32_t area = w * h;
    if (w < 2 || h < 2) {
        // A thin strip is never split: unless it is wholly walkable it is closed off.
        node->free = walkable == area;
        if (!node->free)
            for (uint32_t y = node->y0; y < node->y1; ++y)
                for (uint32_t x = node->x0; x < node->x1; ++x) map.Set(x, y, false);
        node->leaf = uint32_t(leaves_.size());
        leaves_.push_back(node);
        return;
    }
    if (walkable == 0 || walkable == area) {
        node->free = walkable == area;
        node->leaf = uint32_t(leaves_.size());
        leaves_.push_back(node);
        return;
    }
    const uint16_t x0 = node->x0, y0 = node->y0, x1 = node->x1, y1 = node->y1;
    const uint16_t mx = uint16_t(x0 + w / 2), my = uint16_t(y0 + h / 2);
    const uint16_t rects[4][4] = {
        {mx, y0, x1, my}, {x0, y0, mx, my}, {x0, my, mx, y1}, {mx, my, x1, y1}};
    for (int i = 0; i < 4; ++i) {
        Tree* child = NewNode(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
        node->children[i] = child;
        Build(child, map, sums);
    }
}

const Tree* QTree::Lookup(float x, float y) const {
    return LookupCell(CellOfPosition(x), CellOfPosition(y));
}

// A row scan stops short of the map's last column (and a column scan of its last row) when
// the leaf reaches the map's edge.
void QTree::ScanRow(int64_t row, const Tree* leaf, std::vector<uint32_t>& found) const {
    int64_t x = leaf->x0;
    const int64_t stop = leaf->x1 < width_ ? leaf->x1 : int64_t(width_) - 1;
    if (x >= stop) return;
    do {
        const Tree* n = LookupCell(x, row);
        if (!n) return;
        found.push_back(n->leaf);
        x = n->x1;
    } while (x < stop);
}

void QTree::ScanColumn(int64_t column, const Tree* leaf, std::vector<uint32_t>& found) const {
    int64_t y = leaf->y0;
    const int64_t stop = leaf->y1 < height_ ? leaf->y1 : int64_t(height_) - 1;
    if (y >= stop) return;
    do {
        const Tree* n = LookupCell(column, y);
        if (!n) return;
        found.push_back(n->leaf);
        y = n->y1;
    } while (y < stop);
}

void QTree::BuildNeighbours(Tree* leaf, std::vector<uint32_t>& found) {
    found.clear();
    if (leaf->y0 > 0) ScanRow(leaf->y0 - 1, leaf, found);
    if (leaf->y1 < height_) ScanRow(leaf->y1, leaf, found);
    if (leaf->x0 > 0) ScanColumn(leaf->x0 - 1, leaf, found);
    if (leaf->x1 < width_) ScanColumn(leaf->x1, leaf, found);
    // Leaf numbers follow creation order, so sorting them orders the set by identity.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    leaf->firstNeighbour = uint32_t(neighbours_.size());
    leaf->neighbourCount = uint32_t(found.size());
    neighbours_.insert(neighbours_.end(), found.begin(), found.end());
}

// ---- PathFinding -------------------------------------------------------------------------

PathFinding::PathFinding(DkMap& map) : tree_(std::make_unique<QTree>(map)) {
    info_.reserve(tree_->Leaves().size());
    for (const Tree* leaf : tree_->Leaves())
        info_.push_back({leaf->centreX, leaf->centreY, leaf->area, leaf->free});
    const size_t n = info_.size();
    f_.resize(n);
    g_.resize(n);
    parent_.resize(n);
    stamps_.resize(n);
    state_.resize(n);
}

namespace {

template <class Leaf>
inline float CentreDistance(const Leaf& a, const Leaf& b) {
    const float dx = float(b.centreX - a.centreX);
    const float dy = float(b.centreY - a.centreY);
    return std::sqrt(dx * dx + dy * dy);
}

template <class Leaf>
inline float EdgeCost(const Leaf& a, const Leaf& b) {
    const float t = CentreDistance(a, b);
    const float u = t * a.area / (a.area + b.area);
    return (a.free ? u : kBlockedFactor * u) + (b.free ? t - u : kBlockedFactor * (t - u));
}

}  // namespace

float PathFinding::Distance(const kav::Tree& a, const kav::Tree& b) { return CentreDistance(a, b); }
float PathFinding::Cost(const kav::Tree& a, const kav::Tree& b) { return EdgeCost(a, b); }

// The open list: a binary min-heap on f whose pop moves the hole down to the bottom first
// (the smaller child moving up, the right one on ties), takes a lone left child, and then
// lifts the former last element into the hole.
void PathFinding::HeapPush(uint32_t value) const {
    const float* fs = f_.data();
    const float f = fs[value];
    heap_.push_back(value);
    ptrdiff_t hole = ptrdiff_t(heap_.size()) - 1;
    ptrdiff_t parent = (hole - 1) / 2;
    while (hole > 0 && fs[heap_[parent]] > f) {
        heap_[hole] = heap_[parent];
        hole = parent;
        parent = (hole - 1) / 2;
    }
    heap_[hole] = value;
}

uint32_t PathFinding::HeapPop() const {
    const float* fs = f_.data();
    const uint32_t top = heap_[0];
    const uint32_t value = heap_.back();
    const ptrdiff_t len = ptrdiff_t(heap_.size()) - 1;
    ptrdiff_t hole = 0, child = 0;
    while (child < (len - 1) / 2) {
        child = 2 * (child + 1);
        if (fs[heap_[child]] > fs[heap_[child - 1]]) --child;
        heap_[hole] = heap_[child];
        hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
        child = 2 * (child + 1);
        heap_[hole] = heap_[child - 1];
        hole = child - 1;
    }
    const float f = fs[value];
    ptrdiff_t parent = (hole - 1) / 2;
    while (hole > 0 && fs[heap_[parent]] > f) {
        heap_[hole] = heap_[parent];
        hole = parent;
        parent = (hole - 1) / 2;
    }
    heap_[hole] = value;
    heap_.pop_back();
    return top;
}

std::vector<const Tree*> PathFinding::SearchLeaves(PathPoint start, PathPoint end) const {
    const Tree* startLeaf = tree_->Lookup(start.x, start.y);
    const Tree* goalLeaf = tree_->Lookup(end.x, end.y);
    if (!startLeaf || !goalLeaf) return {};

    if (++stamp_ == 0) {  // the stamps wrapped: reset them all once
        std::fill(stamps_.begin(), stamps_.end(), 0);
        stamp_ = 1;
    }
    const uint32_t stamp = stamp_;
    float* const f = f_.data();
    float* const g = g_.data();
    int32_t* const parent = parent_.data();
    uint32_t* const stamps = stamps_.data();
    uint8_t* const state = state_.data();
    const LeafInfo* const info = info_.data();
    const uint32_t* const neighbours = tree_->Neighbours().data();
    const uint32_t* const starts = tree_->NeighbourStarts().data();
    auto touch = [&](uint32_t i) {
        if (stamps[i] != stamp) {
            stamps[i] = stamp;
            f[i] = g[i] = 0;
            parent[i] = -1;
            state[i] = 0;
        }
    };
    const uint32_t s = startLeaf->leaf, goal = goalLeaf->leaf;
    const LeafInfo& goalInfo = info[goal];
    heap_.clear();
    touch(s);
    g[s] = 0;
    f[s] = CentreDistance(info[s], goalInfo);  // h; f = h + 0
    HeapPush(s);
    state[s] = kOpen;
    while (!heap_.empty()) {
        const uint32_t n = HeapPop();
        state[n] &= uint8_t(~kOpen);
        if (n == goal) {
            const std::vector<Tree*>& leaves = tree_->Leaves();
            std::vector<const Tree*> route;
            for (int32_t at = int32_t(goal); at >= 0 && route.size() <= leaves.size();
                 at = parent[at])
                route.push_back(leaves[size_t(at)]);
            std::reverse(route.begin(), route.end());
            return route;
        }
        const LeafInfo& from = info[n];
        const float gn = g[n];
        for (uint32_t k = starts[n], kEnd = starts[n + 1]; k < kEnd; ++k) {
            const uint32_t m = neighbours[k];
            touch(m);
            const float c = gn + EdgeCost(from, info[m]);
            if (state[m] == 0 || c < g[m]) {
                parent[m] = int32_t(n);
                g[m] = c;
                f[m] = CentreDistance(info[m], goalInfo) + c;  // h + g
                // No longer closed; pushed unless already in the heap, where it keeps its
                // place even though its f dropped.
                if (!(state[m] & kOpen)) HeapPush(m);
                state[m] = kOpen;
            }
        }
        state[n] |= kClosed;
    }
    return {};
}

std::vector<PathPoint> PathFinding::LeavesToPoints(const std::vector<const Tree*>& leaves,
                                                   PathPoint start, PathPoint end) const {
    std::vector<PathPoint> points;
    points.push_back(start);
    const Tree* first = leaves.front();
    points.push_back({float(first->CentreX()), float(first->CentreY())});
    PathPoint portal;
    for (size_t i = 1; i < leaves.size(); ++i) {
        const Tree& a = *leaves[i - 1];
        const Tree& b = *leaves[i];
        if (!b.free) break;
        if (a.x1 == b.x0 || a.x0 == b.x1) {
            portal.x = float(a.x1 == b.x0 ? a.x1 : a.x0);
            portal.y = float((std::max(a.y0, b.y0) + std::min(a.y1, b.y1)) / 2);
        } else if (a.y1 == b.y0 || a.y0 == b.y1) {
            portal.y = float(a.y1 == b.y0 ? a.y1 : a.y0);
            portal.x = float((std::max(a.x0, b.x0) + std::min(a.x1, b.x1)) / 2);
        }
        points.push_back(portal);
        points.push_back({float(b.CentreX()), float(b.CentreY())});
    }
    if (leaves.back()->free) points.push_back(end);
    return points;
}

bool PathFinding::LineOfSight(PathPoint a, PathPoint b) const {
    int64_t leaf = tree_->LeafNumberAt(CellOfPosition(a.x), CellOfPosition(a.y));
    if (leaf < 0 || !info_[size_t(leaf)].free) return false;
    if (a == b) return true;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return true;  // closer than float can tell apart
    const float stepX = dx / length, stepY = dy / length;
    float px = a.x, py = a.y;
    // One step per cell length; the bound only guards against a walk that rounding could
    // keep from passing its end.
    const int64_t maxSteps = int64_t(length) + 4;
    for (int64_t step = 0; step < maxSteps; ++step) {
        // A cell outside the current leaf: the leaf there must be free too.
        const int64_t here = tree_->LeafNumberAt(CellOfPosition(px), CellOfPosition(py));
        if (here != leaf) {
            if (here < 0 || !info_[size_t(here)].free) return false;
            leaf = here;
        }
        px += stepX;
        py += stepY;
        if (!((b.x - px) * dx + (b.y - py) * dy > 0)) return true;
    }
    return true;
}

std::vector<PathPoint> PathFinding::Straighten(std::vector<PathPoint> list) const {
    // Pass 1, from the end backwards: each point keeps only the earliest earlier point that
    // sees it.
    std::vector<PathPoint> reversed;
    while (!list.empty()) {
        const PathPoint last = list.back();
        list.pop_back();
        reversed.push_back(last);
        for (size_t i = 0; i < list.size(); ++i)
            if (LineOfSight(list[i], last)) {
                list.resize(i + 1);
                break;
            }
    }
    // Pass 2: the path ends at the first segment that is not clear.
    std::vector<PathPoint> path;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
        if (!path.empty() && !LineOfSight(path.back(), *it)) break;
        path.push_back(*it);
    }
    return path;
}

bool PathFinding::Search(PathPoint start, PathPoint end, std::vector<PathPoint>& points) const {
    points.clear();
    const std::vector<const Tree*> leaves = SearchLeaves(start, end);
    if (leaves.empty()) return false;
    points = Straighten(LeavesToPoints(leaves, start, end));
    return true;
}

bool PathFinding::ComputeMinPath(PathPoint start, PathPoint end,
                                 std::vector<PathPoint>& points) const {
    points.clear();
    if (tree_->Width() < 2 || tree_->Height() < 2) return false;  // no cell rule
    const float sw = float(tree_->Width() - 1), sh = float(tree_->Height() - 1);
    if (!Search({sw * start.x, sh * start.y}, {sw * end.x, sh * end.y}, points)) return false;
    for (PathPoint& p : points) p = {p.x / sw, p.y / sh};
    return true;
}

}  // namespace kav
