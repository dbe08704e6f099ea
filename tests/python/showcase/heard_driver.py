"""The showcase as it starts, left to play for a few seconds and then quit with Escape: what the
player hears at the start (the menu theme, the narrator's line over it).  Used as
$KAVORIN_GAME by test_showcase_heard.py."""
import os
import sys

import stackless

from Scripts.Showcase import MenuGame, Music  # noqa: F401  (the boot script takes them here)
from Scripts.Showcase.showcasegame import ShowcaseGame

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testkit.sdl_events import SDLK_ESCAPE, push_key, push_text  # noqa: E402

TICKS_AFTER_READY = 40          # four seconds of game time after the start sequence


class Game(ShowcaseGame):
    def start(self):
        ShowcaseGame.start(self)
        stackless.tasklet(_Listen)(self)


def _Listen(game):
    for _ in range(600):
        if getattr(game, "ready", False):
            break
        game.WaitFrameEnd()
    for _ in range(TICKS_AFTER_READY):
        game.WaitFrameEnd()
    print("[Heard] Escape")
    push_key(SDLK_ESCAPE)
    push_text("y")          # yes to the question before leaving
