/*
 * Fills a vertex buffer as a ring. Create allocates a dynamic, write-only buffer of `capacity`
 * vertices. Lock hands out the next free range and records that the buffer is locked, and both
 * draw calls unlock it before binding and drawing. Only one range is locked at a time, since each
 * Lock unlocks the previous one first.
 */
#include "frame/diagnostics.h"
#include "render/state_block.h"

bool DkDynamicVB::Create(gfx::Device* device, uint32_t fvf, uint32_t capacity) {
    // On failure the object stays released, because Release has run and nothing new is assigned.
    Release();
    uint32_t size = gfx::FvfStride(fvf);
    std::shared_ptr<gfx::VertexBuffer> vb;
    if (gfx::Failed(device->CreateVertexBuffer(capacity * size, gfx::USAGE_WRITEONLY | gfx::USAGE_DYNAMIC,
                                               fvf, gfx::POOL_DEFAULT, &vb)))
        return false;
    device_ = device;
    vb_ = std::move(vb);
    fvf_ = fvf;
    vertexSize_ = size;
    capacity_ = capacity;
    writePos_ = 0;
    return true;
}

void DkDynamicVB::Release() {
    if (vb_ && locked_) vb_->Unlock();
    vb_.reset();
    locked_ = false;
    writePos_ = 0;
}

void* DkDynamicVB::Lock(uint32_t count, uint32_t* first) {
    if (!vb_ || count == 0 || count > capacity_) return nullptr;
    uint32_t start = writePos_;
    // Appends promise not to touch what earlier draws read; starting over at vertex 0 cannot
    // promise that, so it discards instead (a fresh copy, no wait for the GPU).
    uint32_t flags = gfx::LOCK_NOOVERWRITE;
    // Example: with capacity 100 and write position 90, a lock of 9 returns vertex 90 and moves to
    // 99. A lock of 10 restarts at 0 with discard, since 90 + 10 is not below 100.
    if (writePos_ + count < capacity_) {
        writePos_ += count;
    } else {
        start = 0;
        writePos_ = count;
        flags = gfx::LOCK_DISCARD;
    }
    void* data = nullptr;
    if (locked_) vb_->Unlock();
    if (gfx::Failed(vb_->Lock(start * vertexSize_, count * vertexSize_, &data, flags))) return nullptr;
    locked_ = true;
    if (first) *first = start;
    return data;
}

bool DkDynamicVB::DrawPrimitive(gfx::PrimitiveType type, uint32_t first, uint32_t primitiveCount) {
    if (!vb_) return false;
    if (locked_) {
        vb_->Unlock();
        locked_ = false;
    }
    device_->SetStreamSource(0, vb_, vertexSize_);
    device_->SetVertexShader(fvf_);
    gfx::Result r = device_->DrawPrimitive(type, first, primitiveCount);
    if (gfx::Failed(r)) {
        kav::ErrorMessage("DkDynamicVB::DrawPrimitive: Failed with code %s", gfx::ResultName(r));
        return false;
    }
    return true;
}

bool DkDynamicVB::DrawIndexedPrimitive(const std::shared_ptr<gfx::IndexBuffer>& indices,
                                       gfx::PrimitiveType type, uint32_t first, uint32_t vertexCount,
                                       uint32_t primitiveCount) {
    if (!vb_ || !indices) return false;
    if (locked_) {
        vb_->Unlock();
        locked_ = false;
    }
    device_->SetStreamSource(0, vb_, vertexSize_);
    device_->SetVertexShader(fvf_);
    // `first` becomes the base vertex, so index 0 names vertex `first`. The index buffer is
    // unbound again after the draw.
    device_->SetIndices(indices, first);
    gfx::Result r = device_->DrawIndexedPrimitive(type, 0, vertexCount, 0, primitiveCount);
    device_->SetIndices(nullptr, 0);
    if (gfx::Failed(r)) {
        kav::ErrorMessage("DkDynamicVB::DrawIndexedPrimitive: Failed with code %s", gfx::ResultName(r));
        return false;
    }
    return true;
}
