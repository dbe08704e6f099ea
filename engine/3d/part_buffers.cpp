/*
 * Packs a part's drawable vertices and triangle indices into device vertex and index buffers.
 * BuildPartBuffers reshapes the geometry through BuildBlendedMesh, passing the skin only for
 * blended skinning. It picks the vertex format, pool and usage from the skinning method and render
 * policy. Then it writes each vertex as position, any blend weights, normal, colour and UV, and
 * copies the 16-bit indices.
 */
#include "3d/part_buffers.h"

#include <cstring>

#include "3d/dk_object3d.h"

namespace kav::mesh {

namespace {

// memcpy writes without any alignment requirement, and the cursor advances by the value's size.
template <class T>
void Put(uint8_t*& p, const T& v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

void PutVertexTail(uint8_t*& p, const MeshVertex& v) {
    Put(p, v.normal.x); Put(p, v.normal.y); Put(p, v.normal.z);
    Put(p, v.color);
    Put(p, v.uv.x); Put(p, v.uv.y);
}

}  // namespace

// 36 bytes per vertex: three position floats, three normal floats, the ARGB colour and two UV
// floats.
void PackPlain(const MeshVertex* src, size_t count, uint8_t* dst) {
    for (size_t i = 0; i < count; ++i) {
        const MeshVertex& v = src[i];
        Put(dst, v.position.x); Put(dst, v.position.y); Put(dst, v.position.z);
        PutVertexTail(dst, v);
    }
}

bool BuildPartBuffers(gfx::Device* device, const MeshPart& part, int32_t method, uint32_t policy,
                      PartBuffers& out) {
    out = PartBuffers{};
    out.method = method;
    const bool blended = method == SKINNING_BLENDED && !part.skin.Empty();
    out.blended = BuildBlendedMesh(part.geometry, blended ? part.skin : SkinInfo{});
    const BlendedMesh& bm = out.blended;
    // One weight fewer than the influence count is stored; with 3 influences, betas is 2 and the
    // format base is FVF_XYZRHW + 4.
    const uint32_t betas = blended ? bm.influences - 1 : 0;
    out.fvf = (betas ? gfx::FVF_XYZRHW + 2 * betas : gfx::FVF_XYZ) | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;
    out.stride = gfx::FvfStride(out.fvf);
    // An empty mesh succeeds with its format and stride set but no buffers.
    if (bm.vertices.empty() || bm.indices.empty()) return true;   // nothing to draw

    // Processor-skinned vertices are rewritten every frame into a dynamic buffer.
    const bool dynamic = method == SKINNING_SOFTWARE && !part.skin.Empty();
    const uint32_t vbBytes = uint32_t(bm.vertices.size()) * out.stride;
    // Dynamic buffers go to the default pool; others go to system memory under the software
    // policy, and to the managed pool otherwise.
    const gfx::Pool pool = dynamic ? gfx::POOL_DEFAULT : (policy == RENDER_POLICY_SW ? gfx::POOL_SYSTEMMEM : gfx::POOL_MANAGED);
    const uint32_t usage = gfx::USAGE_WRITEONLY | (dynamic ? gfx::USAGE_DYNAMIC : 0u);
    if (gfx::Failed(device->CreateVertexBuffer(vbBytes, usage, out.fvf, pool, &out.vb)) || !out.vb) return false;
    void* data = nullptr;
    if (gfx::Failed(out.vb->Lock(0, 0, &data, 0)) || !data) return false;
    uint8_t* p = static_cast<uint8_t*>(data);
    for (const BlendedVertex& bv : bm.vertices) {
        Put(p, bv.v.position.x); Put(p, bv.v.position.y); Put(p, bv.v.position.z);
        // Weights follow the position and precede the normal.
        for (uint32_t b = 0; b < betas; ++b) Put(p, bv.weights[b]);
        PutVertexTail(p, bv.v);
    }
    out.vb->Unlock();

    // Indices are copied as 16-bit values, the width BlendedMesh stores them in.
    const uint32_t ibBytes = uint32_t(bm.indices.size() * sizeof(uint16_t));
    if (gfx::Failed(device->CreateIndexBuffer(ibBytes, gfx::USAGE_WRITEONLY,
                                              policy == RENDER_POLICY_SW ? gfx::POOL_SYSTEMMEM : gfx::POOL_MANAGED,
                                              &out.ib)) || !out.ib)
        return false;
    if (gfx::Failed(out.ib->Lock(0, 0, &data, 0)) || !data) return false;
    std::memcpy(data, bm.indices.data(), ibBytes);
    out.ib->Unlock();
    return true;
}

}  // namespace kav::mesh
