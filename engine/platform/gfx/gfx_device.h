// The graphics device: a fixed-function device model (render states, one texture stage,
// transforms, lights, materials, flexible vertex formats) on OpenGL 3.3 core.
//
// The game draws into an offscreen framebuffer of the back-buffer size (multisampled when
// antialiasing is on); Present resolves it into the "front buffer" image and shows that image
// scaled and letterboxed in the window. Screen grabs read the front buffer image.
//
// Only this layer (and the window) knows OpenGL and SDL; the engine sees the types below.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "math/matrix_stack.h"
#include "platform/gfx/gfx_types.h"

struct SDL_Window;

namespace gfx {

class Device;

// A texture: one or more mip levels of one format. Lock/Unlock give CPU access to a level;
// the level is uploaded at Unlock. Block-compressed levels are locked as blocks.
class Texture {
public:
    virtual ~Texture() = default;
    virtual uint32_t Width(uint32_t level = 0) const = 0;
    virtual uint32_t Height(uint32_t level = 0) const = 0;
    virtual uint32_t LevelCount() const = 0;
    virtual Format GetFormat() const = 0;
    virtual Pool GetPool() const = 0;
    virtual Result Lock(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) = 0;
    virtual Result Unlock(uint32_t level) = 0;
    // Replaces a whole level, as a lock, a copy and an unlock would, but takes `bytes` over
    // instead of copying them: exactly the level's rows at its pitch (ERR_INVALIDCALL
    // otherwise, or when the level is locked; `bytes` is then left as it was).
    virtual Result Fill(uint32_t level, std::vector<uint8_t>&& bytes) = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual uint32_t Length() const = 0;  // bytes
    virtual uint32_t Fvf() const = 0;
    // offset and size in bytes; size 0 locks to the end. Flags: LOCK_DISCARD, LOCK_NOOVERWRITE.
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
};

class IndexBuffer {  // 16-bit indices
public:
    virtual ~IndexBuffer() = default;
    virtual uint32_t Length() const = 0;  // bytes
    virtual Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual Result Unlock() = 0;
};

// The device. All calls happen on the thread that created it.
class Device {
public:
    virtual ~Device() = default;

    // --- state ---
    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual Result GetRenderState(RenderState state, uint32_t* value) const = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) = 0;
    virtual Result GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) const = 0;
    virtual Result SetTexture(uint32_t stage, std::shared_ptr<Texture> texture) = 0;
    virtual std::shared_ptr<Texture> GetTexture(uint32_t stage) const = 0;
    virtual Result SetTransform(TransformState state, const Matrix& m) = 0;
    virtual Result GetTransform(TransformState state, Matrix* m) const = 0;
    virtual Result MultiplyTransform(TransformState state, const Matrix& m) = 0;
    virtual Result SetLight(uint32_t index, const Light& light) = 0;
    virtual Result GetLight(uint32_t index, Light* light) const = 0;
    virtual Result LightEnable(uint32_t index, bool enable) = 0;
    virtual Result GetLightEnable(uint32_t index, bool* enable) const = 0;
    virtual Result SetMaterial(const Material& material) = 0;
    virtual Result GetMaterial(Material* material) const = 0;
    virtual Result SetViewport(const Viewport& vp) = 0;
    virtual Result GetViewport(Viewport* vp) const = 0;

    // --- resources ---
    virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                 Format format, Pool pool, std::shared_ptr<Texture>* out) = 0;
    virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      std::shared_ptr<VertexBuffer>* out) = 0;
    virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Pool pool,
                                     std::shared_ptr<IndexBuffer>* out) = 0;

    // --- drawing ---
    virtual Result SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> vb, uint32_t stride) = 0;
    virtual Result SetIndices(std::shared_ptr<IndexBuffer> ib, uint32_t baseVertexIndex) = 0;
    virtual Result SetVertexShader(uint32_t fvf) = 0;  // selects the flexible vertex format
    virtual uint32_t GetVertexShader() const = 0;
    virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* data,
                                   uint32_t stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                          uint32_t primitiveCount, const uint16_t* indices,
                                          const void* data, uint32_t stride) = 0;
    virtual Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, Color color, float z,
                         uint32_t stencil) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;

    // --- presentation and life cycle ---
    // Resolves the back buffer into the front-buffer image and shows it in the window.
    // Returns ERR_DEVICELOST while the device is lost.
    virtual Result Present() = 0;
    // OK, ERR_DEVICELOST (e.g. a minimised full-screen window) or ERR_DEVICENOTRESET.
    virtual Result TestCooperativeLevel() = 0;
    // Rebuilds the framebuffers for new parameters and returns every state to its default.
    virtual Result Reset(const PresentParameters& params) = 0;
    virtual const PresentParameters& GetPresentParameters() const = 0;
    // Where Present puts the image in the surface the window really has, now: the one
    // transform between the game's pixels and the window's (the pointer is mapped with it).
    virtual PresentLayout GetPresentLayout() = 0;
    virtual const Caps& GetCaps() const = 0;
    // The last presented image, rows top to bottom, 4 bytes B, G, R, A per pixel.
    virtual Result GetFrontBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) = 0;
    // The current back buffer (resolved when multisampled), same layout. For tests and grabs.
    virtual Result GetBackBufferData(std::vector<uint8_t>* bgra, uint32_t* width, uint32_t* height) = 0;
};

// The adapter: what the hardware and the window system offer, and the device factory.
// Opening it creates the GL context on the window; it must outlive its device.
class Adapter {
public:
    virtual ~Adapter() = default;
    virtual Result GetDisplayMode(DisplayMode* mode) const = 0;
    virtual Result CheckDeviceType(Format adapterFormat, Format backBufferFormat, bool windowed) const = 0;
    virtual Result CheckDepthStencilFormat(Format adapterFormat, Format backBufferFormat,
                                           Format depthFormat) const = 0;
    virtual Result CheckMultiSampleType(Format backBufferFormat, bool windowed, uint32_t samples) const = 0;
    virtual Result CreateDevice(const PresentParameters& params, std::unique_ptr<Device>* out) = 0;
};

// Sets the SDL GL attributes the adapter wants (3.3 core, double-buffered, no depth in the
// window). Call after SDL_Init and before creating the window.
void PrepareWindowAttributes();

// Opens the adapter on an SDL window created with SDL_WINDOW_OPENGL. On failure returns null
// and stores a readable reason in *error.
std::unique_ptr<Adapter> OpenAdapter(SDL_Window* window, std::string* error);

// A readable reason for the last failing adapter or device call (context, framebuffer,
// shader compilation), empty when there is none.
std::string LastErrorText();

// Fault injection for tests: the next OpenAdapter / CreateDevice / Present fails with the
// given result.
void InjectFailure(const char* what, Result r);  // what: "adapter", "device", "present"

// Test hook: the device becomes lost as if a full-screen window had been minimised. The next
// TestCooperativeLevel reports ERR_DEVICELOST, later ones ERR_DEVICENOTRESET until Reset.
void SimulateDeviceLoss(Device* device);

// Test hook: makes adapters opened afterwards answer like a weaker card. Default values
// change nothing.
struct AdapterLimits {
    uint32_t maxSamples = 0xFFFFFFFF;   // multisample counts above this are not available
    bool windowedUnsupported = false;    // CheckDeviceType(windowed) fails, caps say so
    std::vector<Format> noStencilFor;    // back-buffer formats with no depth-stencil format
    bool noBufferStorage = false;        // no persistently mapped buffers (ARB_buffer_storage)
    bool noTextureArrays = false;        // managed textures never share an array texture
    uint32_t maxVertexBlendMatrices = 4; // what the caps report (1..4); the blending itself is unchanged
};
void SetAdapterLimits(const AdapterLimits& limits);

// The stand-in for the sprite helper: draws textured screen-space quads with its own states.
class Sprite {
public:
    virtual ~Sprite() = default;
    virtual Result Begin() = 0;
    virtual Result Draw(std::shared_ptr<Texture> texture, const Rect* src, const Vec4* scaling2,
                        const Vec4* rotationCenter2, float rotation, const Vec4* translation2,
                        Color color) = 0;
    virtual Result DrawTransform(std::shared_ptr<Texture> texture, const Rect* src, const Matrix& m,
                                 Color color) = 0;
    // Quads of one texture, each a source rectangle placed by its own matrix, drawn as
    // DrawTransform would draw them one after another, in one draw.
    struct Quad {
        Rect src;
        Matrix transform;
    };
    virtual Result DrawTransformRun(std::shared_ptr<Texture> texture, const Quad* quads, uint32_t count,
                                    Color color) = 0;
    virtual Result End() = 0;
};
Result CreateSprite(Device* device, std::unique_ptr<Sprite>* out);

// The matrix helpers the device code uses, from the engine's math library.
using math::MatrixStack;
using math::MatrixInverse;
using math::MatrixLookAtLH;
using math::MatrixPerspectiveFovLH;
using math::MatrixRotationX;
using math::MatrixRotationY;
using math::MatrixRotationZ;
using math::MatrixScaling;
using math::MatrixTranslation;

}  // namespace gfx
