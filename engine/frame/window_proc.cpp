// The window procedure: every SDL event of the game window goes through here, from Update's
// message pump, the device check's wait loop and the movie loop.
#include <SDL.h>

#include "frame/diagnostics.h"
#include "frame/kavorin.h"
#include "input/input.h"

namespace kav {
namespace {
EventHook g_movieHook = nullptr;
}

void SetMovieHook(EventHook hook) { g_movieHook = hook; }

void DispatchWindowEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    ModuleState& m = Module();
    InputOnEvent(e);
    if (g_movieHook && g_movieHook(&e)) {
        KeyQueueClear();
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            m.quitRequest = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                m.quitRequest = true;  // the window stays until the process ends
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                WarningMessage(m.activateToggle ? "Game restore\n" : "Game pause\n");
                m.activateToggle = !m.activateToggle;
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
