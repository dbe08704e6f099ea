// Posing a frame hierarchy from animation keys: the key pair around a time in each track, the
// fraction between them (not clamped: past the last key the last two keys extrapolate), linear
// position and scale, spherical rotation, and the blend from one time to another.
//
// Times: an animation frame's key is a keyframe number at 24 per second, key times in the
// tracks are ticks of 1/3600 s (150 ticks per keyframe).
#pragma once
#include <cstdint>
#include <vector>

#include "3d/mesh/mesh_data.h"

namespace kav::mesh {

inline constexpr float kKeyframesPerSecond = 24.0f;
inline constexpr float kTicksPerSecond = 3600.0f;

struct KeyPair {
    uint32_t lower = 0, upper = 0;
    float fraction = 0;
};

// The pair for time `tau` (seconds) in key times `time(i)`, i < count (count > 0): the first key
// whose time exceeds tau and the one before it ((0, 0) when it is the first key), or the last
// two keys when none exceeds it. A binary search: key times ascend as stored.
template <class GetTime>
KeyPair FindKeyPair(uint32_t count, float tau, GetTime time) {
    KeyPair p;
    if (count == 0) return p;
    uint32_t lo = 0, hi = count;   // first index whose time exceeds tau, in [lo, hi]
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (float(time(mid)) / kTicksPerSecond > tau) hi = mid;
        else lo = mid + 1;
    }
    if (lo == 0) return p;
    if (lo == count) {
        p.upper = count - 1;
        p.lower = count >= 2 ? count - 2 : count - 1;
    } else {
        p.lower = lo - 1;
        p.upper = lo;
    }
    const float tl = float(time(p.lower)) / kTicksPerSecond, tu = float(time(p.upper)) / kTicksPerSecond;
    p.fraction = tu == tl ? 0.0f : (tau - tl) / (tu - tl);
    return p;
}

// The same by the linear rule (the reference the binary search must agree with).
template <class GetTime>
KeyPair FindKeyPairLinear(uint32_t count, float tau, GetTime time) {
    KeyPair p;
    if (count == 0) return p;
    uint32_t i = 0;
    while (i < count && !(float(time(i)) / kTicksPerSecond > tau)) ++i;
    if (i == 0) return p;
    if (i == count) {
        p.upper = count - 1;
        p.lower = count >= 2 ? count - 2 : count - 1;
    } else {
        p.lower = i - 1;
        p.upper = i;
    }
    const float tl = float(time(p.lower)) / kTicksPerSecond, tu = float(time(p.upper)) / kTicksPerSecond;
    p.fraction = tu == tl ? 0.0f : (tau - tl) / (tu - tl);
    return p;
}

Vec3 SampleVec3(const std::vector<Key<Vec3>>& track, float tau);
Quaternion SampleRotation(const std::vector<Key<Quaternion>>& track, float tau);
// The nearer key's matrix (the upper one when the fraction exceeds 0.5).
Matrix SampleMatrix(const std::vector<Key<Matrix>>& track, float tau);

// The local transform of an animated frame at times a and b blended by t; false when no track
// was applied (the transform is left as it is).
bool SampleFrame(const MeshFrame& frame, float a, float b, float t, Matrix& local);

// Poses every animated frame of the root from keyframe numbers `fromKey`, `toKey` and blend t.
void PoseRoot(MeshRoot& root, int32_t fromKey, int32_t toKey, float t);

}  // namespace kav::mesh
