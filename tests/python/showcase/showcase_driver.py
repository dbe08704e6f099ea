"""The showcase game played by a script: keys go into SDL's event queue (so they take the
engine's real input path and the game's key table), one at a time, each when the game is ready
for it.  Used as $KAVORIN_GAME by the tests.

$SHOWCASE_WITHOUT (comma separated) names engine functions and classes to take away first, as
an engine built without some subsystem lacks them; the driver then only looks at the screen,
asks for the movie and quits."""
import os
import sys

import stackless

from Scripts.Engine import Kavorin

WITHOUT = [name for name in os.environ.get("SHOWCASE_WITHOUT", "").split(",") if name]
for _name in WITHOUT:
    delattr(Kavorin, _name)

# The boot script takes the menu and the music manager from here too.
from Scripts.Showcase import MenuGame, Music  # noqa: F401
from Scripts.Showcase.showcasegame import ShowcaseGame

# The tests' shared helpers live above this folder.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testkit.sdl_events import SDLK_ESCAPE, SDLK_F1, push_key, push_text  # noqa: E402
TICKS_LIMIT = 600           # a minute of game time for any one step


class Game(ShowcaseGame):
    def start(self):
        ShowcaseGame.start(self)
        stackless.tasklet(_Player)(self)


def _Until(game, condition, what):
    for _ in range(TICKS_LIMIT):
        if condition():
            return
        game.WaitFrameEnd()
    print("[Driver] gave up waiting for %s" % what)


def _MidMaskedFade(game):
    # The frame shown last was drawn with about this state of the mask.
    fade = game.fade
    cfade = getattr(fade, "cfade", None)
    return type(cfade).__name__ == "cFade" and 0.25 < fade.cur < 0.75


def _Speaking(game):
    return (game.demo is not None and game.demo.alive and game.screen.subtitle is not None
            and any(not d.IsFinished() for d in game.all_dubs))


def _Player(game):
    _Until(game, lambda: getattr(game, "ready", False), "the start sequence")
    game.WaitFrameEnd()
    print("[Driver] F11")
    push_key(SDLK_F1 + 10)
    game.Sleep(0.5)
    if not WITHOUT:
        _PlayEveryDemo(game)
    print("[Driver] m")
    push_text("m")
    _Until(game, lambda: game.movies_played > 0 or "movie" in game.skipped, "the movie")
    game.Sleep(0.3)
    print("[Driver] Escape")
    push_key(SDLK_ESCAPE)
    while True:
        game.WaitFrameEnd()


def _PlayEveryDemo(game):
    print("[Driver] d")
    push_text("d")
    _Until(game, lambda: game.demo is not None, "the solid fade")
    _Until(game, lambda: not game.demo.alive, "the solid fade's end")
    print("[Driver] c")
    push_text("c")
    _Until(game, lambda: _MidMaskedFade(game), "the middle of the masked fade")
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[Driver] screenshot of the masked fade")
    _Until(game, lambda: game.demo is not None and not game.demo.alive, "the masked fade's end")
    print("[Driver] v")
    push_text("v")
    _Until(game, lambda: _Speaking(game), "the spoken line")
    game.WaitFrameEnd()
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[Driver] screenshot of the spoken line")
    _Until(game, lambda: not game.demo.alive, "the end of the spoken line")
    print("[Driver] e")
    push_text("e")
    _Until(game, lambda: "cItemExplosion" in game.screen.particles and _Exploding(game), "the explosion")
    game.Sleep(0.3)
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[Driver] screenshot of the explosion")


def _Exploding(game):
    return game.screen.explosions > 0
