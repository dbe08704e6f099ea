// The display device: creation from the display settings, the per-frame device check,
// resets, and the mode switches (full screen, antialiasing, movie mode).
#include <SDL.h>

#include <cmath>

#include "frame/diagnostics.h"
#include "input/input.h"
#include "render/window_placement.h"
#include "render/zuravave.h"

using namespace gfx;

// Type 0 means no multisampling, and every other type gets a descriptive name. The antialias
// tables are keyed by these strings, and the settings store the chosen string rather than the
// number.
std::string AntialiasName(uint32_t type) {
    if (type == 0) return "none";
    return "Antialias " + std::to_string(type) + " samples";
}

namespace {

// A depth-stencil format that fits the back-buffer format, or FMT_UNKNOWN. Every failed
// check writes the result's name to the debugger output.
Format FindDepthStencil(const Adapter& adapter, Format backBuffer, bool windowed) {
    // Tries the candidates in kDepthStencilCandidates order and returns the first one the adapter
    // accepts for this back-buffer format. Earlier candidates therefore win whenever they pass.
    for (Format candidate : kDepthStencilCandidates) {
        Result r = adapter.CheckDeviceType(backBuffer, backBuffer, windowed);
        if (!Failed(r)) r = adapter.CheckDepthStencilFormat(backBuffer, backBuffer, candidate);
        if (!Failed(r)) return candidate;
        kav::DebugOutput(std::string(ResultName(r)) + "\n");
    }
    return FMT_UNKNOWN;
}

// Both tables are cleared first, so a rebuild after a format change drops sample counts the new
// format does not support.
void BuildAntialiasTables(const Adapter& adapter, Format backBuffer, DisplaySettings* s) {
    s->windowedAntialiasTable.clear();
    s->fullScreenAntialiasTable.clear();
    // Steps through 0, 2, 3, ..., 16, jumping from 0 straight to 2, so type 1 is never checked.
    // Each accepted type goes into the windowed table, the full-screen table, or both.
    for (uint32_t type = 0; type <= 16; type = type == 0 ? 2 : type + 1) {
        if (!Failed(adapter.CheckMultiSampleType(backBuffer, true, type)))
            s->windowedAntialiasTable[AntialiasName(type)] = type;
        if (!Failed(adapter.CheckMultiSampleType(backBuffer, false, type)))
            s->fullScreenAntialiasTable[AntialiasName(type)] = type;
    }
}

// Applies the current mode's antialias choice to the present parameters.
void ApplyAntialias(DisplaySettings& s, PresentParameters* pp) {
    // A mode whose choice is "none" (or unknown to the new tables) gets no multisampling, so a
    // switch from an antialiased mode never carries the old sample count along.
    const auto& table = s.CurrentTable();
    auto it = table.find(s.CurrentAntialias());
    if (table.empty() || it == table.end() || it->first == "none") {
        pp->multiSampleType = MULTISAMPLE_NONE;
        return;
    }
    pp->multiSampleType = it->second;
    // Only the multisampled branch forces the discard swap effect; the early return leaves
    // whatever swap effect the caller had set.
    pp->swapEffect = SWAPEFFECT_DISCARD;
}

// Leaves full screen for a window of the given client size, centred on the desktop.
void PlaceWindowed(SDL_Window* window, int width, int height) {
    // The order is: leave full screen, then resize, then centre. The centring uses the size passed
    // in, not the window's current size.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, width, height);
    const kav::WindowPosition at = kav::CentredWindowPosition(width, height);
    SDL_SetWindowPosition(window, at.x, at.y);
}

}  // namespace

kav::WindowPosition kav::CentredWindowPosition(int width, int height) {
    SDL_Rect area{0, 0, width, height};
    SDL_GetDisplayUsableBounds(0, &area);
    // Example: a usable area of 0,0,1920,1040 and a 640 x 480 window give x = 960 - 320 = 640 and
    // y = 520 - 240 = 280.
    return {area.x + area.w / 2 - width / 2, area.y + area.h / 2 - height / 2};
}

// Builds the engine step by step and returns null, after an error message, at the first failure.
// The shared_ptr then destroys the partly built engine. `s` is a working copy of the request that
// the checks below may change (windowed flag, back-buffer format, stencil, antialias tables).
std::shared_ptr<ZuRavave> ZuRavave::Create(const DisplaySettings& requested, SDL_Window* window,
                                           uint32_t inputFlags) {
    std::shared_ptr<ZuRavave> engine(new ZuRavave());
    ZuRavave& e = *engine;
    e.window_ = window;
    DisplaySettings s = requested;

    std::string reason;
    e.adapter_ = OpenAdapter(window, &reason);
    if (!e.adapter_) {
        if (!reason.empty()) kav::WarningMessage("%s", reason.c_str());
        kav::ErrorMessage("D3D8 initialization failure - Please reinstall DirectX 8 or above, and check "
                          "that your graphic card is properly working");
        return nullptr;
    }
    Adapter& adapter = *e.adapter_;
    // The desktop mode supplies the windowed back-buffer format and the desktop size.
    if (Failed(adapter.GetDisplayMode(&e.desktopMode_))) {
        kav::ErrorMessage("GetAdapterDisplayMode failure - Please reinstall DirectX 8 or above, and "
                          "possibly your graphic card drivers");
        return nullptr;
    }
    e.desktopWidth_ = e.desktopMode_.width;
    e.desktopHeight_ = e.desktopMode_.height;

    bool fullScreenOnly = false;
    // If the device type fails in the requested mode, a windowed request is retried in full screen
    // with the settings' back-buffer format, and the engine is marked as unable to render
    // windowed. A full-screen request that fails has no fallback, because `second` still equals
    // `first`.
    Result first = adapter.CheckDeviceType(e.desktopMode_.format, e.desktopMode_.format, s.windowed);
    if (Failed(first)) {
        Result second = first;
        if (s.windowed) {
            s.windowed = false;
            fullScreenOnly = true;
            second = adapter.CheckDeviceType(s.backBufferFormat, s.backBufferFormat, false);
        }
        if (Failed(second)) {
            kav::ErrorMessage("D3D8 initialization failure - Graphic card does not support hardware "
                              "acceleration (HR=%s,%s)", ResultName(second), ResultName(first));
            return nullptr;
        }
    }

    PresentParameters pp;
    // Makes at most two attempts. The first uses the requested format. If no depth-stencil
    // candidate fits, the full-screen format becomes FMT_X8R8G8B8 and the loop runs once more; a
    // second miss ends creation.
    for (int attempt = 0;; ++attempt) {
        pp = PresentParameters{};
        pp.backBufferWidth = s.width;
        pp.backBufferHeight = s.height;
        pp.backBufferFormat = s.windowed ? e.desktopMode_.format : s.backBufferFormat;
        pp.multiSampleType = MULTISAMPLE_NONE;
        pp.swapEffect = SWAPEFFECT_DISCARD;
        pp.windowed = s.windowed;
        pp.enableAutoDepthStencil = true;
        Format depth = FindDepthStencil(adapter, pp.backBufferFormat, s.windowed);
        if (depth != FMT_UNKNOWN) {
            pp.autoDepthStencilFormat = depth;
            // Creation only continues with a depth-stencil format chosen, so stencil is set true
            // here, and ResetDevice searches for a format again on every reset.
            s.stencil = true;
            break;
        }
        kav::WarningMessage("Error no Stencil Format found");
        if (attempt == 1) {
            kav::ErrorMessage("Device creation failure - no depth-stencil format fits the back buffer");
            return nullptr;
        }
        s.backBufferFormat = FMT_X8R8G8B8;
    }

    // The tables are built for the back-buffer format finally chosen, so the antialias names on
    // offer match this device.
    BuildAntialiasTables(adapter, pp.backBufferFormat, &s);
    ApplyAntialias(s, &pp);

    Result r = adapter.CreateDevice(pp, &e.device_);
    if (Failed(r) || !e.device_) {
        kav::ErrorMessage("D3D8 initialization failure - Graphic card does not support hardware "
                          "acceleration(%s)", ResultName(r));
        return nullptr;
    }
    Device* d = e.device_.get();
    e.caps_ = d->GetCaps();
    // canRenderWindowed_ is false when the windowed device-type check failed above or the device
    // caps deny windowed rendering. SwitchMode uses it to refuse windowed mode.
    if (!e.caps_.canRenderWindowed) fullScreenOnly = true;
    e.canRenderWindowed_ = !fullScreenOnly;
    if (!s.windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);

    d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, ColorARGB(0xFF, 0, 0, 0), 1.0f, 0);
    d->Present();

    d->SetTransform(TS_WORLD, Matrix::Identity());
    // Sets up a default camera: eye at z = -2000 looking at the origin with +y up, a quarter-pi
    // field of view, the back buffer's aspect ratio and depth from 1 to 3000. RenderFrame replaces
    // these each frame once a DkCamera is set.
    d->SetTransform(TS_VIEW, MatrixLookAtLH({0, 0, -2000}, {0, 0, 0}, {0, 1, 0}));
    d->SetTransform(TS_PROJECTION,
                    MatrixPerspectiveFovLH(0.7853982f, float(pp.backBufferWidth) / float(pp.backBufferHeight),
                                           1.0f, 3000.0f));
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_AMBIENT, 0);
    d->SetRenderState(RS_CULLMODE, CULL_CW);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);

    // requested_ and current_ both start as the adjusted copy, not the caller's original request.
    e.requested_ = s;
    e.current_ = s;
    e.present_ = pp;

    // Helper buffers and input must exist before deviceUsable_ is set. The default state block is
    // recorded last, so it copies the texture-stage, blend and material-source values the device
    // holds after all the setup above.
    if (!e.CreateHelperInterfaces()) return nullptr;
    e.input_ = std::make_unique<DkInput>();
    if (!e.input_->Setup(window, s.windowed, inputFlags)) return nullptr;
    e.input_->SetRange(pp.backBufferWidth, pp.backBufferHeight);
    e.input_->SetDevice(e.device_.get());
    e.deviceUsable_ = true;
    e.RecordDefaultStateBlock();
    return engine;
}

bool ZuRavave::CreateHelperInterfaces() {
    Device* d = device_.get();
    CreateSprite(d, &sprite_);
    bool ok = sprite_ != nullptr;
    // Each creation is tried even when an earlier one failed, because Create runs before `&& ok`
    // is tested. The result is false if any one failed.
    ok = screenVB_.Create(d, kScreenFvf, kHelperVertices) && ok;
    ok = worldVB_.Create(d, kWorldFvf, kHelperVertices) && ok;
    return ok;
}

void ZuRavave::RecordDefaultStateBlock() {
    Device* d = device_.get();
    DkStateBlock& b = defaultStateBlock_;
    // Clear first so that re-recording replaces the block instead of appending to it. The first
    // six states get fixed values. The stage-0 and blend/material-source states are read from the
    // device now, so the block replays whatever the device held at recording time.
    b.Clear();
    b.Begin();
    b.SetRenderState(RS_LIGHTING, 1);
    b.SetRenderState(RS_DITHERENABLE, 1);
    b.SetRenderState(RS_SPECULARENABLE, 0);
    b.SetRenderState(RS_ALPHABLENDENABLE, 1);
    b.SetRenderState(RS_NORMALIZENORMALS, 1);
    b.SetRenderState(RS_COLORVERTEX, 0);
    for (TextureStageState t : {TSS_COLOROP, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG1,
                                TSS_ALPHAARG2, TSS_ADDRESSU, TSS_ADDRESSV}) {
        uint32_t v = 0;
        d->GetTextureStageState(0, t, &v);
        b.SetTextureStageState(0, t, v);
    }
    for (RenderState s : {RS_SRCBLEND, RS_DESTBLEND, RS_AMBIENTMATERIALSOURCE, RS_DIFFUSEMATERIALSOURCE,
                          RS_SPECULARMATERIALSOURCE, RS_EMISSIVEMATERIALSOURCE}) {
        uint32_t v = 0;
        d->GetRenderState(s, &v);
        b.SetRenderState(s, v);
    }
    b.End();
}

// --- loss and reset ---

void ZuRavave::OnLostHelperInterfaces() {
    kav::WarningMessage("call OnLostHelperInterfaces");
    if (device_) {
        // Stream source and texture are unbound before the buffers and sprite are released.
        // Registered clients are then told to drop their own device objects.
        device_->SetStreamSource(0, nullptr, 0);
        device_->SetTexture(0, nullptr);
    }
    sprite_.reset();
    screenVB_.Release();
    worldVB_.Release();
    for (DeviceObjectClient* c : deviceClients_) c->OnLostDevice();
}

// Runs after a successful Reset. It rebuilds helpers and client objects, restores lights and sets
// the creation-time states again. The return value reflects only the helper creation.
bool ZuRavave::InitHelperInterfaces() {
    kav::WarningMessage("call InitHelperInterfaces");
    bool ok = CreateHelperInterfaces();
    for (DeviceObjectClient* c : deviceClients_) c->OnResetDevice(device_.get());
    kav::WarningMessage(ok ? "...called ok" : "...called failed");
    Device* d = device_.get();
    // The reset gave the device its fresh states: every light is sent again in full.
    for (auto& light : staticLights_) light->Restore(d);
    for (auto& light : dynamicLights_) light->Restore(d);
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetRenderState(RS_AMBIENT, ambient_);
    if (input_) input_->Reacquire();
    d->SetRenderState(RS_CULLMODE, CULL_CW);
    d->SetRenderState(RS_FILLMODE, FILL_SOLID);
    for (int i = 0; i < 2; ++i) {
        d->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, clearColor_, 1.0f, 0);
        d->Present();
    }
    return ok;
}

// Releases device objects first, then fills present_ from current_ and resets. Width and height
// are not set here; they keep what creation or SetMode put in present_. On a failed reset the
// helpers stay released and false is returned.
bool ZuRavave::ResetDevice() {
    OnLostHelperInterfaces();
    for (int attempt = 0;; ++attempt) {
        DisplaySettings& s = current_;
        present_.windowed = s.windowed;
        present_.backBufferFormat = s.windowed ? desktopMode_.format : s.backBufferFormat;
        // Movie mode uses the copy swap effect and the full-screen table's "none" entry, which
        // holds type 0, instead of the chosen antialias. Otherwise the tables are rebuilt for the
        // format in use and the stored choice is applied again.
        if (movieMode_) {
            present_.swapEffect = SWAPEFFECT_COPY;
            auto it = s.fullScreenAntialiasTable.find("none");
            present_.multiSampleType = it != s.fullScreenAntialiasTable.end() ? it->second : MULTISAMPLE_NONE;
        } else {
            BuildAntialiasTables(*adapter_, present_.backBufferFormat, &s);
            ApplyAntialias(s, &present_);
        }
        // Follows the same two-attempt rule as Create: a miss switches the full-screen format to
        // FMT_X8R8G8B8 and retries once, and a second miss returns false without calling Reset.
        if (s.stencil) {
            Format depth = FindDepthStencil(*adapter_, present_.backBufferFormat, s.windowed);
            if (depth == FMT_UNKNOWN) {
                if (attempt == 1) {
                    kav::ErrorMessage(" m_pd3dDevice->Reset hr = %s", ResultName(ERR_NOTAVAILABLE));
                    return false;
                }
                s.backBufferFormat = FMT_X8R8G8B8;
                continue;
            }
            present_.autoDepthStencilFormat = depth;
        }
        break;
    }
    Result r = device_->Reset(present_);
    if (Failed(r)) {
        kav::ErrorMessage(" m_pd3dDevice->Reset hr = %s", ResultName(r));
        return false;
    }
    if (input_) input_->SetRange(present_.backBufferWidth, present_.backBufferHeight);
    InitHelperInterfaces();
    return true;
}

Result ZuRavave::DeviceCheck() {
    // A cooperative device returns at once. Otherwise the frame blocks in WaitForDevice, which may
    // reset the device through ResetDevice.
    Result r = device_->TestCooperativeLevel();
    if (!Failed(r)) return r;
    return WaitForDevice([this] { return ResetDevice(); });
}

// Blocks on SDL events, passing each to the window procedure. It returns when the device is usable
// again, on a quit (ERR_DEVICELOST), after one reset attempt (OK or the not-reset code), or when
// SDL_WaitEvent fails (the last tested result). A lost device only clears deviceUsable_ and keeps
// waiting.
Result ZuRavave::WaitForDevice(const std::function<bool()>& reset) {
    Result r = device_->TestCooperativeLevel();
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        kav::DispatchWindowEvent(&event);
        if (event.type == SDL_QUIT) return ERR_DEVICELOST;  // the procedure noted the request
        r = device_->TestCooperativeLevel();
        if (!Failed(r)) break;
        if (r == ERR_DEVICELOST) {
            kav::WarningMessage("DeviceLost");
            deviceUsable_ = false;
        } else if (r == ERR_DEVICENOTRESET) {
            kav::WarningMessage("DeviceNotReset, attempting Reset");
            deviceUsable_ = reset();
            return deviceUsable_ ? OK : r;
        } else {
            kav::ErrorMessage("TestCooperativeLevel hr = %s", ResultName(r));
        }
    }
    return r;
}

// --- mode switches ---

bool ZuRavave::SwitchMode() { return SwitchMode(!current_.windowed); }

bool ZuRavave::SwitchMode(bool windowed) {
    // current_.windowed is written first because ResetDevice reads it. A windowed request on a
    // full-screen-only device is undone and refused before any reset. True is returned whatever
    // ResetDevice returned.
    current_.windowed = windowed;
    if (windowed && !canRenderWindowed_) {
        current_.windowed = false;
        return false;
    }
    if (!windowed) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_RaiseWindow(window_);
    }
    ResetDevice();
    if (windowed) PlaceWindowed(window_, current_.width, current_.height);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return true;
}

bool ZuRavave::SetMode(uint32_t width, uint32_t height, Format format, bool windowed) {
    // The new size goes into present_, which ResetDevice does not overwrite. The format goes into
    // both present_ and current_.
    present_.backBufferWidth = width;
    present_.backBufferHeight = height;
    present_.backBufferFormat = format;
    // The reset takes the full-screen format from the settings; keep them in step so the
    // requested format (32-bit for movies) is the one the device gets.
    current_.backBufferFormat = format;
    SwitchMode(windowed);
    return false;
}

bool ZuRavave::SetAntialiasType(const std::string& name) {
    const auto& table = current_.CurrentTable();
    auto it = table.find(name);
    // Only names in the current mode's table are accepted. The choice is stored for that mode and
    // applied through a reset to the same mode, where ApplyAntialias looks the name up again; in
    // movie mode the reset uses "none" instead.
    if (it == table.end()) return false;
    current_.CurrentAntialias() = name;
    present_.multiSampleType = it->second;
    return SwitchMode(current_.windowed);
}

std::vector<std::string> ZuRavave::GetMultiSamplesList() const {
    std::vector<std::string> names;
    // Names come back in std::map byte order: "Antialias 16 samples" comes before "Antialias 2
    // samples", and "none" comes last because 'n' sorts after 'A'.
    for (const auto& [name, type] : current_.CurrentTable()) names.push_back(name);
    return names;
}
