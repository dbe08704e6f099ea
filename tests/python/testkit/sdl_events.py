"""Keys, text and the mouse put into SDL's event queue, so that they take the engine's real input path
(its message pump turns them into key-queue codes) exactly as a player's keys would."""
import ctypes

SDL_KEYDOWN = 0x300
SDL_KEYUP = 0x301
SDL_TEXTINPUT = 0x303
SDL_MOUSEMOTION = 0x400
SDL_MOUSEBUTTONDOWN = 0x401
SDL_MOUSEBUTTONUP = 0x402
SDL_BUTTON_LEFT = 1
SDLK_BACKSPACE = 8
SDLK_TAB = 9
SDLK_RETURN = 13
SDLK_ESCAPE = 27
SDLK_F1 = (1 << 30) | 58
SDLK_F5 = (1 << 30) | 62
SDLK_F11 = (1 << 30) | 68


class _SDLEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_uint32), ("padding", ctypes.c_uint8 * 56)]


_sdl = None


def _library():
    global _sdl
    if _sdl is None:
        _sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        _sdl.SDL_GetScancodeFromKey.restype = ctypes.c_int
        _sdl.SDL_GetScancodeFromKey.argtypes = [ctypes.c_int32]
    return _sdl


def _push(event):
    if _library().SDL_PushEvent(ctypes.byref(event)) != 1:
        raise RuntimeError("SDL_PushEvent failed")


def push_text(text):
    """A text-input event carrying `text` (UTF-8, at most 31 bytes)."""
    data = text.encode("utf-8")
    if len(data) > 31:
        raise ValueError("SDL text events hold at most 31 bytes")
    e = _SDLEvent()
    e.type = SDL_TEXTINPUT
    ctypes.memmove(ctypes.addressof(e) + 12, data, len(data))       # SDL_TextInputEvent.text
    _push(e)


def push_key(sym, down=True):
    """A key-down (or with `down` false, key-up) event of key code `sym`, with its scan code
    as a keyboard would send it."""
    e = _SDLEvent()
    e.type = SDL_KEYDOWN if down else SDL_KEYUP
    base = ctypes.addressof(e)
    ctypes.c_uint8.from_address(base + 12).value = 1 if down else 0  # state: pressed
    ctypes.c_int32.from_address(base + 16).value = _library().SDL_GetScancodeFromKey(sym)
    ctypes.c_int32.from_address(base + 20).value = sym               # keysym.sym
    _push(e)


def press_key(sym):
    """A key pressed and let go, as a keyboard sends it: key-down, then key-up."""
    push_key(sym)
    push_key(sym, down=False)


def push_mouse_motion(x, y, xrel, yrel):
    """The pointer moved by (xrel, yrel) to window position (x, y)."""
    e = _SDLEvent()
    e.type = SDL_MOUSEMOTION
    base = ctypes.addressof(e)
    for offset, value in ((20, x), (24, y), (28, xrel), (32, yrel)):   # SDL_MouseMotionEvent
        ctypes.c_int32.from_address(base + offset).value = value
    _push(e)


def push_mouse_button(down, x, y, button=SDL_BUTTON_LEFT):
    """A button pressed (`down`) or released at window position (x, y)."""
    e = _SDLEvent()
    e.type = SDL_MOUSEBUTTONDOWN if down else SDL_MOUSEBUTTONUP
    base = ctypes.addressof(e)
    ctypes.c_uint8.from_address(base + 16).value = button             # SDL_MouseButtonEvent
    ctypes.c_uint8.from_address(base + 17).value = 1 if down else 0   # state
    ctypes.c_uint8.from_address(base + 18).value = 1                  # clicks
    ctypes.c_int32.from_address(base + 20).value = x
    ctypes.c_int32.from_address(base + 24).value = y
    _push(e)
