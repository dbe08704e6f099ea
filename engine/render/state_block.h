// DkStateBlock: a recorded list of render and texture-stage states replayed in recording
// order (duplicates included). DkDynamicVB: a ring vertex buffer for per-frame geometry.
#pragma once
#include <memory>
#include <vector>

#include "platform/gfx/gfx_device.h"

class DkStateBlock {
public:
    void Begin();
    void SetRenderState(gfx::RenderState state, uint32_t value);
    void SetTextureStageState(uint32_t stage, gfx::TextureStageState type, uint32_t value);
    void End();
    void Apply(gfx::Device* device) const;
    bool IsRecording() const { return recording_; }
    void Clear();

private:
    struct RenderStateEntry { gfx::RenderState state; uint32_t value; };
    struct StageStateEntry { uint32_t stage; gfx::TextureStageState type; uint32_t value; };
    std::vector<RenderStateEntry> renderStates_;
    std::vector<StageStateEntry> stageStates_;
    bool recording_ = false;
};

class DkDynamicVB {
public:
    bool Create(gfx::Device* device, uint32_t fvf, uint32_t capacity);
    void Release();
    bool IsCreated() const { return vb_ != nullptr; }
    // Locks `count` vertices with no-overwrite; wraps to vertex 0 when the rest is too short.
    // Returns null when locking failed; *first receives the first vertex of the range.
    void* Lock(uint32_t count, uint32_t* first);
    bool DrawPrimitive(gfx::PrimitiveType type, uint32_t first, uint32_t primitiveCount);
    // Indexed draw of `vertexCount` vertices locked at `first`; the indices count from there.
    bool DrawIndexedPrimitive(const std::shared_ptr<gfx::IndexBuffer>& indices, gfx::PrimitiveType type,
                              uint32_t first, uint32_t vertexCount, uint32_t primitiveCount);

    uint32_t VertexSize() const { return vertexSize_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t WritePosition() const { return writePos_; }

private:
    gfx::Device* device_ = nullptr;
    std::shared_ptr<gfx::VertexBuffer> vb_;
    uint32_t fvf_ = 0, vertexSize_ = 0, capacity_ = 0, writePos_ = 0;
    bool locked_ = false;
};
