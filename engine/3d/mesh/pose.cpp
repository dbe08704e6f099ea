/*
 * Samples animation key tracks at a time in seconds and turns them into frame-local transforms.
 * Each sampler gets its key pair and fraction from FindKeyPair. SampleFrame builds one frame's
 * matrix at two times and blends the two results. PoseRoot converts keyframe numbers to seconds
 * and writes the result into the local transform of each listed animated frame; combined
 * transforms are left for a later UpdateCombined.
 */
#include "3d/mesh/pose.h"

#include <cmath>

namespace kav::mesh {

namespace {

constexpr float kBlendEpsilon = 0.00001f;


}  // namespace

Vec3 SampleVec3(const std::vector<Key<Vec3>>& track, float tau) {
    // A single key is constant, so the key-pair search is skipped. The fraction is not clamped, so
    // past the last key the result extrapolates.
    if (track.size() == 1) return track[0].value;
    const KeyPair p = FindKeyPair(uint32_t(track.size()), tau, [&](uint32_t i) { return track[i].time; });
    return math::Lerp(track[p.lower].value, track[p.upper].value, p.fraction);
}

Quaternion SampleRotation(const std::vector<Key<Quaternion>>& track, float tau) {
    if (track.size() == 1) return track[0].value;
    const KeyPair p = FindKeyPair(uint32_t(track.size()), tau, [&](uint32_t i) { return track[i].time; });
    return math::QuaternionSlerp(track[p.lower].value, track[p.upper].value, p.fraction);
}

Matrix SampleMatrix(const std::vector<Key<Matrix>>& track, float tau) {
    if (track.size() == 1) return track[0].value;
    const KeyPair p = FindKeyPair(uint32_t(track.size()), tau, [&](uint32_t i) { return track[i].time; });
    // Matrices are not interpolated; the nearer key is used.
    return track[p.fraction > 0.5f ? p.upper : p.lower].value;
}

bool SampleFrame(const MeshFrame& frame, float a, float b, float t, Matrix& local) {
    const FrameTracks& tr = frame.tracks;
    // A matrix track overrides the others and ignores b and t.
    if (!tr.matrix.empty()) {
        local = SampleMatrix(tr.matrix, a);
        return true;
    }
    // Blends only when |t| is at least 1e-5; a smaller t uses time a alone.
    const bool blend = !(std::fabs(t) < kBlendEpsilon);
    bool applied = false;
    Matrix m = Matrix::Identity();
    if (!tr.scale.empty()) {
        Vec3 s = SampleVec3(tr.scale, a);
        if (blend) s = math::Lerp(s, SampleVec3(tr.scale, b), t);
        m = math::MatrixScaling(s.x, s.y, s.z);
        applied = true;
    }
    if (!tr.rotation.empty()) {
        math::Quaternion q = SampleRotation(tr.rotation, a);
        if (blend) q = math::QuaternionSlerp(q, SampleRotation(tr.rotation, b), t);
        m = m * math::MatrixRotationQuaternion(q);
        applied = true;
    }
    // Without position keys the rest translation is kept, so a rotation-only track turns the frame
    // in place.
    Vec3 pos = frame.restPosition;
    if (!tr.position.empty()) {
        pos = SampleVec3(tr.position, a);
        if (blend) pos = math::Lerp(pos, SampleVec3(tr.position, b), t);
        applied = true;
    }
    if (!applied) return false;
    // In row-vector order: scale first, then rotation, then translation.
    local = m * math::MatrixTranslation(pos.x, pos.y, pos.z);
    return true;
}

void PoseRoot(MeshRoot& root, int32_t fromKey, int32_t toKey, float t) {
    // At 24 keyframes per second, key 48 is 2 s, which matches tick 7200.
    const float a = float(fromKey) / kKeyframesPerSecond, b = float(toKey) / kKeyframesPerSecond;
    for (int32_t i : root.animatedFrames) {
        if (i < 0 || size_t(i) >= root.frames.size()) continue;
        MeshFrame& f = root.frames[size_t(i)];
        SampleFrame(f, a, b, t, f.local);
    }
}

}  // namespace kav::mesh
