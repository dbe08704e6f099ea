// The engine module's spine: the life cycle and the script-visible module functions. What the
// subsystems share lives in the services registry (core/services.h), which Init fills and Quit
// empties. The binding (frame/binding) wraps these; engine code calls them directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/services.h"

namespace kav {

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

}  // namespace kav
