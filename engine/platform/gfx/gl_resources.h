// Device resources: textures (plain or layers of a shared array texture), vertex and index
// buffers, and the streaming buffers behind the user-pointer draws.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gfx/gl_context.h"

namespace gfx {

// A GL buffer object. Static buffers and index buffers keep a CPU copy: locks hand out the
// copy and Unlock uploads only the locked range, orphaning for LOCK_DISCARD and without
// synchronisation for LOCK_NOOVERWRITE. A dynamic vertex buffer on a context with persistent
// mapping is instead mapped once for good: locks hand out the mapping itself, and
// LOCK_DISCARD moves on to the next of three copies of the buffer (waiting only when the GPU
// still reads that copy), so nothing is ever copied or mapped per lock.
class GlBufferStore {
public:
    GlBufferStore(std::shared_ptr<GlContext> ctx, uint32_t length, bool dynamic, bool persistent);
    ~GlBufferStore();
    GlBufferStore(const GlBufferStore&) = delete;
    GlBufferStore& operator=(const GlBufferStore&) = delete;

    bool Ok() const { return id_ != 0; }
    GLuint Id() const { return id_; }
    uint32_t Length() const { return length_; }
    bool Persistent() const { return mapped_ != nullptr; }
    // Where the current copy starts in the GL buffer (0 unless persistently mapped).
    uint32_t BaseOffset() const { return region_ * length_; }
    // The CPU copy (not kept for persistently mapped buffers).
    const uint8_t* Data() const { return shadow_.data(); }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();

private:
    static constexpr uint32_t kRegions = 3;
    void WaitRegion(uint32_t region);

    std::shared_ptr<GlContext> ctx_;
    std::vector<uint8_t> shadow_;
    uint32_t length_ = 0;
    GLuint id_ = 0;
    GLenum usage_;
    uint8_t* mapped_ = nullptr;
    uint32_t region_ = 0;
    std::array<GLsync, kRegions> fences_{};
    bool locked_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(std::shared_ptr<GlContext> ctx, uint32_t length, uint32_t fvf, bool dynamic)
        : store_(ctx, length, dynamic, dynamic && ctx->bufferStorage), fvf_(fvf) {}
    uint32_t Length() const override { return store_.Length(); }
    uint32_t Fvf() const override { return fvf_; }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store_.Lock(offset, size, data, flags);
    }
    Result Unlock() override { return store_.Unlock(); }
    GlBufferStore& Store() { return store_; }

private:
    GlBufferStore store_;
    uint32_t fvf_;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(std::shared_ptr<GlContext> ctx, uint32_t length, bool dynamic)
        : store_(std::move(ctx), length, dynamic, false) {}
    uint32_t Length() const override { return store_.Length(); }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store_.Lock(offset, size, data, flags);
    }
    Result Unlock() override { return store_.Unlock(); }
    GlBufferStore& Store() { return store_; }

private:
    GlBufferStore store_;
};

class GlTexture;

// Managed textures of one size, level count and format share GL array textures, one layer
// each, so draws that differ only in such a texture can go to GL as one draw. An array keeps
// the capacity it was made with; when the arrays of a kind are full, the next one is twice
// the size of the largest (growing one would mean sending every member's levels again).
class GlTextureArray {
public:
    GlTextureArray(std::shared_ptr<GlContext> ctx, uint32_t width, uint32_t height, uint32_t levels,
                   Format format, uint32_t capacity);
    ~GlTextureArray();
    GlTextureArray(const GlTextureArray&) = delete;
    GlTextureArray& operator=(const GlTextureArray&) = delete;

    // Makes the GL storage (empty layers); false when GL refused it.
    bool Allocate();
    GLuint Id() const { return id_; }
    uint32_t Capacity() const { return uint32_t(members_.size()); }
    // A free layer for the texture, or -1 when the array is full.
    int Add(GlTexture* texture);
    void Remove(int layer);

private:
    std::shared_ptr<GlContext> ctx_;
    uint32_t width_, height_, levels_;
    Format format_;
    GLuint id_ = 0;
    std::vector<GlTexture*> members_;  // by layer; null when free
};

// The arrays of one context, by size, level count and format. Holds them weakly: an array
// goes with its last texture.
class GlTexturePool {
public:
    // The array and layer for a new texture; null when it stays a plain texture.
    std::shared_ptr<GlTextureArray> Place(const std::shared_ptr<GlContext>& ctx, GlTexture* texture,
                                          int* layer);

private:
    using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    std::map<Key, std::vector<std::weak_ptr<GlTextureArray>>> arrays_;
};

// Levels live in CPU memory; a texture outside the system-memory pool also has GL storage
// (its own texture, or a layer of a shared array), refreshed from the CPU copy when a level
// is unlocked or filled, and before the first draw for levels never changed.
class GlTexture final : public Texture {
public:
    GlTexture(std::shared_ptr<GlContext> ctx, uint32_t width, uint32_t height, uint32_t levels,
              Format format, Pool pool);
    ~GlTexture() override;
    bool Ok() const { return ok_; }

    uint32_t Width(uint32_t level = 0) const override;
    uint32_t Height(uint32_t level = 0) const override;
    uint32_t LevelCount() const override { return uint32_t(levels_.size()); }
    Format GetFormat() const override { return format_; }
    Pool GetPool() const override { return pool_; }
    Result Lock(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) override;
    Result Unlock(uint32_t level) override;
    Result Fill(uint32_t level, std::vector<uint8_t>&& bytes) override;

    // The GL texture to sample: a 2D texture, or (InArray) a 2D array texture at Layer.
    GLuint Id() const { return array_ ? array_->Id() : id_; }
    bool InArray() const { return array_ != nullptr; }
    uint32_t Layer() const { return uint32_t(layer_); }

    // Sends the levels GL does not have yet (never changed since creation); called before a
    // draw samples the texture.
    void Prepare();

private:
    // Uploads one level from the CPU copy into the texture bound on the upload unit (the
    // 2D texture, or the array when the texture has a layer).
    void Upload(uint32_t level);
    bool Stale(uint32_t level) const { return level < 32 && (stale_ >> level & 1u); }
    size_t LevelBytes(uint32_t level) const;
    // The CPU copy of a level, made (zeroed) on first use.
    std::vector<uint8_t>& Level(uint32_t level);
    // Sends a changed level to GL (Unlock, Fill).
    void Changed(uint32_t level);

    std::shared_ptr<GlContext> ctx_;
    uint32_t width_, height_;
    Format format_;
    Pool pool_;
    std::vector<std::vector<uint8_t>> levels_;  // empty until first used: all zero
    std::vector<uint32_t> lockFlags_;  // per level; 0xFFFFFFFF when not locked
    GLuint id_ = 0;
    std::shared_ptr<GlTextureArray> array_;
    int layer_ = -1;
    uint32_t stale_ = 0;  // levels whose GL storage has not had their CPU copy yet, one bit each
    bool ok_ = false;
};

// A ring of vertex or index data for the user-pointer draws. Persistently mapped when the
// context can: appends are plain copies, and the ring is fenced in quarters so a quarter is
// written again only once the GPU has read it. Otherwise appended without synchronisation
// through short mappings and orphaned when it wraps.
class GlStreamBuffer {
public:
    GlStreamBuffer(std::shared_ptr<GlContext> ctx, GLenum target, uint32_t capacity, bool persistent);
    ~GlStreamBuffer();
    GlStreamBuffer(const GlStreamBuffer&) = delete;
    GlStreamBuffer& operator=(const GlStreamBuffer&) = delete;
    GLuint Id() const { return id_; }
    bool Persistent() const { return mapped_ != nullptr; }
    // Copies size bytes to an offset that is a multiple of align; returns that offset.
    // Without persistent mapping the buffer must be bound to its target.
    uint32_t Append(const void* data, uint32_t size, uint32_t align);

private:
    static constexpr uint32_t kQuarters = 4;
    void Create(uint32_t capacity);
    void Destroy();

    std::shared_ptr<GlContext> ctx_;
    GLenum target_;
    uint32_t capacity_, pos_ = 0;
    GLuint id_ = 0;
    bool persistent_;
    uint8_t* mapped_ = nullptr;
    uint32_t quarter_ = 0;
    std::array<GLsync, kQuarters> fences_{};
};

}  // namespace gfx
