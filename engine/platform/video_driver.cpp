/*
 * Turns a silent fallback to SDL's offscreen or dummy video driver into an error message for the
 * user. It stays quiet when the user requested that driver through the hint, and returns an empty
 * string when a real driver is in use.
 */
#include "platform/video_driver.h"

#include <SDL.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace platform {

std::string UnseenVideoDriver() {
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || (std::strcmp(current, "offscreen") != 0 && std::strcmp(current, "dummy") != 0))
        return {};
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // A hint containing the current driver's name, ignoring case, counts as a deliberate choice.
    if (asked && ::strcasestr(asked, current)) return {};
    return "Cannot open the game window: no display was found (DISPLAY and WAYLAND_DISPLAY are not "
           "set).\nStart the game from a desktop session, or set SDL_VIDEODRIVER=offscreen to run "
           "it without a screen.";
}

}  // namespace platform
