// The device side of a mesh part: its vertices and indices on the device for one skinning
// method, its textures, and the drawing of its attribute groups. Internal to kav_3d.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "2d/dk_texture.h"
#include "3d/mesh/blended_mesh.h"
#include "3d/mesh/mesh_data.h"
#include "platform/gfx/gfx_device.h"

namespace kav::mesh {

struct PartBuffers {
    int32_t method = -1;
    BlendedMesh blended;   // groups; for the software method one group per material piece
    uint32_t fvf = 0;      // of `vb`
    uint32_t stride = 0;
    std::shared_ptr<gfx::VertexBuffer> vb;
    std::shared_ptr<gfx::IndexBuffer> ib;
    std::vector<DkTexturePtr> textures;   // per material, null when none
    // Processor skinning: bone matrices and skinned vertices, reused every frame.
    std::vector<Matrix> boneMatrices;
    std::vector<MeshVertex> skinned;
    std::vector<uint8_t> packed;
};

// The plain vertex layout of processor-skinned and static meshes: position, normal, diffuse,
// one texture-coordinate pair.
inline constexpr uint32_t kPlainFvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;   // 0x152

// Builds the buffers of `part` for `method` (SKINNING_BLENDED or SKINNING_SOFTWARE; a part
// without skin is drawn rigidly either way). False when the device refuses a buffer.
bool BuildPartBuffers(gfx::Device* device, const MeshPart& part, int32_t method, uint32_t policy,
                      PartBuffers& out);

// Writes vertices [first, first + count) of `src` in the plain layout into `dst`.
void PackPlain(const MeshVertex* src, size_t count, uint8_t* dst);

}  // namespace kav::mesh
