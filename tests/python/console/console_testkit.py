"""A development-mode game on the real engine, frames driven by hand, and keys put into SDL's
event queue so that the engine's own message pump turns them into key-queue codes."""
import ctypes

import stackless

from Scripts.Engine.Options import Options
from Scripts.Engine.console import ConsoleManager
from Scripts.Engine.game import Game

SDL_KEYDOWN = 0x300
SDL_TEXTINPUT = 0x303
SDLK_BACKSPACE = 8
SDLK_TAB = 9
SDLK_RETURN = 13
SDLK_ESCAPE = 27
SDLK_F11 = (1 << 30) | 68
SCANCODES = {SDLK_RETURN: 40, SDLK_BACKSPACE: 42, SDLK_TAB: 43, SDLK_ESCAPE: 41, SDLK_F11: 68}


class _SDLEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_uint32), ("padding", ctypes.c_uint8 * 56)]


_sdl = None


def _push(event):
    global _sdl
    if _sdl is None:
        _sdl = ctypes.CDLL("libSDL2-2.0.so.0")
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


class Inventory(object):
    def __init__(self):
        self.items = []


class Hero(object):
    """The main character, as far as console commands reach it."""
    name = "hero"

    def __init__(self):
        self.inventory = []

    def AddInventory(self, item):
        self.inventory.append(item)

    def GetInventoryItem(self, name):
        return name if name in self.inventory else None


class DevManager(ConsoleManager):
    inventory_module = "console_testkit"


class DevGame(Game):
    name = "ConsoleTest"
    inventory = None
    dialog = None
    fonts = {}
    fadefile = None
    default_shadow = None
    default_font = None
    mouseclass = None
    optionsclass = Options
    consolemanager = DevManager

    def __init__(self, bootfromexe=False):
        Game.__init__(self, None)
        self.bootfromexe = bootfromexe      # after the constructor, as the boot script's games do
        self.main_character = Hero()
        self.current_location = "the harbour"


class ConsoleDriver(object):
    """Runs frames as the frame loop does: console update with the last frame's key, engine
    update (which pumps SDL events into the key queue), key handling, one logic tick."""

    dt = 0.1

    def __init__(self, engine, game):
        self.engine = engine
        self.game = game
        self.console = game.console

    def frame(self, dt=None):
        if self.game.console is not None:
            self.game.console.Update(self.dt if dt is None else dt, self.game.console_key)
        self.engine.Update()
        self.game.ProcessKeys()
        stackless.schedule()

    def open(self):
        self.press_text("\\")
        for _ in range(12):
            if self.console.IsEnable():
                return
            self.frame()
        raise AssertionError("the console did not open")

    def press_text(self, text):
        """One character per frame, as a typist at frame rate would."""
        for ch in text:
            push_text(ch)
            self.frame()
        self.frame()        # the last key reaches the console one frame later

    def press_key(self, sym):
        push_key(sym)
        self.frame()
        self.frame()

    def typed(self):
        """The input line without the blinking cursor mark."""
        line = self.console.cur_line
        if self.console.flag_cursor and line.endswith("|"):
            line = line[:-1]
        return line

    def command(self, text):
        self.press_text(text)
        self.press_key(SDLK_RETURN)
        self.frame()        # the console tasklet runs the command in a logic tick
