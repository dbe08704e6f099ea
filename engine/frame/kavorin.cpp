// Module life cycle: Init, Update, Quit and the small module functions.
#include "frame/kavorin.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "frame/diagnostics.h"
#include "frame/startup_checks.h"
#include "frame/subsystems.h"
#include "input/input.h"
#include "input/input_record.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "render/window_placement.h"
#include "platform/video_driver.h"
#include "render/zuravave.h"

namespace kav {
namespace {

constexpr uint32_t kInitInputFlags = ENABLE_MOUSE | MOVE_WINDOWS_EVENT;  // 17

// What only the module functions use.
struct FrameState {
    // Set once the single-instance check passes. A later Init skips both the check and the atexit
    // registration.
    bool instanceLockTaken = false;
    // The top of the 0..63 scale, which is where the volume starts.
    int32_t globalVolumeSfx = 63;
};
FrameState g_frame;

void ErrorBox(const std::string& text, platform::BoxIcon icon = platform::BoxIcon::Error) {
    platform::ShowMessageBox("Error", text, icon);
}

bool MakeFolders(const std::string& path) {
    // Creates each prefix ending before a '/' and then the whole path. "/a/b" makes "/a" and then
    // "/a/b"; starting at 1 skips the empty prefix before a leading '/'.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // A folder that already exists counts as success; any other failure stops at that
            // level.
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Creates the game window: no resize, no maximise, centred in the usable desktop area.
bool CreateGameWindow(ServiceRegistry& services) {
    // Video already initialised skips the SDL set-up, so a second Init reuses it.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ErrorBox(SDL_GetError(), platform::BoxIcon::Information);
        return false;
    }
    const std::string unseen = platform::UnseenVideoDriver();
    if (!unseen.empty()) {
        ErrorMessage("%s", unseen.c_str());
        ErrorBox(unseen);
        return false;
    }
    if (services.window) SDL_DestroyWindow(services.window);  // a previous Init of this process
    services.window = nullptr;
    // Uses resX and resY, which Init sets before calling this.
    const WindowPosition at = CentredWindowPosition(services.resX, services.resY);
    gfx::PrepareWindowAttributes();
    // The window is created hidden; Init shows it only after creation succeeds.
    services.window = SDL_CreateWindow(services.gameName.c_str(), at.x, at.y, services.resX, services.resY,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!services.window) {
        ErrorBox("Cannot create window");
        return false;
    }
    return true;
}

}  // namespace

bool Init(bool fullscreen, const char* gameName, bool bootFromExe, const char* buildCode, int width,
          int height) {
    ServiceRegistry& services = Services();
    // A null name becomes empty, which also feeds the lock, the log path and the window title.
    services.gameName = gameName ? gameName : "";
    if (!bootFromExe) platform::InstallCrashHandler("Kavorin");
    if (!g_frame.instanceLockTaken) {
        // Registered before the check, so it is in place whether or not the lock is obtained.
        std::atexit(platform::ReleaseInstanceLock);
        // Per user and per game: another user on the same machine, or another game, starts.
        if (SingleInstanceTaken(services.gameName, false)) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s is already executing", services.gameName.c_str());
            ErrorBox(text);
            return false;
        }
        g_frame.instanceLockTaken = true;
    }
    // Runs after the lock, so a second copy is turned away before any memory or system checks.
    if (!StartupChecks()) return false;
    // GetDocumentPath creates the folder, so the log file has a place to go.
    StartDebugLog(GetDocumentPath(services.gameName.c_str()) + "/kavorin.log",
                  services.gameName + " " + (buildCode ? buildCode : ""));

    services.resX = width;
    services.resY = height;
    // Cleared so that a repeated Init after a quit runs Update again.
    services.quitRequest = false;
    if (!CreateGameWindow(services)) return false;
    SDL_ShowWindow(services.window);
    SDL_ShowCursor(SDL_DISABLE);

    // Empty unless booting from the executable.
    const std::string installFolder =
        bootFromExe ? platform::InstallFolderSetting(KAVORIN_COMPANY, services.gameName) : std::string();
    SetupSubsystemsBeforeDevice(installFolder, bootFromExe);

    DisplaySettings settings;
    settings.backBufferFormat = gfx::FMT_R5G6B5;
    settings.width = uint16_t(width);
    settings.height = uint16_t(height);
    settings.windowed = !fullscreen;
    // On failure, services.engine stays empty, and every engine-dependent module function becomes
    // a no-op.
    services.engine = ZuRavave::Create(settings, services.window, kInitInputFlags);
    if (!services.engine) {
        ErrorBox("Cannot initialize zuRavave\n" + LastErrorText());
        return false;
    }
    // Runs after the device exists, because the font manager is created from the engine's device.
    CreateSubsystemsAfterDevice();
    return true;
}

bool Update(bool keepQueue) {
    SDL_Event event;
    // Each event passes the record filter before reaching the window procedure. During a replay,
    // live input stops there.
    while (SDL_PollEvent(&event)) {
        if (InputRecordFilter(event)) DispatchWindowEvent(&event);
    }
    // Replayed input is dispatched after the live events of the same frame and before the engine
    // frame.
    InputReplayDispatch();
    ServiceRegistry& services = Services();
    if (services.engine) services.engine->Frame(keepQueue);
    // Returns false once a quit or window-close event has set the request.
    return !services.quitRequest;
}

void Quit() {
    ServiceRegistry& services = Services();
    // The font manager, made from the engine's device, is destroyed before the engine, and sound
    // after it.
    DestroySubsystemsBeforeEngine();
    services.engine.reset();
    DestroySubsystemsAfterEngine();
}

void SetDirectory(const char* path) {
    // A null path does nothing; failing to change directory only logs a warning.
    if (path && ::chdir(path) != 0) WarningMessage("SetDirectory: cannot enter %s", path);
}

std::string GetDocumentPath(const char* name) {
    std::string path = platform::DocumentsFolder() + "/" + (name ? name : "");
    MakeFolders(path);
    return path;
}

int GetResX() { return Services().resX; }
int GetResY() { return Services().resY; }

void SetClearColor(uint8_t r, uint8_t g, uint8_t b) {
    if (auto& e = Services().engine) e->SetClearColor(r, g, b);
}

void WireframeMode() {
    if (auto& e = Services().engine) e->SetFillMode(gfx::FILL_WIREFRAME);
}

void SolidMode() {
    if (auto& e = Services().engine) e->SetFillMode(gfx::FILL_SOLID);
}

void SetRenderOffset(float x, float y) {
    if (auto& e = Services().engine) e->SetRenderOffset(x, y);
}

void SetGlobalVolumeSfx(float volume) {
    // Kept on the 0..63 scale: converting a float outside the int range is undefined, and
    // NaN fails both comparisons and ends as silence.
    float clamped = volume >= 63.0f ? 63.0f : (volume > 0.0f ? volume : 0.0f);
    // Truncates toward zero: 70.5 gives 63, 12.9 gives 12, and -2 gives 0.
    g_frame.globalVolumeSfx = int32_t(clamped);
}
int GetGlobalVolumeSfx() { return g_frame.globalVolumeSfx; }

void SaveScreenShot(const char* folder) {
    // A null folder means the current directory.
    if (auto& e = Services().engine) e->SaveScreenShot(folder ? folder : ".", "");
}

std::string GetThumb() {
    std::vector<uint8_t> bytes;
    uint32_t w = 0, h = 0;
    auto& e = Services().engine;
    // The width and height are not returned; no engine or a failed grab gives an empty string.
    if (!e || !e->SaveThumb(&bytes, &w, &h)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool SwitchFullScreen() {
    auto& e = Services().engine;
    // No engine counts as a failed switch.
    if (!e || !e->SwitchMode()) {
        ErrorMessage("Error switch video mode");
        return false;
    }
    // A switch that worked is no error: it is said plainly and leaves the last error text alone.
    DebugOutput(e->IsWindowed() ? "Switched the display to a window\n"
                                : "Switched the display to full screen\n");
    return true;
}

bool IsFullScreen() {
    const auto& e = Services().engine;
    // False when there is no engine.
    return e && !e->IsWindowed();
}

std::vector<std::string> GetMultiSamplesList() {
    auto& e = Services().engine;
    return e ? e->GetMultiSamplesList() : std::vector<std::string>{};
}

void SetAntialiasType(const char* name) {
    if (auto& e = Services().engine) e->SetAntialiasType(name ? name : "");
}

}  // namespace kav
