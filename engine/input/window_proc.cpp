// The window procedure: every SDL event of the game window goes through here, from Update's
// message pump, the device check's wait loop and the movie loop.
#include <SDL.h>

#include "core/services.h"
#include "frame/diagnostics.h"
#include "input/input.h"

namespace kav {
namespace {
bool g_activateToggle = false;  // the next activation change writes "Game restore" when set
}

void ResetActivationNotices() { g_activateToggle = false; }

void DispatchWindowEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    ServiceRegistry& services = Services();
    InputOnEvent(e);
    if (services.movie && services.movie->FilterWindowEvent(&e)) {
        KeyQueueClear();
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            services.quitRequest = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                services.quitRequest = true;  // the window stays until the process ends
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                WarningMessage(g_activateToggle ? "Game restore\n" : "Game pause\n");
                g_activateToggle = !g_activateToggle;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
            KeyQueueOnEvent(e);
            break;
        default:
            break;
    }
}

}  // namespace kav
