// Skinning data derived from a part: the blended form for the device's vertex blending (the
// triangles of each material cut into attribute groups whose bones fit the blend matrices, each
// group's vertices carrying their weights in the order of the group's bone table) and the
// skinning of vertices on the processor.
#pragma once
#include <cstdint>
#include <vector>

#include "3d/mesh/mesh_data.h"

namespace kav::mesh {

inline constexpr uint32_t kNoBone = 0xFFFFFFFF;
// Most matrices one vertex may blend (three weights and the implied last one).
inline constexpr uint32_t kMaxBlendMatrices = 4;

struct BlendedVertex {
    MeshVertex v;
    float weights[kMaxBlendMatrices - 1] = {0, 0, 0};   // slot i; the last slot gets 1 - sum
};

struct BlendedGroup {
    uint32_t attribute = 0;
    uint32_t faceStart = 0, faceCount = 0;       // triangles of `indices`
    uint32_t vertexStart = 0, vertexCount = 0;   // vertices of this group only
    uint32_t bones[kMaxBlendMatrices] = {kNoBone, kNoBone, kNoBone, kNoBone};
    uint32_t ValidBones(uint32_t influences) const;
};

struct BlendedMesh {
    std::vector<BlendedVertex> vertices;
    std::vector<uint32_t> sourceVertex;   // the geometry vertex each one came from
    std::vector<uint16_t> indices;   // relative to their group's vertexStart
    std::vector<BlendedGroup> groups;
    uint32_t influences = 1;         // matrices per vertex: blend weights + 1
    // First group that needs more than 2 matrices (groups.size() when none): with a device of
    // exactly 2 blend matrices, this group and every later one are skinned on the processor.
    uint32_t splitGroup = 0;
};

// Builds the blended form. Triangles keep their material order; a new group starts when a
// triangle's bones would not fit beside the group's (at most min(face influences, 4) bones) or
// the group would pass 65535 vertices. A triangle touching more than 4 bones keeps the 4 that
// weigh most on it. Vertices without a weight in their group follow the group's first bone.
BlendedMesh BuildBlendedMesh(const MeshGeometry& geometry, const SkinInfo& skin);

// bone offset x the bone frame's combined transform, one per bone of the skin.
void ComputeBoneMatrices(const SkinInfo& skin, const MeshRoot& root, std::vector<Matrix>& out);

// Skins `geometry` into `out` (resized to the vertex count): position and normal are the
// weighted sums of the vertex through each bone matrix; a vertex no bone weighs keeps its place.
void SkinVertices(const MeshGeometry& geometry, const SkinInfo& skin, const std::vector<Matrix>& bones,
                  std::vector<MeshVertex>& out);

// Skins one group of a blended mesh into out[group vertices] the way the device blends it.
void SkinBlendedGroup(const BlendedMesh& mesh, uint32_t group, const std::vector<Matrix>& bones,
                      std::vector<MeshVertex>& out);

}  // namespace kav::mesh
