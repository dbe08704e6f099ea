// Device resources: textures, vertex and index buffers, and the streaming buffer behind the
// user-pointer draws.
#pragma once
#include <memory>
#include <vector>

#include "platform/gfx/gl_context.h"

namespace gfx {

// A GL buffer object with a CPU copy. Locks hand out the copy; Unlock uploads only the
// locked range, orphaning for LOCK_DISCARD and without synchronisation for LOCK_NOOVERWRITE.
class GlBufferStore {
public:
    GlBufferStore(std::shared_ptr<GlContext> ctx, uint32_t length, bool dynamic);
    ~GlBufferStore();
    GlBufferStore(const GlBufferStore&) = delete;
    GlBufferStore& operator=(const GlBufferStore&) = delete;

    bool Ok() const { return id_ != 0; }
    GLuint Id() const { return id_; }
    uint32_t Length() const { return uint32_t(shadow_.size()); }
    const uint8_t* Data() const { return shadow_.data(); }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result Unlock();

private:
    std::shared_ptr<GlContext> ctx_;
    std::vector<uint8_t> shadow_;
    GLuint id_ = 0;
    GLenum usage_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(std::shared_ptr<GlContext> ctx, uint32_t length, uint32_t fvf, bool dynamic)
        : store_(std::move(ctx), length, dynamic), fvf_(fvf) {}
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
        : store_(std::move(ctx), length, dynamic) {}
    uint32_t Length() const override { return store_.Length(); }
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        return store_.Lock(offset, size, data, flags);
    }
    Result Unlock() override { return store_.Unlock(); }
    GlBufferStore& Store() { return store_; }

private:
    GlBufferStore store_;
};

// Levels live in CPU memory; a texture outside the system-memory pool also has a GL texture,
// refreshed from the CPU copy when a level is unlocked.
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

    GLuint Id() const { return id_; }

private:
    void Upload(uint32_t level);

    std::shared_ptr<GlContext> ctx_;
    uint32_t width_, height_;
    Format format_;
    Pool pool_;
    std::vector<std::vector<uint8_t>> levels_;
    std::vector<uint32_t> lockFlags_;  // per level; 0xFFFFFFFF when not locked
    GLuint id_ = 0;
    bool ok_ = false;
};

// A ring of vertex or index data for the user-pointer draws: appended without
// synchronisation, orphaned when it wraps.
class GlStreamBuffer {
public:
    GlStreamBuffer(std::shared_ptr<GlContext> ctx, GLenum target, uint32_t capacity);
    ~GlStreamBuffer();
    GlStreamBuffer(const GlStreamBuffer&) = delete;
    GlStreamBuffer& operator=(const GlStreamBuffer&) = delete;
    GLuint Id() const { return id_; }
    // Copies size bytes to an offset that is a multiple of align; returns that offset.
    // The buffer must be bound to its target.
    uint32_t Append(const void* data, uint32_t size, uint32_t align);

private:
    std::shared_ptr<GlContext> ctx_;
    GLenum target_;
    uint32_t capacity_, pos_ = 0;
    GLuint id_ = 0;
};

}  // namespace gfx
