// Where the game window goes on the desktop.
#pragma once

namespace kav {

struct WindowPosition {
    int x = 0, y = 0;
};

// The top-left corner that centres a window of the given client size in the usable desktop
// area (the desktop without panels and docks) of the first display.
WindowPosition CentredWindowPosition(int width, int height);

}  // namespace kav
