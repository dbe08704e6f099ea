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
from testkit.sdl_events import (SDLK_ESCAPE, SDLK_F1, SDLK_TAB, push_key,  # noqa: E402
                               push_mouse_button, push_mouse_motion, push_text)
TICKS_LIMIT = 600           # a minute of game time for any one step
CLICK = (700, 560)          # on the hall's floor, past the pillar as seen from the start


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
    push_text("y")          # yes to the question before leaving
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
    _VisitLocation(game)


def _VisitLocation(game):
    print("[Driver] l")
    push_text("l")
    _Until(game, lambda: game.screen.in_location, "the location screen")
    location = game.screen.location
    engine = game.engine
    # The pointer moves by relative steps: from where it is to the click's point.
    x, y = CLICK
    push_mouse_motion(x, y, x - engine.MouseGetX(), y - engine.MouseGetY())
    _Until(game, lambda: (engine.MouseGetX(), engine.MouseGetY()) == CLICK, "the pointer")
    print("[Driver] click at %d, %d" % CLICK)
    push_mouse_button(True, x, y)
    _Until(game, lambda: location.clicks > 0, "the click")
    push_mouse_button(False, x, y)
    game.WaitFrameEnd()
    game.WaitFrameEnd()
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[Driver] screenshot of the path: %s" % [list(d) for d in location.dots[-1:]])
    print("[Driver] Tab")
    push_key(SDLK_TAB)
    _Until(game, lambda: location.view == 1, "the second view")
    # Loading a view of big pictures takes a while: the game then runs several logic ticks in
    # one frame, so wait for frames drawn, not ticks.
    drawn = location.updates
    _Until(game, lambda: location.updates >= drawn + 2, "two frames of the second view")
    game.engine.SaveScreenShot(game.GetDocumentPath())
    print("[Driver] screenshot of the second view")
    _WatchWalker(game, location)
    push_text("l")
    _Until(game, lambda: not game.screen.in_location, "the showcase screen")


def _WatchWalker(game, location):
    """Waits for the walker to arrive at the click and grabs it standing there (side view)."""
    from Scripts.Showcase.locationscreen import CAMERAS, VIEWS, Project
    walker = location.walker
    _Until(game, lambda: walker is not None and not walker.path, "the walker's arrival")
    if walker is None:
        return
    game.WaitFrameEnd()
    game.WaitFrameEnd()
    game.engine.SaveScreenShot(game.GetDocumentPath())
    feet = location.location.ConvertCMapToWorld(walker.cmap)
    head = (feet[0], feet[1] + 150, feet[2])
    camera = CAMERAS[VIEWS[location.view]]
    width, height = game.engine.GetResX(), game.engine.GetResY()
    seen = ([round(v, 4) for v in walker.cmap], [round(v) for v in Project(camera, feet, width, height)],
            [round(v) for v in Project(camera, head, width, height)], walker.state)
    print("[Driver] screenshot of the walker at %r" % (seen,))


def _Exploding(game):
    return game.screen.explosions > 0
