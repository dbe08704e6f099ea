/*
 * Keeps the GL storage behind vertex buffers, index buffers and textures, each fronted by a
 * CPU-writable copy. GlBufferStore either maps one persistent store holding kRegions copies of the
 * buffer and moves to the next copy on discard locks, or keeps a shadow vector that Unlock sends
 * to GL; GlStreamBuffer is an append-only ring that is orphaned when full, or split into fenced
 * quarters when persistently mapped. GlTexture keeps every level on the CPU and uploads whole
 * levels on Unlock or Fill, or lazily in Prepare; small managed uncompressed textures instead take
 * one layer of a GlTextureArray found or made by GlTexturePool. Before changing data that a
 * deferred draw may still read or sample, each path calls the context's queue (FlushIfReading,
 * FlushIfSampling) so those draws reach GL first.
 */
#include "platform/gfx/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/texture_formats.h"

namespace gfx {

// ---------------------------------------------------------------- buffers

namespace {

// Coherent persistent mapping: CPU writes become visible to GL with no explicit flush or unmap, so
// Unlock has nothing to send for mapped stores.
constexpr GLbitfield kPersistentFlags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

// Blocks until the GPU passes the fence, then deletes it and nulls the slot; a null fence returns
// at once. Only the first wait flushes commands, which the fence needs in order to signal; later
// one-second waits retry without it.
void WaitFence(GLsync& fence) {
    if (!fence) return;
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    while (glClientWaitSync(fence, flags, 1000000000ull) == GL_TIMEOUT_EXPIRED) flags = 0;
    glDeleteSync(fence);
    fence = nullptr;
}

// Replaces any earlier fence in the slot, so each slot marks only the newest point in the command
// stream.
void PlaceFence(GLsync& fence) {
    if (fence) glDeleteSync(fence);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// With no queue attached there are no deferred draws, so nothing is sent.
void FlushIfReading(GlContext& ctx, const void* buffer, uint32_t lo, uint32_t hi) {
    if (ctx.queue) ctx.queue->FlushIfReading(buffer, lo, hi);
}

}  // namespace

// A persistent store is one immutable buffer of kRegions times length bytes, mapped for reading
// and writing; otherwise a shadow vector is uploaded with glBufferData.
GlBufferStore::GlBufferStore(std::shared_ptr<GlContext> ctx, uint32_t length, bool dynamic, bool persistent)
    : ctx_(std::move(ctx)), length_(length), usage_(dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW) {
    glGenBuffers(1, &id_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    // Drops errors left by earlier calls so the checks below see only this constructor's errors.
    while (glGetError() != GL_NO_ERROR) {}
    if (persistent) {
        const GLsizeiptr total = GLsizeiptr(length) * kRegions;
        glBufferStorage(GL_COPY_WRITE_BUFFER, total, nullptr, kPersistentFlags | GL_MAP_READ_BIT);
        if (glGetError() == GL_NO_ERROR)
            mapped_ = static_cast<uint8_t*>(
                glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, total, kPersistentFlags | GL_MAP_READ_BIT));
        // Every region starts zeroed, matching the zeroed shadow of the plain path.
        if (mapped_) std::memset(mapped_, 0, size_t(total));
    }
    if (!mapped_) {
        if (persistent) {  // storage is immutable once made: start over with a plain buffer
            glDeleteBuffers(1, &id_);
            glGenBuffers(1, &id_);
            glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
        }
        // The shadow is the CPU copy that Lock hands out and Unlock copies to GL.
        shadow_.assign(length, 0);
        glBufferData(GL_COPY_WRITE_BUFFER, length, shadow_.data(), usage_);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Only out-of-memory discards the buffer; id_ 0 then makes the destructor skip all GL work.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteBuffers(1, &id_);
        id_ = 0;
        mapped_ = nullptr;
    }
}

GlBufferStore::~GlBufferStore() {
    // With a dead context the GL names are not deleted.
    if (!id_ || !ctx_->alive) return;
    FlushIfReading(*ctx_, this, 0, 0);
    for (GLsync& f : fences_)
        if (f) glDeleteSync(f);
    glDeleteBuffers(1, &id_);  // also ends a persistent mapping
    // Counted so the device can tell that bindings it recorded may name a deleted buffer.
    ++ctx_->bufferDeletions;
}

void GlBufferStore::WaitRegion(uint32_t region) { WaitFence(fences_[region]); }

// Validates the range: with length 1000, offset 200 and size 0 lock the last 800 bytes, while
// offset 200 and size 900 fail because 900 > 800. Only one lock may be open at a time.
Result GlBufferStore::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data) return ERR_INVALIDCALL;
    *data = nullptr;
    const uint32_t length = Length();
    if (locked_ || offset > length) return ERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return ERR_INVALIDCALL;
    // Read-only locks and a dead context need no syncing with the GPU.
    if (ctx_->alive && !(flags & LOCK_READONLY)) {
        if (mapped_ && (flags & LOCK_DISCARD)) {
            // Draws not yet sent still read the current copy; send them, fence it, move on.
            FlushIfReading(*ctx_, this, 0, 0);
            // Fences the current copy, steps to the next one (wrapping to region 0 after the
            // last), and waits until the GPU has finished the draws that read it before handing it
            // out.
            PlaceFence(fences_[region_]);
            region_ = (region_ + 1) % kRegions;
            WaitRegion(region_);
        } else if (mapped_) {
            // The mapped store holds several copies, so ranges passed to the queue are shifted by
            // the current region's base.
            const uint32_t base = BaseOffset();
            FlushIfReading(*ctx_, this, base + offset, base + offset + size);
            if (!(flags & LOCK_NOOVERWRITE)) {
                // A plain lock may overwrite what the GPU still reads: wait for it.
                GLsync now = nullptr;
                // A fence placed and waited on at once waits for all GPU work sent so far.
                PlaceFence(now);
                WaitFence(now);
            }
        } else if (flags & LOCK_DISCARD) {
            FlushIfReading(*ctx_, this, 0, 0);  // orphaning takes the whole buffer away
        } else {
            FlushIfReading(*ctx_, this, offset, offset + size);
        }
    }
    // The lock is recorded so Unlock knows which bytes to send and how.
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    *data = mapped_ ? mapped_ + BaseOffset() + offset : shadow_.data() + offset;
    return OK;
}

Result GlBufferStore::Unlock() {
    if (!locked_) return ERR_INVALIDCALL;
    locked_ = false;
    if (mapped_) return OK;  // coherent mapping: the writes are already there
    // A zero size happens when offset equals the length; nothing needs sending.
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
            // If mapping fails the bytes go through glBufferSubData instead.
            glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, src);
        }
    } else {
        glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, src);
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return OK;
}

GlStreamBuffer::GlStreamBuffer(std::shared_ptr<GlContext> ctx, GLenum target, uint32_t capacity, bool persistent)
    : ctx_(std::move(ctx)), target_(target), capacity_(capacity), persistent_(persistent) {
    Create(capacity);
}

GlStreamBuffer::~GlStreamBuffer() {
    if (ctx_->alive) Destroy();
}

// Resets the ring to its start. A persistent ring that cannot be mapped turns into a plain stream
// buffer for the rest of its life, since persistent_ stays false.
void GlStreamBuffer::Create(uint32_t capacity) {
    capacity_ = capacity;
    pos_ = 0;
    quarter_ = 0;
    glGenBuffers(1, &id_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
    if (persistent_) {
        glBufferStorage(GL_COPY_WRITE_BUFFER, capacity_, nullptr, kPersistentFlags);
        mapped_ = static_cast<uint8_t*>(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, capacity_, kPersistentFlags));
        if (!mapped_) {  // fall back to the orphaning ring for good
            persistent_ = false;
            glDeleteBuffers(1, &id_);
            glGenBuffers(1, &id_);
            glBindBuffer(GL_COPY_WRITE_BUFFER, id_);
        }
    }
    if (!mapped_) glBufferData(GL_COPY_WRITE_BUFFER, capacity_, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Deletes the fences and the buffer and counts the deletion; Create must follow before the ring is
// used again.
void GlStreamBuffer::Destroy() {
    for (GLsync& f : fences_) {
        if (f) glDeleteSync(f);
        f = nullptr;
    }
    glDeleteBuffers(1, &id_);
    ++ctx_->bufferDeletions;
    id_ = 0;
    mapped_ = nullptr;
}

// Copies data into the ring and returns its byte offset. The offset is rounded up to align (pos_
// 10 with align 16 gives 16); align must be nonzero.
uint32_t GlStreamBuffer::Append(const void* data, uint32_t size, uint32_t align) {
    uint32_t offset = (pos_ + align - 1) / align * align;
    if (!persistent_) {
        // Either the data does not fit in what is left or it is larger than the whole ring.
        // Growing takes the larger of size and twice the capacity: capacity 64 KiB with size 100
        // KiB grows to 128 KiB.
        if (size > capacity_ || offset + size > capacity_) {
            // Orphaning takes the old data from draws not yet sent; sending them may bind
            // other buffers, so bind this one again.
            FlushIfReading(*ctx_, this, 0, 0);
            glBindBuffer(target_, id_);
            if (size > capacity_) capacity_ = std::max(size, capacity_ * 2);
            glBufferData(target_, capacity_, nullptr, GL_STREAM_DRAW);
            offset = 0;
        }
        // Maps through target_'s current binding, so the ring must already be bound to target_
        // when the data fits and no orphaning happened.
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
    // The persistent path splits the ring into kQuarters equal parts that are fenced one at a
    // time.
    uint32_t quarterBytes = capacity_ / kQuarters;
    if (uint64_t(size) + align > quarterBytes) {
        // Too large for a quarter: a bigger ring. GL keeps the old storage alive for draws
        // already sent.
        FlushIfReading(*ctx_, this, 0, 0);
        Destroy();
        // Each new quarter holds at least size plus align rounded up to 256 bytes: size 1000 with
        // align 16 gives 1271, rounded down by the division to 1024 bytes per quarter.
        Create(std::max(capacity_ * 2, (size + align + 255) / 256 * 256 * kQuarters));
        quarterBytes = capacity_ / kQuarters;
        offset = 0;
    }
    // An append never straddles quarters, so each quarter's fence covers every draw reading it.
    if (offset / quarterBytes != quarter_ || offset + size > (quarter_ + 1) * quarterBytes) {
        const uint32_t next = (quarter_ + 1) % kQuarters;
        FlushIfReading(*ctx_, this, 0, 0);
        PlaceFence(fences_[quarter_]);
        quarter_ = next;
        WaitFence(fences_[quarter_]);
        // Offsets stay multiples of the alignment: draws address vertices by offset / stride.
        offset = (quarter_ * quarterBytes + align - 1) / align * align;
    }
    std::memcpy(mapped_ + offset, data, size);
    pos_ = offset + size;
    return offset;
}

// ---------------------------------------------------------------- textures

namespace {

// Textures larger than this stay plain: an array grows in whole layers.
constexpr size_t kMaxLayerBytes = 1u << 20;
// First arrays of a kind get kFirstCapacity layers; later ones double, up to kMaxLayers.
constexpr uint32_t kFirstCapacity = 4, kMaxLayers = 256;

// Counts four bytes per texel whatever the format: 512 by 512 makes exactly 1 MiB and qualifies,
// while 512 by 1024 does not.
bool Poolable(const GlContext& ctx, uint32_t width, uint32_t height, Format format, Pool pool) {
    if (!ctx.textureArrays || pool != POOL_MANAGED) return false;
    const GlTextureFormat g = GlFormatFor(format, ctx.s3tc);
    if (!g.internalFormat || g.compressed) return false;
    return size_t(width) * height * 4 <= kMaxLayerBytes;
}

}  // namespace

// Slots start empty; no GL storage exists until Allocate.
GlTextureArray::GlTextureArray(std::shared_ptr<GlContext> ctx, uint32_t width, uint32_t height,
                               uint32_t levels, Format format, uint32_t capacity)
    : ctx_(std::move(ctx)), width_(width), height_(height), levels_(levels), format_(format),
      members_(capacity, nullptr) {}

GlTextureArray::~GlTextureArray() {
    if (id_ && ctx_->alive) {
        if (ctx_->queue) ctx_->queue->FlushIfSampling(id_);
        glDeleteTextures(1, &id_);
        ++ctx_->textureDeletions;
    }
}

// Specifies every level for all members_.size() layers with no data; any GL error after the
// cleared backlog makes it fail.
bool GlTextureArray::Allocate() {
    const GlTextureFormat g = GlFormatFor(format_, ctx_->s3tc);
    glActiveTexture(kUploadUnit);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, id_);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, GLint(levels_ - 1));
    glTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    while (glGetError() != GL_NO_ERROR) {}
    for (uint32_t l = 0; l < levels_; ++l)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, GLint(l), GLint(g.internalFormat), GLsizei(std::max(1u, width_ >> l)),
                     GLsizei(std::max(1u, height_ >> l)), GLsizei(members_.size()), 0, g.format, g.type, nullptr);
    return glGetError() == GL_NO_ERROR;
}

// Takes the first free slot, reusing layers that Remove emptied; -1 when every slot is taken.
int GlTextureArray::Add(GlTexture* texture) {
    auto free = std::find(members_.begin(), members_.end(), nullptr);
    if (free == members_.end()) return -1;
    *free = texture;
    return int(free - members_.begin());
}

// Out-of-range layers, including the -1 that Add returns, are ignored.
void GlTextureArray::Remove(int layer) {
    if (layer >= 0 && size_t(layer) < members_.size()) members_[size_t(layer)] = nullptr;
}

// Arrays are grouped by width, height, level count and format and held weakly, so an array dies
// with its last texture and its entry is dropped on the next search. Null means no layer could be
// had and the texture makes a plain one.
std::shared_ptr<GlTextureArray> GlTexturePool::Place(const std::shared_ptr<GlContext>& ctx, GlTexture* texture,
                                                     int* layer) {
    const Key key{texture->Width(), texture->Height(), texture->LevelCount(), uint32_t(texture->GetFormat())};
    auto& list = arrays_[key];
    uint32_t largest = 0;
    for (auto it = list.begin(); it != list.end();) {
        std::shared_ptr<GlTextureArray> a = it->lock();
        if (!a) {
            it = list.erase(it);
            continue;
        }
        *layer = a->Add(texture);
        if (*layer >= 0) return a;
        largest = std::max(largest, a->Capacity());
        ++it;
    }
    // All full: a new array twice the size of the largest. Arrays never grow, which would
    // mean sending every member again; a kind of texture needs only a few arrays this way.
    const uint32_t limit = std::min<uint32_t>(kMaxLayers, uint32_t(std::max(ctx->maxArrayLayers, 1)));
    // Capacities run 4, 8, 16 and so on, capped at the smaller of 256 and the context's limit (at
    // least 1); once capped, each new array gets the capped size.
    const uint32_t capacity = std::min(largest ? largest * 2 : kFirstCapacity, limit);
    auto a = std::make_shared<GlTextureArray>(ctx, std::get<0>(key), std::get<1>(key), std::get<2>(key),
                                              texture->GetFormat(), capacity);
    if (!a->Allocate()) return nullptr;
    *layer = a->Add(texture);
    if (*layer < 0) return nullptr;
    list.push_back(a);
    return a;
}

GlTexture::GlTexture(std::shared_ptr<GlContext> ctx, uint32_t width, uint32_t height,
                     uint32_t levels, Format format, Pool pool)
    : ctx_(std::move(ctx)), width_(width), height_(height), format_(format), pool_(pool) {
    uint32_t full = 1;
    while ((width >> full) > 0 || (height >> full) > 0) ++full;
    if (levels == 0 || levels > full) levels = full;
    levels_.resize(levels);  // CPU copies made on first use: most are filled whole at once
    // 0xFFFFFFFF in lockFlags_ marks a level as not locked.
    lockFlags_.assign(levels, 0xFFFFFFFFu);
    // System-memory textures live only on the CPU and get no GL object.
    if (pool == POOL_SYSTEMMEM) {
        ok_ = true;
        return;
    }
    const GlTextureFormat g = GlFormatFor(format, ctx_->s3tc);
    // A format with no GL equivalent leaves ok_ false.
    if (!g.internalFormat) return;
    // The GL storage is made empty: a texture is nearly always filled right away, and its
    // levels go to GL then (Unlock), or before the first draw that samples it (Prepare).
    stale_ = levels >= 32 ? ~0u : (1u << levels) - 1;
    if (Poolable(*ctx_, width, height, format, pool)) {
        if (!ctx_->texturePool) ctx_->texturePool = std::make_shared<GlTexturePool>();
        array_ = ctx_->texturePool->Place(ctx_, this, &layer_);
        if (array_) {
            ok_ = true;
            return;
        }
    }
    glActiveTexture(kUploadUnit);
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    while (glGetError() != GL_NO_ERROR) {}
    if (g.compressed) {
        // Compressed levels are specified whole from the start (sub-uploads go by blocks).
        for (uint32_t l = 0; l < levels; ++l) Upload(l);
        stale_ = 0;
    } else {
        for (uint32_t l = 0; l < levels; ++l)
            glTexImage2D(GL_TEXTURE_2D, GLint(l), GLint(g.internalFormat), GLsizei(Width(l)), GLsizei(Height(l)), 0,
                         g.format, g.type, nullptr);
    }
    ok_ = glGetError() == GL_NO_ERROR;
}

// Only the layer is given back; the array itself goes when its last shared owner does.
GlTexture::~GlTexture() {
    if (array_) {
        // The layer goes to the next new texture: draws not yet sent must have read it.
        if (ctx_->alive && ctx_->queue) ctx_->queue->FlushIfSampling(array_->Id());
        array_->Remove(layer_);
        return;
    }
    if (id_ && ctx_->alive) {
        if (ctx_->queue) ctx_->queue->FlushIfSampling(id_);
        glDeleteTextures(1, &id_);
        ++ctx_->textureDeletions;
    }
}

// The shift is capped at 31 so a large level does not shift by 32 or more.
uint32_t GlTexture::Width(uint32_t level) const { return std::max(1u, width_ >> std::min(level, 31u)); }
uint32_t GlTexture::Height(uint32_t level) const { return std::max(1u, height_ >> std::min(level, 31u)); }

// Hands out a pointer into the level's CPU copy with no GPU sync, because GL gets the bytes only
// at Unlock. A level takes one lock at a time.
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
        // For block formats the offset counts whole 4-texel blocks: left 8 and top 4 give one
        // block row of pitch plus two blocks.
        if (left % 4 || top % 4) return ERR_INVALIDCALL;  // blocks are locked whole
        offset = size_t(top / 4) * pitch + size_t(left / 4) * BlockBytes(format_);
    } else {
        offset = size_t(top) * pitch + size_t(left) * FormatBytes(format_);
    }
    lockFlags_[level] = flags;
    // Level makes a zeroed copy the first time a level is touched.
    out->bits = Level(level).data() + offset;
    out->pitch = int32_t(pitch);
    return OK;
}

Result GlTexture::Unlock(uint32_t level) {
    if (level >= levels_.size() || lockFlags_[level] == 0xFFFFFFFFu) return ERR_INVALIDCALL;
    const uint32_t flags = lockFlags_[level];
    lockFlags_[level] = 0xFFFFFFFFu;
    // Read-only locks change nothing, so nothing is uploaded.
    if (!(flags & LOCK_READONLY)) Changed(level);
    return OK;
}

// Replaces a whole level by moving in exactly LevelBytes bytes; it fails while that level is
// locked.
Result GlTexture::Fill(uint32_t level, std::vector<uint8_t>&& bytes) {
    if (level >= levels_.size() || lockFlags_[level] != 0xFFFFFFFFu || bytes.size() != LevelBytes(level))
        return ERR_INVALIDCALL;
    levels_[level] = std::move(bytes);
    Changed(level);
    return OK;
}

size_t GlTexture::LevelBytes(uint32_t level) const {
    return size_t(LevelPitch(format_, Width(level))) * LevelRows(format_, Height(level));
}

std::vector<uint8_t>& GlTexture::Level(uint32_t level) {
    std::vector<uint8_t>& bytes = levels_[level];
    if (bytes.empty()) bytes.assign(LevelBytes(level), 0);
    return bytes;
}

// Textures without a GL object, such as system-memory ones, only keep the CPU change.
void GlTexture::Changed(uint32_t level) {
    if (!Id() || !ctx_->alive) return;
    // Draws not yet sent must see the texture as it was when they were made.
    if (ctx_->queue) ctx_->queue->FlushIfSampling(Id());
    glActiveTexture(kUploadUnit);
    glBindTexture(array_ ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, Id());
    Upload(level);
}

// Uploads only levels still marked stale; a texture with none, or without a GL object, costs
// nothing.
void GlTexture::Prepare() {
    if (!stale_ || !Id() || !ctx_->alive) return;
    glActiveTexture(kUploadUnit);
    glBindTexture(array_ ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, Id());
    for (uint32_t l = 0; l < levels_.size(); ++l)
        if (Stale(l)) Upload(l);
}

// Always sends the whole level from its CPU copy, and the caller must have bound the texture on
// kUploadUnit. Unpack settings are reset for tightly packed rows.
void GlTexture::Upload(uint32_t level) {
    const GlTextureFormat g = GlFormatFor(format_, ctx_->s3tc);
    const GLsizei w = GLsizei(Width(level)), h = GLsizei(Height(level));
    const std::vector<uint8_t>& data = Level(level);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    std::vector<uint8_t> bgra;
    const uint8_t* pixels = data.data();
    // Formats GL cannot take directly are widened to 4-byte BGRA in a temporary buffer.
    if (g.expand) {
        bgra.resize(size_t(w) * size_t(h) * 4);
        ExpandToBgra(format_, data.data(), uint32_t(w), uint32_t(h), bgra.data());
        pixels = bgra.data();
    }
    if (array_) {
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, layer_, w, h, 1, g.format, g.type, pixels);
    } else if (g.compressed) {
        // Compressed levels are respecified whole from the raw block bytes, never from the
        // expanded copy.
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), g.internalFormat, w, h, 0,
                               GLsizei(data.size()), data.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, g.format, g.type, pixels);
    }
    // Clears the level's stale bit so Prepare does not upload it again.
    if (level < 32) stale_ &= ~(1u << level);
}

}  // namespace gfx
