/*
 * Holds helpers shared by the static and animated objects. LoadXSceneLogged and LowerName serve
 * loading and part lookup. MaterialPass decides whether a group is drawn at once or queued, and
 * ApplyMaterial sets the device material and texture before each group. The group is then drawn
 * either from its device buffers with device blending, or skinned on the processor and drawn from
 * memory.
 */
#include "3d/dk_object3d_draw.h"

#include <cctype>

#include "frame/diagnostics.h"
#include "location/floor.h"
#include "math/plane.h"

namespace kav::mesh {

bool LoadXSceneLogged(const std::string& data, kav::x::XScene& scene) {
    std::string error;
    if (kav::x::LoadXScene(data, scene, error)) return true;
    kav::ErrorMessage("DkObject3d: %s", error.c_str());
    return false;
}

std::string LowerName(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only a diffuse alpha of exactly 1 is opaque: 0.8 gives pass 1, while 0.5 and 0 give pass 2.
int MaterialPass(const MeshMaterial& m) {
    if (m.diffuse.w == 1.0f) return 0;
    return m.diffuse.w > 0.5f ? 1 : 2;
}

void ApplyMaterial(gfx::Device* d, const MeshPart& part, uint32_t attribute, const math::Vec3& color,
                   bool textures, bool stencil, float alpha) {
    // Stage 0 is unbound first, so it stays empty unless a texture is bound below. An attribute
    // outside the materials leaves the device's previous material in place.
    d->SetTexture(0, nullptr);
    gfx::Material mat;
    if (stencil) {
        mat.diffuse.a = alpha;
        d->SetMaterial(mat);
        return;
    }
    if (attribute >= part.materials.size()) return;
    const MeshMaterial& m = part.materials[attribute];
    mat.diffuse = {m.diffuse.x, m.diffuse.y, m.diffuse.z, m.diffuse.w};
    mat.ambient = mat.diffuse;
    mat.specular = {m.specular.x, m.specular.y, m.specular.z, 1};
    mat.emissive = {color.x * m.diffuse.x, color.y * m.diffuse.y, color.z * m.diffuse.z, 0};
    mat.power = m.power;
    d->SetMaterial(mat);
    if (textures && part.buffers && attribute < part.buffers->textures.size() && part.buffers->textures[attribute])
        d->SetTexture(0, part.buffers->textures[attribute]->Get());
}

// Does nothing when a buffer is missing or `g` is out of range. Indices are based at `vertexStart`
// and start at `faceStart * 3`, so faceStart 10 starts at index 30.
void DrawGroupFromBuffers(gfx::Device* d, const PartBuffers& pb, uint32_t g, uint32_t blendWeights) {
    if (!pb.vb || !pb.ib || g >= pb.blended.groups.size()) return;
    const BlendedGroup& grp = pb.blended.groups[g];
    d->SetRenderState(gfx::RS_VERTEXBLEND, blendWeights);
    d->SetVertexShader(pb.fvf);
    d->SetStreamSource(0, pb.vb, pb.stride);
    d->SetIndices(pb.ib, grp.vertexStart);
    d->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, grp.vertexCount, grp.faceStart * 3, grp.faceCount);
}

// Skins the group into `skinned`, packs it into `packed` in the plain vertex format, and draws it
// from memory. The world matrix is left at identity and blending off, so later draws must set
// their own.
void DrawGroupSkinned(gfx::Device* d, PartBuffers& pb, uint32_t g, const std::vector<Matrix>& bones) {
    if (g >= pb.blended.groups.size()) return;
    const BlendedGroup& grp = pb.blended.groups[g];
    SkinBlendedGroup(pb.blended, g, bones, pb.skinned);
    const uint32_t stride = gfx::FvfStride(kPlainFvf);
    pb.packed.resize(size_t(grp.vertexCount) * stride);
    PackPlain(pb.skinned.data() + grp.vertexStart, grp.vertexCount, pb.packed.data());
    d->SetRenderState(gfx::RS_VERTEXBLEND, 0);
    d->SetTransform(gfx::TS_WORLD, Matrix::Identity());
    d->SetVertexShader(kPlainFvf);
    d->DrawIndexedPrimitiveUP(gfx::PT_TRIANGLELIST, 0, grp.vertexCount, grp.faceCount,
                              pb.blended.indices.data() + size_t(grp.faceStart) * 3, pb.packed.data(), stride);
}

// Without a floor, or with a near-zero normal there, the plane is horizontal. The normal is
// flipped so its y is never negative, and a plane through `position` is built from it.
Matrix PlanarShadowMatrix(const ShadowPlaneSettings& s, const math::Vec3& position) {
    math::Vec3 n = s.floor ? s.floor->Normal(position) : math::Vec3{};
    if (math::Dot(n, n) < 1e-12f) n = {0, 1, 0};
    if (n.y < 0) n = -n;   // facing the light above
    const math::Plane plane = math::PlaneFromPointNormal(position, math::Normalize(n));
    return math::MatrixShadow({0, 1, 0, 0}, plane);
}

}  // namespace kav::mesh
