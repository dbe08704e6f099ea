// The services registry: what the engine's subsystems share for the life of the module,
// reached through one accessor. Init fills it and Quit empties it; a subsystem that owns an
// object (the render engine, the sound systems, the font manager) registers it when Init
// creates it. Tests install a registry of their own with ScopedServices.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
class ZuRavave;
class BSound;
class BSound3D;
class cFontManager;

namespace kav {

class Clock;

// Something that sees every window event before the window procedure handles it; true when
// it consumed the event.
class WindowEventFilter {
public:
    virtual bool FilterWindowEvent(const void* sdlEvent) = 0;

protected:
    ~WindowEventFilter() = default;
};

struct ServiceRegistry {
    std::string gameName;     // captions error boxes, names the instance lock and the disc
    std::string pendingError;  // "KAVORIN: %s(%u): %s", raised by the binding after the call
    bool quitRequest = false;

    // The game window and the resolution Init was given. Whether the display is windowed is
    // the render engine's (ZuRavave::IsWindowed).
    SDL_Window* window = nullptr;
    int32_t resX = 1024, resY = 768;

    std::shared_ptr<ZuRavave> engine;
    std::shared_ptr<BSound> sound;
    std::shared_ptr<BSound3D> sound3D;
    std::shared_ptr<cFontManager> fontManager;
    WindowEventFilter* movie = nullptr;  // the movie that is playing
    Clock* clock = nullptr;              // null: the real clock
};

ServiceRegistry& Services();

// Puts another registry in place for the scope's life (tests).
class ScopedServices {
public:
    explicit ScopedServices(ServiceRegistry& registry);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ServiceRegistry* previous_;
};

// The pending script error. The binding takes it after every call and raises it.
void SetPendingError(const char* source, unsigned line, const std::string& message);
std::string TakePendingError();

}  // namespace kav
