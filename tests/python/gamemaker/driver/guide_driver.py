"""Plays the guide's example like a developer would: waits for its start script, takes a
screenshot, opens the console, runs a command, types a quit key into the console (which must
not quit), closes the console and presses Escape.  Keys go into SDL's event queue, so they take
the engine's real input path.  Every step prints a "[driver]" line."""

import os
import sys

import stackless

# The tests' shared helpers live above this folder.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from testkit.sdl_events import push_key, push_text  # noqa: E402
TICKS_LIMIT = 600           # a minute of game time for any one step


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
    # The game asks first; the answer is already waiting when the question comes.
    push_text("y")
    _Until(game, lambda: False, "the game to quit")
