// Input: the mouse as the engine reads it once per frame (DkInput), and the keyboard as the
// window procedure delivers it (the key queue, modifier and arrow keys).
#pragma once
#include <cstdint>

struct SDL_Window;
union SDL_Event;
namespace gfx {
class Device;
}

enum InputFlags : uint32_t {
    ENABLE_MOUSE = 1,
    ENABLE_KEYBOARD = 2,
    EXCLUSIVE_KEYBOARD = 4,
    EXCLUSIVE_MOUSE = 8,
    MOVE_WINDOWS_EVENT = 16,  // position follows the system cursor
};

class DkInput {
public:
    ~DkInput();
    bool Setup(SDL_Window* window, bool windowed, uint32_t flags);
    void SetRange(int32_t width, int32_t height);
    // The device whose present layout maps the window's pointer to back-buffer pixels.
    void SetDevice(gfx::Device* device) { device_ = device; }
    void Read();       // once per frame
    void Reacquire();  // after a device reset

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    uint8_t State() const { return state_; }
    uint8_t Pressed() const { return pressed_; }
    uint8_t Released() const { return released_; }
    const uint8_t* KeyTable() const { return keys_; }
    uint32_t Flags() const { return flags_; }

private:
    void Release();
    void ReadKeyboard();

    SDL_Window* window_ = nullptr;
    gfx::Device* device_ = nullptr;
    uint32_t flags_ = 0;
    int32_t rangeX_ = 0, rangeY_ = 0;
    int32_t x_ = 0, y_ = 0, wheel_ = 0;  // the position in back-buffer pixels, the wheel
    uint8_t state_ = 0, pressed_ = 0, released_ = 0;
    uint8_t keys_[256] = {};
    int lastKeyDown_ = -1;
    bool acquired_ = false;
};

namespace kav {

// The window procedure (window_proc.cpp): one SDL event of the game window. Update's pump, the
// device check's wait loop and the movie loop all dispatch through it. The input tracking sees
// the event first, then the playing movie (Services().movie), then the procedure itself.
void DispatchWindowEvent(const void* sdlEvent);
// The next activation change writes "Game pause" again (test seam).
void ResetActivationNotices();

// Window-procedure side: every event passes here first (cursor confinement, mouse and
// modifier tracking).
void InputOnEvent(const SDL_Event& event);
// Key-down and text events feed the key queue (after the movie hook had its say).
void KeyQueueOnEvent(const SDL_Event& event);
// Confines the cursor to the game window (active) or releases it (inactive).
void ConfineCursor(SDL_Window* window, bool active, bool windowed);

// Key queue.
void KeyQueueFunctionKey(uint8_t virtualKey);  // F1..F24 (112..135): always queued
void KeyQueueChar(uint8_t code);               // queued while fewer than 8 codes wait
void KeyQueueClear();

// Script-visible functions.
int MouseGetX();
int MouseGetY();
int MouseGetState();
int MouseGetPressed();
int MouseGetReleased();
int KeyPressed();
void ResetKeyPressed();
void ClearKeyPressed();
bool IsFKey();
int ControlKeyState();
int ArrowsKeyState();

}  // namespace kav
