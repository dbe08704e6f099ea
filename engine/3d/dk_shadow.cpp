/*
 * Implements the blob-shadow grid. The constructor lays out the unit-square vertices row by row.
 * Indices and CreateIndexBuffer turn each cell into two triangles in a managed 16-bit buffer, and
 * CreateFromFile adds the picture to that. Each frame, Draw calls Drape to map the grid onto the
 * floor, copies the result into the engine's world vertex ring, and draws it between a save and a
 * restore of the device states it changes.
 */
#include "3d/dk_shadow.h"

#include <algorithm>
#include <cstring>

#include "frame/diagnostics.h"
#include "location/floor.h"
#include "render/zuravave.h"

namespace {

// (grid + 1)^2 vertices must fit the engine's world vertex ring and 16-bit indices.
constexpr int kMaxGrid = 63;

// Clamps each channel to [0, 1] and rounds to the nearest byte. For example, alpha 0.3 gives 0.3 *
// 255 + 0.5 = 77.0, so byte 77, and a colour channel of 0 gives 0.
uint32_t PackColor(const math::Vec3& c, float alpha) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return gfx::ColorARGB(byte(alpha), byte(c.x), byte(c.y), byte(c.z));
}

// Draw writes these straight into the locked ring, so the field order and sizes must stay those of
// the world vertex format.
struct WorldVertex {  // ZuRavave::kWorldFvf
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Render and stage states the draw changes, put back afterwards.
constexpr gfx::RenderState kTouchedStates[] = {
    gfx::RS_ZWRITEENABLE, gfx::RS_ALPHABLENDENABLE, gfx::RS_SRCBLEND, gfx::RS_DESTBLEND,
    gfx::RS_TEXTUREFACTOR, gfx::RS_ALPHATESTENABLE,
};
// Only stage 0 is read and restored, because Draw sets no other stage.
constexpr gfx::TextureStageState kTouchedStageStates[] = {
    gfx::TSS_COLOROP, gfx::TSS_COLORARG1, gfx::TSS_COLORARG2,
    gfx::TSS_ALPHAOP, gfx::TSS_ALPHAARG1, gfx::TSS_ALPHAARG2,
};

}  // namespace

// Vertices are row-major with x and u equal to i / gridX, and z and v equal to j / gridZ. For
// example, a 5 x 5 grid gives 6 * 6 = 36 vertices and 5 * 5 * 2 = 50 triangles. A request of 0 or
// of 200 cells becomes 1 or 63.
DkShadow::DkShadow(int gridX, int gridZ) {
    grid_[0] = std::clamp(gridX, 1, kMaxGrid);
    grid_[1] = std::clamp(gridZ, 1, kMaxGrid);
    vertexCount_ = (grid_[0] + 1) * (grid_[1] + 1);
    triangleCount_ = grid_[0] * grid_[1] * 2;
    vertices_.reserve(size_t(vertexCount_));
    for (int j = 0; j <= grid_[1]; ++j) {
        for (int i = 0; i <= grid_[0]; ++i) {
            GridVertex v;
            v.x = v.u = float(i) / float(grid_[0]);
            v.z = v.v = float(j) / float(grid_[1]);
            vertices_.push_back(v);
        }
    }
}

// For each cell, a is the top-left vertex, b the one to its right, c the one a row below a, and d
// the one below b. For example, in a 5-wide grid the row is 6, so cell (0, 0) gives a=0, b=1, c=6,
// d=7 and the triangles (0,6,1) and (1,6,7).
std::vector<uint16_t> DkShadow::Indices() const {
    std::vector<uint16_t> out;
    out.reserve(size_t(triangleCount_) * 3);
    const int row = grid_[0] + 1;
    for (int j = 0; j < grid_[1]; ++j) {
        for (int i = 0; i < grid_[0]; ++i) {
            const auto a = uint16_t(j * row + i), b = uint16_t(a + 1);
            const auto c = uint16_t(a + row), d = uint16_t(c + 1);
            out.insert(out.end(), {a, c, b, b, c, d});
        }
    }
    return out;
}

// The buffer holds triangleCount_ * 3 indices of 2 bytes each, which is 300 bytes for a 5 x 5
// grid. indices_ and device_ are set only when both the creation and the lock succeed.
bool DkShadow::CreateIndexBuffer(gfx::Device* device) {
    const std::vector<uint16_t> indices = Indices();
    const auto bytes = uint32_t(indices.size() * sizeof(uint16_t));
    std::shared_ptr<gfx::IndexBuffer> ib;
    if (gfx::Failed(device->CreateIndexBuffer(bytes, gfx::USAGE_WRITEONLY, gfx::POOL_MANAGED, &ib)))
        return false;
    void* data = nullptr;
    if (gfx::Failed(ib->Lock(0, bytes, &data, 0))) return false;
    std::memcpy(data, indices.data(), bytes);
    ib->Unlock();
    indices_ = std::move(ib);
    device_ = device;
    return true;
}

// Returns null at once without a device. A picture that fails to load, or a texture holding no
// device texture, also gives null, with no message from this function.
std::shared_ptr<DkShadow> DkShadow::CreateFromFile(gfx::Device* device, int gridX, int gridZ,
                                                   const std::string& path) {
    if (!device) return nullptr;
    auto shadow = std::make_shared<DkShadow>(gridX, gridZ);
    if (!shadow->CreateIndexBuffer(device)) {
        kav::ErrorMessage("DkShadow: cannot create the index buffer of the shadow grid");
        return nullptr;
    }
    shadow->texture_ = kav::CreateFromImageFile(device, path);
    if (!shadow->texture_ || !shadow->texture_->Get()) return nullptr;
    return shadow;
}

// Passing the floor already held keeps the remembered triangles. Any other floor, including null,
// resets every vertex to -1 so that stale triangle ids are never used as hints on the new floor.
void DkShadow::SetFloor(const std::shared_ptr<kav::DkFloor>& floor) {
    if (floor == floor_) return;
    for (GridVertex& v : vertices_) v.triangle = -1;
    floor_ = floor;
}

// For example, with position x 10 and size x 2, x0 is 9 and the six columns of a 5-cell grid fall
// at 9, 9.4, 9.8, 10.2, 10.6 and 11. The floor query receives v.triangle by reference, so its
// result becomes next frame's first guess. Where the query fails, y stays at position_.y.
void DkShadow::Drape(std::vector<math::Vec3>& out) {
    out.resize(vertices_.size());
    // The unit square scaled to the footprint and centred on the position.
    const float x0 = position_.x - size_[0] * 0.5f, z0 = position_.z - size_[1] * 0.5f;
    for (size_t k = 0; k < vertices_.size(); ++k) {
        GridVertex& v = vertices_[k];
        math::Vec3& w = out[k];
        w.x = x0 + v.x * size_[0];
        w.z = z0 + v.z * size_[1];
        w.y = position_.y;
        if (floor_) {
            float y = 0;
            if (floor_->Height(w.x, w.z, y, v.triangle)) w.y = y;
        }
    }
}

void DkShadow::Draw(RenderContext& context) {
    // A shadow made with the constructor alone has no index buffer or texture, so it never draws.
    if (!context.engine || !indices_ || !texture_) return;
    gfx::Device* device = context.engine->GetDevice();
    DkDynamicVB* vb = context.engine->GetWorldVB();
    if (!device || !vb || !vb->IsCreated()) return;

    std::vector<math::Vec3> world;
    Drape(world);
    uint32_t first = 0;
    // Reserves vertexCount_ slots in the shared ring. first receives the slot offset that the
    // indexed draw below needs as its base vertex.
    auto* out = static_cast<WorldVertex*>(vb->Lock(uint32_t(vertexCount_), &first));
    if (!out) return;
    const uint32_t packed = PackColor(color_, alpha_);
    for (size_t k = 0; k < world.size(); ++k)
        out[k] = {world[k].x, world[k].y, world[k].z, packed, vertices_[k].u, vertices_[k].v};

    uint32_t saved[std::size(kTouchedStates)];
    for (size_t i = 0; i < std::size(kTouchedStates); ++i) device->GetRenderState(kTouchedStates[i], &saved[i]);
    uint32_t savedStage[std::size(kTouchedStageStates)];
    for (size_t i = 0; i < std::size(kTouchedStageStates); ++i)
        device->GetTextureStageState(0, kTouchedStageStates[i], &savedStage[i]);
    gfx::Material savedMaterial;
    device->GetMaterial(&savedMaterial);
    gfx::Matrix savedWorld;
    device->GetTransform(gfx::TS_WORLD, &savedWorld);
    std::shared_ptr<gfx::Texture> savedTexture = device->GetTexture(0);

    // The draped vertices are already in world space, which is why the world transform is set to
    // identity.
    gfx::Material material;
    material.diffuse = {color_.x, color_.y, color_.z, alpha_};
    material.ambient = {0.3f, 0.3f, 0.3f, 0.3f};
    device->SetMaterial(material);
    device->SetTransform(gfx::TS_WORLD, math::Matrix::Identity());
    device->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    device->SetRenderState(gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    device->SetRenderState(gfx::RS_TEXTUREFACTOR, packed);
    device->SetTexture(0, texture_->Get());
    // Colour is the texture plus the packed tint. Alpha is the texture's alpha times the tint
    // alpha, so the picture's alpha shapes the blob and alpha_ scales it.
    device->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_ADD);
    device->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TFACTOR);
    device->SetTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
    device->SetTextureStageState(0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    device->SetTextureStageState(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    device->SetTextureStageState(0, gfx::TSS_ALPHAARG2, gfx::TA_TFACTOR);

    vb->DrawIndexedPrimitive(indices_, gfx::PT_TRIANGLELIST, first, uint32_t(vertexCount_),
                             uint32_t(triangleCount_));

    for (size_t i = 0; i < std::size(kTouchedStates); ++i) device->SetRenderState(kTouchedStates[i], saved[i]);
    for (size_t i = 0; i < std::size(kTouchedStageStates); ++i)
        device->SetTextureStageState(0, kTouchedStageStates[i], savedStage[i]);
    device->SetMaterial(savedMaterial);
    device->SetTransform(gfx::TS_WORLD, savedWorld);
    device->SetTexture(0, savedTexture);
    // Leaves all four colour channels writable after the draw; this state is not among the saved
    // ones.
    device->SetRenderState(gfx::RS_COLORWRITEENABLE, 0xF);
}
