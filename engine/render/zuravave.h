// ZuRavave: the one render engine of the process. It owns the graphics device, the helper
// interfaces every drawable shares (sprite, two ring vertex buffers), the camera, the light
// lists, the mouse input and the render queue of 16 priority buckets.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "render/camera.h"
#include "render/display_settings.h"
#include "render/state_block.h"
#include "render/vobject.h"

struct SDL_Window;
class DkInput;

class ZuRavave {
public:
    static constexpr int kBuckets = 16;
    static constexpr uint32_t kHelperVertices = 4096;
    static constexpr uint32_t kScreenFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;  // 0x144
    static constexpr uint32_t kWorldFvf = gfx::FVF_XYZ | gfx::FVF_DIFFUSE | gfx::FVF_TEX1;      // 0x142

    // Creates the engine with its device (see display.cpp); empty on failure, with the reason
    // on the error channel.
    static std::shared_ptr<ZuRavave> Create(const DisplaySettings& settings, SDL_Window* window,
                                            uint32_t inputFlags);
    ~ZuRavave();

    // --- render queue ---
    void AddObject(VObject* object);
    // One frame: device check, then render and present. The queue is emptied afterwards
    // unless keepQueue is set or the device check failed.
    gfx::Result Frame(bool keepQueue);
    gfx::Result RenderFrame();
    void EmptyQueue();
    size_t QueuedCount(int bucket) const;
    // True while a drawable that uses stencil blending renders.
    bool StencilBlendActive() const { return stencilBlend_; }
    // The colour every frame starts from (opaque black until set).
    void SetClearColor(uint8_t r, uint8_t g, uint8_t b) { clearColor_ = gfx::ColorARGB(0xFF, r, g, b); }
    gfx::Color ClearColor() const { return clearColor_; }

    // --- shared state ---
    void SetCamera(std::shared_ptr<DkCamera> camera);
    const std::shared_ptr<DkCamera>& GetCamera() const { return camera_; }
    void SetAmbient(uint32_t color);
    void SetAmbient(float r, float g, float b);
    uint32_t GetAmbient() const { return ambient_; }
    void SetFillMode(uint32_t mode) { fillMode_ = mode; }
    uint32_t GetFillMode() const { return fillMode_; }
    void SetRenderOffset(float x, float y);
    float RenderOffsetX() const { return renderOffsetX_; }
    float RenderOffsetY() const { return renderOffsetY_; }
    std::vector<std::shared_ptr<DkLight>>& DynamicLights() { return dynamicLights_; }
    std::vector<std::shared_ptr<DkLight>>& StaticLights() { return staticLights_; }
    void RegisterDeviceClient(DeviceObjectClient* client);
    void UnregisterDeviceClient(DeviceObjectClient* client);

    gfx::Device* GetDevice() const { return device_.get(); }
    gfx::Sprite* GetSprite() const { return sprite_.get(); }
    DkDynamicVB* GetScreenVB() { return &screenVB_; }
    DkDynamicVB* GetWorldVB() { return &worldVB_; }
    DkInput* GetInput() const { return input_.get(); }
    const DkStateBlock& DefaultStateBlock() const { return defaultStateBlock_; }
    bool DeviceUsable() const { return deviceUsable_; }

    // --- display device and modes (display.cpp) ---
    gfx::Result DeviceCheck();
    // Waits while the device is lost, dispatching the window's events through the window
    // procedure. When the device can be reset, `reset` runs, says whether the device is usable
    // again, and ends the wait. A quit request also ends it (ERR_DEVICELOST).
    gfx::Result WaitForDevice(const std::function<bool()>& reset);
    bool ResetDevice();
    // Toggles between windowed and full screen; false when the card cannot run windowed.
    bool SwitchMode();
    bool SwitchMode(bool windowed);
    bool SetMode(uint32_t width, uint32_t height, gfx::Format format, bool windowed);
    bool SetAntialiasType(const std::string& name);
    std::vector<std::string> GetMultiSamplesList() const;
    bool IsWindowed() const { return current_.windowed; }
    const DisplaySettings& CurrentSettings() const { return current_; }
    const gfx::PresentParameters& PresentParams() const { return present_; }
    void SetMovieMode(bool on) { movieMode_ = on; }
    bool MovieMode() const { return movieMode_; }
    bool CanRenderWindowed() const { return canRenderWindowed_; }

    // --- frame grabs (screen_grab.cpp) ---
    // Writes a 24-bit BMP; an empty name picks the first free "sshot%03d.bmp".
    bool SaveScreenShot(const std::string& folder, const std::string& name);
    // Thumbnail of width/5 x height/5 pixels, B,G,R bytes, rows top to bottom.
    bool SaveThumb(std::vector<uint8_t>* bytes, uint32_t* width, uint32_t* height);

private:
    ZuRavave() = default;

    struct QueueEntry {
        VPtr<VObject> object;
        float depth = 0;
        int32_t next = -1;
    };
    struct Bucket {
        int32_t head = -1, tail = -1;
        uint32_t count = 0;
    };

    void EnterBucket(int bucket);
    int NextNonEmptyBucket(int below) const;
    void StoreDepthsAndSort(int bucket);
    int32_t MergeSort(int32_t head);
    void OccluderPass();
    void MainPass();
    void DrawEntry(VObject* object);
    void SaveStates();
    void RestoreStates();

    bool CreateHelperInterfaces();
    void OnLostHelperInterfaces();
    bool InitHelperInterfaces();
    void RecordDefaultStateBlock();

    // device
    SDL_Window* window_ = nullptr;
    std::unique_ptr<gfx::Adapter> adapter_;
    std::unique_ptr<gfx::Device> device_;
    DisplaySettings requested_, current_;
    gfx::PresentParameters present_;
    gfx::DisplayMode desktopMode_;
    gfx::Caps caps_;
    bool deviceUsable_ = false;
    bool canRenderWindowed_ = true;
    bool movieMode_ = false;
    uint32_t desktopWidth_ = 0, desktopHeight_ = 0;

    // helpers
    std::unique_ptr<gfx::Sprite> sprite_;
    DkDynamicVB screenVB_, worldVB_;
    std::unique_ptr<DkInput> input_;
    std::vector<DeviceObjectClient*> deviceClients_;
    DkStateBlock defaultStateBlock_;

    // scene
    std::shared_ptr<DkCamera> camera_;
    uint32_t fillMode_ = gfx::FILL_SOLID;
    float renderOffsetX_ = 0, renderOffsetY_ = 0;
    std::vector<std::shared_ptr<DkLight>> staticLights_, dynamicLights_;
    uint32_t ambient_ = 0;

    // queue
    std::vector<QueueEntry> pool_;
    Bucket buckets_[kBuckets];
    std::unique_ptr<gfx::MatrixStack> matrixStack_;
    static constexpr int kSavedStates = 14;
    uint32_t savedValues_[kSavedStates] = {};
    bool stencilBlend_ = false;
    gfx::Color clearColor_ = gfx::ColorARGB(0xFF, 0, 0, 0);
};
