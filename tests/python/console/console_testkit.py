"""A development-mode game on the real engine, frames driven by hand, and keys put into SDL's
event queue so that the engine's own message pump turns them into key-queue codes."""

import stackless

from Scripts.Engine.console import ConsoleManager

from testkit.quiet_game import QuietGame
from testkit.sdl_events import (SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_F11, SDLK_RETURN,  # noqa: F401
                                 SDLK_TAB, push_key, push_text)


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


class DevGame(QuietGame):
    name = "ConsoleTest"
    consolemanager = DevManager

    def __init__(self, bootfromexe=False):
        QuietGame.__init__(self, None)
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
