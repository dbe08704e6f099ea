// Whether the window SDL opens can be seen by anyone.
#pragma once
#include <string>

namespace platform {

// With no display at all SDL falls back to a driver that draws nowhere, and the game would run
// unseen for ever. Those drivers (offscreen, dummy) are for tests and servers and count only
// when asked for by name ($SDL_VIDEODRIVER or SDL's hint). Empty when the window can be seen
// or the driver was asked for; otherwise the text that tells the player. Needs SDL's video
// subsystem running.
std::string UnseenVideoDriver();

}  // namespace platform
