"""The game side of the world tests, imported by a child interpreter after `Init`: a game on the
real engine whose clock moves `STEP` seconds per engine update, a scenario run as its start
script, and input put into SDL's event queue so it takes the engine's real input path."""
import time

import stackless

import Scripts.Engine.Kavorin as K
from Scripts.Engine.character import Speaker
from Scripts.Engine.game import Game
from Scripts.Engine.Options import Options
from Scripts.Engine.mouse import Mouse
from testkit.sdl_events import push_mouse_button, push_mouse_motion

STEP = 0.05                 # seconds of game time per frame: a tick every other frame
LEFT, RIGHT = 1, 3          # SDL buttons
LIMIT = 400                 # frames any one wait may take


class Clock(object):
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class SteppedEngine(object):
    """The engine module; every `Update` moves the game's clock by one step (and, with
    `realtime`, takes that long, for sounds that play in real time).  `at(frame, f)` calls f
    just before the engine update numbered `frame` (from 0), which pumps what f put into SDL's
    queue."""

    def __init__(self, clock):
        self.clock = clock
        self.frames = 0
        self.pending = {}
        self.realtime = False

    def at(self, frame, f):
        self.pending.setdefault(frame, []).append(f)

    def Update(self, *args):
        for f in self.pending.pop(self.frames, ()):
            f()
        ok = K.Update(*args)
        if self.realtime:
            time.sleep(STEP)
        self.clock.now += STEP
        self.frames += 1
        return ok

    def __getattr__(self, name):
        return getattr(K, name)


class WorldMouse(Mouse):
    filename = "Data/mouse.itm"


class WorldGame(Game):
    name = "KavWorld"
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = {"TEXT": "Data/text.fnt"}
    default_font = "TEXT"
    fadefile = None
    default_shadow = None
    mouseclass = WorldMouse
    consolemanager = None

    def __init__(self, scenario, dev=False, music=None):
        self.scenario = scenario
        self.clock = Clock()
        Game.__init__(self, music, engine=SteppedEngine(self.clock), clock=self.clock)
        self.bootfromexe = not dev
        self.log = []

    def run(self):
        # The scenario starts inside the frame loop, which sets `run` again when it starts.
        self.WaitFrameEnd()
        try:
            self.scenario(self)
        finally:
            self.run = False


class Narrator(Speaker):
    """A main character without a body: actions run through `Game.ExecuteAction`."""
    name = "Narrator"

    def __init__(self, game):
        Speaker.__init__(self, game, register_in_game=True)
        self.SetTextPosition((160, 200))


def play(scenario, dev=False, music=None):
    game = WorldGame(scenario, dev, music)
    game.start()
    game.main()
    return game


# --- waiting and input, called from the scenario's tasklet ---------------------------------

def next_frame(game, n=1):
    """Until at least `n` more engine updates have run (ticks come every other frame)."""
    target = game.engine.frames + n
    while game.engine.frames < target:
        game.WaitFrameEnd()


def until(game, condition, what, limit=LIMIT):
    start = game.engine.frames
    while not condition():
        if game.engine.frames - start > limit:
            raise AssertionError("gave up waiting for " + what)
        game.WaitFrameEnd()


def point(game, x, y):
    push_mouse_motion(x, y, x - K.MouseGetX(), y - K.MouseGetY())
    until(game, lambda: (K.MouseGetX(), K.MouseGetY()) == (x, y), "the pointer")
    next_frame(game)        # the mouse's own update has seen it


def click(game, x, y, button=LEFT, double=False, short=False):
    """A click at (x, y), or two with their presses 0.1 s apart; returns once the mouse has
    them.  Each press and release is pumped by an engine update of its own; a `short` click's
    press and release are pumped by the same one."""
    point(game, x, y)
    engine = game.engine
    frame = engine.frames
    for _ in range(2 if double else 1):
        engine.at(frame, lambda: push_mouse_button(True, x, y, button))
        engine.at(frame if short else frame + 1, lambda: push_mouse_button(False, x, y, button))
        frame += 2
    next_frame(game, frame - engine.frames + 1)


def pause_clicks(game):
    """Long enough that the next press is a click of its own, not the second of a double."""
    next_frame(game, int(0.25 / STEP) + 1)


def verb_cycle(game, x, y, n):
    """The verb over (x, y), then after each of `n` right clicks."""
    point(game, x, y)
    verbs = [game.mouse.CurVerb()]
    for _ in range(n):
        click(game, x, y, RIGHT)
        pause_clicks(game)
        verbs.append(game.mouse.CurVerb())
    return verbs
