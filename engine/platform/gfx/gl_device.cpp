/*
 * Implements the device on a GL 3.3 core context. It records the fixed-function state (render
 * states, texture stage states, transforms, lights, material, viewport) and at each draw turns
 * what changed into GL state, uniforms and a choice among program variants. Non-indexed draws are
 * queued into a batch that later draws join while nothing relevant changes; Flush sends the batch,
 * and resources call the DrawQueue hooks before changing data the batch reads. Indexed draws flush
 * the batch and go to GL at once. Drawing targets an offscreen back buffer that Present resolves
 * or swaps with a front image and blits letterboxed to the window, while loss moves through lost,
 * not-reset and usable until Reset.
 */
#include "platform/gfx/gl_device.h"

#include <epoxy/egl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx/texture_formats.h"

namespace gfx {
namespace {

// Dirty bits: which GL state or uniform group must be sent before the next draw.
enum : uint32_t {
    // A set bit means the group may differ from what GL or the current program holds: SettleDirty
    // clears bits whose state matches applied_, and the Apply steps send and clear the rest.
    kDirtyBlend = 1u << 0, kDirtyDepth = 1u << 1, kDirtyStencil = 1u << 2, kDirtyCull = 1u << 3,
    kDirtyFill = 1u << 4, kDirtyColorMask = 1u << 5, kDirtyZBias = 1u << 6,
    kDirtyMultisample = 1u << 7, kDirtyViewport = 1u << 8, kDirtyTransforms = 1u << 9,
    kDirtyLights = 1u << 10, kDirtyMaterial = 1u << 11, kDirtyAmbient = 1u << 12,
    kDirtyTFactor = 1u << 13, kDirtyPoint = 1u << 14, kDirtySampler = 1u << 15,
    kDirtyTexture = 1u << 16,
    // Groups that set program uniforms (the viewport sets both GL state and uniforms).
    kUniformGroups = kDirtyViewport | kDirtyTransforms | kDirtyLights | kDirtyMaterial | kDirtyAmbient |
                     kDirtyTFactor | kDirtyPoint,
};

// The border colour's index in the stage-state table; it is handled with the sampler states.
constexpr uint32_t kTssBorderColor = 15;

// Light indices are sparse table slots; this bounds the table.
constexpr uint32_t kMaxLightIndex = 4096;

// Maps a render state to the dirty groups it affects. Fill mode marks z bias too, because the
// polygon-offset mode enabled depends on it. States that return 0 (lighting, alpha test, shade
// mode and others) are read by ComputeDerived at every draw, so they need no bit.
uint32_t DirtyForRenderState(uint32_t s) {
    switch (s) {
    case RS_ALPHABLENDENABLE: case RS_SRCBLEND: case RS_DESTBLEND: case RS_BLENDOP: return kDirtyBlend;
    case RS_ZENABLE: case RS_ZWRITEENABLE: case RS_ZFUNC: return kDirtyDepth;
    case RS_STENCILENABLE: case RS_STENCILFAIL: case RS_STENCILZFAIL: case RS_STENCILPASS:
    case RS_STENCILFUNC: case RS_STENCILREF: case RS_STENCILMASK: case RS_STENCILWRITEMASK:
        return kDirtyStencil;
    case RS_CULLMODE: return kDirtyCull;
    case RS_FILLMODE: return kDirtyFill | kDirtyZBias;
    case RS_COLORWRITEENABLE: return kDirtyColorMask;
    case RS_ZBIAS: return kDirtyZBias;
    case RS_MULTISAMPLEANTIALIAS: case RS_MULTISAMPLEMASK: return kDirtyMultisample;
    case RS_AMBIENT: return kDirtyAmbient;
    case RS_TEXTUREFACTOR: return kDirtyTFactor;
    case RS_POINTSIZE: case RS_POINTSIZE_MIN: case RS_POINTSIZE_MAX: case RS_POINTSCALEENABLE:
    case RS_POINTSCALE_A: case RS_POINTSCALE_B: case RS_POINTSCALE_C: return kDirtyPoint;
    default: return 0;  // read directly at draw time, or not emulated
    }
}

// Compare values 1..8 map in order onto GL's consecutive constants from GL_NEVER, so f is the GL
// constant at position f - 1; any value outside the range makes the test always pass.
GLenum GlCompare(uint32_t f) { return (f >= CMP_NEVER && f <= CMP_ALWAYS) ? GL_NEVER + (f - 1) : GL_ALWAYS; }

// The BOTHSRCALPHA blends fall to GL_ONE here; ApplyRaster replaces both factors for them.
GLenum GlBlend(uint32_t b) {
    switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum GlStencilOp(uint32_t op) {
    switch (op) {
    case STENCILOP_ZERO: return GL_ZERO;
    case STENCILOP_REPLACE: return GL_REPLACE;
    // The saturating operations clamp (GL_INCR/GL_DECR); the plain ones wrap.
    case STENCILOP_INCRSAT: return GL_INCR;
    case STENCILOP_DECRSAT: return GL_DECR;
    case STENCILOP_INVERT: return GL_INVERT;
    case STENCILOP_INCR: return GL_INCR_WRAP;
    case STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Any other mode, wrap included, repeats.
GLenum GlAddress(uint32_t a) {
    switch (a) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum GlPrimitive(PrimitiveType t) {
    switch (t) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Vertices needed for n primitives; for example 4 strip triangles take 6 vertices and 4 lines take
// 8. Unknown types give 0, which CheckDraw rejects.
uint32_t VertexCount(PrimitiveType t, uint32_t n) {
    switch (t) {
    case PT_POINTLIST: return n;
    case PT_LINELIST: return 2 * n;
    case PT_LINESTRIP: return n + 1;
    case PT_TRIANGLELIST: return 3 * n;
    case PT_TRIANGLESTRIP: case PT_TRIANGLEFAN: return n + 2;
    default: return 0;
    }
}

// Colours are packed ARGB: 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255, about 0.502.
void ColorToFloats(Color c, float* out) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Inverse transpose of the upper 3x3 (cofactors over the determinant), for normals.
void NormalMatrix(const Matrix& m, float* out) {
    // c[r][k] is the cofactor of element (r, k), so c divided by the determinant is the inverse
    // transposed.
    const float (*a)[4] = m.m;
    float c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The determinant expanded along the first row, reusing that row's cofactors.
    const float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    // A singular matrix has no inverse, so its upper 3x3 is copied unchanged instead of dividing
    // by zero.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r * 3 + k] = det != 0.0f ? c[r][k] / det : a[r][k];
}

// True when a stage operation reads the texture: the low 4 bits of an argument name its source,
// SELECTARG2 ignores argument 1, SELECTARG1 ignores argument 2, and BLENDTEXTUREALPHA reads the
// texture's alpha whatever its arguments.
bool ReadsTexture(uint32_t op, uint32_t a1, uint32_t a2) {
    if (op == TOP_DISABLE) return false;
    return (op != TOP_SELECTARG2 && (a1 & 15) == TA_TEXTURE) ||
           (op != TOP_SELECTARG1 && (a2 & 15) == TA_TEXTURE) || op == TOP_BLENDTEXTUREALPHA;
}

}  // namespace

// Only stores the context; Init must succeed before the device draws.
GlDevice::GlDevice(std::shared_ptr<GlContext> ctx) : ctx_(std::move(ctx)) {}

// With a dead context no GL call is made: programs are abandoned and the GL objects are left to
// the deleted context. Otherwise queued draws are sent before anything they read is released.
GlDevice::~GlDevice() {
    // Resources stop deferring to this device once it is gone.
    if (ctx_->queue == this) ctx_->queue = nullptr;
    if (!ctx_->alive) {
        for (auto& slot : programs_) slot.program.Abandon();
        return;
    }
    Flush();
    // The resources below may outlive the device; they no longer defer to it.
    for (auto& t : textures_) t.reset();
    stream0_.reset();
    indices_.reset();
    DestroyFramebuffers();
    if (layerBuffer_) glDeleteBuffers(1, &layerBuffer_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (sampler_) glDeleteSamplers(1, &sampler_);
}

// Builds the general program first; the other variants fall back to it when they fail to build.
// One vertex array object serves every draw, and one sampler object is bound to units 0 and 1, so
// plain and array textures get the same stage-0 sampling.
Result GlDevice::Init(const PresentParameters& params) {
    std::string error;
    if (!programs_[kVariantGeneral].program.Build(kVariantGeneral, &error)) {
        SetLastError(error);
        return ERR_FAIL;
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenSamplers(1, &sampler_);
    glBindSampler(0, sampler_);
    glBindSampler(1, sampler_);
    current_ = kVariantGeneral;
    // Rings for user-pointer draws (1 MiB of vertices) and for generated or user indices (256
    // KiB); they use persistent mapping when the context offers buffer storage.
    streamVertices_ = std::make_unique<GlStreamBuffer>(ctx_, GL_ARRAY_BUFFER, 1u << 20, ctx_->bufferStorage);
    streamIndices_ = std::make_unique<GlStreamBuffer>(ctx_, GL_ELEMENT_ARRAY_BUFFER, 256u << 10, ctx_->bufferStorage);
    glGenBuffers(1, &layerBuffer_);
    ctx_->queue = this;
    // Constant values of attributes a vertex format does not carry.
    glVertexAttrib4f(kAttrWeights, 0, 0, 0, 0);
    glVertexAttrib3f(kAttrNormal, 0, 0, 0);
    glVertexAttrib1f(kAttrPSize, 1);
    glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);
    glVertexAttrib4f(kAttrSpecular, 0, 0, 0, 0);
    glVertexAttrib4f(kAttrTexCoord, 0, 0, 0, 0);
    glVertexAttrib1f(kAttrLayer, 0);
    constLayer_ = 0;
    glEnableVertexAttribArray(kAttrPosition);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Row 0 of the framebuffer is the image top, so sprite t = 0 is GL's lower edge.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // Flat shading takes each primitive's first vertex, the one DrawRun keeps first when it takes
    // strips and fans apart.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glFrontFace(GL_CCW);  // a clockwise triangle on screen is counter-clockwise once y is flipped

    GLint maxTex = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    // The texture limits come from GL_MAX_TEXTURE_SIZE; the 2048 default stands if the query
    // writes nothing.
    caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(maxTex);
    caps_.maxPointSize = ctx_->maxPointSize;
    caps_.canRenderWindowed = !ctx_->limits.windowedUnsupported;
    // Limits outside 1..4 are pulled into that range.
    caps_.maxVertexBlendMatrices = std::clamp<uint32_t>(ctx_->limits.maxVertexBlendMatrices, 1, 4);

    // params_ is stored only after the framebuffers exist, because RestoreDefaults sizes the
    // default viewport from it.
    if (!BuildFramebuffers(params, &error)) {
        SetLastError(error);
        return ERR_NOTAVAILABLE;
    }
    params_ = params;
    RestoreDefaults();
    // Windowed devices present without waiting for vertical sync; full-screen ones wait.
    SDL_GL_SetSwapInterval(params.windowed ? 0 : 1);
    // Only out-of-memory is reported; other pending GL errors are not checked here.
    if (glGetError() == GL_OUT_OF_MEMORY) return ERR_OUTOFVIDEOMEMORY;
    return OK;
}

// ---------------------------------------------------------------- framebuffers

bool GlDevice::BuildFramebuffers(const PresentParameters& p, std::string* error) {
    // Used by Init and Reset. It replaces any earlier framebuffers, builds a back buffer of colour
    // plus depth-stencil and a front image, clears both and forces all state to be sent again.
    DestroyFramebuffers();
    const GLsizei w = GLsizei(p.backBufferWidth), h = GLsizei(p.backBufferHeight);
    // Sample counts below 2 mean plain renderbuffers.
    const GLsizei samples = p.multiSampleType >= 2 ? GLsizei(p.multiSampleType) : 0;
    auto renderbuffer = [](GLsizei s, GLenum format, GLsizei rw, GLsizei rh) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, format, rw, rh);
        return rb;
    };
    // Leaves the checked framebuffer bound and, on failure, writes the status into *error.
    auto complete = [error](GLuint fbo, const char* what) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) return true;
        char text[96];
        std::snprintf(text, sizeof text, "%s framebuffer incomplete (status 0x%04X)", what, status);
        *error = text;
        return false;
    };
    // Drains older errors, so the out-of-memory check below sees only these allocations.
    while (glGetError() != GL_NO_ERROR) {}
    fb_.colorRb = renderbuffer(samples, GL_RGBA8, w, h);
    fb_.depthRb = renderbuffer(samples, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &fb_.renderFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb_.colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fb_.depthRb);
    if (!complete(fb_.renderFbo, "back buffer")) return false;
    // The front image is always single-sampled; with multisampling it is the resolve target.
    fb_.frontRb = renderbuffer(0, GL_RGBA8, w, h);
    glGenFramebuffers(1, &fb_.frontFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.frontFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb_.frontRb);
    // Without multisampling the two images trade places at each Present, so both take the
    // depth-stencil buffer.
    if (samples == 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fb_.depthRb);
    if (!complete(fb_.frontFbo, "front buffer")) return false;
    // glGetError reports the first error since the drain, so an allocation failure in any
    // renderbuffer shows up here.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        *error = "out of video memory for the framebuffers";
        return false;
    }
    // Both images start opaque black.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // The front framebuffer is still bound from the completeness check, so this clears the front
    // image's colour; the back buffer is cleared next with depth and stencil.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The back buffer now holds valid pixels, so RestoreBack has nothing to copy.
    backPending_ = false;
    // The clears changed masks behind applied_, so every group is dirty and forced past the
    // comparison.
    dirty_ = forced_ = 0xFFFFFFFFu;
    ForgetUniforms();
    return true;
}

// GL ignores zero names, so this is fine before anything was built or with no scratch buffer.
// Zeroing fb_ makes GetBackBufferData create its scratch buffer again.
void GlDevice::DestroyFramebuffers() {
    const GLuint fbos[] = {fb_.renderFbo, fb_.frontFbo, fb_.scratchFbo};
    const GLuint rbs[] = {fb_.colorRb, fb_.depthRb, fb_.frontRb, fb_.scratchRb};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(3, fbos);
    glDeleteRenderbuffers(4, rbs);
    fb_ = Framebuffers{};
}

// Returns the state to its defaults for the current parameters and drops every bound resource.
// Uniform caches and attribute bindings are marked unknown and all groups forced, so the next draw
// sends everything.
void GlDevice::RestoreDefaults() {
    state_.SetDefaults(params_.enableAutoDepthStencil, caps_.maxPointSize, params_.backBufferWidth,
                       params_.backBufferHeight);
    for (auto& t : textures_) t.reset();
    stream0_.reset();
    stream0Stride_ = 0;
    indices_.reset();
    baseVertex_ = 0;
    fvf_ = 0;
    layout_ = FvfLayout{};
    inScene_ = false;
    dirty_ = forced_ = 0xFFFFFFFFu;
    attribsValid_ = false;
    boundValid_ = false;
    ForgetUniforms();
}

// Only A8R8G8B8 counts as having alpha; the colour mask and clear colour keep alpha at 1 for every
// other format.
bool GlDevice::TargetHasAlpha() const { return params_.backBufferFormat == FMT_A8R8G8B8; }

// ---------------------------------------------------------------- state

Result GlDevice::SetRenderState(RenderState state, uint32_t value) {
    if (state >= RS_COUNT) return ERR_INVALIDCALL;
    // Setting the same value leaves the dirty bits as they are; states outside the dirty groups
    // are only stored.
    if (state_.rs[state] == value) return OK;
    state_.rs[state] = value;
    dirty_ |= DirtyForRenderState(state);
    return OK;
}

Result GlDevice::GetRenderState(RenderState state, uint32_t* value) const {
    if (state >= RS_COUNT || !value) return ERR_INVALIDCALL;
    *value = state_.rs[state];
    return OK;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    if (stage >= kStages || type >= TSS_COUNT) return ERR_INVALIDCALL;
    state_.tss[stage][type] = value;
    // Only stage 0 is drawn from, and only its sampler states have a dirty group; colour and alpha
    // operations are read by ComputeDerived at every draw.
    if (stage == 0) {
        if (type == TSS_ADDRESSU || type == TSS_ADDRESSV || type == TSS_MAGFILTER ||
            type == TSS_MINFILTER || type == TSS_MIPFILTER || type == kTssBorderColor)
            dirty_ |= kDirtySampler;
    }
    return OK;
}

Result GlDevice::GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) const {
    if (stage >= kStages || type >= TSS_COUNT || !value) return ERR_INVALIDCALL;
    *value = state_.tss[stage][type];
    return OK;
}

Result GlDevice::SetTexture(uint32_t stage, std::shared_ptr<Texture> texture) {
    if (stage >= kStages) return ERR_INVALIDCALL;
    textures_[stage] = std::move(texture);
    // Textures on stages above 0 are stored for GetTexture but never bound.
    if (stage == 0) dirty_ |= kDirtyTexture;
    return OK;
}

std::shared_ptr<Texture> GlDevice::GetTexture(uint32_t stage) const {
    return stage < kStages ? textures_[stage] : nullptr;
}

Result GlDevice::SetTransform(TransformState state, const Matrix& m) {
    if (!DeviceState::ValidTransform(state)) return ERR_INVALIDCALL;
    state_.transforms[state] = m;
    // Light positions and directions go to the program in view space, so a new view matrix dirties
    // the lights too.
    if (state == TS_VIEW) dirty_ |= kDirtyTransforms | kDirtyLights;
    else if (state == TS_PROJECTION || (state >= TS_WORLD && state <= TS_WORLD3)) dirty_ |= kDirtyTransforms;
    return OK;
}

Result GlDevice::GetTransform(TransformState state, Matrix* m) const {
    if (!DeviceState::ValidTransform(state) || !m) return ERR_INVALIDCALL;
    *m = state_.transforms[state];
    return OK;
}

Result GlDevice::MultiplyTransform(TransformState state, const Matrix& m) {
    if (!DeviceState::ValidTransform(state)) return ERR_INVALIDCALL;
    // The stored matrix becomes m times the current one.
    return SetTransform(state, m * state_.transforms[state]);
}

Result GlDevice::SetLight(uint32_t index, const Light& light) {
    // Indices up to 4095 are accepted however sparse they are; lights of an unknown type are
    // invalid calls.
    if (index >= kMaxLightIndex || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL)
        return ERR_INVALIDCALL;
    state_.LightAt(index) = light;
    dirty_ |= kDirtyLights;
    return OK;
}

Result GlDevice::GetLight(uint32_t index, Light* light) const {
    // An index below kMaxLightIndex fails when no light was ever set or enabled at or above it.
    if (index >= state_.lights.size() || !light) return ERR_INVALIDCALL;
    *light = state_.lights[index];
    return OK;
}

Result GlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kMaxLightIndex) return ERR_INVALIDCALL;
    // LightAt is called for its effect on the light table before lightEnabled is indexed.
    state_.LightAt(index);
    state_.lightEnabled[index] = enable ? 1 : 0;
    dirty_ |= kDirtyLights;
    return OK;
}

Result GlDevice::GetLightEnable(uint32_t index, bool* enable) const {
    if (index >= state_.lights.size() || !enable) return ERR_INVALIDCALL;
    *enable = state_.lightEnabled[index] != 0;
    return OK;
}

Result GlDevice::SetMaterial(const Material& material) {
    state_.material = material;
    dirty_ |= kDirtyMaterial;
    return OK;
}

Result GlDevice::GetMaterial(Material* material) const {
    if (!material) return ERR_INVALIDCALL;
    *material = state_.material;
    return OK;
}

Result GlDevice::SetViewport(const Viewport& vp) {
    // The sums are taken in 64 bits, so x = 4294967295 with width 2 is rejected instead of
    // wrapping. The negated comparisons also reject NaN depths.
    if (vp.width == 0 || vp.height == 0 || uint64_t(vp.x) + vp.width > params_.backBufferWidth ||
        uint64_t(vp.y) + vp.height > params_.backBufferHeight || !(vp.minZ >= 0.0f) ||
        !(vp.maxZ <= 1.0f) || vp.minZ > vp.maxZ)
        return ERR_INVALIDCALL;
    state_.viewport = vp;
    // The point group reads the viewport height for scaling, so it is dirtied too.
    dirty_ |= kDirtyViewport | kDirtyPoint;
    return OK;
}

Result GlDevice::GetViewport(Viewport* vp) const {
    if (!vp) return ERR_INVALIDCALL;
    *vp = state_.viewport;
    return OK;
}

// ---------------------------------------------------------------- resources

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, std::shared_ptr<Texture>* out) {
    if (!out) return ERR_INVALIDCALL;
    out->reset();
    // Sizes are limited by GL_MAX_TEXTURE_SIZE, and pools above system memory are invalid.
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth ||
        height > caps_.maxTextureHeight || !IsTextureFormat(format) || pool > POOL_SYSTEMMEM)
        return ERR_INVALIDCALL;
    auto tex = std::make_shared<GlTexture>(ctx_, width, height, levels, format, pool);
    if (!tex->Ok()) return ERR_OUTOFVIDEOMEMORY;
    *out = std::move(tex);
    return OK;
}

Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    std::shared_ptr<VertexBuffer>* out) {
    if (!out) return ERR_INVALIDCALL;
    out->reset();
    // A buffer with a flexible format must hold at least one vertex of that format; fvf 0 only
    // needs a nonzero length.
    if (length == 0 || (fvf != 0 && length < FvfStride(fvf)) || pool > POOL_SYSTEMMEM)
        return ERR_INVALIDCALL;
    auto vb = std::make_shared<GlVertexBuffer>(ctx_, length, fvf, (usage & USAGE_DYNAMIC) != 0);
    if (!vb->Store().Ok()) return ERR_OUTOFVIDEOMEMORY;
    *out = std::move(vb);
    return OK;
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Pool pool,
                                   std::shared_ptr<IndexBuffer>* out) {
    if (!out) return ERR_INVALIDCALL;
    out->reset();
    // Two bytes hold one 16-bit index, the only index size used.
    if (length < 2 || pool > POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    auto ib = std::make_shared<GlIndexBuffer>(ctx_, length, (usage & USAGE_DYNAMIC) != 0);
    if (!ib->Store().Ok()) return ERR_OUTOFVIDEOMEMORY;
    *out = std::move(ib);
    return OK;
}

// ---------------------------------------------------------------- drawing

Result GlDevice::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> vb, uint32_t stride) {
    if (stream != 0) return ERR_INVALIDCALL;  // one stream is all a flexible format uses
    stream0_ = std::move(vb);
    stream0Stride_ = stride;
    return OK;
}

// Nothing is checked here; the base vertex is added to every index when DrawIndexedPrimitive
// draws.
Result GlDevice::SetIndices(std::shared_ptr<IndexBuffer> ib, uint32_t baseVertexIndex) {
    indices_ = std::move(ib);
    baseVertex_ = baseVertexIndex;
    return OK;
}

Result GlDevice::SetVertexShader(uint32_t fvf) {
    // The layout is rebuilt only when the format changes; a format it cannot describe leaves
    // layout_.valid false, and every draw then fails in CheckDraw.
    if (fvf != fvf_) {
        fvf_ = fvf;
        layout_ = FvfLayout::From(fvf);
    }
    return OK;
}

// Rejects zero primitives, unknown types and a missing or invalid vertex format, and gives the
// vertex count GL will draw.
Result GlDevice::CheckDraw(PrimitiveType type, uint32_t primitiveCount, GLsizei* count) const {
    const uint32_t n = VertexCount(type, primitiveCount);
    if (primitiveCount == 0 || n == 0 || !layout_.valid) return ERR_INVALIDCALL;
    *count = GLsizei(n);
    return OK;
}

Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    GLsizei count = 0;
    if (Failed(CheckDraw(type, primitiveCount, &count)) || !stream0_) return ERR_INVALIDCALL;
    // Stream 0 is taken to be a GlVertexBuffer without a check.
    auto* vb = static_cast<GlVertexBuffer*>(stream0_.get());
    const uint32_t stride = stream0Stride_;
    if (stride < layout_.stride) return ERR_INVALIDCALL;
    // Byte just past the last vertex read: starting at vertex 10, 3 vertices, stride 32 and a
    // 24-byte format give (10 + 3 - 1) * 32 + 24 = 408, which must not exceed the buffer length.
    const uint64_t end = (uint64_t(startVertex) + uint64_t(count) - 1) * stride + layout_.stride;
    if (end > vb->Length()) return ERR_INVALIDCALL;
    // Calls are still checked while the device is lost, but valid draws are dropped and reported
    // as done.
    if (loss_ != kUsable) return OK;  // dropped while the device is lost
    GlBufferStore& store = vb->Store();
    // The store pointer is the batch's identity for FlushIfReading.
    QueueDraw(type, &store, store.Id(), store.BaseOffset(), stride, startVertex, count);
    return OK;
}

Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) {
    GLsizei count = 0;
    if (Failed(CheckDraw(type, primitiveCount, &count)) || !stream0_ || !indices_)
        return ERR_INVALIDCALL;
    auto* vb = static_cast<GlVertexBuffer*>(stream0_.get());
    auto* ib = static_cast<GlIndexBuffer*>(indices_.get());
    const uint32_t stride = stream0Stride_;
    // Each index is 2 bytes, so startIndex 100 with 30 indices needs at least 260 bytes.
    if (stride < layout_.stride || (uint64_t(startIndex) + uint64_t(count)) * 2 > ib->Length())
        return ERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer: GL would read past its end otherwise.
    const auto* idx = reinterpret_cast<const uint16_t*>(ib->Store().Data()) + startIndex;
    // The largest index is found by scanning the buffer's CPU copy of its data.
    const uint16_t maxIndex = *std::max_element(idx, idx + count);
    // With base vertex 8, largest index 91, stride 32 and a 24-byte format, (8 + 91) * 32 + 24 =
    // 3192 bytes must fit in the vertex buffer.
    if ((uint64_t(baseVertex_) + maxIndex) * stride + layout_.stride > vb->Length())
        return ERR_INVALIDCALL;
    if (loss_ != kUsable) return OK;
    // Indexed draws go to GL at once, after the run before them.
    Flush();
    ForgetStaleBindings();
    SettleDirty();
    const TexBinding tex = ResolveTexture();
    const GlBufferStore& store = vb->Store();
    const AttribKey key{store.Id(), store.BaseOffset(), stride, fvf_, state_.tss[0][TSS_TEXCOORDINDEX] & 0xFFFF};
    ApplyState(layout_, key, tex, ComputeDerived(layout_, type, tex));
    SetConstantLayer(tex.layer);
    // Runs after ApplyState; RestoreBack keeps the colour write mask ApplyState set.
    RestoreBack();
    BindElementBuffer(ib->Store().Id());
    glDrawElementsBaseVertex(GlPrimitive(type), count, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * 2),
                             GLint(baseVertex_));
    // draws counts calls made to the device and glDraws the GL draw calls; here both rise by one.
    ++counters_.draws;
    ++counters_.glDraws;
    if (current_ != kVariantGeneral) ++counters_.slimGlDraws;
    return OK;
}

Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                 uint32_t stride) {
    GLsizei count = 0;
    if (Failed(CheckDraw(type, primitiveCount, &count)) || !data || stride < layout_.stride)
        return ERR_INVALIDCALL;
    // As with the classic device, a user-pointer draw leaves stream 0 unset.
    stream0_.reset();
    stream0Stride_ = 0;
    if (loss_ != kUsable) return OK;
    // A ring without persistent mapping is written through the GL_ARRAY_BUFFER binding.
    if (!streamVertices_->Persistent()) glBindBuffer(GL_ARRAY_BUFFER, streamVertices_->Id());
    // Only the bytes the draw reads are copied: 3 vertices, stride 32 and a 24-byte format copy 2
    // * 32 + 24 = 88 bytes.
    const uint32_t bytes = uint32_t(count - 1) * stride + layout_.stride;
    const uint32_t offset = streamVertices_->Append(data, bytes, stride);
    // Append gets the stride as its alignment, so offset / stride is the first vertex's index in
    // the ring. The whole ring buffer is the batch source, so unrelated user-pointer draws can
    // join one run.
    QueueDraw(type, streamVertices_.get(), streamVertices_->Id(), 0, stride, offset / stride, count,
              OneColour(data, stride, uint32_t(count)));
    return OK;
}

Result GlDevice::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t primitiveCount, const uint16_t* indices,
                                        const void* data, uint32_t stride) {
    GLsizei count = 0;
    if (Failed(CheckDraw(type, primitiveCount, &count)) || !data || !indices ||
        numVertices == 0 || stride < layout_.stride)
        return ERR_INVALIDCALL;
    // Every index must fall in [minIndex, minIndex + numVertices); for example minIndex 5 and 10
    // vertices allow 5..14.
    const auto [lo, hi] = std::minmax_element(indices, indices + count);
    if (*lo < minIndex || uint64_t(*hi) >= uint64_t(minIndex) + numVertices) return ERR_INVALIDCALL;
    stream0_.reset();
    stream0Stride_ = 0;
    indices_.reset();
    baseVertex_ = 0;
    if (loss_ != kUsable) return OK;
    // Flushing before appending keeps the queued run's order and lets it finish reading the ring.
    Flush();
    if (!streamVertices_->Persistent()) glBindBuffer(GL_ARRAY_BUFFER, streamVertices_->Id());
    // Only the vertices the indices may reference are copied, starting at vertex minIndex.
    const auto* first = static_cast<const uint8_t*>(data) + size_t(minIndex) * stride;
    const uint32_t bytes = (numVertices - 1) * stride + layout_.stride;
    const uint32_t offset = streamVertices_->Append(first, bytes, stride);
    ForgetStaleBindings();
    SettleDirty();
    const TexBinding tex = ResolveTexture();
    const AttribKey key{streamVertices_->Id(), 0, stride, fvf_, state_.tss[0][TSS_TEXCOORDINDEX] & 0xFFFF};
    ApplyState(layout_, key, tex, ComputeDerived(layout_, type, tex));
    SetConstantLayer(tex.layer);
    RestoreBack();
    const uint32_t indexOffset = AppendIndices(indices, uint32_t(count) * 2, 2);
    glDrawElementsBaseVertex(GlPrimitive(type), count, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(indexOffset)),
                             GLint(offset / stride) - GLint(minIndex));
    ++counters_.draws;
    ++counters_.glDraws;
    if (current_ != kVariantGeneral) ++counters_.slimGlDraws;
    return OK;
}

// ---------------------------------------------------------------- deferred draws

bool GlDevice::OneColour(const void* data, uint32_t stride, uint32_t count) const {
    // True when every vertex of a pre-transformed draw without specular has the same diffuse bits
    // and the same w bits, so the colour can go unchanged across each primitive.
    const FvfLayout& l = layout_;
    if (!l.rhw || l.diffuseOffset < 0 || l.specularOffset >= 0 || count == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t colour0, w0;
    std::memcpy(&colour0, bytes + l.diffuseOffset, 4);
    // Byte 12 is the fourth float of the pre-transformed position, its w.
    std::memcpy(&w0, bytes + 12, 4);
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* v = bytes + size_t(i) * stride;
        uint32_t colour, w;
        std::memcpy(&colour, v + l.diffuseOffset, 4);
        std::memcpy(&w, v + 12, 4);
        if (colour != colour0 || w != w0) return false;
    }
    return true;
}

// Applies the draw's state only when it cannot join the open run. It joins only when no group
// stayed dirty, the type, source, attribute key, bound texture and derived uniforms all match, and
// the run is not closed. The run's byte range [lo, hi) grows with each draw, for FlushIfReading.
void GlDevice::QueueDraw(PrimitiveType type, const void* source, GLuint vbo, uint32_t base, uint32_t stride,
                         uint32_t first, GLsizei count, bool oneColour) {
    ++counters_.draws;
    ForgetStaleBindings();
    // Groups still dirty after comparing with applied_; any nonzero value keeps the draw out of
    // the open run.
    const uint32_t changed = SettleDirty();
    const TexBinding tex = ResolveTexture();
    const AttribKey key{vbo, base, stride, fvf_, state_.tss[0][TSS_TEXCOORDINDEX] & 0xFFFF};
    Derived derived = ComputeDerived(layout_, type, tex);
    // A colour that is the same at every vertex (and a w that is, so no perspective enters
    // the interpolation) needs no interpolating: the flat variant gives the same values.
    if (oneColour && (derived.variant & kVariantSlim)) derived.variant |= kVariantFlat;
    const bool joins = !batch_.draws.empty() && !batch_.closed && changed == 0 && batch_.type == type &&
                       batch_.source == source && attribsValid_ && key == attribs_ && boundValid_ &&
                       tex.id == bound_.id && tex.array == bound_.array && programs_[current_].cachedValid &&
                       derived == programs_[current_].cached;
    if (!joins) {
        Flush();
        ApplyState(layout_, key, tex, derived);
        batch_.type = type;
        batch_.source = source;
        batch_.texture = tex.id;
        // An empty range that the first draw's min and max replace.
        batch_.lo = 0xFFFFFFFFu;
        batch_.hi = 0;
        // Strips of lines join up differently when merged; they go alone.
        batch_.closed = type == PT_LINESTRIP;
    }
    batch_.draws.push_back({GLint(first), count, tex.layer});
    // With base 0, stride 32, first 10 and 3 vertices, the run covers bytes [320, 416).
    batch_.lo = std::min(batch_.lo, base + first * stride);
    batch_.hi = std::max(batch_.hi, base + (first + uint32_t(count)) * stride);
}

// Flushes only when the open run reads this buffer and the byte ranges overlap; hi 0 stands for
// the whole buffer. A write to [0, 320) leaves a run over [320, 416) queued.
void GlDevice::FlushIfReading(const void* buffer, uint32_t lo, uint32_t hi) {
    if (batch_.draws.empty() || batch_.source != buffer) return;
    if (hi == 0 || (lo < batch_.hi && hi > batch_.lo)) Flush();
}

// A run is flushed only when it samples this texture name.
void GlDevice::FlushIfSampling(GLuint texture) {
    if (!batch_.draws.empty() && batch_.texture == texture) Flush();
}

// The flushing_ guard stops a flush reached while sending the run from sending it again. With a
// dead context the run is dropped unsent.
void GlDevice::Flush() {
    if (batch_.draws.empty() || flushing_) return;
    flushing_ = true;
    if (ctx_->alive) DrawRun();
    batch_.draws.clear();
    flushing_ = false;
}

// Switches the layer attribute from the per-vertex buffer back to a constant, and sends the
// constant only when it changes.
void GlDevice::SetConstantLayer(uint32_t layer) {
    if (layerArray_) {
        glDisableVertexAttribArray(kAttrLayer);
        layerArray_ = false;
    }
    if (constLayer_ != layer) {
        glVertexAttrib1f(kAttrLayer, float(layer));
        constLayer_ = layer;
    }
}

// Sends the open run as one GL draw. Draws sharing one array layer use a constant, mixed layers
// use a per-vertex buffer, and a single draw or a contiguous list goes through glDrawArrays.
// Anything else becomes one indexed list.
void GlDevice::DrawRun() {
    const std::vector<PendingDraw>& run = batch_.draws;
    RestoreBack();
    ++counters_.glDraws;
    if (current_ != kVariantGeneral) ++counters_.slimGlDraws;
    // The array layer: one value for the run, or one per vertex from the layer buffer.
    bool mixed = false;
    // lo and hi bound the run's vertex numbers in the source buffer.
    GLint lo = run[0].first, hi = run[0].first + run[0].count;
    for (const PendingDraw& d : run) {
        mixed |= d.layer != run[0].layer;
        lo = std::min(lo, d.first);
        hi = std::max(hi, d.first + d.count);
    }
    if (!mixed) {
        SetConstantLayer(run[0].layer);
    } else {
        // Vertices in gaps between draws get layer 0; no draw reads them.
        layerScratch_.assign(size_t(hi - lo), 0);
        for (const PendingDraw& d : run)
            std::fill_n(layerScratch_.begin() + (d.first - lo), d.count, uint16_t(d.layer));
        glBindBuffer(GL_ARRAY_BUFFER, layerBuffer_);
        // The layer buffer is read by absolute vertex number (stride 2, offset 0), so it must
        // reach vertex hi: hi = 300 needs 600 bytes. The capacity at least doubles when it grows.
        const uint32_t needed = uint32_t(hi) * 2;
        if (needed > layerCapacity_) layerCapacity_ = std::max(needed, layerCapacity_ * 2);
        // A fresh store each time: draws already sent keep reading the old one.
        glBufferData(GL_ARRAY_BUFFER, layerCapacity_, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(lo) * 2, GLsizeiptr(layerScratch_.size()) * 2, layerScratch_.data());
        glVertexAttribPointer(kAttrLayer, 1, GL_UNSIGNED_SHORT, GL_FALSE, 2, nullptr);
        if (!layerArray_) glEnableVertexAttribArray(kAttrLayer);
        layerArray_ = true;
    }
    const PrimitiveType type = batch_.type;
    if (run.size() == 1) {
        glDrawArrays(GlPrimitive(type), run[0].first, run[0].count);
        return;
    }
    // Lists joined end to end are one longer list: draws (0, 6) and (6, 3) become one draw of
    // vertices 0..8.
    const bool list = type == PT_TRIANGLELIST || type == PT_LINELIST || type == PT_POINTLIST;
    if (list) {
        bool contiguous = true;
        for (size_t i = 1; i < run.size() && contiguous; ++i)
            contiguous = run[i].first == run[i - 1].first + run[i - 1].count;
        if (contiguous) {
            glDrawArrays(GlPrimitive(type), lo, hi - lo);
            return;
        }
    }
    // One indexed list, each strip and fan taken apart into triangles in the order (and with
    // the leading vertex) the rasteriser gives them when drawn on their own.
    indexScratch_.clear();
    for (const PendingDraw& d : run) {
        const uint32_t f = uint32_t(d.first), n = uint32_t(d.count);
        if (type == PT_TRIANGLESTRIP) {
            // Even triangles keep strip order and odd ones swap their last two vertices, restoring
            // the winding with the leading vertex first: i = 2 gives (f, f+1, f+2) and i = 3 gives
            // (f+1, f+3, f+2).
            for (uint32_t i = 2; i < n; ++i) {
                const uint32_t odd = i & 1;
                indexScratch_.insert(indexScratch_.end(), {f + i - 2, f + i + odd - 1, f + i - odd});
            }
        } else if (type == PT_TRIANGLEFAN) {
            // Each fan triangle (f, f+i-1, f+i) is rotated to (f+i-1, f+i, f), which keeps the
            // winding.
            for (uint32_t i = 2; i < n; ++i) indexScratch_.insert(indexScratch_.end(), {f + i - 1, f + i, f});
        } else {
            // Point and line lists that are not contiguous are indexed vertex by vertex.
            for (uint32_t i = 0; i < n; ++i) indexScratch_.push_back(f + i);
        }
    }
    const GLenum mode = type == PT_POINTLIST ? GL_POINTS : type == PT_LINELIST ? GL_LINES : GL_TRIANGLES;
    // The indices are 32-bit because vertex numbers in the ring can exceed 65535.
    const uint32_t offset = AppendIndices(indexScratch_.data(), uint32_t(indexScratch_.size() * 4), 4);
    glDrawElements(mode, GLsizei(indexScratch_.size()), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(uintptr_t(offset)));
}

// ---------------------------------------------------------------- state to GL

void GlDevice::ForgetStaleBindings() {
    // Deletions counted in the shared context invalidate the cached bindings; a name may be reused
    // by a new object.
    if (textureDeletions_ != ctx_->textureDeletions) {
        textureDeletions_ = ctx_->textureDeletions;
        boundValid_ = false;
    }
    if (bindingsDeletions_ == ctx_->bufferDeletions) return;
    bindingsDeletions_ = ctx_->bufferDeletions;
    attribsValid_ = false;
    boundElements_ = 0;
    // The element-buffer binding is dropped together with the cached name, so the two stay equal.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

uint32_t GlDevice::AppendIndices(const void* data, uint32_t size, uint32_t align) {
    // Appending can write through the element binding, so the ring is bound first.
    BindElementBuffer(streamIndices_->Id());  // the orphaning path writes through the binding
    const uint32_t offset = streamIndices_->Append(data, size, align);
    // A ring that had to grow is a new buffer, perhaps under the old name.
    ForgetStaleBindings();
    // The ring is bound again because the check above may have cleared the binding.
    BindElementBuffer(streamIndices_->Id());
    return offset;
}

void GlDevice::BindElementBuffer(GLuint ib) {
    // Skips the GL call when the cached name is already bound; ForgetStaleBindings keeps that
    // cache right after deletions.
    if (boundElements_ == ib) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib);
    boundElements_ = ib;
}

// Stage 0's texture, prepared for drawing. With no texture, or one without a GL name, the binding
// is empty with id 0, which ComputeDerived treats as no texture.
GlDevice::TexBinding GlDevice::ResolveTexture() const {
    auto* tex = static_cast<GlTexture*>(textures_[0].get());
    if (!tex || !tex->Id()) return {};
    tex->Prepare();
    return {tex->Id(), tex->InArray(), tex->InArray() ? tex->Layer() : 0};
}

namespace {

// True when every listed render state is equal in both tables.
template <size_t N>
bool SameStates(const std::array<uint32_t, RS_COUNT>& a, const std::array<uint32_t, RS_COUNT>& b,
                const RenderState (&list)[N]) {
    for (RenderState s : list)
        if (a[s] != b[s]) return false;
    return true;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool SameVector(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// These lists must name the states DirtyForRenderState sends to the same groups, or a change would
// be judged already applied.
constexpr RenderState kBlendStates[] = {RS_ALPHABLENDENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_BLENDOP};
constexpr RenderState kDepthStates[] = {RS_ZENABLE, RS_ZWRITEENABLE, RS_ZFUNC};
constexpr RenderState kStencilStates[] = {RS_STENCILENABLE, RS_STENCILFAIL, RS_STENCILZFAIL, RS_STENCILPASS,
                                          RS_STENCILFUNC,   RS_STENCILREF,  RS_STENCILMASK,  RS_STENCILWRITEMASK};
constexpr RenderState kCullStates[] = {RS_CULLMODE};
constexpr RenderState kFillStates[] = {RS_FILLMODE};
constexpr RenderState kColorMaskStates[] = {RS_COLORWRITEENABLE};
constexpr RenderState kZBiasStates[] = {RS_ZBIAS, RS_FILLMODE};
constexpr RenderState kMultisampleStates[] = {RS_MULTISAMPLEANTIALIAS, RS_MULTISAMPLEMASK};
constexpr RenderState kAmbientStates[] = {RS_AMBIENT};
constexpr RenderState kTFactorStates[] = {RS_TEXTUREFACTOR};
constexpr RenderState kPointStates[] = {RS_POINTSIZE,       RS_POINTSIZE_MIN,   RS_POINTSIZE_MAX, RS_POINTSCALEENABLE,
                                        RS_POINTSCALE_A, RS_POINTSCALE_B, RS_POINTSCALE_C};
constexpr uint32_t kSamplerStages[] = {TSS_ADDRESSU, TSS_ADDRESSV, TSS_MAGFILTER, TSS_MINFILTER, TSS_MIPFILTER,
                                       kTssBorderColor};
// applied_.transforms stores matrices in this order, so entry 4 is the view matrix.
constexpr uint32_t kTransformSlots[] = {TS_WORLD, TS_WORLD + 1, TS_WORLD + 2, TS_WORLD + 3, TS_VIEW, TS_PROJECTION};

}  // namespace

// True when the state behind a dirty group equals what was last sent. Points also compare the
// viewport height, which their uniform carries; lights compare the view matrix they are
// transformed by. Unknown bits never match.
bool GlDevice::GroupMatches(uint32_t bit) const {
    const auto& rs = state_.rs;
    const auto& a = applied_;
    switch (bit) {
    case kDirtyBlend: return SameStates(rs, a.rs, kBlendStates);
    case kDirtyDepth: return SameStates(rs, a.rs, kDepthStates);
    case kDirtyStencil: return SameStates(rs, a.rs, kStencilStates);
    case kDirtyCull: return SameStates(rs, a.rs, kCullStates);
    case kDirtyFill: return SameStates(rs, a.rs, kFillStates);
    case kDirtyColorMask: return SameStates(rs, a.rs, kColorMaskStates);
    case kDirtyZBias: return SameStates(rs, a.rs, kZBiasStates);
    case kDirtyMultisample: return SameStates(rs, a.rs, kMultisampleStates);
    case kDirtyViewport: return SameBytes(state_.viewport, a.viewport);
    case kDirtyAmbient: return SameStates(rs, a.rs, kAmbientStates);
    case kDirtyTFactor: return SameStates(rs, a.rs, kTFactorStates);
    case kDirtyPoint:
        return SameStates(rs, a.rs, kPointStates) && state_.viewport.height == a.viewport.height;
    case kDirtyMaterial: return SameBytes(state_.material, a.material);
    case kDirtySampler:
        for (uint32_t t : kSamplerStages)
            if (state_.tss[0][t] != a.tss0[t]) return false;
        return true;
    case kDirtyTransforms:
        for (size_t i = 0; i < std::size(kTransformSlots); ++i)
            if (!SameBytes(state_.transforms[kTransformSlots[i]], a.transforms[i])) return false;
        return true;
    case kDirtyLights:
        return SameBytes(state_.transforms[TS_VIEW], a.transforms[4]) && SameVector(state_.lights, a.lights) &&
               SameVector(state_.lightEnabled, a.lightEnabled);
    case kDirtyTexture: return true;  // the binding itself is compared at every draw
    default: return false;
    }
}

// Walks the dirty bits that are not forced, lowest first, and clears those whose state already
// matches applied_. Forced groups were changed in GL behind applied_ and are always sent.
uint32_t GlDevice::SettleDirty() {
    for (uint32_t rest = dirty_ & ~forced_; rest;) {
        // The lowest set bit, in two's complement: rest = 0b1010 gives 0b0010.
        const uint32_t bit = rest & (~rest + 1);
        rest &= ~bit;
        if (GroupMatches(bit)) dirty_ &= ~bit;
    }
    return dirty_;
}

void GlDevice::ApplyState(const FvfLayout& layout, const AttribKey& key, const TexBinding& tex,
                          const Derived& derived) {
    // The program is chosen first because switching can add stale groups to dirty_; the groups are
    // read after that, then each Apply step clears what it sends.
    UseProgram(derived.variant);
    const uint32_t groups = dirty_;
    ApplyRaster();
    ApplyTexture(tex);
    ApplyUniforms();
    SendDerived(derived);
    BindAttributes(layout, key);
    // Remember what GL now holds for the groups just sent.
    if (groups & (kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyCull | kDirtyFill | kDirtyColorMask |
                  kDirtyZBias | kDirtyMultisample | kDirtyAmbient | kDirtyTFactor | kDirtyPoint))
        applied_.rs = state_.rs;
    if (groups & kDirtySampler) applied_.tss0 = state_.tss[0];
    if (groups & (kDirtyViewport | kDirtyPoint)) applied_.viewport = state_.viewport;
    if (groups & (kDirtyTransforms | kDirtyLights))
        for (size_t i = 0; i < std::size(kTransformSlots); ++i) applied_.transforms[i] = state_.transforms[kTransformSlots[i]];
    if (groups & kDirtyLights) {
        applied_.lights = state_.lights;
        applied_.lightEnabled = state_.lightEnabled;
    }
    if (groups & kDirtyMaterial) applied_.material = state_.material;
    // Uniforms went only to the current program, so the other variants must get these groups when
    // next used.
    MarkStaleElsewhere(groups & kUniformGroups);
    dirty_ = 0;
    forced_ = 0;
}

// Points the vertex attributes at the buffer given by the key and does nothing when the key
// matches the last one. Attributes the format lacks are disabled, so the constants set in Init
// apply.
void GlDevice::BindAttributes(const FvfLayout& l, const AttribKey& key) {
    if (attribsValid_ && key == attribs_) return;
    attribs_ = key;
    attribsValid_ = true;
    const uint32_t stride = key.stride;
    glBindBuffer(GL_ARRAY_BUFFER, key.vbo);
    auto at = [&](uint32_t offset) { return reinterpret_cast<const void*>(uintptr_t(key.base + offset)); };
    auto floats = [&](GLuint loc, int offset, GLint size) {
        if (offset < 0 || size <= 0) {
            glDisableVertexAttribArray(loc);
            return;
        }
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, GLsizei(stride), at(uint32_t(offset)));
    };
    auto color = [&](GLuint loc, int offset) {
        if (offset < 0) {
            glDisableVertexAttribArray(loc);
            return;
        }
        glEnableVertexAttribArray(loc);
        // A size of GL_BGRA reads the four colour bytes in BGRA order and normalises them to 0..1.
        glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(uint32_t(offset)));
    };
    // Pre-transformed positions carry a fourth float, rhw.
    floats(kAttrPosition, 0, l.rhw ? 4 : 3);
    floats(kAttrWeights, l.weights ? int(l.weightsOffset) : -1, GLint(std::min(l.weights, 4u)));
    floats(kAttrNormal, l.normalOffset, 3);
    floats(kAttrPSize, l.psizeOffset, 1);
    color(kAttrDiffuse, l.diffuseOffset);
    color(kAttrSpecular, l.specularOffset);
    // The texture coordinate set comes from the low 16 bits of stage 0's coordinate index; a set
    // the format lacks gives the constant (0, 0, 0, 0).
    const uint32_t set = key.texIndex;
    floats(kAttrTexCoord, set < l.texSets ? int(l.texOffset[set]) : -1,
           set < l.texSets ? GLint(l.texSize[set]) : 0);
}

// Sends the GL state of each dirty raster group and clears those bits.
void GlDevice::ApplyRaster() {
    const auto& rs = state_.rs;
    const uint32_t d = dirty_;
    if (d & kDirtyBlend) {
        if (rs[RS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            GLenum src = GlBlend(rs[RS_SRCBLEND]), dst = GlBlend(rs[RS_DESTBLEND]);
            // Both BOTH variants fix the destination factor as well, whatever DESTBLEND holds.
            if (rs[RS_SRCBLEND] == BLEND_BOTHSRCALPHA) {
                src = GL_SRC_ALPHA;
                dst = GL_ONE_MINUS_SRC_ALPHA;
            } else if (rs[RS_SRCBLEND] == BLEND_BOTHINVSRCALPHA) {
                src = GL_ONE_MINUS_SRC_ALPHA;
                dst = GL_SRC_ALPHA;
            }
            glBlendFunc(src, dst);
            static constexpr GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
            const uint32_t op = rs[RS_BLENDOP];
            // Operations 1..5 index the table; anything else adds.
            glBlendEquation(op >= 1 && op <= 5 ? kOps[op - 1] : GL_FUNC_ADD);
        } else {
            glDisable(GL_BLEND);
        }
    }
    if (d & kDirtyDepth) {
        // Without the automatic depth-stencil buffer, depth and stencil testing stay off whatever
        // the states say.
        if (rs[RS_ZENABLE] && params_.enableAutoDepthStencil) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GlCompare(rs[RS_ZFUNC]));
            glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }
    if (d & kDirtyStencil) {
        if (rs[RS_STENCILENABLE] && params_.enableAutoDepthStencil) {
            glEnable(GL_STENCIL_TEST);
            // Only the low 8 bits of the reference are used, the stencil's size.
            glStencilFunc(GlCompare(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF] & 0xFF), rs[RS_STENCILMASK]);
            glStencilOp(GlStencilOp(rs[RS_STENCILFAIL]), GlStencilOp(rs[RS_STENCILZFAIL]),
                        GlStencilOp(rs[RS_STENCILPASS]));
            glStencilMask(rs[RS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }
    if (d & kDirtyCull) {
        // With the flipped y, CULL_CCW (cull counter-clockwise on screen) is GL's back face.
        if (rs[RS_CULLMODE] == CULL_CCW || rs[RS_CULLMODE] == CULL_CW) {
            glEnable(GL_CULL_FACE);
            glCullFace(rs[RS_CULLMODE] == CULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (d & kDirtyFill) {
        const uint32_t f = rs[RS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, f == FILL_POINT ? GL_POINT : f == FILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    if (d & kDirtyColorMask) {
        const uint32_t m = rs[RS_COLORWRITEENABLE];
        // Alpha writes stay off for a target without alpha.
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0 && TargetHasAlpha());
    }
    if (d & kDirtyZBias) {
        // Biases above 16 count as 16.
        const uint32_t bias = std::min(rs[RS_ZBIAS], 16u);
        const GLenum modes[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
        // All three offset modes are turned off first; only the one matching the fill mode comes
        // back on.
        for (GLenum mode : modes) glDisable(mode);
        if (bias > 0) {
            // About 5e-6 of the depth range per step, as the classic drivers did.
            glPolygonOffset(0.0f, -float(bias) * 84.0f);
            const uint32_t f = rs[RS_FILLMODE];
            glEnable(f == FILL_POINT ? GL_POLYGON_OFFSET_POINT
                     : f == FILL_WIREFRAME ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL);
        }
    }
    if (d & kDirtyMultisample) {
        if (rs[RS_MULTISAMPLEANTIALIAS]) glEnable(GL_MULTISAMPLE);
        else glDisable(GL_MULTISAMPLE);
        if (rs[RS_MULTISAMPLEMASK] != 0xFFFFFFFFu) {
            glEnable(GL_SAMPLE_MASK);
            glSampleMaski(0, rs[RS_MULTISAMPLEMASK]);
        } else {
            glDisable(GL_SAMPLE_MASK);
        }
    }
    if (d & kDirtyViewport) {
        const Viewport& vp = state_.viewport;
        glViewport(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));
        glDepthRange(vp.minZ, vp.maxZ);
        const auto& u = Program().U();
        // Scales for mapping pre-transformed pixel coordinates: a 640-wide viewport gives 2 / 640
        // = 0.003125.
        glUniform4f(u.rhwScale, 2.0f / float(vp.width), 2.0f / float(vp.height), float(vp.x), float(vp.y));
        // A viewport with minZ equal to maxZ sends 0 instead of dividing by zero.
        glUniform2f(u.rhwDepth, vp.minZ, vp.maxZ > vp.minZ ? 1.0f / (vp.maxZ - vp.minZ) : 0.0f);
        glUniform2f(u.pixelShift, 1.0f / float(vp.width), 1.0f / float(vp.height));
    }
    dirty_ &= ~(kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyCull | kDirtyFill |
                kDirtyColorMask | kDirtyZBias | kDirtyMultisample | kDirtyViewport);
}

void GlDevice::ApplyTexture(const TexBinding& tex) {
    // The texture is rebound only when its name or kind changes, or the cached binding was
    // invalidated.
    if (!boundValid_ || tex.id != bound_.id || tex.array != bound_.array) {
        // Array textures sit on unit 1, plain ones on unit 0: the program samples the one
        // the texArray uniform names.
        glActiveTexture(tex.array ? GL_TEXTURE1 : GL_TEXTURE0);
        if (tex.array) glBindTexture(GL_TEXTURE_2D_ARRAY, tex.id);
        else glBindTexture(GL_TEXTURE_2D, tex.id);
        glActiveTexture(kUploadUnit);
        bound_ = tex;
        boundValid_ = true;
    }
    if (dirty_ & kDirtySampler) {
        const auto& t = state_.tss[0];
        // Any filter at or above linear, anisotropic included, is linear.
        const bool magLinear = t[TSS_MAGFILTER] >= TEXF_LINEAR, minLinear = t[TSS_MINFILTER] >= TEXF_LINEAR;
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        // Without a mip filter the minification filter uses no mipmaps.
        if (t[TSS_MIPFILTER] == TEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (t[TSS_MIPFILTER] >= TEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GLint(GlAddress(t[TSS_ADDRESSU])));
        glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GLint(GlAddress(t[TSS_ADDRESSV])));
        float border[4];
        ColorToFloats(t[kTssBorderColor], border);
        glSamplerParameterfv(sampler_, GL_TEXTURE_BORDER_COLOR, border);
        dirty_ &= ~kDirtySampler;
    }
}

// Sends four world-view matrices with their normal matrices, and the projection.
void GlDevice::UploadTransforms() {
    const Matrix& view = state_.transforms[TS_VIEW];
    float wv[4][16], nm[4][9];
    for (uint32_t i = 0; i < 4; ++i) {
        // With row vectors, world times view maps a vertex from model to view space.
        const Matrix m = state_.transforms[TS_WORLD + i] * view;
        std::memcpy(wv[i], m.m, sizeof wv[i]);
        NormalMatrix(m, nm[i]);
    }
    const auto& u = Program().U();
    glUniformMatrix4fv(u.worldView, 4, GL_FALSE, &wv[0][0]);
    glUniformMatrix3fv(u.normalMat, 4, GL_FALSE, &nm[0][0]);
    glUniformMatrix4fv(u.proj, 1, GL_FALSE, &state_.transforms[TS_PROJECTION].m[0][0]);
}

// Sends up to eight enabled lights, in table order, transformed into view space; enabled lights
// past the eighth are left out.
void GlDevice::UploadLights() {
    const Matrix& v = state_.transforms[TS_VIEW];
    float pos[8][4] = {}, dir[8][4] = {}, dif[8][4] = {}, spe[8][4] = {}, amb[8][4] = {};
    float att[8][4] = {}, spot[8][2] = {};
    int n = 0;
    for (size_t i = 0; i < state_.lights.size() && n < 8; ++i) {
        if (!state_.lightEnabled[i]) continue;
        const Light& l = state_.lights[i];
        const Vec3& p = l.position;
        for (int k = 0; k < 3; ++k)
            pos[n][k] = p.x * v.m[0][k] + p.y * v.m[1][k] + p.z * v.m[2][k] + v.m[3][k];
        // The position's w carries the light type.
        pos[n][3] = float(l.type);
        float d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = l.direction.x * v.m[0][k] + l.direction.y * v.m[1][k] + l.direction.z * v.m[2][k];
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) dir[n][k] = len > 0 ? d[k] / len : 0.0f;
        dir[n][3] = l.range;
        const ColorValue* colors[3] = {&l.diffuse, &l.specular, &l.ambient};
        float(*outs[3])[4] = {dif, spe, amb};
        for (int c = 0; c < 3; ++c) {
            outs[c][n][0] = colors[c]->r; outs[c][n][1] = colors[c]->g;
            outs[c][n][2] = colors[c]->b; outs[c][n][3] = colors[c]->a;
        }
        att[n][0] = l.attenuation0; att[n][1] = l.attenuation1;
        att[n][2] = l.attenuation2; att[n][3] = l.falloff;
        // Spot cones go as cosines of half angles: theta = pi/2 gives cos(pi/4), about 0.707.
        spot[n][0] = std::cos(l.theta / 2.0f);
        spot[n][1] = std::cos(l.phi / 2.0f);
        ++n;
    }
    const auto& u = Program().U();
    glUniform1i(u.lightCount, n);
    // With no lights only the count is sent.
    if (n == 0) return;
    glUniform4fv(u.lightPos, n, &pos[0][0]);
    glUniform4fv(u.lightDir, n, &dir[0][0]);
    glUniform4fv(u.lightDiffuse, n, &dif[0][0]);
    glUniform4fv(u.lightSpecular, n, &spe[0][0]);
    glUniform4fv(u.lightAmbient, n, &amb[0][0]);
    glUniform4fv(u.lightAtt, n, &att[0][0]);
    glUniform2fv(u.lightSpot, n, &spot[0][0]);
}

// Sends the dirty uniform groups to the current program and clears those bits.
void GlDevice::ApplyUniforms() {
    const auto& u = Program().U();
    const auto& rs = state_.rs;
    if (dirty_ & kDirtyTransforms) UploadTransforms();
    if (dirty_ & kDirtyLights) UploadLights();
    if (dirty_ & kDirtyMaterial) {
        const Material& m = state_.material;
        glUniform4f(u.matDiffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
        glUniform4f(u.matAmbient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a);
        glUniform4f(u.matSpecular, m.specular.r, m.specular.g, m.specular.b, m.specular.a);
        glUniform4f(u.matEmissive, m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a);
        glUniform1f(u.matPower, m.power);
    }
    if (dirty_ & kDirtyAmbient) {
        float c[4];
        ColorToFloats(rs[RS_AMBIENT], c);
        glUniform3f(u.globalAmbient, c[0], c[1], c[2]);
    }
    if (dirty_ & kDirtyTFactor) {
        float c[4];
        ColorToFloats(rs[RS_TEXTUREFACTOR], c);
        glUniform4fv(u.tfactor, 1, c);
    }
    if (dirty_ & kDirtyPoint) {
        // Point sizes are floats stored as render-state bits; the maximum is limited by the
        // hardware's point size, and negative limits become 0.
        const float maxSize = std::min(BitsFloat(rs[RS_POINTSIZE_MAX]), caps_.maxPointSize);
        glUniform4f(u.pointSize, BitsFloat(rs[RS_POINTSIZE]), std::max(BitsFloat(rs[RS_POINTSIZE_MIN]), 0.0f),
                    std::max(maxSize, 0.0f), rs[RS_POINTSCALEENABLE] ? 1.0f : 0.0f);
        glUniform4f(u.pointScale, BitsFloat(rs[RS_POINTSCALE_A]), BitsFloat(rs[RS_POINTSCALE_B]),
                    BitsFloat(rs[RS_POINTSCALE_C]), float(state_.viewport.height));
    }
    dirty_ &= ~(kDirtyTransforms | kDirtyLights | kDirtyMaterial | kDirtyAmbient | kDirtyTFactor |
                kDirtyPoint);
}

// Values that depend on the format, the draw type and the render states read at draw time, and the
// program variant to use. SendDerived sends them, and QueueDraw compares them to join runs.
GlDevice::Derived GlDevice::ComputeDerived(const FvfLayout& l, PrimitiveType type, const TexBinding& tex) const {
    const auto& rs = state_.rs;
    Derived d;
    const bool hasDiffuse = l.diffuseOffset >= 0, hasSpecular = l.specularOffset >= 0;
    d.rhw = l.rhw ? 1 : 0;
    // The blend count is the least of RS_VERTEXBLEND (0 when above 3), the format's weight count
    // and 3: blend 2 with 3 weights gives 2.
    d.blendCount = int(std::min({rs[RS_VERTEXBLEND] <= 3 ? rs[RS_VERTEXBLEND] : 0u, l.weights, 3u}));
    d.hasPSize = l.psizeOffset >= 0 ? 1 : 0;
    d.hasSpecular = hasSpecular ? 1 : 0;
    // Material sources: 0 takes the material, 1 the vertex diffuse and 2 the vertex specular,
    // falling back to 0 when vertex colour is off or the format lacks that colour.
    auto source = [&](uint32_t s) {
        if (!rs[RS_COLORVERTEX]) return 0;
        if (s == MCS_COLOR1) return hasDiffuse ? 1 : 0;
        if (s == MCS_COLOR2) return hasSpecular ? 2 : 0;
        return 0;
    };
    d.matSrc = {source(rs[RS_DIFFUSEMATERIALSOURCE]), source(rs[RS_SPECULARMATERIALSOURCE]),
                source(rs[RS_AMBIENTMATERIALSOURCE]), source(rs[RS_EMISSIVEMATERIALSOURCE])};
    // Pre-transformed vertices are never lit.
    d.lightFlags = {rs[RS_LIGHTING] && !l.rhw ? 1 : 0, rs[RS_NORMALIZENORMALS] ? 1 : 0,
                    rs[RS_SPECULARENABLE] ? 1 : 0, rs[RS_LOCALVIEWER] ? 1 : 0};
    // Stage 0, with the rule for a missing texture: an op reading it selects CURRENT instead.
    const auto& t = state_.tss[0];
    const bool hasTexture = tex.id != 0;
    uint32_t cop = t[TSS_COLOROP], c1 = t[TSS_COLORARG1], c2 = t[TSS_COLORARG2];
    uint32_t aop = t[TSS_ALPHAOP], a1 = t[TSS_ALPHAARG1], a2 = t[TSS_ALPHAARG2];
    if (!hasTexture && ReadsTexture(cop, c1, c2)) { cop = TOP_SELECTARG1; c1 = TA_CURRENT; }
    if (!hasTexture && ReadsTexture(aop, a1, a2)) { aop = TOP_SELECTARG1; a1 = TA_CURRENT; }
    // Point sprites need a point list with sprite enabled.
    const bool sprite = type == PT_POINTLIST && rs[RS_POINTSPRITEENABLE];
    d.colorStage = {int(cop), int(c1), int(c2), rs[RS_SHADEMODE] == SHADE_FLAT ? 1 : 0};
    d.alphaStage = {int(aop), int(a1), int(a2), sprite ? 1 : 0};
    const uint32_t func = rs[RS_ALPHATESTENABLE] ? rs[RS_ALPHAFUNC] : 0;
    // A disabled test, ALWAYS or an unknown function sends 0; the reference keeps its low 8 bits.
    d.alphaTest = {func >= CMP_NEVER && func < CMP_ALWAYS ? int(func) : 0, int(rs[RS_ALPHAREF] & 0xFF)};
    // Specular is added when enabled and there is a specular colour, from the vertex or from
    // lighting.
    d.specularAdd = rs[RS_SPECULARENABLE] && (hasSpecular || d.lightFlags[0]) ? 1 : 0;
    d.texArray = tex.array ? 1 : 0;
    // Pre-transformed vertices need none of the transform, lighting or point-size paths; points
    // (drawn as such or by the point fill mode) still need the size the general program gives.
    const bool points = type == PT_POINTLIST || rs[RS_FILLMODE] == FILL_POINT;
    // Point drawing needs the general program, and the variants are used only when slimEnabled_
    // allows.
    if (slimEnabled_ && l.rhw && !points) {
        d.variant = kVariantSlim;
        if (hasSpecular) d.variant |= kVariantSpecular;
        if (d.colorStage[3]) d.variant |= kVariantFlat;
    } else if (slimEnabled_ && !l.rhw && !points) {
        // The rest skip the varyings their stage never reads: each one costs setup per triangle.
        auto readsSpecular = [](uint32_t arg) { return (arg & 15) == TA_SPECULAR; };
        d.variant = kVariantLean | uint32_t(d.blendCount) << kVariantBlendShift;
        if (d.specularAdd || readsSpecular(c1) || readsSpecular(c2) || readsSpecular(a1) || readsSpecular(a2))
            d.variant |= kVariantSpecular;
        if (d.colorStage[3]) d.variant |= kVariantFlat;
    }
    return d;
}

// Sends only the values that differ from those cached for the current program; a program without a
// valid cache gets all of them.
void GlDevice::SendDerived(const Derived& d) {
    const auto& u = Program().U();
    ProgramSlot& slot = programs_[current_];
    Derived& c = slot.cached;
    const bool all = !slot.cachedValid;
    if (all || c.rhw != d.rhw) glUniform1i(u.rhw, d.rhw);
    if (all || c.blendCount != d.blendCount) glUniform1i(u.blendCount, d.blendCount);
    if (all || c.hasPSize != d.hasPSize) glUniform1i(u.hasPSize, d.hasPSize);
    if (all || c.hasSpecular != d.hasSpecular) glUniform1i(u.hasSpecular, d.hasSpecular);
    if (all || c.matSrc != d.matSrc) glUniform4iv(u.matSrc, 1, d.matSrc.data());
    if (all || c.lightFlags != d.lightFlags) glUniform4iv(u.lightFlags, 1, d.lightFlags.data());
    if (all || c.colorStage != d.colorStage) glUniform4iv(u.colorStage, 1, d.colorStage.data());
    if (all || c.alphaStage != d.alphaStage) glUniform4iv(u.alphaStage, 1, d.alphaStage.data());
    if (all || c.alphaTest != d.alphaTest) glUniform2iv(u.alphaTest, 1, d.alphaTest.data());
    if (all || c.specularAdd != d.specularAdd) glUniform1i(u.specularAdd, d.specularAdd);
    if (all || c.texArray != d.texArray) glUniform1i(u.texArray, d.texArray);
    c = d;
    slot.cachedValid = true;
}

// Switches to the variant's program, building it on first use. A variant that fails to build is
// marked failed and the general program is used from then on. Switching adds the groups stale in
// the new program to dirty_ and forced_, so they are sent before its first draw.
void GlDevice::UseProgram(uint32_t variant) {
    ProgramSlot* slot = &programs_[variant];
    if (variant != kVariantGeneral && !slot->failed && !slot->program.Id()) {
        std::string error;
        if (slot->program.Build(variant, &error)) {
            // A new program has no uniforms yet, so every uniform group is stale in it.
            slot->stale = kUniformGroups;
            slot->cachedValid = false;
            // The current program is put back in use after the build, so GL's program stays the
            // one current_ names.
            glUseProgram(programs_[current_].program.Id());
        } else {
            slot->failed = true;
        }
    }
    if (slot->failed) {
        variant = kVariantGeneral;
        slot = &programs_[variant];
    }
    if (variant == current_) return;
    current_ = variant;
    glUseProgram(slot->program.Id());
    dirty_ |= slot->stale;
    forced_ |= slot->stale;
    slot->stale = 0;
}

// The current program is treated as up to date because the callers also set every bit in dirty_
// and forced_; every other variant must get every uniform group again, and no derived cache is
// valid.
void GlDevice::ForgetUniforms() {
    for (size_t i = 0; i < programs_.size(); ++i) {
        programs_[i].stale = i == current_ ? 0u : uint32_t(kUniformGroups);
        programs_[i].cachedValid = false;
    }
}

// Marks groups just sent as stale in every variant except the current one.
void GlDevice::MarkStaleElsewhere(uint32_t groups) {
    if (!groups) return;
    for (size_t i = 0; i < programs_.size(); ++i)
        if (i != current_) programs_[i].stale |= groups;
}

Result GlDevice::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, Color color, float z,
                       uint32_t stencil) {
    // Depth or stencil clears need the automatic depth-stencil buffer.
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !params_.enableAutoDepthStencil) return ERR_INVALIDCALL;
    if (rectCount > 0 && !rects) return ERR_INVALIDCALL;
    if (loss_ != kUsable) return OK;
    // Queued draws come before the clear.
    Flush();
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & CLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask) return OK;
    const Viewport& vp = state_.viewport;
    const bool wholeTarget = vp.x == 0 && vp.y == 0 && vp.width == params_.backBufferWidth &&
                             vp.height == params_.backBufferHeight;
    // A colour clear of the whole target makes the pending copy from the front image useless, so
    // it is skipped.
    if ((flags & CLEAR_TARGET) && rectCount == 0 && wholeTarget) backPending_ = false;  // every pixel is new
    RestoreBack();
    // Clears ignore the write masks and are limited to the viewport.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], TargetHasAlpha() ? c[3] : 1.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(GLint(stencil));
    glEnable(GL_SCISSOR_TEST);
    const int32_t vx0 = int32_t(vp.x), vy0 = int32_t(vp.y);
    const int32_t vx1 = vx0 + int32_t(vp.width), vy1 = vy0 + int32_t(vp.height);
    const Rect whole{vx0, vy0, vx1, vy1};
    const uint32_t n = rectCount ? rectCount : 1;
    for (uint32_t i = 0; i < n; ++i) {
        const Rect& r = rectCount ? rects[i] : whole;
        // Rectangles are clipped to the viewport: a viewport of (0, 0, 640, 480) turns (-10, 20,
        // 100, 500) into (0, 20, 100, 480), and empty results are skipped.
        const int32_t x0 = std::max(r.left, vx0), y0 = std::max(r.top, vy0);
        const int32_t x1 = std::min(r.right, vx1), y1 = std::min(r.bottom, vy1);
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);  // row 0 is the top, as in the rectangle
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    // The clear changed masks behind applied_, so those groups are dirty and forced.
    dirty_ |= kDirtyColorMask | kDirtyDepth | kDirtyStencil;
    forced_ |= kDirtyColorMask | kDirtyDepth | kDirtyStencil;
    return OK;
}

// Only tracks nesting; drawing does not check it.
Result GlDevice::BeginScene() {
    if (inScene_) return ERR_INVALIDCALL;
    inScene_ = true;
    return OK;
}

Result GlDevice::EndScene() {
    if (!inScene_) return ERR_INVALIDCALL;
    inScene_ = false;
    return OK;
}

// ---------------------------------------------------------------- presentation and loss

bool GlDevice::WindowLost() const {
    // Only a minimised full-screen window counts as lost.
    const Uint32 f = SDL_GetWindowFlags(ctx_->window);
    return (f & SDL_WINDOW_FULLSCREEN) && (f & SDL_WINDOW_MINIMIZED);
}

// The size of the surface GL really draws the window into, asked every frame. SDL answers with
// the size it asked the window to take, which a bare X server (no window manager) never gives
// a full-screen window: the picture laid out for the desktop would be cut by the real window.
static void DrawableSize(SDL_Window* window, int* w, int* h) {
    // Starts from SDL's answer and replaces it with the size of the current EGL surface or GLX
    // drawable when that is known and positive.
    SDL_GL_GetDrawableSize(window, w, h);
    if (epoxy_has_egl() && eglGetCurrentContext() != EGL_NO_CONTEXT) {
        EGLint ew = 0, eh = 0;
        EGLDisplay display = eglGetCurrentDisplay();
        EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        if (surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &ew) &&
            eglQuerySurface(display, surface, EGL_HEIGHT, &eh) && ew > 0 && eh > 0) {
            *w = ew;
            *h = eh;
        }
        // With an EGL context current, the GLX query is never tried.
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        Display* display = glXGetCurrentDisplay();
        GLXDrawable drawable = glXGetCurrentDrawable();
        unsigned gw = 0, gh = 0;
        if (display && drawable) {
            glXQueryDrawable(display, drawable, GLX_WIDTH, &gw);
            glXQueryDrawable(display, drawable, GLX_HEIGHT, &gh);
        }
        if (gw > 0 && gh > 0) {
            *w = int(gw);
            *h = int(gh);
        }
    }
}

PresentLayout GlDevice::GetPresentLayout() {
    int dw = 0, dh = 0;
    DrawableSize(ctx_->window, &dw, &dh);
    return LetterboxLayout(int(params_.backBufferWidth), int(params_.backBufferHeight), dw, dh);
}

// Draws the given image letterboxed into the window's framebuffer. Afterwards the device's back
// buffer is bound again, and the colour mask is forced to be sent again.
void GlDevice::DrawToWindow(GLuint source) {
    const GLsizei w = GLsizei(params_.backBufferWidth), h = GLsizei(params_.backBufferHeight);
    // Keep the aspect: scale to fit and centre, black bars on the remaining sides.
    const PresentLayout l = GetPresentLayout();
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Clears the window only when bars will show.
    if (l.width != l.surfaceWidth || l.height != l.surfaceHeight) {  // bars to paint
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (l.width > 0 && l.height > 0) {
        // Image row 0 is the top; the surface's row 0 is the bottom (its top-left origin flips).
        const GLint left = l.x, bottom = l.surfaceHeight - l.y - l.height;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        // The destination's y runs from top to bottom, which flips the image; scaling filters
        // linearly and a one-to-one copy takes nearest.
        glBlitFramebuffer(0, 0, w, h, left, bottom + l.height, left + l.width, bottom, GL_COLOR_BUFFER_BIT,
                          (l.width == w && l.height == h) ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    dirty_ |= kDirtyColorMask;
    forced_ |= kDirtyColorMask;
}

// An injected present failure wins first, then loss is checked. The queued draws are sent before
// the image goes to the window, then the window is swapped.
Result GlDevice::Present() {
    Result injected = OK;
    if (TakeInjectedFailure("present", &injected)) return injected;
    if (WindowLost()) loss_ = kLost;
    if (loss_ != kUsable) return ERR_DEVICELOST;
    Flush();
    // Multisampled back buffers are resolved and never swapped.
    if (params_.multiSampleType >= 2) {
        // Resolve into the front image, which then goes to the window; the back buffer keeps
        // its samples.
        const GLsizei w = GLsizei(params_.backBufferWidth), h = GLsizei(params_.backBufferHeight);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb_.renderFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb_.frontFbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        DrawToWindow(fb_.frontFbo);
    } else if (backPending_) {
        // Nothing touched the back buffer since the last Present: it is the front image.
        DrawToWindow(fb_.frontFbo);
    } else {
        // The back buffer goes to the window as it is and becomes the front image; the other
        // image is the back buffer now and gets the presented pixels only when something
        // needs them (see RestoreBack), which a clear of the whole target never does.
        DrawToWindow(fb_.renderFbo);
        // Only names are swapped. The depth-stencil buffer stays where it is because both
        // framebuffers already share it.
        std::swap(fb_.renderFbo, fb_.frontFbo);
        std::swap(fb_.colorRb, fb_.frontRb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
        backPending_ = true;
    }
    SDL_GL_SwapWindow(ctx_->window);
    return OK;
}

// Copies the presented image back into the back buffer when it is still owed, so the next draw
// finds the pixels the back buffer had before Present.
void GlDevice::RestoreBack() {
    if (!backPending_) return;
    backPending_ = false;
    // May come between a draw's state and its draw call: leave the write mask as it was.
    GLboolean mask[4];
    // The write mask is read from GL because a draw's state may already be set.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLsizei w = GLsizei(params_.backBufferWidth), h = GLsizei(params_.backBufferHeight);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb_.frontFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb_.renderFbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// A simulated loss is reported as lost once, then as needing reset. A real loss becomes needing
// reset once the window is no longer minimised full screen. Only a device in the usable state
// answers OK.
Result GlDevice::TestCooperativeLevel() {
    if (simulatedPending_) {
        simulatedPending_ = false;
        loss_ = kNotReset;
        return ERR_DEVICELOST;
    }
    if (WindowLost()) {
        loss_ = kLost;
        return ERR_DEVICELOST;
    }
    if (loss_ == kLost) loss_ = kNotReset;
    return loss_ == kNotReset ? ERR_DEVICENOTRESET : OK;
}

void GlDevice::SimulateLoss() {
    loss_ = kLost;
    simulatedPending_ = true;
}

// Fails while the window is still lost. An invalid parameter set or a framebuffer failure leaves
// the device needing reset; success rebuilds the framebuffers, restores defaults and makes the
// device usable.
Result GlDevice::Reset(const PresentParameters& params) {
    if (WindowLost()) return ERR_DEVICELOST;
    Result r = ValidatePresentParameters(*ctx_, params);
    if (Failed(r)) {
        loss_ = kNotReset;
        return r;
    }
    Flush();
    std::string error;
    if (!BuildFramebuffers(params, &error)) {
        SetLastError(error);
        loss_ = kNotReset;  // a failed reset leaves the device lost
        return ERR_NOTAVAILABLE;
    }
    params_ = params;
    RestoreDefaults();
    SDL_GL_SetSwapInterval(params.windowed ? 0 : 1);
    loss_ = kUsable;
    // A simulated loss still waiting to be reported is dropped.
    simulatedPending_ = false;
    return OK;
}

// Reads the whole image as BGRA rows, 4 bytes a pixel and no padding. The device's images store
// the top row first, so unlike the window read no rows are flipped.
Result GlDevice::ReadFramebuffer(GLuint fbo, std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) {
    if (!bgra || !width || !height) return ERR_INVALIDCALL;
    Flush();
    const uint32_t w = params_.backBufferWidth, h = params_.backBufferHeight;
    bgra->resize(size_t(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, bgra->data());
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    *width = w;
    *height = h;
    return OK;
}

// Without multisampling the front image holds the last presented frame, while RestoreBack has not
// yet copied it back.
Result GlDevice::GetFrontBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) {
    return ReadFramebuffer(fb_.frontFbo, bgra, width, height);
}

Result GlDevice::GetBackBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) {
    // Sends queued draws and settles the back buffer first, so the read sees everything drawn.
    Flush();
    RestoreBack();
    // Multisampled renderbuffers cannot be read directly, so they are resolved first.
    if (params_.multiSampleType < 2) return ReadFramebuffer(fb_.renderFbo, bgra, width, height);
    const GLsizei w = GLsizei(params_.backBufferWidth), h = GLsizei(params_.backBufferHeight);
    // The scratch buffer is made on first use and removed with the other framebuffers.
    if (!fb_.scratchFbo) {
        glGenRenderbuffers(1, &fb_.scratchRb);
        glBindRenderbuffer(GL_RENDERBUFFER, fb_.scratchRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenFramebuffers(1, &fb_.scratchFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fb_.scratchFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fb_.scratchRb);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb_.renderFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb_.scratchFbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return ReadFramebuffer(fb_.scratchFbo, bgra, width, height);
}

// Draws the front image to the window as Present would, without swapping, and reads it back at the
// surface size. Rows are flipped so the top row comes first.
Result GlDevice::ReadWindowImage(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) {
    if (!bgra || !width || !height) return ERR_INVALIDCALL;
    Flush();
    DrawToWindow(fb_.frontFbo);
    int dw = 0, dh = 0;
    DrawableSize(ctx_->window, &dw, &dh);
    std::vector<uint8_t> rows(size_t(dw) * size_t(dh) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);  // reads the buffer just drawn
    glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fb_.renderFbo);
    bgra->resize(rows.size());
    const size_t pitch = size_t(dw) * 4;
    for (int y = 0; y < dh; ++y)  // the window's row 0 is its bottom
        std::memcpy(bgra->data() + size_t(y) * pitch, rows.data() + size_t(dh - 1 - y) * pitch, pitch);
    *width = uint32_t(dw);
    *height = uint32_t(dh);
    return OK;
}

}  // namespace gfx
