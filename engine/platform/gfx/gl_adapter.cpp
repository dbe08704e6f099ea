// The adapter: creates the GL context on the window and answers what it can do.
#include <malloc.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/gfx/gl_device.h"

namespace gfx {
namespace {

// Holds the text from the last SetLastError call; a successful CreateDevice empties it and
// LastErrorText returns a copy.
std::string g_lastError;
// One-shot failures keyed by call name ("adapter", "device", "present"); TakeInjectedFailure
// removes an entry when it reports it, and a second InjectFailure for the same name overwrites the
// first.
std::map<std::string, Result> g_injected;
// Copied into each context when OpenAdapter runs, so SetAdapterLimits affects only adapters opened
// afterwards.
AdapterLimits g_limits;

// Formats accepted for the back buffer: the display formats plus the two formats that carry alpha.
bool IsBackBufferFormat(Format f) {
    return f == FMT_R5G6B5 || f == FMT_X8R8G8B8 || f == FMT_A8R8G8B8 || f == FMT_X1R5G5B5 ||
           f == FMT_A1R5G5B5;
}

// Formats the display itself may use; none of them has alpha, so a back buffer with alpha is only
// valid over one of these.
bool IsDisplayFormat(Format f) { return f == FMT_R5G6B5 || f == FMT_X8R8G8B8 || f == FMT_X1R5G5B5; }

// Depth formats with stencil bits; CheckDepthStencilFormat refuses them for back-buffer formats
// listed in limits.noStencilFor.
bool HasStencil(Format f) { return f == FMT_D24S8 || f == FMT_D24X4S4 || f == FMT_D15S1; }

// Every depth format is served by a 24-bit depth, 8-bit stencil buffer.
bool IsDepthFormat(Format f) { return HasStencil(f) || f == FMT_D16 || f == FMT_D24X8; }

// Multisample counts usable for both the RGBA8 colour and the D24S8 depth-stencil renderbuffers,
// ascending, limited to 2..16 and GL_MAX_SAMPLES. Without the internal-format query every count
// from 2 up to min(GL_MAX_SAMPLES, 16) is assumed, so a maximum of 8 gives 2, 3, 4, 5, 6, 7, 8.
std::vector<uint32_t> QuerySampleCounts() {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    std::vector<uint32_t> counts;
    // epoxy reports the version as major*10 + minor, so 42 is GL 4.2, where the query became core.
    if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")) {
        // Exact counts the driver offers for both attachments.
        auto query = [](GLenum format) {
            GLint n = 0;
            glGetInternalformativ(GL_RENDERBUFFER, format, GL_NUM_SAMPLE_COUNTS, 1, &n);
            // The max guards against a negative count; a count of 0 leaves the vector empty and
            // skips the second query.
            std::vector<GLint> s(size_t(std::max(n, 0)));
            if (n > 0) glGetInternalformativ(GL_RENDERBUFFER, format, GL_SAMPLES, n, s.data());
            return s;
        };
        const auto color = query(GL_RGBA8), depth = query(GL_DEPTH24_STENCIL8);
        for (GLint c : color)
            if (c >= 2 && c <= 16 && c <= maxSamples && std::find(depth.begin(), depth.end(), c) != depth.end())
                counts.push_back(uint32_t(c));
    } else {
        // The fallback has no per-format information, so odd counts the driver may not offer are
        // included.
        for (GLint c = 2; c <= std::min(maxSamples, 16); ++c) counts.push_back(uint32_t(c));
    }
    // The exact query lists counts in descending order, and sampleCounts is kept ascending.
    std::sort(counts.begin(), counts.end());
    return counts;
}

// Owns the GL context. It shares the context record with every device and resource made from it,
// so they can check alive before calling GL.
class GlAdapter final : public Adapter {
public:
    explicit GlAdapter(std::shared_ptr<GlContext> ctx) : ctx_(std::move(ctx)) {}
    // Clears alive before deleting the context, so devices and resources that outlive the adapter
    // skip their GL calls.
    ~GlAdapter() override {
        ctx_->alive = false;
        SDL_GL_DeleteContext(ctx_->context);
    }

    Result GetDisplayMode(DisplayMode* mode) const override {
        if (!mode) return ERR_INVALIDCALL;
        *mode = ctx_->desktop;
        return OK;
    }

    // A windowed device must use the desktop's format, which OpenAdapter sets to X8R8G8B8 whatever
    // the real mode is.
    Result CheckDeviceType(Format adapterFormat, Format backBufferFormat, bool windowed) const override {
        if (windowed && ctx_->limits.windowedUnsupported) return ERR_NOTAVAILABLE;
        if (!IsDisplayFormat(adapterFormat) || !IsBackBufferFormat(backBufferFormat)) return ERR_NOTAVAILABLE;
        if (windowed && adapterFormat != ctx_->desktop.format) return ERR_NOTAVAILABLE;
        return OK;
    }

    Result CheckDepthStencilFormat(Format adapterFormat, Format backBufferFormat,
                                   Format depthFormat) const override {
        if (!IsDisplayFormat(adapterFormat) || !IsBackBufferFormat(backBufferFormat) ||
            !IsDepthFormat(depthFormat))
            return ERR_NOTAVAILABLE;
        const auto& none = ctx_->limits.noStencilFor;
        if (HasStencil(depthFormat) && std::find(none.begin(), none.end(), backBufferFormat) != none.end())
            return ERR_NOTAVAILABLE;
        return OK;
    }

    // A count of 0 means no multisampling and is always accepted; 1 and counts above 16 are
    // invalid calls, and any other count must be in sampleCounts.
    Result CheckMultiSampleType(Format backBufferFormat, bool windowed, uint32_t samples) const override {
        if (!IsBackBufferFormat(backBufferFormat)) return ERR_NOTAVAILABLE;
        if (samples == 0) return OK;
        if (samples == 1 || samples > 16) return ERR_INVALIDCALL;
        const auto& c = ctx_->sampleCounts;
        return std::find(c.begin(), c.end(), samples) != c.end() ? OK : ERR_NOTAVAILABLE;
    }

    // The checks run in order: injected failure, present parameters, then device Init. On an Init
    // failure *out stays empty and the error text is whatever Init left.
    Result CreateDevice(const PresentParameters& params, std::unique_ptr<Device>* out) override {
        if (!out) return ERR_INVALIDCALL;
        out->reset();
        Result r = OK;
        if (TakeInjectedFailure("device", &r)) {
            SetLastError(std::string("device creation failed: ") + ResultName(r));
            return r;
        }
        r = ValidatePresentParameters(*ctx_, params);
        if (Failed(r)) {
            SetLastError("present parameters not supported");
            return r;
        }
        // The context is made current before the device makes its GL objects.
        SDL_GL_MakeCurrent(ctx_->window, ctx_->context);
        auto device = std::make_unique<GlDevice>(ctx_);
        r = device->Init(params);
        if (Failed(r)) return r;
        SetLastError("");
        *out = std::move(device);
        return OK;
    }

private:
    std::shared_ptr<GlContext> ctx_;
};

}  // namespace

void SetLastError(std::string text) { g_lastError = std::move(text); }
std::string LastErrorText() { return g_lastError; }

// A null name is ignored.
void InjectFailure(const char* what, Result r) {
    if (what) g_injected[what] = r;
}

bool TakeInjectedFailure(const char* what, Result* r) {
    const auto it = g_injected.find(what);
    if (it == g_injected.end()) return false;
    *r = it->second;
    g_injected.erase(it);
    return true;
}

void SetAdapterLimits(const AdapterLimits& limits) { g_limits = limits; }

// Devices that are not GlDevice are left alone.
void SimulateDeviceLoss(Device* device) {
    if (auto* d = dynamic_cast<GlDevice*>(device)) d->SimulateLoss();
}

// Checks run in order: size within GL_MAX_RENDERBUFFER_SIZE, format, windowed support, sample
// count, swap effect, then depth format. The first failure decides the result.
Result ValidatePresentParameters(const GlContext& ctx, const PresentParameters& p) {
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0 ||
        p.backBufferWidth > uint32_t(ctx.maxRenderbufferSize) ||
        p.backBufferHeight > uint32_t(ctx.maxRenderbufferSize))
        return ERR_INVALIDCALL;
    if (!IsBackBufferFormat(p.backBufferFormat)) return ERR_INVALIDCALL;
    if (p.windowed && ctx.limits.windowedUnsupported) return ERR_NOTAVAILABLE;
    // Counts 0 and 2..16 pass this check; for example 4 must also be in sampleCounts, and only
    // with the discard swap effect.
    if (p.multiSampleType == 1 || p.multiSampleType > 16) return ERR_INVALIDCALL;
    if (p.multiSampleType >= 2) {
        if (p.swapEffect != SWAPEFFECT_DISCARD) return ERR_INVALIDCALL;
        const auto& c = ctx.sampleCounts;
        if (std::find(c.begin(), c.end(), p.multiSampleType) == c.end()) return ERR_NOTAVAILABLE;
    }
    if (p.enableAutoDepthStencil && !IsDepthFormat(p.autoDepthStencilFormat)) return ERR_INVALIDCALL;
    return OK;
}

// Asks for a double-buffered 3.3 core context whose default framebuffer has no depth, stencil or
// multisample buffers; the device draws into its own renderbuffers and only blits to the window.
void PrepareWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

// Software GL (Mesa llvmpipe) allocates scratch blocks of a few hundred kilobytes for every
// draw call. glibc serves blocks that large with mmap and returns them with munmap, so each
// draw paid for fresh zeroed pages; keeping them in the heap cuts the CPU cost of a frame of
// small draws by about two thirds.
static void KeepLargeBlocksInTheHeap() {
    // 32 << 20 is 32 MiB: blocks below that come from the heap instead of mmap, and up to 64 MiB
    // of free heap top is kept before trimming.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

std::unique_ptr<Adapter> OpenAdapter(SDL_Window* window, std::string* error) {
    // The static initialiser runs the tuning once per process, on the first OpenAdapter call.
    static const bool heapTuned = (KeepLargeBlocksInTheHeap(), true);
    (void)heapTuned;
    // Records the message both as the last error and in *error when the caller passed one, and
    // returns no adapter.
    auto fail = [error](std::string text) -> std::unique_ptr<Adapter> {
        SetLastError(text);
        if (error) *error = std::move(text);
        return nullptr;
    };
    Result injected = OK;
    if (TakeInjectedFailure("adapter", &injected))
        return fail(std::string("adapter unavailable: ") + ResultName(injected));
    if (!window) return fail("no window");
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return fail("the window was not created for OpenGL");
    // The attributes must be set before SDL_GL_CreateContext, which reads them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return fail(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
    // The attributes are requests, so the version of the context actually created is checked
    // again.
    if (epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(context);
        return fail("OpenGL 3.3 is not available");
    }
    auto ctx = std::make_shared<GlContext>();
    ctx->window = window;
    ctx->context = context;
    ctx->limits = g_limits;
    ctx->s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Adapter limits can switch buffer storage and texture arrays off even when the driver offers
    // them.
    ctx->bufferStorage = !g_limits.noBufferStorage &&
                         (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    ctx->textureArrays = !g_limits.noTextureArrays;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &ctx->maxArrayLayers);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &ctx->maxTextureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &ctx->maxRenderbufferSize);
    // The defaults stay in place if the query writes nothing.
    GLfloat range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    ctx->maxPointSize = range[1];
    for (uint32_t c : QuerySampleCounts())
        if (c <= g_limits.maxSamples) ctx->sampleCounts.push_back(c);
    SDL_DisplayMode mode{};
    // A failed display lookup (negative index) falls back to display 0.
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
        ctx->desktop.width = uint32_t(mode.w);
        ctx->desktop.height = uint32_t(mode.h);
        ctx->desktop.refreshRate = uint32_t(std::max(mode.refresh_rate, 0));
    }
    ctx->desktop.format = FMT_X8R8G8B8;
    // Drains pending GL errors, so the device's later glGetError checks see only their own calls.
    while (glGetError() != GL_NO_ERROR) {}
    return std::make_unique<GlAdapter>(std::move(ctx));
}

}  // namespace gfx
