/*
 * Turns a skinned part into groups for device vertex blending, and skins vertices on the
 * processor. BuildBlendedMesh gathers each vertex's influences and then walks the triangles of
 * each attribute range. It grows a group until its bone table or vertex count would overflow, then
 * flushes it into the shared vertex, index and group arrays. ComputeBoneMatrices yields one matrix
 * per skin bone, which both SkinVertices (whole geometry, from the skin weights) and
 * SkinBlendedGroup (one group, from the stored blend weights) index by bone number.
 */
#include "3d/mesh/blended_mesh.h"

#include <algorithm>
#include <unordered_map>

namespace kav::mesh {

namespace {

struct Influence {
    uint32_t bone;
    float weight;
};

// Entries whose vertex index is out of range, or whose weight is zero or less, are dropped. A
// bone's lists are read only up to the shorter of its vertices and weights.
std::vector<std::vector<Influence>> InfluencesPerVertex(const MeshGeometry& g, const SkinInfo& skin) {
    std::vector<std::vector<Influence>> out(g.vertices.size());
    for (uint32_t b = 0; b < skin.bones.size(); ++b) {
        const SkinBone& bone = skin.bones[b];
        const size_t n = std::min(bone.vertices.size(), bone.weights.size());
        for (size_t i = 0; i < n; ++i)
            if (bone.vertices[i] < out.size() && bone.weights[i] > 0.0f) out[bone.vertices[i]].push_back({b, bone.weights[i]});
    }
    return out;
}

// The bones of one triangle, heaviest first, at most `limit`.
void TriangleBones(const std::vector<std::vector<Influence>>& inf, const uint32_t* v, uint32_t limit,
                   std::vector<Influence>& out) {
    out.clear();
    for (int c = 0; c < 3; ++c)
        for (const Influence& i : inf[v[c]]) {
            auto it = std::find_if(out.begin(), out.end(), [&](const Influence& o) { return o.bone == i.bone; });
            if (it == out.end()) out.push_back(i);
            else it->weight += i.weight;
        }
    std::stable_sort(out.begin(), out.end(), [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
    if (out.size() > limit) out.resize(limit);
}

}  // namespace

// Counts the bone slots in use among the first min(influences, 4).
uint32_t BlendedGroup::ValidBones(uint32_t influences) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < std::min(influences, kMaxBlendMatrices); ++i) n += bones[i] != kNoBone;
    return n;
}

BlendedMesh BuildBlendedMesh(const MeshGeometry& g, const SkinInfo& skin) {
    BlendedMesh out;
    const auto inf = InfluencesPerVertex(g, skin);
    // The palette is the face-influence count clamped to 1..4. TriangleBones never returns more
    // than this, so a triangle always fits in a freshly flushed group.
    const uint32_t palette = std::clamp<uint32_t>(skin.maxFaceInfluences, 1, kMaxBlendMatrices);

    std::vector<Influence> triBones;
    std::vector<uint32_t> groupBones;
    std::unordered_map<uint32_t, uint16_t> local;   // geometry vertex -> group vertex
    std::vector<uint32_t> groupVertices;            // group vertex -> geometry vertex
    std::vector<uint32_t> groupTriangles;           // geometry triangle indices of the group

    // Indices are rewritten to group-local numbers. Each vertex keeps only its weight on the
    // group's bones, renormalised, and the fourth weight is implied. For example, weights 0.6 and
    // 0.2 on the group's bones and 0.2 on another bone become 0.75 and 0.25. A group with no bones
    // gets kNoBone in every slot and weight 1 in slot 0.
    auto flush = [&](uint32_t attribute) {
        if (groupTriangles.empty()) return;
        BlendedGroup grp;
        grp.attribute = attribute;
        grp.faceStart = uint32_t(out.indices.size() / 3);
        grp.faceCount = uint32_t(groupTriangles.size());
        grp.vertexStart = uint32_t(out.vertices.size());
        grp.vertexCount = uint32_t(groupVertices.size());
        for (size_t i = 0; i < groupBones.size(); ++i) grp.bones[i] = groupBones[i];
        for (uint32_t t : groupTriangles)
            for (int c = 0; c < 3; ++c) out.indices.push_back(local[g.indices[t * 3 + c]]);
        for (uint32_t gv : groupVertices) {
            BlendedVertex bv;
            bv.v = g.vertices[gv];
            float w[kMaxBlendMatrices] = {0, 0, 0, 0};
            float sum = 0;
            for (const Influence& i : inf[gv])
                for (size_t s = 0; s < groupBones.size(); ++s)
                    if (groupBones[s] == i.bone) { w[s] += i.weight; sum += i.weight; }
            if (sum > 0) for (float& x : w) x /= sum;
            else w[0] = 1.0f;   // no weight here: follow the group's first bone
            for (uint32_t s = 0; s + 1 < kMaxBlendMatrices; ++s) bv.weights[s] = w[s];
            out.vertices.push_back(bv);
            out.sourceVertex.push_back(gv);
        }
        out.influences = std::max(out.influences, uint32_t(groupBones.size()));
        out.groups.push_back(grp);
        groupBones.clear();
        local.clear();
        groupVertices.clear();
        groupTriangles.clear();
    };

    for (const AttributeRange& r : g.attributes) {
        for (uint32_t t = r.faceStart; t < r.faceStart + r.faceCount; ++t) {
            const uint32_t* v = &g.indices[size_t(t) * 3];
            TriangleBones(inf, v, palette, triBones);
            uint32_t extraBones = 0, extraVerts = 0;
            for (const Influence& i : triBones)
                extraBones += std::find(groupBones.begin(), groupBones.end(), i.bone) == groupBones.end();
            for (int c = 0; c < 3; ++c) extraVerts += local.count(v[c]) == 0;
            // At most 65535 vertices stay in a group, so the uint16_t local numbers 0..65534 fit.
            // The check runs before adding, so the current triangle opens the new group.
            if (groupBones.size() + extraBones > palette || groupVertices.size() + extraVerts > 65535) flush(r.attribute);
            for (const Influence& i : triBones)
                if (std::find(groupBones.begin(), groupBones.end(), i.bone) == groupBones.end())
                    groupBones.push_back(i.bone);
            for (int c = 0; c < 3; ++c)
                if (local.emplace(v[c], uint16_t(groupVertices.size())).second) groupVertices.push_back(v[c]);
            groupTriangles.push_back(t);
        }
        // Groups never span attribute ranges, because each range ends with a flush.
        flush(r.attribute);
    }
    // If no group uses more than two bones, splitGroup equals the group count.
    out.splitGroup = uint32_t(out.groups.size());
    for (uint32_t i = 0; i < out.groups.size(); ++i)
        if (out.groups[i].ValidBones(out.influences) > 2) {
            out.splitGroup = i;
            break;
        }
    return out;
}

void ComputeBoneMatrices(const SkinInfo& skin, const MeshRoot& root, std::vector<Matrix>& out) {
    out.resize(skin.bones.size());
    for (size_t b = 0; b < skin.bones.size(); ++b) {
        const int32_t f = skin.bones[b].frame;
        // A frame index that is negative or out of range gives the identity.
        out[b] = f >= 0 && size_t(f) < root.frames.size() ? skin.bones[b].offset * root.frames[size_t(f)].combined
                                                          : Matrix::Identity();
    }
}

void SkinVertices(const MeshGeometry& g, const SkinInfo& skin, const std::vector<Matrix>& bones,
                  std::vector<MeshVertex>& out) {
    const size_t n = g.vertices.size();
    out.resize(n);
    for (size_t v = 0; v < n; ++v) {
        out[v] = g.vertices[v];
        out[v].position = {};
        out[v].normal = {};
    }
    // Whether any bone weighs the vertex: those that none does keep their place.
    thread_local std::vector<uint8_t> touched;
    touched.assign(n, 0);
    for (size_t b = 0; b < skin.bones.size() && b < bones.size(); ++b) {
        const SkinBone& bone = skin.bones[b];
        const Matrix& m = bones[b];
        const size_t count = std::min(bone.vertices.size(), bone.weights.size());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = bone.vertices[i];
            if (v >= n) continue;
            const float w = bone.weights[i];
            out[v].position += math::TransformCoord(g.vertices[v].position, m) * w;
            out[v].normal += math::TransformNormal(g.vertices[v].normal, m) * w;
            touched[v] = 1;
        }
    }
    // Vertices that no bone reaches get their bind-pose copy back, instead of the zeroed position
    // and normal.
    for (size_t v = 0; v < n; ++v)
        if (!touched[v]) out[v] = g.vertices[v];
}

void SkinBlendedGroup(const BlendedMesh& mesh, uint32_t group, const std::vector<Matrix>& bones,
                      std::vector<MeshVertex>& out) {
    if (group >= mesh.groups.size()) return;
    const BlendedGroup& grp = mesh.groups[group];
    if (out.size() < mesh.vertices.size()) out.resize(mesh.vertices.size());
    const uint32_t slots = std::min(mesh.influences, kMaxBlendMatrices);
    for (uint32_t i = grp.vertexStart; i < grp.vertexStart + grp.vertexCount; ++i) {
        const BlendedVertex& bv = mesh.vertices[i];
        MeshVertex r = bv.v;
        r.position = {};
        r.normal = {};
        float last = 1.0f;
        for (uint32_t s = 0; s < slots; ++s) {
            float w;
            // The last slot takes 1 minus the earlier weights. For example, with 3 slots and a
            // two-bone vertex at 0.7 and 0.3, slot 2 gets 0. Its bone is kNoBone, so the identity
            // is used and contributes nothing.
            if (s + 1 < slots) {
                w = bv.weights[s];
                last -= w;
            } else {
                w = last;
            }
            const uint32_t b = grp.bones[s];
            const Matrix& m = b != kNoBone && b < bones.size() ? bones[b] : Matrix::Identity();
            r.position += math::TransformCoord(bv.v.position, m) * w;
            r.normal += math::TransformNormal(bv.v.normal, m) * w;
        }
        out[i] = r;
    }
}

}  // namespace kav::mesh
