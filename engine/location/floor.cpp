/*
 * Loads the walkable floor mesh from a FLO record and answers geometric queries on it: the height
 * under a point, the surface normal, where a mouse ray meets the floor, and conversions between
 * world x-z and collision-map coordinates. CreateFromFLO checks the counts, every triangle index
 * and both LOC corners before it constructs, so later lookups index vertices_ without checks.
 * Height queries go through HeightOn and ray queries through RayHitsTriangle, and both scan the
 * triangles in file order. RayHitBox falls back to the mean height that the constructor computes.
 */
#include "location/floor.h"

#include <algorithm>
#include <cmath>

#include "frame/diagnostics.h"

namespace kav {

using math::Vec2;
using math::Vec3;

namespace {

bool ReadVec3(Reader& read, Vec3& v) {
    return ReadF32(read, v.x) && ReadF32(read, v.y) && ReadF32(read, v.z);
}

// x in [lo, lo + extent] -> [0, 1]; a zero extent has one coordinate, 0.
float Unit(float v, float lo, float extent) { return extent > 0 ? (v - lo) / extent : 0.0f; }

}  // namespace

DkFloor::DkFloor(std::vector<Vec3> vertices, std::vector<Triangle> triangles, Vec3 c1, Vec3 c2)
    : vertices_(std::move(vertices)), triangles_(std::move(triangles)) {
    // The corners may come in either order, and per-axis minima and maxima make a proper box: (5,
    // 0, -2) and (1, 3, 4) give min (1, 0, -2) and max (5, 3, 4).
    min_ = {std::min(c1.x, c2.x), std::min(c1.y, c2.y), std::min(c1.z, c2.z)};
    max_ = {std::max(c1.x, c2.x), std::max(c1.y, c2.y), std::max(c1.z, c2.z)};
    float weighted = 0, total = 0, centroids = 0;
    for (const Triangle& t : triangles_) {
        const Vec3 &v0 = vertices_[t[0]], &v1 = vertices_[t[1]], &v2 = vertices_[t[2]];
        // The area is half the cross product's length. A triangle with repeated or collinear
        // vertices adds no weight, but it still counts in the plain mean used when the total area
        // is zero.
        const float area = math::Length(math::Cross(v1 - v0, v2 - v0)) * 0.5f;
        const float centroid = (v0.y + v1.y + v2.y) * (1.0f / 3.0f);
        weighted += area * centroid;
        total += area;
        centroids += centroid;
    }
    // A floor without area (no triangles, or only degenerate ones) takes the plain mean.
    if (total > 0)
        meanHeight_ = weighted / total;
    else if (!triangles_.empty())
        meanHeight_ = centroids / float(triangles_.size());
}

std::shared_ptr<DkFloor> DkFloor::CreateFromFLO(Reader& read) {
    if (!ReadTag(read, "FLO")) {
        ErrorMessage("DkFloor::CreateFromFLO: Cannot find 'FLO' header");
        return nullptr;
    }
    uint16_t vertexCount, triangleCount;
    if (!ReadU16(read, vertexCount) || !ReadU16(read, triangleCount)) {
        ErrorMessage("DkFloor::CreateFromFLO: Incomplete floor");
        return nullptr;
    }
    std::vector<Vec3> vertices(vertexCount);  // at most 64 Ki x 12 bytes
    for (Vec3& v : vertices)
        if (!ReadVec3(read, v)) {
            ErrorMessage("DkFloor::CreateFromFLO: Incomplete floor");
            return nullptr;
        }
    std::vector<Triangle> triangles(triangleCount);
    for (size_t i = 0; i < triangles.size(); ++i) {
        Triangle& t = triangles[i];
        if (!ReadU16(read, t[0]) || !ReadU16(read, t[1]) || !ReadU16(read, t[2])) {
            ErrorMessage("DkFloor::CreateFromFLO: Incomplete floor");
            return nullptr;
        }
        // This check lets HeightOn, Normal and the ray tests index vertices_ directly.
        for (uint16_t index : t)
            if (index >= vertexCount) {
                ErrorMessage("DkFloor::CreateFromFLO: Triangle %zu uses vertex %u of %u", i,
                             unsigned(index), unsigned(vertexCount));
                return nullptr;
            }
    }
    Vec3 corners[2];
    for (Vec3& c : corners) {
        if (!ReadTag(read, "LOC")) {
            ErrorMessage("DkFloor::CreateFromFLO: Cannot find 'LOC' header");
            return nullptr;
        }
        if (!ReadVec3(read, c)) {
            ErrorMessage("DkFloor::CreateFromFLO: Incomplete floor");
            return nullptr;
        }
    }
    return std::make_shared<DkFloor>(std::move(vertices), std::move(triangles), corners[0],
                                     corners[1]);
}

Vec3 DkFloor::CMapToWorldNoHeight(float x, float y) const {
    // With min (0, _, 0) and max (10, _, 20), the point (0.5, 0.5) gives (5, 0, 10).
    return {min_.x + std::fabs(max_.x - min_.x) * x, 0.0f, min_.z + std::fabs(max_.z - min_.z) * y};
}

Vec2 DkFloor::WorldToCMapInfinite(const Vec3& v) const {
    // Collision-map x follows world x and collision-map y follows world z. A point past the box
    // falls outside [0, 1]: x = 15 on 0..10 gives 1.5.
    return {Unit(v.x, min_.x, std::fabs(max_.x - min_.x)),
            Unit(v.z, min_.z, std::fabs(max_.z - min_.z))};
}

Vec2 DkFloor::WorldToCMap(const Vec3& v) const {
    const Vec2 p = WorldToCMapInfinite(v);
    // NaN (a point at infinity) lands on 0.
    auto clamp01 = [](float f) { return f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f; };
    return {clamp01(p.x), clamp01(p.y)};
}

bool DkFloor::HeightOn(size_t i, float x, float z, float& y) const {
    const Triangle& t = triangles_[i];
    const Vec3 &v0 = vertices_[t[0]], &v1 = vertices_[t[1]], &v2 = vertices_[t[2]];
    // Edge functions of the point against the edges v0-v1, v1-v2 and v2-v0. The point counts as
    // inside when all three are non-negative, and a NaN fails the test.
    const float e0 = (v0.z - z) * (v1.x - v0.x) - (v0.x - x) * (v1.z - v0.z);
    const float e1 = (v1.z - z) * (v2.x - v1.x) - (v2.z - v1.z) * (v1.x - x);
    const float e2 = (v0.x - v2.x) * (v2.z - z) - (v0.z - v2.z) * (v2.x - x);
    if (!(e0 >= 0 && e1 >= 0 && e2 >= 0)) return false;
    // d is twice the signed area in x-z and equals e0 + e1 + e2, so the e's divided by d are
    // barycentric weights that sum to 1.
    const float d = (v2.x - v0.x) * (v1.z - v0.z) - (v1.x - v0.x) * (v2.z - v0.z);
    // A triangle without area in x-z has no height to interpolate.
    if (!(d > 0)) return false;
    // At vertex v2, e1 and e2 are 0 and e0 equals d, so y is v2.y.
    y = (e2 * v1.y + e0 * v2.y + e1 * v0.y) / d;
    return true;
}

bool DkFloor::Height(float x, float z, float& y) const {
    for (size_t i = 0; i < triangles_.size(); ++i)
        if (HeightOn(i, x, z, y)) return true;
    return false;
}

bool DkFloor::Height(float x, float z, float& y, int& triangle) const {
    // The hint is range-checked first, so a -1 or out-of-range hint falls through to the full
    // scan.
    if (triangle >= 0 && size_t(triangle) < triangles_.size() && HeightOn(size_t(triangle), x, z, y))
        return true;
    for (size_t i = 0; i < triangles_.size(); ++i)
        if (HeightOn(i, x, z, y)) {
            triangle = int(i);
            return true;
        }
    triangle = -1;
    return false;
}

int DkFloor::NearestTriangle(float x, float z, float reference, float* y) const {
    int best = -1;
    float bestDistance = 0, bestHeight = 0;
    for (size_t i = 0; i < triangles_.size(); ++i) {
        float h;
        if (!HeightOn(i, x, z, h)) continue;
        const float distance = std::fabs(h - reference);
        // best < 0 accepts the first containing triangle at any distance. With stacked triangles
        // at heights 0 and 3 and a reference of 2.5, the one at 3 wins.
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
            bestHeight = h;
        }
    }
    // y is written only on a hit, and only when it is given; Normal passes null because it needs
    // only the index.
    if (best >= 0 && y) *y = bestHeight;
    return best;
}

bool DkFloor::HeightNear(float x, float z, float reference, float& y) const {
    return NearestTriangle(x, z, reference, &y) >= 0;
}

Vec3 DkFloor::Normal(const Vec3& p) const {
    const int i = NearestTriangle(p.x, p.z, p.y, nullptr);
    if (i < 0) return {0, 0, 0};
    const Triangle& t = triangles_[size_t(i)];
    const Vec3 &v0 = vertices_[t[0]], &v1 = vertices_[t[1]], &v2 = vertices_[t[2]];
    return math::Normalize(math::Cross(v0 - v1, v0 - v2));
}

bool DkFloor::RayHitsTriangle(size_t i, const Vec3& origin, const Vec3& dir, Vec3& hit) const {
    const Triangle& t = triangles_[i];
    const Vec3 &v0 = vertices_[t[0]], &v1 = vertices_[t[1]], &v2 = vertices_[t[2]];
    // Möller–Trumbore: det is positive only for triangles that face the ray. u and w are
    // barycentric coordinates scaled by det, so nothing is divided until every test has passed.
    const Vec3 e1 = v1 - v0, e2 = v2 - v0;
    const Vec3 q = math::Cross(dir, e2);
    const float det = math::Dot(e1, q);
    if (!(det >= 0.0001f)) return false;  // back faces and rays along the triangle
    const Vec3 s = origin - v0;
    const float u = math::Dot(s, q);
    if (u < 0 || u > det) return false;
    const Vec3 r = math::Cross(s, e1);
    const float w = math::Dot(dir, r);
    if (w < 0 || u + w > det) return false;
    // Only in front of the origin: a triangle behind the camera is not under the mouse.
    if (math::Dot(e2, r) < 0) return false;
    // The point is rebuilt from the barycentrics u/det and w/det, so it lies on the triangle's own
    // plane.
    hit = v0 + e1 * (u / det) + e2 * (w / det);
    return true;
}

bool DkFloor::RayHitMesh(const Vec3& origin, const Vec3& dir, Vec3& hit, int* triangle) const {
    if (triangle && *triangle >= 0 && size_t(*triangle) < triangles_.size() &&
        RayHitsTriangle(size_t(*triangle), origin, dir, hit))
        return true;
    for (size_t i = 0; i < triangles_.size(); ++i)
        if (RayHitsTriangle(i, origin, dir, hit)) {
            if (triangle) *triangle = int(i);
            return true;
        }
    return false;
}

Vec3 DkFloor::RayHitBox(const Vec3& origin, const Vec3& dir) const {
    float best = 1e10f;
    bool heightPlane = false;
    // Plane `axis` (0 x, 1 y, 2 z) = value, taken when the ray runs toward it.
    auto consider = [&](int axis, float value, bool towardsLess, bool isHeight) {
        const float o = axis == 0 ? origin.x : axis == 1 ? origin.y : origin.z;
        const float d = axis == 0 ? dir.x : axis == 1 ? dir.y : dir.z;
        // towardsLess planes are taken only when the ray component is negative, the others only
        // when it is positive. The d == 0 test then drops rays that run parallel to the plane.
        if (towardsLess ? !(d <= 0) : !(d >= 0)) return;
        if (d == 0) return;  // parallel: never reaches the plane
        const float t = (value - o) / d;
        if (t > 0 && t < best) {
            best = t;
            heightPlane = isHeight;
        }
    };
    // A t that is not positive lies behind the origin and is skipped. With origin y 100, dir y
    // -0.5 and mean height 2, t is 196.
    consider(2, min_.z, true, false);
    consider(2, max_.z, false, false);
    consider(0, min_.x, true, false);
    consider(0, max_.x, false, false);
    consider(1, meanHeight_, true, true);
    Vec3 p = origin + dir * best;
    // A side hit is put on y = 0, the plane CMapToWorldNoHeight uses, while a hit on the height
    // plane keeps the mean height.
    if (!heightPlane) p.y = 0;
    return p;
}

}  // namespace kav
