"""The game side of the world tests, imported by a child interpreter after `Init`: a game on the
real engine whose clock moves `STEP` seconds per engine update, a scenario run as its start
script, and input put into SDL's event queue so it takes the engine's real input path."""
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
    """The engine module; every `Update` moves the game's clock by one step."""

    def __init__(self, clock):
        self.clock = clock
        self.frames = 0

    def Update(self, *args):
        ok = K.Update(*args)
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

    def __init__(self, scenario, dev=False):
        self.scenario = scenario
        self.clock = Clock()
        Game.__init__(self, None, engine=SteppedEngine(self.clock), clock=self.clock)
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


def play(scenario, dev=False):
    game = WorldGame(scenario, dev)
    game.start()
    game.main()
    return game


# --- waiting and input, called from the scenario's tasklet ---------------------------------

def next_frame(game, n=1):
    """Until `n` more engine updates have run."""
    for _ in range(n):
        frames = game.engine.frames
        while game.engine.frames == frames:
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


def click(game, x, y, button=LEFT, double=False):
    """A click (or two presses 0.1 s apart) at (x, y); returns once the mouse has it."""
    point(game, x, y)
    for _ in range(2 if double else 1):
        push_mouse_button(True, x, y, button)
        next_frame(game)
        push_mouse_button(False, x, y, button)
        next_frame(game)
    next_frame(game)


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
