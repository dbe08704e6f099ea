"""Keys and text put into SDL's event queue, so that they take the engine's real input path
(its message pump turns them into key-queue codes) exactly as a player's keys would."""
import ctypes

SDL_KEYDOWN = 0x300
SDL_TEXTINPUT = 0x303
SDLK_BACKSPACE = 8
SDLK_TAB = 9
SDLK_RETURN = 13
SDLK_ESCAPE = 27
SDLK_F1 = (1 << 30) | 58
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


def push_key(sym):
    """A key-down event of key code `sym`, with its scan code as a keyboard would send it."""
    e = _SDLEvent()
    e.type = SDL_KEYDOWN
    base = ctypes.addressof(e)
    ctypes.c_uint8.from_address(base + 12).value = 1                 # state: pressed
    ctypes.c_int32.from_address(base + 16).value = _library().SDL_GetScancodeFromKey(sym)
    ctypes.c_int32.from_address(base + 20).value = sym               # keysym.sym
    _push(e)
