// Path finding on a realistic floor:
//   build   the quad tree of a 1024 x 1024 floor (rooms, walls with doors, furniture, round
//           tables) rebuilt after a FillCollisionMap edit, as FillCollisionMapEnd does
//   query   ComputeMinPath for 1,000 random walkable pairs, against a flat-array search of
//           the same leaf graph written here (leaf records in arrays, neighbour indices in one
//           array, a cell -> leaf table, nodes reset by generation stamps); both must give the
//           same points. Goal: engine / flat <= 1.2
//   worst   the same comparison on a floor strewn with small obstacles (many small leaves)
// Run: ./bench_path_finding [pairs]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "location/location_maps.h"
#include "location/path_finding.h"

namespace {

using kav::DkCollisionMap;
using kav::DkMap;
using kav::PathPoint;
using kav::Tree;

// Monotonic seconds, so a clock change during a round cannot distort the measured interval.
double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Linear congruential generator modulo 2^32. A fixed seed gives the same floors and the same query
// pairs on every run, so the engine and the flat search always see identical inputs.
struct Rng {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    // Returns a value in the half-open range [lo, hi), taken from the upper 24 bits because this
    // generator's low bits cycle with short periods. hi must exceed lo; for example, Range(1, 3)
    // gives 1 or 2.
    int Range(int lo, int hi) { return lo + int((Next() >> 8) % uint32_t(hi - lo)); }
    // Divides the upper 24 bits by 2^24, so the result lies in [0, 1) and never reaches 1.
    float Unit() { return (Next() >> 8) / 16777216.0f; }
};

// Sets the half-open rectangle [x0, x1) x [y0, y1) to v, clipped to the map, so bounds past an
// edge are cut back rather than indexed.
void FillRect(DkMap& m, int x0, int y0, int x1, int y1, bool v) {
    for (int y = std::max(0, y0); y < std::min<int>(m.Height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min<int>(m.Width(), x1); ++x) m.Set(x, y, v);
}

// A 4 x 4 grid of rooms with thick walls, two or three doors per wall, furniture and tables.
std::shared_ptr<DkMap> RealisticFloor() {
    const int n = 1024;
    auto m = std::make_shared<DkMap>(n, n);
    FillRect(*m, 8, 8, n - 8, n - 8, true);
    Rng rng{7};
    // Room pitch inside the 8-cell border is (1024 - 16) / 4 = 252. The inner walls therefore
    // centre on 260, 512 and 764, each 6 cells thick.
    const int room = (n - 16) / 4;
    for (int i = 1; i < 4; ++i) {
        const int at = 8 + i * room;
        FillRect(*m, at - 3, 0, at + 3, n, false);  // vertical wall
        FillRect(*m, 0, at - 3, n, at + 3, false);  // horizontal wall
    }
    // Adds doors: for each inner wall line and each of the four segments along it, Range(1, 3)
    // doors at 20 to 211 cells into the segment, each 12 to 27 cells wide.
    for (int i = 1; i < 4; ++i) {
        const int at = 8 + i * room;
        for (int r = 0; r < 4; ++r) {
            const int base = 8 + r * room;
            for (int d = 0, doors = rng.Range(1, 3); d < doors; ++d) {
                const int p = base + rng.Range(20, room - 40), w = rng.Range(12, 28);
                // The same p and w cut the vertical wall at x = at and the horizontal wall at y =
                // at, so both walls of this line get a door at the same place.
                FillRect(*m, at - 3, p, at + 3, p + w, true);
                FillRect(*m, p, at - 3, p + w, at + 3, true);
            }
        }
    }
    for (int ry = 0; ry < 4; ++ry)
        for (int rx = 0; rx < 4; ++rx) {
            // The interior of room (rx, ry) is a 10-cell margin inside the pitch, which leaves
            // size = 232 cells.
            const int bx = 8 + rx * room + 10, by = 8 + ry * room + 10, size = room - 20;
            for (int k = rng.Range(4, 9); k > 0; --k) {  // furniture
                // Offsets below size - 50 = 182, plus extents under 50, keep each piece inside the
                // room's interior.
                const int x = bx + rng.Range(0, size - 50), y = by + rng.Range(0, size - 50);
                FillRect(*m, x, y, x + rng.Range(6, 50), y + rng.Range(6, 40), false);
            }
            for (int k = rng.Range(1, 4); k > 0; --k) {  // round tables
                // Centres stay 20 cells from the interior edge and radii run from 5 to 15, so the
                // disc never leaves the map and m->Set needs no clipping.
                const int cx = bx + rng.Range(20, size - 20), cy = by + rng.Range(20, size - 20);
                const int r = rng.Range(5, 16);
                for (int y = -r; y <= r; ++y)
                    for (int x = -r; x <= r; ++x)
                        if (x * x + y * y <= r * r) m->Set(cx + x, cy + y, false);
            }
        }
    return m;
}

// Many small obstacles: 3 x 3 stones on a jittered 12-cell grid, and a few walls.
std::shared_ptr<DkMap> StonyFloor() {
    const int n = 1024;
    auto m = std::make_shared<DkMap>(n, n);
    // Starts all walkable; only the stones below are cut out.
    FillRect(*m, 0, 0, n, n, true);
    Rng rng{11};
    for (int y = 4; y < n - 8; y += 12)
        for (int x = 4; x < n - 8; x += 12) {
            // Jitter is 0 to 5 cells, so neighbouring stones stay at least 12 - 5 - 3 = 4 cells
            // apart. The last stone ends by cell 1020, inside the 1024-cell map.
            const int ox = x + rng.Range(0, 6), oy = y + rng.Range(0, 6);
            FillRect(*m, ox, oy, ox + 3, oy + 3, false);
        }
    return m;
}

// ---- the flat-array search of the same leaf graph ---------------------------------------

class FlatPaths {
public:
    // Flattens the tree into arrays indexed by each leaf's position in id order: rectangle, free
    // flag, centre and area per leaf. Neighbours are stored in compressed rows, so leaf i's
    // neighbours are nbr_[first_[i]] up to nbr_[first_[i + 1]]. A per-cell table names the leaf
    // covering each cell. The search arrays are sized once here and reset lazily per query.
    explicit FlatPaths(const kav::QTree& tree) : w_(tree.Width()), h_(tree.Height()) {
        const auto& leaves = tree.Leaves();
        // Leaves in creation order, so neighbour lists keep their order as indices.
        std::vector<const Tree*> byId(leaves.begin(), leaves.end());
        std::sort(byId.begin(), byId.end(), [](auto a, auto b) { return a->id < b->id; });
        std::unordered_map<uint32_t, int32_t> index;  // leaf number -> index here
        // Neighbour lists hold leaf numbers, not positions; this table translates them.
        for (size_t i = 0; i < byId.size(); ++i) index[byId[i]->leaf] = int32_t(i);
        const size_t n = byId.size();
        rect_.resize(n);
        free_.resize(n);
        cx_.resize(n);
        cy_.resize(n);
        area_.resize(n);
        // Has one extra entry so first_[i + 1] also bounds the last leaf's neighbours.
        first_.resize(n + 1);
        f_.assign(n, 0);
        g_.assign(n, 0);
        parent_.assign(n, -1);
        state_.assign(n, 0);
        stamp_.assign(n, 0);
        // Stores one int32 per cell (4 MiB for 1024 x 1024). A value of -1 marks a cell no leaf
        // covers, which LeafCell reports as off the graph.
        cellLeaf_.assign(size_t(w_) * h_, -1);
        for (size_t i = 0; i < n; ++i) {
            const Tree& t = *byId[i];
            rect_[i] = {t.x0, t.y0, t.x1, t.y1};
            free_[i] = t.free;
            cx_[i] = t.CentreX();
            cy_[i] = t.CentreY();
            area_[i] = float(t.Area());
            first_[i] = int32_t(nbr_.size());
            for (uint32_t k = 0; k < t.neighbourCount; ++k)
                nbr_.push_back(index[tree.Neighbours()[t.firstNeighbour + k]]);
            // Each leaf writes its own cells, so finding the leaf under a point is a single array
            // read instead of a tree descent.
            for (int y = t.y0; y < t.y1; ++y)
                for (int x = t.x0; x < t.x1; ++x) cellLeaf_[size_t(y) * w_ + x] = int32_t(i);
        }
        first_[n] = int32_t(nbr_.size());
    }

    // Takes points in [0, 1] and scales them to cell coordinates by (width - 1) and (height - 1).
    // It searches the leaf graph and lays a polyline through leaf centres and the midpoints of
    // shared edges. It then smooths the polyline by line of sight and scales the result back to
    // [0, 1]. Returns false only when an end lies outside every leaf or no route exists.
    bool ComputeMinPath(PathPoint s, PathPoint e, std::vector<PathPoint>& out) {
        out.clear();
        const float sw = float(w_ - 1), sh = float(h_ - 1);
        const PathPoint a{sw * s.x, sh * s.y}, b{sw * e.x, sh * e.y};
        // For 0.5 on a 1024-wide floor: 0.5 x 1023 = 511.5, which Leaf rounds to cell 512.
        const int32_t ls = Leaf(a.x, a.y), lg = Leaf(b.x, b.y);
        if (ls < 0 || lg < 0) return false;
        if (!Search(ls, lg)) return false;
        std::vector<PathPoint> pts;
        pts.push_back(a);
        pts.push_back({float(cx_[route_[0]]), float(cy_[route_[0]])});
        PathPoint portal;
        for (size_t i = 1; i < route_.size(); ++i) {
            const auto& ra = rect_[route_[i - 1]];
            const auto& rb = rect_[route_[i]];
            // The polyline stops before the first blocked leaf on the route. Cost makes such
            // leaves 1000 times dearer, so the route enters one only when every free alternative
            // costs more.
            if (!free_[route_[i]]) break;
            // For leaves sharing a vertical edge, the portal sits on that x at the integer
            // midpoint of the overlapping y span. For y spans 0..64 and 32..128, the overlap is
            // 32..64 and the portal y is 48.
            if (ra.x1 == rb.x0 || ra.x0 == rb.x1) {
                portal = {float(ra.x1 == rb.x0 ? ra.x1 : ra.x0),
                          float((std::max(ra.y0, rb.y0) + std::min(ra.y1, rb.y1)) / 2)};
            } else if (ra.y1 == rb.y0 || ra.y0 == rb.y1) {
                portal = {float((std::max(ra.x0, rb.x0) + std::min(ra.x1, rb.x1)) / 2),
                          float(ra.y1 == rb.y0 ? ra.y1 : ra.y0)};
            }
            pts.push_back(portal);
            pts.push_back({float(cx_[route_[i]]), float(cy_[route_[i]])});
        }
        // The goal point itself is added only when its leaf is free.
        if (free_[lg]) pts.push_back(b);
        // Backward pass: take the last point, then cut the list just after the earliest point that
        // sees it, skipping everything between. For start, centre, portal, centre, goal, where the
        // start sees the goal, rev becomes goal, start.
        std::vector<PathPoint> rev;
        while (!pts.empty()) {
            const PathPoint last = pts.back();
            pts.pop_back();
            rev.push_back(last);
            for (size_t i = 0; i < pts.size(); ++i)
                if (Sight(pts[i], last)) {
                    pts.resize(i + 1);
                    break;
                }
        }
        // Forward pass from the start: keep points while each is visible from the one before,
        // stopping at the first that is not. The start is always kept, so a start in a blocked
        // leaf yields a one-point path.
        for (auto it = rev.rbegin(); it != rev.rend(); ++it) {
            if (!out.empty() && !Sight(out.back(), *it)) break;
            out.push_back(*it);
        }
        // Scales back to [0, 1] by the same (width - 1) and (height - 1) factors.
        for (PathPoint& p : out) p = {p.x / sw, p.y / sh};
        return true;
    }

private:
    struct Rect { int32_t x0, y0, x1, y1; };
    enum : uint8_t { kOpen = 1, kClosed = 2 };

    // Checks bounds before indexing, so points off the floor give -1.
    int32_t LeafCell(int64_t c, int64_t r) const {
        if (c < 0 || r < 0 || c >= w_ || r >= h_) return -1;
        return cellLeaf_[size_t(r) * w_ + size_t(c)];
    }
    // Finds the nearest cell by adding 0.5 and truncating.
    int32_t Leaf(float x, float y) const { return LeafCell(int64_t(x + 0.5f), int64_t(y + 0.5f)); }

    // Gives the straight distance between leaf centres, used both for edge costs and as the A*
    // estimate to the goal.
    float Dist(int32_t a, int32_t b) const {
        const float dx = float(cx_[b] - cx_[a]), dy = float(cy_[b] - cy_[a]);
        return std::sqrt(dx * dx + dy * dy);
    }
    // Splits the centre-to-centre segment between the two leaves in proportion to their areas,
    // charging each part 1000 times over when its leaf is blocked. Example: t = 10 with areas 300
    // and 100 gives 7.5 in a and 2.5 in b. With b blocked, the cost is 7.5 + 2500 = 2507.5.
    float Cost(int32_t a, int32_t b) const {
        const float t = Dist(a, b);
        const float u = t * area_[a] / (area_[a] + area_[b]);
        return (free_[a] ? u : 1000.0f * u) + (free_[b] ? t - u : 1000.0f * (t - u));
    }
    // Uses generation stamps: a node's search fields are reset the first time a search touches it.
    // A query therefore spends nothing on leaves it never reaches, instead of clearing every
    // array.
    void Touch(int32_t n) {
        if (stamp_[n] != gen_) {
            stamp_[n] = gen_;
            f_[n] = g_[n] = 0;
            parent_[n] = -1;
            state_[n] = 0;
        }
    }
    // Binary min-heap on f_, sifted up by moving a hole rather than swapping. f_[v] must be set
    // before the push.
    void Push(int32_t v) {
        heap_.push_back(v);
        ptrdiff_t hole = ptrdiff_t(heap_.size()) - 1, parent = (hole - 1) / 2;
        while (hole > 0 && f_[heap_[parent]] > f_[v]) {
            heap_[hole] = heap_[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        heap_[hole] = v;
    }
    // Removes the smallest entry. The hole at the root walks down along the smaller child to the
    // bottom, then the old last element sifts up into it. The extra step handles a last parent
    // with a single child. On a one-element heap, both loops are skipped and the element is simply
    // removed.
    int32_t Pop() {
        const int32_t top = heap_[0], value = heap_.back();
        const ptrdiff_t len = ptrdiff_t(heap_.size()) - 1;
        ptrdiff_t hole = 0, child = 0;
        while (child < (len - 1) / 2) {
            child = 2 * (child + 1);
            if (f_[heap_[child]] > f_[heap_[child - 1]]) --child;
            heap_[hole] = heap_[child];
            hole = child;
        }
        if ((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            heap_[hole] = heap_[child - 1];
            hole = child - 1;
        }
        ptrdiff_t parent = (hole - 1) / 2;
        while (hole > 0 && f_[heap_[parent]] > f_[value]) {
            heap_[hole] = heap_[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        heap_[hole] = value;
        heap_.pop_back();
        return top;
    }
    // Runs A* over leaves with f = g + distance to goal. kOpen marks a node in the heap and
    // kClosed one already expanded; a closed node whose g improves is pushed again. The goal test
    // happens on pop.
    bool Search(int32_t s, int32_t goal) {
        // A new generation invalidates every node's fields from the previous query.
        ++gen_;
        heap_.clear();
        Touch(s);
        g_[s] = 0;
        f_[s] = Dist(s, goal);
        Push(s);
        state_[s] = kOpen;
        while (!heap_.empty()) {
            const int32_t n = Pop();
            state_[n] &= ~kOpen;
            if (n == goal) {
                route_.clear();
                // The start's parent is -1 from Touch, which ends the walk back.
                for (int32_t at = goal; at >= 0; at = parent_[at]) route_.push_back(at);
                std::reverse(route_.begin(), route_.end());
                return true;
            }
            for (int32_t k = first_[n]; k < first_[n + 1]; ++k) {
                const int32_t m = nbr_[k];
                Touch(m);
                const float c = g_[n] + Cost(n, m);
                // State 0 means the node is first reached in this search; otherwise only a cheaper
                // g replaces the old parent.
                if (state_[m] == 0 || c < g_[m]) {
                    parent_[m] = n;
                    g_[m] = c;
                    f_[m] = Dist(m, goal) + c;
                    if (!(state_[m] & kOpen)) {
                        Push(m);
                        state_[m] = kOpen;
                    } else {
                        state_[m] = kOpen;
                    }
                }
            }
            state_[n] |= kClosed;
        }
        return false;
    }
    // Walks from a toward b one cell length at a time, looking up the leaf under each step. Fails
    // if a step lands off the floor or in a blocked leaf; only a change of leaf needs the free
    // check. The walk ends once it has passed b, or after len + 4 steps.
    bool Sight(PathPoint a, PathPoint b) const {
        int32_t leaf = Leaf(a.x, a.y);
        if (leaf < 0 || !free_[leaf]) return false;
        if (a == b) return true;
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        // Also catches a NaN length, which would otherwise give a NaN step direction.
        if (!(len > 0)) return true;
        const float sx = dx / len, sy = dy / len;
        float px = a.x, py = a.y;
        for (int64_t step = 0, steps = int64_t(len) + 4; step < steps; ++step) {
            const int32_t l = Leaf(px, py);
            if (l != leaf) {
                if (l < 0 || !free_[l]) return false;
                leaf = l;
            }
            px += sx;
            py += sy;
            // The remaining vector's projection on the direction drops to zero or below once the
            // walk reaches or passes b.
            if (!((b.x - px) * dx + (b.y - py) * dy > 0)) return true;
        }
        return true;
    }

    int64_t w_, h_;
    // The per-leaf arrays below are indexed by the leaf's position in id order.
    std::vector<Rect> rect_;
    std::vector<uint8_t> free_;
    std::vector<int32_t> cx_, cy_;
    std::vector<float> area_;
    std::vector<int32_t> first_, nbr_;
    // Search state, valid for a leaf only while its stamp_ equals gen_.
    std::vector<float> f_, g_;
    std::vector<int32_t> parent_;
    std::vector<uint8_t> state_;
    std::vector<uint32_t> stamp_;
    uint32_t gen_ = 0;
    // heap_ holds open leaf positions ordered by f_; route_ is the last found leaf sequence from
    // start to goal.
    std::vector<int32_t> heap_, route_;
    std::vector<int32_t> cellLeaf_;
};

// Uses rejection sampling: draws points in [0, 1) until the map reports one walkable, so a floor
// with no walkable cell never returns. The seed fixes the pairs for every run.
std::vector<std::pair<PathPoint, PathPoint>> WalkablePairs(const DkMap& m, int count, uint32_t seed) {
    Rng rng{seed};
    auto pick = [&] {
        for (;;) {
            const PathPoint p{rng.Unit(), rng.Unit()};
            if (m.Query(p.x, p.y)) return p;
        }
    };
    std::vector<std::pair<PathPoint, PathPoint>> pairs;
    for (int i = 0; i < count; ++i) {
        const PathPoint a = pick();
        pairs.push_back({a, pick()});
    }
    return pairs;
}

// First checks that the engine and the flat search agree exactly, point for point, on every pair,
// and exits if not. It then times five rounds, engine then flat within each, and keeps each side's
// best round.
void Compare(const char* name, const DkCollisionMap& cmap, int count) {
    const auto pairs = WalkablePairs(cmap.Map(), count, 99);
    FlatPaths flat(cmap.Paths().GetTree());
    std::vector<PathPoint> a, b;
    size_t points = 0;
    for (const auto& [s, e] : pairs) {  // same results first
        const bool okA = cmap.Paths().ComputeMinPath(s, e, a);
        const bool okB = flat.ComputeMinPath(s, e, b);
        if (okA != okB || a != b) {
            std::printf("%s: the flat search differs from the engine\n", name);
            std::exit(1);
        }
        points += a.size();
    }
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
        double t0 = Now();
        for (const auto& [s, e] : pairs) cmap.Paths().ComputeMinPath(s, e, a);
        double t1 = Now();
        for (const auto& [s, e] : pairs) flat.ComputeMinPath(s, e, b);
        double t2 = Now();
        best[0] = std::min(best[0], t1 - t0);
        best[1] = std::min(best[1], t2 - t1);
    }
    std::printf("%s: %zu leaves, %d pairs, %.1f points per path\n", name,
                cmap.Paths().GetTree().Leaves().size(), count, double(points) / count);
    std::printf("  ComputeMinPath  engine %8.1f us/query   flat %8.1f us/query   ratio %.2f (goal <= 1.2)\n",
                best[0] / count * 1e6, best[1] / count * 1e6, best[0] / best[1]);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 1,000 pairs; the stony floor gets a tenth of them.
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 1000;
    auto floor = std::make_shared<DkCollisionMap>(RealisticFloor());

    // A FillCollisionMap edit (a cupboard moved), then the rebuild of FillCollisionMapEnd.
    kav::cLogic logic;
    // The edit and rebuild go through the logic object that holds the floor.
    logic.SetCollisionMap(floor);
    std::string error;
    double build = 1e9;
    for (int round = 0; round < 7; ++round) {
        // The flag alternates between rounds, so each round edits the same rectangle the other
        // way. Only the rebuild below is timed, best of seven.
        logic.FillCollisionMap(0.30f, 0.30f, 0.33f, 0.32f, round % 2 == 0, error);
        const double t0 = Now();
        logic.FillCollisionMapEnd();
        build = std::min(build, Now() - t0);
    }
    std::printf("realistic floor 1024 x 1024: tree build after a fill %.2f ms (%zu nodes)\n",
                build * 1e3, floor->Paths().GetTree().NodeCount());
    Compare("realistic floor", *floor, pairs);

    auto stony = std::make_shared<DkCollisionMap>(StonyFloor());
    const double t0 = Now();
    // Built directly, without an edit, and timed once.
    stony->RebuildPathFinding();
    std::printf("stony floor 1024 x 1024: tree build %.2f ms (%zu nodes)\n", (Now() - t0) * 1e3,
                stony->Paths().GetTree().NodeCount());
    // Uses at least one pair, so the average per path never divides by zero.
    Compare("stony floor (many small leaves)", *stony, std::max(1, pairs / 10));
    return 0;
}
