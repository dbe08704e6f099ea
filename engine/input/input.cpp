/*
 * Keeps the pointer, button and modifier state that arrives with window events, and turns it into
 * per-frame mouse readings and a key queue. InputOnEvent writes the shared raw record g_raw on
 * every event. DkInput::Read takes the position, wheel and button edges from that record once per
 * frame and then zeroes the deltas and edge bits, so each read sees only what happened since the
 * last one. KeyQueueOnEvent fills a queue that scripts read with KeyPressed and consume with
 * ResetKeyPressed. The Mouse* functions return 0 when there is no engine.
 */
#include "input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "render/zuravave.h"

namespace {

// The limit applies to characters only. Function keys are queued past it.
constexpr size_t kKeyQueueLimit = 8;
constexpr uint8_t kVirtualKeyF1 = 112, kVirtualKeyF24 = 135;
// Height in pixels taken off the top of the confinement rectangle for a windowed game.
constexpr int kConfineTopMargin = 10;

// Raw pointer and keyboard state, tracked from the window's events so that injected events
// behave exactly like real ones.
struct RawInput {
    int windowX = 0, windowY = 0;  // cursor in window coordinates
    int relX = 0, relY = 0, wheel = 0;  // movement since the last read
    uint8_t buttons[3] = {};
    // Button bits (1 left, 2 right) that went down or up since the last read: a press and
    // release between two reads leaves the buttons as they were but still counts as a click.
    uint8_t wentDown = 0, wentUp = 0;
    int control = 0;  // bits: 1 LCtrl, 2 RCtrl, 4 LShift, 8 RShift, 16 LAlt, 32 RAlt
    int arrows = 0;   // bits: 1 left, 2 up, 4 right, 8 down
};
// Written by InputOnEvent and read by DkInput::Read, which clears the deltas and edge bits after
// each read.
RawInput g_raw;

std::deque<uint8_t> g_keyQueue;
// Records the kind of the most recently queued key, not the kind of the key at the front of the
// queue.
bool g_functionKey = false;

int ControlBit(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_LCTRL: return 1;
        case SDL_SCANCODE_RCTRL: return 2;
        case SDL_SCANCODE_LSHIFT: return 4;
        case SDL_SCANCODE_RSHIFT: return 8;
        case SDL_SCANCODE_LALT: return 16;
        case SDL_SCANCODE_RALT: return 32;
        default: return 0;
    }
}

int ArrowBit(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_LEFT: return 1;
        case SDL_SCANCODE_UP: return 2;
        case SDL_SCANCODE_RIGHT: return 4;
        case SDL_SCANCODE_DOWN: return 8;
        default: return 0;
    }
}

// The virtual-key code of a function key, or 0.
uint8_t FunctionKeyCode(SDL_Keycode k) {
    // Maps F1..F12 and F13..F24 onto one contiguous range. F5 gives 112 + 4 = 116, F13 gives 112 +
    // 12 = 124 and F24 gives 135.
    if (k >= SDLK_F1 && k <= SDLK_F12) return uint8_t(kVirtualKeyF1 + (k - SDLK_F1));
    if (k >= SDLK_F13 && k <= SDLK_F24) return uint8_t(kVirtualKeyF1 + 12 + (k - SDLK_F13));
    return 0;
}

// Keys that produce a character message of their own on the original platform.
uint8_t ControlCharacter(SDL_Keycode k) {
    // These codes are queued from key-down. Every other character reaches the queue through text
    // events, and keypad Enter is given the same 13 as Return.
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        default: return 0;
    }
}

// Appends the Windows-1252 bytes of UTF-8 text; characters without one are skipped.
void QueueText(const char* utf8) {
    for (const unsigned char* p = (const unsigned char*)utf8; *p;) {
        uint32_t cp;
        // The sequence length comes from the lead byte: below 0x80 it is 1, 110xxxxx gives 2,
        // 1110xxxx gives 3, and anything else is taken as 4. The mask 0x3F >> (n-1) keeps 5, 4 or
        // 3 payload bits. For example, C3 A9 gives n = 2 and cp = 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9.
        int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : 4;
        cp = n == 1 ? *p : *p & (0x3F >> (n - 1));
        for (int i = 1; i < n && p[i]; ++i) cp = (cp << 6) | (p[i] & 0x3F);
        p += n;
        static const uint16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                         0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
        int byte = -1;
        // Code points below 0x80 and in 0xA0..0xFF are queued as the same byte. Anything else is
        // searched in the table of the 32 bytes 0x80..0x9F, where zero entries match nothing, and
        // a code point with no match is dropped.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = int(cp);
        else
            for (int i = 0; i < 32; ++i)
                if (k80[i] && k80[i] == cp) byte = 0x80 + i;
        if (byte >= 0) kav::KeyQueueChar(uint8_t(byte));
    }
}

// Window coordinates -> back-buffer pixels through the device's present layout, the transform
// the picture is drawn with. Event coordinates are in the window's points: SDL's own drawable
// and window sizes give the pixels a point holds (high-density displays); the layout is that
// of the surface the window really has, which is not always the size SDL believes.
void WindowToBackBuffer(SDL_Window* window, gfx::Device* device, int32_t rangeX, int32_t rangeY, int wx, int wy,
                        int32_t* x, int32_t* y) {
    // For a window 800 points wide with a 1600-pixel drawable, the ratio is 2.0, so the point
    // (100, 50) is handed to the layout as (200, 100).
    double pixelsPerPoint = 1.0;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    if (window) {
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        if (ww > 0 && dw > 0) pixelsPerPoint = double(dw) / ww;
    }
    // The raw window coordinates are used when there is no device, when either range is zero or
    // negative, or when the layout rejects the point.
    if (!device || rangeX <= 0 || rangeY <= 0 ||
        !device->GetPresentLayout().SurfaceToImage(wx * pixelsPerPoint, wy * pixelsPerPoint,
                                                   rangeX, rangeY, x, y)) {
        *x = wx;
        *y = wy;
    }
}

}  // namespace

// --- DkInput ---

DkInput::~DkInput() { Release(); }

// Relative mode is switched off only if Setup switched it on. The mouse rectangle is cleared
// whenever a window is set.
void DkInput::Release() {
    if (acquired_ && (flags_ & EXCLUSIVE_MOUSE)) SDL_SetRelativeMouseMode(SDL_FALSE);
    if (window_) SDL_SetWindowMouseRect(window_, nullptr);
    acquired_ = false;
}

// Setup starts from Release so that a second Setup begins clean. MOVE_WINDOWS_EVENT requires
// ENABLE_MOUSE and excludes EXCLUSIVE_MOUSE, and breaking either rule releases what was already
// acquired and returns false.
bool DkInput::Setup(SDL_Window* window, bool windowed, uint32_t flags) {
    Release();
    flags_ = flags;
    window_ = window;
    if (flags & ENABLE_MOUSE) {
        if (!window) {
            kav::ErrorMessage("SetCooperativeLevel() returned E_HANDLE.\nThe HWND parameter is not a valid "
                              "top-level window that belongs to the process.");
            return false;
        }
        SDL_ShowCursor(SDL_DISABLE);
        if (flags & EXCLUSIVE_MOUSE) SDL_SetRelativeMouseMode(SDL_TRUE);
        acquired_ = true;
    }
    if (flags & MOVE_WINDOWS_EVENT) {
        if (!(flags & ENABLE_MOUSE)) {
            Release();
            kav::ErrorMessage("Error, missing ENABLE_MOUSE flag!");
            return false;
        }
        if (flags & EXCLUSIVE_MOUSE) {
            Release();
            kav::ErrorMessage("Error, invalid flag set MOVE_WINDOWS_EVENT with EXCLUSIVE_MOUSE!");
            return false;
        }
        // A windowed game also gets the margin at the top; see ConfineCursor.
        if (windowed) kav::ConfineCursor(window, true, true);
    }
    // The cursor was hidden above; an exclusive mouse shows it again after relative mode is on.
    if (flags & EXCLUSIVE_MOUSE) SDL_ShowCursor(SDL_ENABLE);
    return true;
}

void DkInput::SetRange(int32_t width, int32_t height) {
    rangeX_ = width;
    rangeY_ = height;
}

// With MOVE_WINDOWS_EVENT the position is the mapped cursor, and the wheel is left unchanged.
// Otherwise relative motion accumulates and the wheel is floored at 0: from 0, one notch up gives
// 120, and two notches down then give max(0, -120) = 0.
void DkInput::Read() {
    if (flags_ & MOVE_WINDOWS_EVENT) {
        WindowToBackBuffer(window_, device_, rangeX_, rangeY_, g_raw.windowX, g_raw.windowY, &x_, &y_);
    } else {
        x_ += g_raw.relX;
        y_ += g_raw.relY;
        wheel_ = std::max(0, wheel_ + g_raw.wheel);
    }
    // The deltas are cleared in both modes, so a frame never sees motion twice.
    g_raw.relX = g_raw.relY = g_raw.wheel = 0;
    // Clamping is inclusive of the range. If SetRange has not been called, the range is 0 and the
    // position is pinned to 0.
    x_ = std::clamp(x_, 0, rangeX_);
    y_ = std::clamp(y_, 0, rangeY_);

    // Only the left (bit 1) and right (bit 2) buttons count; the middle button is tracked in g_raw
    // but not reported.
    uint8_t now = (g_raw.buttons[0] ? 1 : 0) | (g_raw.buttons[1] ? 2 : 0);
    // A click between two reads: state_ is 0, now is 0, and wentDown and wentUp are both 1, so
    // pressed_ and released_ are both 1 while state_ stays 0.
    pressed_ = uint8_t((now & ~state_) | g_raw.wentDown);
    released_ = uint8_t((state_ & ~now) | g_raw.wentUp);
    state_ = now;
    g_raw.wentDown = g_raw.wentUp = 0;
    if (flags_ & ENABLE_KEYBOARD) ReadKeyboard();
}

void DkInput::ReadKeyboard() {
    // The table is indexed by SDL scancode, with 0x80 for a key that is down. lastKeyDown_ ends at
    // the highest scancode held, and at most 256 entries are read so they fit keys_.
    std::memset(keys_, 0, sizeof keys_);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    lastKeyDown_ = -1;
    for (int i = 0; i < std::min(count, 256); ++i)
        if (state[i]) {
            keys_[i] = 0x80;
            lastKeyDown_ = i;
        }
}

// Clears buttons, edges and keys but keeps the position, so the cursor does not jump after a
// reset.
void DkInput::Reacquire() {
    kav::WarningMessage("Reset Mouse");
    if (flags_ & ENABLE_KEYBOARD) kav::WarningMessage("Reset keyboard");
    state_ = pressed_ = released_ = 0;
    g_raw.wentDown = g_raw.wentUp = 0;
    std::memset(keys_, 0, sizeof keys_);
}

// --- window-procedure side ---

namespace kav {

void ConfineCursor(SDL_Window* window, bool active, bool windowed) {
    if (!window) return;
    if (!active) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    int top = windowed ? kConfineTopMargin : 0;
    // The height is at least 1. A 600-pixel windowed game gets y = 10 and height 590.
    SDL_Rect r{0, top, w, std::max(1, h - top)};
    SDL_SetWindowMouseRect(window, &r);
}

void InputOnEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                const ServiceRegistry& services = Services();
                // Gaining focus confines the cursor and losing it frees the cursor. With no
                // engine, the game counts as windowed.
                ConfineCursor(services.window, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED,
                              !services.engine || services.engine->IsWindowed());
            }
            break;
        case SDL_MOUSEMOTION:
            g_raw.windowX = e.motion.x;
            g_raw.windowY = e.motion.y;
            g_raw.relX += e.motion.xrel;
            g_raw.relY += e.motion.yrel;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Left, right and middle fill buttons[0..2], and other buttons are ignored. Only left
            // and right set an edge bit, and every button event updates the position.
            int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                        : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            if (index >= 0) g_raw.buttons[index] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            const uint8_t bit = index == 0 ? 1 : index == 1 ? 2 : 0;
            (e.type == SDL_MOUSEBUTTONDOWN ? g_raw.wentDown : g_raw.wentUp) |= bit;
            g_raw.windowX = e.button.x;
            g_raw.windowY = e.button.y;
            break;
        }
        case SDL_MOUSEWHEEL:
            // Each wheel notch counts as 120.
            g_raw.wheel += e.wheel.y * 120;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            int bits = ControlBit(e.key.keysym.scancode);
            // Keys that are not modifiers give 0 bits, so they leave the mask unchanged; the same
            // holds for arrows below.
            g_raw.control = down ? (g_raw.control | bits) : (g_raw.control & ~bits);
            bits = ArrowBit(e.key.keysym.scancode);
            g_raw.arrows = down ? (g_raw.arrows | bits) : (g_raw.arrows & ~bits);
            break;
        }
        default:
            break;
    }
}

// Function keys are checked first. Other key-downs with no control code queue nothing, because
// their characters arrive as text events.
void KeyQueueOnEvent(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
        if (uint8_t vk = FunctionKeyCode(e.key.keysym.sym)) KeyQueueFunctionKey(vk);
        else if (uint8_t c = ControlCharacter(e.key.keysym.sym)) KeyQueueChar(c);
    } else if (e.type == SDL_TEXTINPUT) {
        QueueText(e.text.text);
    }
}

void KeyQueueFunctionKey(uint8_t virtualKey) {
    // Only 112..135 are accepted, with no queue-length check.
    if (virtualKey < kVirtualKeyF1 || virtualKey > kVirtualKeyF24) return;
    g_keyQueue.push_back(virtualKey);
    g_functionKey = true;
}

void KeyQueueChar(uint8_t code) {
    // When 8 codes wait, the character is dropped, but the function-key flag is still cleared.
    if (g_keyQueue.size() < kKeyQueueLimit) g_keyQueue.push_back(code);
    g_functionKey = false;
}

void KeyQueueClear() { g_keyQueue.clear(); }

static DkInput* EngineInput() {
    const auto& engine = Services().engine;
    return engine ? engine->GetInput() : nullptr;
}

int MouseGetX() { return EngineInput() ? EngineInput()->X() : 0; }
int MouseGetY() { return EngineInput() ? EngineInput()->Y() : 0; }
int MouseGetState() { return EngineInput() ? EngineInput()->State() : 0; }
int MouseGetPressed() { return EngineInput() ? EngineInput()->Pressed() : 0; }
int MouseGetReleased() { return EngineInput() ? EngineInput()->Released() : 0; }
// KeyPressed only peeks at the front, so the same key is returned until ResetKeyPressed removes
// it.
int KeyPressed() { return g_keyQueue.empty() ? 0 : g_keyQueue.front(); }
void ResetKeyPressed() {
    if (!g_keyQueue.empty()) g_keyQueue.pop_front();
}
void ClearKeyPressed() { g_keyQueue.clear(); }
// After F1 and then 'a' are queued, this returns false even though F1 is still at the front.
bool IsFKey() { return g_functionKey; }
int ControlKeyState() { return g_raw.control; }
int ArrowsKeyState() { return g_raw.arrows; }

}  // namespace kav
