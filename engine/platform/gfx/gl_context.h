// What the adapter learned about the GL context, shared with every device resource so a
// resource outliving its context never calls into GL.
#pragma once
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace gfx {

class GlTexturePool;

class DrawQueue {
public:
    virtual ~DrawQueue() = default;
    // Sends the deferred draws to GL when they read bytes [lo, hi) of the buffer (or any of
    // it when hi is 0).
    virtual void FlushIfReading(const void* buffer, uint32_t lo, uint32_t hi) = 0;
    // Sends them when they sample the GL texture (plain or array).
    virtual void FlushIfSampling(GLuint texture) = 0;
};

struct GlContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool alive = true;  // cleared when the context is destroyed
    // Counts buffer deletions: deleting a buffer detaches it from the vertex array, and a new
    // buffer may reuse its name, so cached attribute bindings are stale after any deletion.
    uint64_t bufferDeletions = 0;
    uint64_t textureDeletions = 0;  // the same for cached texture bindings
    bool bufferStorage = false;     // persistently mapped buffers are available
    bool textureArrays = true;      // managed textures may share array textures
    GLint maxArrayLayers = 256;
    // The device's deferred draws. Resources call these before changing or deleting GL
    // objects that draws not yet sent to GL may read.
    DrawQueue* queue = nullptr;
    std::shared_ptr<GlTexturePool> texturePool;  // arrays shared by managed textures
    bool s3tc = false;
    GLint maxTextureSize = 2048;
    GLint maxRenderbufferSize = 2048;
    float maxPointSize = 64.0f;
    std::vector<uint32_t> sampleCounts;  // usable multisample counts (> 1), ascending
    DisplayMode desktop;
    AdapterLimits limits;
};


// Texture unit used for uploads, so stage 0's binding is never disturbed.
inline constexpr GLenum kUploadUnit = GL_TEXTURE7;

void SetLastError(std::string text);
// Takes a failure injected for the named call; true when there was one.
bool TakeInjectedFailure(const char* what, Result* r);
// Checks present parameters against what the context offers.
Result ValidatePresentParameters(const GlContext& ctx, const PresentParameters& p);

}  // namespace gfx
