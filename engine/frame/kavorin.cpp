// Module life cycle: Init, Update, Quit and the small module functions.
#include "frame/kavorin.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "frame/diagnostics.h"
#include "frame/kavorin_state.h"
#include "frame/startup_checks.h"
#include "frame/subsystems.h"
#include "input/input.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/video_driver.h"
#include "render/zuravave.h"

namespace kav {
namespace {

constexpr uint32_t kInitInputFlags = ENABLE_MOUSE | MOVE_WINDOWS_EVENT;  // 17
bool g_instanceLockTaken = false;

void ErrorBox(const std::string& text, platform::BoxIcon icon = platform::BoxIcon::Error) {
    platform::ShowMessageBox("Error", text, icon);
}

bool MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Creates the game window: no resize, no maximise, centred in the usable desktop area.
bool CreateGameWindow(ModuleState& m) {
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
    if (m.window) SDL_DestroyWindow(m.window);  // a previous Init of this process
    SDL_Rect area{0, 0, m.resX, m.resY};
    SDL_GetDisplayUsableBounds(0, &area);
    int x = area.x + area.w / 2 - m.resX / 2, y = area.y + area.h / 2 - m.resY / 2;
    gfx::PrepareWindowAttributes();
    m.window = SDL_CreateWindow(GameName().c_str(), x, y, m.resX, m.resY, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m.window) {
        ErrorBox("Cannot create window");
        return false;
    }
    return true;
}

}  // namespace

ModuleState& Module() {
    static ModuleState state;
    return state;
}

bool Init(bool fullscreen, const char* gameName, bool bootFromExe, const char* buildCode, int width,
          int height) {
    ModuleState& m = Module();
    SetGameName(gameName ? gameName : "");
    m.bootFromExe = bootFromExe;
    if (!bootFromExe) platform::InstallCrashHandler("Kavorin");
    if (!g_instanceLockTaken) {
        std::atexit(platform::ReleaseInstanceLock);
        if (SingleInstanceTaken(GameName(), true)) {
            char text[1024];
            std::snprintf(text, sizeof text, "%s is already executing", GameName().c_str());
            ErrorBox(text);
            return false;
        }
        g_instanceLockTaken = true;
    }
    if (!StartupChecks()) return false;
    StartDebugLog(GetDocumentPath(GameName().c_str()) + "/kavorin.log",
                  GameName() + " " + (buildCode ? buildCode : ""));

    m.resX = width;
    m.resY = height;
    m.windowed = !fullscreen;
    m.quitRequest = false;
    if (!CreateGameWindow(m)) return false;
    SDL_ShowWindow(m.window);
    SDL_ShowCursor(SDL_DISABLE);

    if (bootFromExe) m.installFolder = platform::InstallFolderSetting(KAVORIN_COMPANY, GameName());
    SetupSubsystemsBeforeDevice(m);

    DisplaySettings settings;
    settings.backBufferFormat = gfx::FMT_R5G6B5;
    settings.width = uint16_t(width);
    settings.height = uint16_t(height);
    settings.windowed = m.windowed;
    m.engine = ZuRavave::Create(settings, m.window, kInitInputFlags);
    if (!m.engine) {
        ErrorBox("Cannot initialize zuRavave\n" + LastErrorText());
        return false;
    }
    CreateSubsystemsAfterDevice(m);
    return true;
}

bool Update(bool keepQueue) {
    ModuleState& m = Module();
    SDL_Event event;
    while (SDL_PollEvent(&event)) DispatchWindowEvent(&event);
    if (m.engine) m.engine->Frame(keepQueue);
    return !m.quitRequest;
}

void Quit() {
    ModuleState& m = Module();
    DestroySubsystemsBeforeEngine(m);
    m.engine.reset();
    DestroySubsystemsAfterEngine(m);
}

void SetDirectory(const char* path) {
    if (path && ::chdir(path) != 0) WarningMessage("SetDirectory: cannot enter %s", path);
}

std::string GetDocumentPath(const char* name) {
    std::string path = platform::DocumentsFolder() + "/" + (name ? name : "");
    MakeFolders(path);
    return path;
}

int GetResX() { return Module().resX; }
int GetResY() { return Module().resY; }

void SetClearColor(uint8_t r, uint8_t g, uint8_t b) { SetFrameClearColor(r, g, b); }

void WireframeMode() {
    if (auto& e = Module().engine) e->SetFillMode(gfx::FILL_WIREFRAME);
}

void SolidMode() {
    if (auto& e = Module().engine) e->SetFillMode(gfx::FILL_SOLID);
}

void SetRenderOffset(float x, float y) {
    if (auto& e = Module().engine) e->SetRenderOffset(x, y);
}

void SetGlobalVolumeSfx(float volume) { Module().globalVolumeSfx = int32_t(volume); }
int GetGlobalVolumeSfx() { return Module().globalVolumeSfx; }

void SaveScreenShot(const char* folder) {
    if (auto& e = Module().engine) e->SaveScreenShot(folder ? folder : ".", "");
}

std::string GetThumb() {
    std::vector<uint8_t> bytes;
    uint32_t w = 0, h = 0;
    auto& e = Module().engine;
    if (!e || !e->SaveThumb(&bytes, &w, &h)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool SwitchFullScreen() {
    auto& e = Module().engine;
    if (!e || !e->SwitchMode()) {
        ErrorMessage("Error switch video mode");
        return false;
    }
    ErrorMessage("Switch video mode OK");
    return true;
}

bool IsFullScreen() { return !Module().windowed; }

std::vector<std::string> GetMultiSamplesList() {
    auto& e = Module().engine;
    return e ? e->GetMultiSamplesList() : std::vector<std::string>{};
}

void SetAntialiasType(const char* name) {
    if (auto& e = Module().engine) e->SetAntialiasType(name ? name : "");
}

void SetPendingError(const char* source, unsigned line, const std::string& message) {
    char head[512];
    std::snprintf(head, sizeof head, "KAVORIN: %s(%u): ", source ? source : "", line);
    Module().pendingError = head + message;
}

std::string TakePendingError() {
    std::string out;
    out.swap(Module().pendingError);
    return out;
}

}  // namespace kav
