"""The showcase played as a new player would, in the installed game (the launcher, whose
standard output goes nowhere): keys go into SDL's queue one at a time, and what the player
would see is written to the file $PLAYER_REPORT, one "name value" line each.

$PLAYER_SCENARIO picks what is tried after the start sequence; every scenario ends with
Escape and Y to the question that follows, so a game that does not react ends by the test's
time limit, not by itself."""
import os
import sys
import threading
import time

import stackless

from Scripts.Showcase import MenuGame, Music  # noqa: F401  (the boot script takes them here)
from Scripts.Showcase.showcasegame import ShowcaseGame

# The music's ducking under speech as the test wants it (the showcase's own otherwise).
if "PLAYER_DUCKING_DB" in os.environ and Music is not None:
    Music.music_ducking_db = float(os.environ["PLAYER_DUCKING_DB"])

# The tests' shared helpers live above this folder.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testkit.sdl_events import (SDLK_ESCAPE, SDLK_F5, SDLK_F11, press_key, push_key,  # noqa: E402
                               push_text)
TICKS_LIMIT = 600


def report(name, value=""):
    with open(os.environ["PLAYER_REPORT"], "a") as f:
        f.write("%s %s\n" % (name, value))


class Game(ShowcaseGame):
    def start(self):
        ShowcaseGame.start(self)
        stackless.tasklet(_Player)(self)

    def AskToQuit(self):
        answer = ShowcaseGame.AskToQuit(self)
        report("asked", answer)
        return answer

    def Pause(self):
        report("pause", "begins")
        if os.environ.get("PLAYER_SCENARIO") == "pause-escape":
            # No tasklet runs while the pause screen shows: the player's hand is a thread.
            threading.Timer(0.5, _EscapeInThePause).start()
        try:
            ShowcaseGame.Pause(self)
        finally:
            report("pause", "ends")


def _EscapeInThePause():
    report("escape", "pushed in the pause")
    push_key(SDLK_ESCAPE)
    # The answer to the question Escape brings, once it shows (the pause's end clears the keys).
    threading.Timer(1.0, lambda: push_text("y")).start()


def _Quit(game):
    """Escape asks whether to leave; N (typed while the question shows) goes on."""
    threading.Timer(1.0, lambda: push_text("n")).start()
    press_key(SDLK_ESCAPE)
    game.Sleep(0.5)
    report("still-running", "after no")


def _MovieEscape(game):
    """Escape pressed and let go while the movie plays (the player's hand is a thread: no
    tasklet runs while the engine plays it), then the game goes on."""
    timer = threading.Timer(0.8, lambda: press_key(SDLK_ESCAPE))
    started = time.monotonic()
    timer.start()
    game.PlayMovie("showcase")
    report("movie-seconds", "%.2f" % (time.monotonic() - started))
    game.Sleep(1.0)
    report("still-running", "after the movie")


def _FullScreen(game):
    """F5, and the display mode before and after it."""
    engine = game.engine
    before = bool(engine.IsFullScreen())
    report("fullscreen-at-start", before)
    push_key(SDLK_F5)
    _Until(game, lambda: bool(engine.IsFullScreen()) != before, "the switch")
    report("fullscreen-after-f5", bool(engine.IsFullScreen()))


def _Until(game, condition, what):
    for _ in range(TICKS_LIMIT):
        if condition():
            return True
        game.WaitFrameEnd()
    report("gave-up", what)
    return False


def _Voice(game):
    """How long, in real seconds, the subtitle of the spoken line stays on screen."""
    push_text("v")
    if not _Until(game, lambda: game.screen.subtitle is not None, "the subtitle"):
        report("subtitle-seconds", 0)
        return
    shown = time.monotonic()
    _Until(game, lambda: game.screen.subtitle is None, "the subtitle's end")
    report("subtitle-seconds", "%.2f" % (time.monotonic() - shown))


def _PauseThenEscape(game):
    push_text("p")          # Escape follows from Game.Pause above
    while True:
        game.WaitFrameEnd()


def _Screenshot(game):
    push_key(SDLK_F11)
    _Until(game, lambda: game.message.IsShowing(), "the screenshot message")
    report("message-showing", game.message.IsShowing())
    shots = [n for n in os.listdir(game.GetDocumentPath()) if n.startswith("sshot")]
    report("screenshots", ",".join(sorted(shots)))


def _Scene(game):
    """The play scene (a location, the 3D hero, the inventory strip) entered with "w"."""
    push_text("w")
    if _Until(game, lambda: game.current_location is not None, "the scene"):
        report("scene", type(game.current_location).__name__)
        game.Sleep(1.0)


def _LocationScreen(game):
    """The showcase's location screen (the engine's location, a walker) shown with "l"."""
    push_text("l")
    _Until(game, lambda: game.screen.in_location, "the location screen")
    game.Sleep(1.0)
    report("location-screen", game.screen.in_location)


def _Player(game):
    _Until(game, lambda: getattr(game, "ready", False), "the start sequence")
    report("ready", "")
    scenario = os.environ.get("PLAYER_SCENARIO", "quit")
    {"quit": lambda g: None, "voice": _Voice, "pause-escape": _PauseThenEscape,
     "screenshot": _Screenshot, "listen": lambda g: g.Sleep(2.0), "asked": _Quit,
     "movie-escape": _MovieEscape, "fullscreen": _FullScreen, "scene": _Scene,
     "location": _LocationScreen}[scenario](game)
    game.Sleep(0.2)
    push_key(SDLK_ESCAPE)
    push_text("y")
    while True:
        game.WaitFrameEnd()
