// Pieces shared by the static and animated objects: reading .x data, part names, and drawing
// (materials, the three material passes and the attribute groups of a part on the device).
// Internal to kav_3d.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "3d/dk_object3d.h"
#include "3d/part_buffers.h"
#include "platform/gfx/gfx_device.h"

namespace kav::mesh {

// Parses `data` as an .x file; a fault is logged ("DkObject3d: <reason>") and gives false.
bool LoadXSceneLogged(const std::string& data, kav::x::XScene& scene);

// Part names are matched without regard to ASCII case: `s` in lower case.
std::string LowerName(std::string s);

// 0: opaque, drawn at once; 1: alpha above 0.5; 2: the rest (both drawn after all opaque ones).
int MaterialPass(const MeshMaterial& m);

// The group's material (ambient := diffuse, emissive := colour x diffuse) and texture (bound
// only when the object draws textures). In the stencil-blend pass a blank material with the
// object's alpha and no texture.
void ApplyMaterial(gfx::Device* d, const MeshPart& part, uint32_t attribute, const math::Vec3& color,
                   bool textures, bool stencil, float alpha);

// Draws group g from the part's device buffers with the vertex format and blend state given.
void DrawGroupFromBuffers(gfx::Device* d, const PartBuffers& pb, uint32_t g, uint32_t blendWeights);

// Draws group g skinned on the processor with `bones` (the device's software processing).
void DrawGroupSkinned(gfx::Device* d, PartBuffers& pb, uint32_t g, const std::vector<Matrix>& bones);

// Flattens onto the floor under `position` (its normal there, else straight up), seen from
// straight above.
Matrix PlanarShadowMatrix(const ShadowPlaneSettings& s, const math::Vec3& position);

}  // namespace kav::mesh
