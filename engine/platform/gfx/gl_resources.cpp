#include "platform/gfx/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/texture_formats.h"

namespace gfx {

// ---------------------------------------------------------------- buffers

GlBufferStore::GlBufferStore(std::shared_ptr<GlContext> ctx, uint32_t length, bool dynamic)
    : ctx_(std::move(ctx)), shadow_(length, 0),
      usage_(dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW) {
    glGenBuffers(1, &id_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    glBufferData(GL_COPY_WRITE_BUFFER, length, shadow_.data(), usage_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteBuffers(1, &id_);
        id_ = 0;
    }
}

GlBufferStore::~GlBufferStore() {
    if (id_ && ctx_->alive) {
        glDeleteBuffers(1, &id_);
        ++ctx_->bufferDeletions;
    }
}

Result GlBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data) return ERR_INVALIDCALL;
    *data = nullptr;
    const uint32_t length = Length();
    if (locked_ || offset > length) return ERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return ERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    *data = shadow_.data() + offset;
    return OK;
}

Result GlBufferStore::Unlock() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    if ((lockFlags_ & LOCK_READONLY) || lockSize_ == 0 || !ctx_->alive) return OK;
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    const uint8_t* src = shadow_.data() + lockOffset_;
    if (lockFlags_ & LOCK_DISCARD) {
        // Orphan: the GPU keeps the old storage for draws still in flight.
        glBufferData(GL_COPY_WRITE_BUFFER, Length(), nullptr, usage_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, src);
    } else if (lockFlags_ & LOCK_NOOVERWRITE) {
        // The caller promises not to touch data in flight, so no wait for the GPU.
        void* dst = glMapBufferRange(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_,
                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                         GL_MAP_INVALIDATE_RANGE_BIT);
        if (dst) {
            std::memcpy(dst, src, lockSize_);
            glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        } else {
            glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, src);
        }
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, src);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return OK;
}

GlStreamBuffer::GlStreamBuffer(std::shared_ptr<GlContext> ctx, GLenum target, uint32_t capacity)
    : ctx_(std::move(ctx)), target_(target), capacity_(capacity) {
    glGenBuffers(1, &id_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    glBufferData(GL_COPY_WRITE_BUFFER, capacity_, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

GlStreamBuffer::~GlStreamBuffer() {
    if (ctx_->alive) glDeleteBuffers(1, &id_);
}

uint32_t GlStreamBuffer::Append(const void* data, uint32_t size, uint32_t align) {
    uint32_t offset = (pos_ + align - 1) / align * align;
    if (size > capacity_) {
        capacity_ = std::max(size, capacity_ * 2);
        glBufferData(target_, capacity_, nullptr, GL_STREAM_DRAW);
        offset = 0;
    } else if (offset + size > capacity_) {
        glBufferData(target_, capacity_, nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    void* dst = glMapBufferRange(target_, offset, size,
                                 GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                     GL_MAP_INVALIDATE_RANGE_BIT);
    if (dst) {
        std::memcpy(dst, data, size);
        glUnmapBuffer(target_);
    } else {
        glBufferSubData(target_, offset, size, data);
    }
    pos_ = offset + size;
    return offset;
}

// ---------------------------------------------------------------- textures

GlTexture::GlTexture(std::shared_ptr<GlContext> ctx, uint32_t width, uint32_t height,
                     uint32_t levels, Format format, Pool pool)
    : ctx_(std::move(ctx)), width_(width), height_(height), format_(format), pool_(pool) {
    uint32_t full = 1;
    while ((width >> full) > 0 || (height >> full) > 0) ++full;
    if (levels == 0 || levels > full) levels = full;
    levels_.resize(levels);
    lockFlags_.assign(levels, 0xFFFFFFFFu);
    for (uint32_t l = 0; l < levels; ++l)
        levels_[l].assign(size_t(LevelPitch(format, Width(l))) * LevelRows(format, Height(l)), 0);
    if (pool == POOL_SYSTEMMEM) {
        ok_ = true;
        return;
    }
    const GlTextureFormat g = GlFormatFor(format, ctx_->s3tc);
    if (!g.internalFormat) return;
    glActiveTexture(kUploadUnit);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    while (glGetError() != GL_NO_ERROR) {}
    for (uint32_t l = 0; l < levels; ++l) Upload(l);
    ok_ = glGetError() == GL_NO_ERROR;
}

GlTexture::~GlTexture() {
    if (id_ && ctx_->alive) glDeleteTextures(1, &id_);
}

uint32_t GlTexture::Width(uint32_t level) const { return std::max(1u, width_ >> std::min(level, 31u)); }
uint32_t GlTexture::Height(uint32_t level) const { return std::max(1u, height_ >> std::min(level, 31u)); }

Result GlTexture::Lock(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
    if (!out || level >= levels_.size() || lockFlags_[level] != 0xFFFFFFFFu) return ERR_INVALIDCALL;
    const int32_t w = int32_t(Width(level)), h = int32_t(Height(level));
    int32_t left = 0, top = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return ERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    const uint32_t pitch = LevelPitch(format_, uint32_t(w));
    size_t offset;
    if (IsBlockCompressed(format_)) {
        if (left % 4 || top % 4) return ERR_INVALIDCALL;  // blocks are locked whole
        offset = size_t(top / 4) * pitch + size_t(left / 4) * BlockBytes(format_);
    } else {
        offset = size_t(top) * pitch + size_t(left) * FormatBytes(format_);
    }
    lockFlags_[level] = flags;
    out->bits = levels_[level].data() + offset;
    out->pitch = int32_t(pitch);
    return OK;
}

Result GlTexture::Unlock(uint32_t level) {
    if (level >= levels_.size() || lockFlags_[level] == 0xFFFFFFFFu) return ERR_INVALIDCALL;
    const uint32_t flags = lockFlags_[level];
    lockFlags_[level] = 0xFFFFFFFFu;
    if (id_ && !(flags & LOCK_READONLY) && ctx_->alive) {
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, id_);
        Upload(level);
    }
    return OK;
}

// Uploads one level from the CPU copy; the texture must be bound on the upload unit.
void GlTexture::Upload(uint32_t level) {
    const GlTextureFormat g = GlFormatFor(format_, ctx_->s3tc);
    const GLsizei w = GLsizei(Width(level)), h = GLsizei(Height(level));
    const std::vector<uint8_t>& data = levels_[level];
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (g.compressed) {
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), g.internalFormat, w, h, 0,
                               GLsizei(data.size()), data.data());
    } else if (g.expand) {
        std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
        ExpandToBgra(format_, data.data(), uint32_t(w), uint32_t(h), bgra.data());
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(g.internalFormat), w, h, 0, g.format,
                     g.type, bgra.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(g.internalFormat), w, h, 0, g.format,
                     g.type, data.data());
    }
}

}  // namespace gfx
