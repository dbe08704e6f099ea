// The device on OpenGL 3.3 core: state tables, the emulation program, the offscreen
// framebuffers and presentation.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/gfx/device_state.h"
#include "platform/gfx/ffp_shader.h"
#include "platform/gfx/fvf_layout.h"
#include "platform/gfx/gl_resources.h"

namespace gfx {

class GlDevice final : public Device {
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
    void PrepareDraw(const FvfLayout& layout, PrimitiveType type, GLuint vbo, uint32_t stride);
    void ApplyRaster();
    void ApplyTexture();
    void ApplyUniforms(const FvfLayout& layout, PrimitiveType type);
    void UploadTransforms();
    void UploadLights();
    void BindAttributes(const FvfLayout& layout, GLuint vbo, uint32_t stride);
    void BindElementBuffer(GLuint ib);
    void ForgetStaleBindings();
    void DrawToWindow();
    Result ReadFramebuffer(GLuint fbo, std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height);

    std::shared_ptr<GlContext> ctx_;
    PresentParameters params_;
    Caps caps_;
    DeviceState state_;
    Framebuffers fb_;
    FfpProgram program_;
    GLuint vao_ = 0, sampler_ = 0;
    std::unique_ptr<GlStreamBuffer> streamVertices_, streamIndices_;

    std::shared_ptr<Texture> textures_[kStages];
    std::shared_ptr<VertexBuffer> stream0_;
    uint32_t stream0Stride_ = 0;
    std::shared_ptr<IndexBuffer> indices_;
    uint32_t baseVertex_ = 0;
    uint32_t fvf_ = 0;
    FvfLayout layout_;

    bool inScene_ = false;
    LossState loss_ = kUsable;
    bool simulatedPending_ = false;

    // What GL currently holds, so unchanged state is not sent again.
    uint32_t dirty_ = 0xFFFFFFFFu;
    struct AttribKey {
        GLuint vbo = 0; uint32_t stride = 0, fvf = 0, texIndex = 0;
        bool operator==(const AttribKey&) const = default;
    } attribs_;
    bool attribsValid_ = false;
    uint64_t bindingsDeletions_ = 0;  // ctx_->bufferDeletions when the bindings were made
    GLuint boundElements_ = 0;
    GLuint boundTexture_ = 0;
    struct Cached {
        std::array<int, 4> colorStage{-1}, alphaStage{-1}, matSrc{-1}, lightFlags{-1};
        std::array<int, 2> alphaTest{-1};
        int rhw = -1, blendCount = -1, hasPSize = -1, hasSpecular = -1, specularAdd = -1;
    } cached_;
};

}  // namespace gfx
