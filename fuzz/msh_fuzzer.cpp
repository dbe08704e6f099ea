// MSH streams: the header, the X data inside, the hierarchy (or static mesh) built from it and
// the animation chunk; then what is drawn from a loaded mesh: the blended groups, processor
// skinning and a few poses. Every group index must lie inside its group.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "3d/mesh/blended_mesh.h"
#include "3d/mesh/msh_stream.h"
#include "3d/mesh/pose.h"

namespace {

void CheckPart(const kav::mesh::MeshPart& part, const kav::mesh::MeshRoot* root) {
    using namespace kav::mesh;
    const BlendedMesh bm = BuildBlendedMesh(part.geometry, part.skin);
    for (const BlendedGroup& g : bm.groups) {
        if (size_t(g.faceStart + g.faceCount) * 3 > bm.indices.size()) std::abort();
        if (size_t(g.vertexStart) + g.vertexCount > bm.vertices.size()) std::abort();
        for (uint32_t i = g.faceStart * 3; i < (g.faceStart + g.faceCount) * 3; ++i)
            if (bm.indices[i] >= g.vertexCount) std::abort();
    }
    if (!root) return;
    std::vector<Matrix> bones;
    ComputeBoneMatrices(part.skin, *root, bones);
    std::vector<MeshVertex> out;
    SkinVertices(part.geometry, part.skin, bones, out);
    for (uint32_t g = 0; g < bm.groups.size(); ++g) SkinBlendedGroup(bm, g, bones, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav::Reader read = kav::MakeMemoryReader(std::string(reinterpret_cast<const char*>(data), size));
    kav::mesh::MshContents c;
    std::string error;
    if (!kav::mesh::ParseMshStream(read, c, nullptr, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (c.staticMesh) CheckPart(*c.staticMesh, nullptr);
    if (c.root) {
        for (const AnimationRecord& a : c.animations.animations)
            for (const AnimationFrame& f : a.frames) kav::mesh::PoseRoot(*c.root, f.key, f.key + 1, 0.5f);
        c.root->UpdateCombined(math::Matrix::Identity());
        for (const kav::mesh::MeshFrame& f : c.root->frames)
            for (const kav::mesh::MeshPart& p : f.parts) CheckPart(p, c.root.get());
    }
    return 0;
}
