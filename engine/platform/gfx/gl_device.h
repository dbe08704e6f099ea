// The device on OpenGL 3.3 core: state tables, the emulation program, the offscreen
// framebuffers and presentation.
//
// Non-indexed draws are deferred: a draw that reads the same buffer with the same vertex
// format, primitive type, GL state and texture (or another layer of the same array texture)
// as the draws before it joins them, and the run goes to GL as one draw call when something
// that really changes GL state comes, or anything that must see the drawn pixels or changes
// what the run reads (clear, present, read-back, locks of the same buffer range, texture
// updates, indexed draws).
//
// Present without multisampling blits the back buffer straight to the window and keeps it as
// the front image (screenshots read it); the other image becomes the back buffer and is given
// the presented pixels only before something reads or draws over them, so a frame that starts
// with a clear of the whole target costs no copy.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/gfx/device_state.h"
#include "platform/gfx/ffp_shader.h"
#include "platform/gfx/fvf_layout.h"
#include "platform/gfx/gl_resources.h"

namespace gfx {

class GlDevice final : public Device, public DrawQueue {
public:
    explicit GlDevice(std::shared_ptr<GlContext> ctx);
    ~GlDevice() override;
    // Builds the program and framebuffers; on failure the reason goes to LastErrorText().
    Result Init(const PresentParameters& params);

    Result SetRenderState(RenderState state, uint32_t value) override;
    Result GetRenderState(RenderState state, uint32_t* value) const override;
    Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) override;
    Result GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) const override;
    Result SetTexture(uint32_t stage, std::shared_ptr<Texture> texture) override;
    std::shared_ptr<Texture> GetTexture(uint32_t stage) const override;
    Result SetTransform(TransformState state, const Matrix& m) override;
    Result GetTransform(TransformState state, Matrix* m) const override;
    Result MultiplyTransform(TransformState state, const Matrix& m) override;
    Result SetLight(uint32_t index, const Light& light) override;
    Result GetLight(uint32_t index, Light* light) const override;
    Result LightEnable(uint32_t index, bool enable) override;
    Result GetLightEnable(uint32_t index, bool* enable) const override;
    Result SetMaterial(const Material& material) override;
    Result GetMaterial(Material* material) const override;
    Result SetViewport(const Viewport& vp) override;
    Result GetViewport(Viewport* vp) const override;

    Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         Format format, Pool pool, std::shared_ptr<Texture>* out) override;
    Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                              std::shared_ptr<VertexBuffer>* out) override;
    Result CreateIndexBuffer(uint32_t length, uint32_t usage, Pool pool,
                             std::shared_ptr<IndexBuffer>* out) override;

    Result SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> vb, uint32_t stride) override;
    Result SetIndices(std::shared_ptr<IndexBuffer> ib, uint32_t baseVertexIndex) override;
    Result SetVertexShader(uint32_t fvf) override;
    uint32_t GetVertexShader() const override { return fvf_; }
    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                           uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                  uint32_t primitiveCount, const uint16_t* indices,
                                  const void* data, uint32_t stride) override;
    Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, Color color, float z,
                 uint32_t stencil) override;
    Result BeginScene() override;
    Result EndScene() override;

    Result Present() override;
    Result TestCooperativeLevel() override;
    Result Reset(const PresentParameters& params) override;
    const PresentParameters& GetPresentParameters() const override { return params_; }
    const Caps& GetCaps() const override { return caps_; }
    Result GetFrontBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) override;
    Result GetBackBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) override;

    void FlushIfReading(const void* buffer, uint32_t lo, uint32_t hi) override;
    void FlushIfSampling(GLuint texture) override;

    // Counters for tests and benchmarks: draws asked for, draw calls sent to GL, and those of
    // them drawn by a slim or lean program.
    struct Counters { uint64_t draws = 0, glDraws = 0, slimGlDraws = 0; };
    const Counters& GetCounters() const { return counters_; }
    // With false every draw goes through the general program, for comparing them.
    void EnableSlimPrograms(bool enable) { slimEnabled_ = enable; }

    PresentLayout GetPresentLayout() override;
    void SimulateLoss();
    // Draws the front-buffer image into the window's back buffer as Present does and reads the
    // window back (rows top first), without swapping. For tests of the letterboxing.
    Result ReadWindowImage(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height);

private:
    enum LossState { kUsable, kLost, kNotReset };
    struct Framebuffers {
        GLuint renderFbo = 0, colorRb = 0, depthRb = 0;  // what the game draws into
        GLuint frontFbo = 0, frontRb = 0;                // the last presented image
        GLuint scratchFbo = 0, scratchRb = 0;            // resolve target for back-buffer reads
    };

    bool BuildFramebuffers(const PresentParameters& params, std::string* error);
    void DestroyFramebuffers();
    void RestoreDefaults();
    bool WindowLost() const;
    bool TargetHasAlpha() const;

    Result CheckDraw(PrimitiveType type, uint32_t primitiveCount, GLsizei* count) const;

    // The texture stage 0 samples, as GL sees it.
    struct TexBinding {
        GLuint id = 0;
        bool array = false;
        uint32_t layer = 0;
    };
    // Uniform values that follow from the vertex format, the primitive and the states read
    // at draw time; compared with what the program holds.
    struct Derived {
        std::array<int, 4> colorStage{}, alphaStage{}, matSrc{}, lightFlags{};
        std::array<int, 2> alphaTest{};
        int rhw = 0, blendCount = 0, hasPSize = 0, hasSpecular = 0, specularAdd = 0, texArray = 0;
        uint32_t variant = kVariantGeneral;  // the program that draws
        bool operator==(const Derived&) const = default;
    };
    struct AttribKey {
        GLuint vbo = 0;
        uint32_t base = 0, stride = 0, fvf = 0, texIndex = 0;
        bool operator==(const AttribKey&) const = default;
    };
    struct PendingDraw {
        GLint first;
        GLsizei count;
        uint32_t layer;
    };
    // The deferred run: draws that share everything but the array layer.
    struct Batch {
        PrimitiveType type = PT_TRIANGLELIST;
        const void* source = nullptr;  // the GlBufferStore or stream buffer read
        uint32_t lo = 0, hi = 0;       // bytes of it read
        GLuint texture = 0;
        bool closed = false;           // takes no further draws
        std::vector<PendingDraw> draws;
    };

    // Settles state for a draw and either adds it to the run or starts a new run.
    void QueueDraw(PrimitiveType type, const void* source, GLuint vbo, uint32_t base, uint32_t stride,
                   uint32_t first, GLsizei count, bool oneColour = false);
    // Pre-transformed vertices without specular whose diffuse colour and w are the same at
    // every one of count vertices.
    bool OneColour(const void* data, uint32_t stride, uint32_t count) const;
    // Sends the run to GL.
    void Flush();
    // Clears the dirty bits of groups whose values equal what GL holds; returns the rest.
    uint32_t SettleDirty();
    bool GroupMatches(uint32_t bit) const;
    // Sends every changed state for a draw that goes to GL now or starts a run.
    void ApplyState(const FvfLayout& layout, const AttribKey& key, const TexBinding& tex, const Derived& derived);
    TexBinding ResolveTexture() const;
    Derived ComputeDerived(const FvfLayout& layout, PrimitiveType type, const TexBinding& tex) const;
    void SendDerived(const Derived& d);
    // Makes the variant's program current (building it the first time); its uniforms that
    // went stale while another program was current are marked to be sent again.
    void UseProgram(uint32_t variant);
    // Every program's uniforms must be sent again.
    void ForgetUniforms();
    // Uniform groups just sent to the current program are stale in the others.
    void MarkStaleElsewhere(uint32_t groups);
    void SetConstantLayer(uint32_t layer);
    void DrawRun();
    void ApplyRaster();
    void ApplyTexture(const TexBinding& tex);
    void ApplyUniforms();
    void UploadTransforms();
    void UploadLights();
    void BindAttributes(const FvfLayout& layout, const AttribKey& key);
    void BindElementBuffer(GLuint ib);
    // Copies indices into the index ring, bound on return; returns their offset.
    uint32_t AppendIndices(const void* data, uint32_t size, uint32_t align);
    void ForgetStaleBindings();
    // Blits the image in the source framebuffer to the window, letterboxed.
    void DrawToWindow(GLuint source);
    // Gives the back buffer the last presented pixels if it still owes them.
    void RestoreBack();
    Result ReadFramebuffer(GLuint fbo, std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height);

    std::shared_ptr<GlContext> ctx_;
    PresentParameters params_;
    Caps caps_;
    DeviceState state_;
    Framebuffers fb_;
    struct ProgramSlot {
        FfpProgram program;
        bool failed = false;     // did not build; the general program stands in
        uint32_t stale = 0;      // uniform groups it has not been sent since they changed
        Derived cached;          // the derived uniforms it holds
        bool cachedValid = false;
    };
    std::array<ProgramSlot, kVariantCount> programs_;
    uint32_t current_ = kVariantGeneral;
    bool slimEnabled_ = true;
    const FfpProgram& Program() const { return programs_[current_].program; }
    GLuint vao_ = 0, sampler_ = 0, layerBuffer_ = 0;
    uint32_t layerCapacity_ = 0;  // bytes
    std::unique_ptr<GlStreamBuffer> streamVertices_, streamIndices_;

    std::shared_ptr<Texture> textures_[kStages];
    std::shared_ptr<VertexBuffer> stream0_;
    uint32_t stream0Stride_ = 0;
    std::shared_ptr<IndexBuffer> indices_;
    uint32_t baseVertex_ = 0;
    uint32_t fvf_ = 0;
    FvfLayout layout_;

    bool inScene_ = false;
    bool backPending_ = false;  // the back buffer should hold the front image's pixels
    LossState loss_ = kUsable;
    bool simulatedPending_ = false;

    Batch batch_;
    bool flushing_ = false;
    std::vector<uint32_t> indexScratch_;
    std::vector<uint16_t> layerScratch_;
    Counters counters_;

    // What GL currently holds, so unchanged state is not sent again. A dirty group whose
    // values equal the applied ones is settled without a GL call; forced groups were
    // changed behind the tables' back (clears, presentation) and are always sent.
    uint32_t dirty_ = 0xFFFFFFFFu, forced_ = 0xFFFFFFFFu;
    struct Applied {
        std::array<uint32_t, RS_COUNT> rs{};
        std::array<uint32_t, TSS_COUNT> tss0{};
        std::array<Matrix, 6> transforms;  // world 0..3, view, projection
        std::vector<Light> lights;
        std::vector<uint8_t> lightEnabled;
        Material material;
        Viewport viewport;
    } applied_;
    AttribKey attribs_;
    bool attribsValid_ = false;
    uint64_t bindingsDeletions_ = 0;  // ctx_->bufferDeletions when the bindings were made
    uint64_t textureDeletions_ = 0;   // ctx_->textureDeletions when the texture was bound
    GLuint boundElements_ = 0;
    TexBinding bound_;
    bool boundValid_ = false;
    bool layerArray_ = false;         // the layer attribute reads the layer buffer
    uint32_t constLayer_ = 0xFFFFFFFFu;
};

}  // namespace gfx
