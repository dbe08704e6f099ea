"""Plays the guide's example like a developer would: waits for its start script, takes a
screenshot, opens the console, runs a command, types a quit key into the console (which must
not quit), closes the console and presses Escape.  Keys go into SDL's event queue, so they take
the engine's real input path.  Every step prints a "[driver]" line."""
import ctypes

import stackless

SDL_KEYDOWN = 0x300
SDL_TEXTINPUT = 0x303
SCANCODES = {13: 40, 27: 41}
TICKS_LIMIT = 600           # a minute of game time for any one step


class _SDLEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_uint32), ("padding", ctypes.c_uint8 * 56)]


_sdl = ctypes.CDLL("libSDL2-2.0.so.0")


def _push(event):
    if _sdl.SDL_PushEvent(ctypes.byref(event)) != 1:
        raise RuntimeError("SDL_PushEvent failed")


def push_text(text):
    e = _SDLEvent()
    e.type = SDL_TEXTINPUT
    data = text.encode("utf-8")
    ctypes.memmove(ctypes.addressof(e) + 12, data, len(data))      # SDL_TextInputEvent.text
    _push(e)


def push_key(sym):
    e = _SDLEvent()
    e.type = SDL_KEYDOWN
    base = ctypes.addressof(e)
    ctypes.c_uint8.from_address(base + 12).value = 1                # state: pressed
    ctypes.c_int32.from_address(base + 16).value = SCANCODES[sym]  # keysym.scancode
    ctypes.c_int32.from_address(base + 20).value = sym              # keysym.sym
    _push(e)


def install(framework):
    original = framework.Game.start

    def start(self):
        original(self)
        if type(self).__name__ != "StartMenu":
            stackless.tasklet(_Player)(self)
    framework.Game.start = start


def _Until(game, condition, what):
    for _ in range(TICKS_LIMIT):
        if condition():
            return True
        game.WaitFrameEnd()
    print("[driver] gave up waiting for %s" % what)
    return False


def _Typed(console):
    line = console.cur_line
    return line[:-1] if console.flag_cursor and line.endswith("|") else line


def _Type(game, text):
    console = game.console
    for ch in text:
        before = _Typed(console)
        push_text(ch)
        _Until(game, lambda: _Typed(console) == before + ch, "%r in the console" % ch)


def _Player(game):
    _Until(game, lambda: game.start_script is not None and not game.start_script.alive,
           "the start script")
    game.WaitFrameEnd()
    game.WaitFrameEnd()
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[driver] screenshot")

    push_text("\\")
    if not _Until(game, lambda: game.console is not None and game.console.IsEnable(),
                  "the console"):
        return
    _Type(game, "game.name")
    push_key(13)
    console = game.console
    _Until(game, lambda: ">>game.name" in console.rows and console.rows[-1] != ">>game.name",
           "the command's result")
    print("[driver] console row: %s" % console.rows[-1])

    _Type(game, "q")
    game.Sleep(0.5)
    print("[driver] q typed into the console did not quit")
    push_text("\\")
    _Until(game, lambda: not game.console.TakesKeys(), "the console to close")
    print("[driver] Escape")
    push_key(27)
    _Until(game, lambda: False, "the game to quit")
