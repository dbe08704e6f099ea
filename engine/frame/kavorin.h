// The engine module's spine: module-wide state and the script-visible module functions.
// The binding (frame/binding) wraps these; engine code calls them directly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
class ZuRavave;
class cFontManager;
class BSound;
class BSound3D;

namespace kav {

struct ModuleState {
    bool bootFromExe = false;
    int32_t resX = 1024, resY = 768;
    bool windowed = true;
    bool quitRequest = false;
    SDL_Window* window = nullptr;
    std::string installFolder;
    std::shared_ptr<ZuRavave> engine;
    int32_t globalVolumeSfx = 63;
    std::string pendingError;
    bool insideDeviceCheck = false;
    bool activateToggle = false;  // next WM_ACTIVATEAPP writes "Game restore" when set
};
ModuleState& Module();

// Lifecycle.
bool Init(bool fullscreen, const char* gameName, bool bootFromExe, const char* buildCode,
          int width, int height);
bool Update(bool keepQueue = false);
void Quit();

// Small module functions.
void SetDirectory(const char* path);
std::string GetDocumentPath(const char* name);
int GetResX();
int GetResY();
void SetClearColor(uint8_t r, uint8_t g, uint8_t b);
void WireframeMode();
void SolidMode();
void SetRenderOffset(float x, float y);
void SetGlobalVolumeSfx(float volume);
int GetGlobalVolumeSfx();

// Frame grabs.
void SaveScreenShot(const char* folder);
std::string GetThumb();

// Display modes.
bool SwitchFullScreen();
bool IsFullScreen();
std::vector<std::string> GetMultiSamplesList();
void SetAntialiasType(const char* name);

// The pending script error: "KAVORIN: %s(%u): %s". The binding raises it after the call.
void SetPendingError(const char* source, unsigned line, const std::string& message);
std::string TakePendingError();

// Dispatches one SDL event through the window procedure. Also used by the blocking loops
// (device check, movie playback).
void DispatchWindowEvent(const void* sdlEvent);
// Hooks offered every event before the window procedure handles it.
using EventHook = bool (*)(const void* sdlEvent);  // true: consumed
void SetMovieHook(EventHook hook);

}  // namespace kav
