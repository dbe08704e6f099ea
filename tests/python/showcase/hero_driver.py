"""A game whose main character is the toolchain's humanoid, played by a script through the boot
loop with the pointer and keys put into SDL's event queue.  Used as $KAVORIN_GAME with the
showcase data; $PLAY_STEP says which half to play:

- "save": new game in the scene's hall; the hero walks to a clicked floor point and turns to
  the cabinet (Character.LookAt), the guard turns to the door; the state is reported and the
  game saved in slot 1 from the menu;
- "load": slot 1 loaded from the menu; the state is reported; then the hero walks again and
  examines the cabinet with a click.

The driver is a tasklet of the music manager's kind, so it runs under the menu and the game
alike.  A save holds the game's class, so this module's classes join the script package as
Scripts.HeroPlay (in both processes, before anything is loaded)."""
import json
import os
import sys

import stackless

from Scripts.Engine import Kavorin as K
from Scripts.Engine.bMuse import Tasklet
from Scripts.Engine.playinggame import PlayingGame
from Scripts.Showcase import playscene, scene
from Scripts.Showcase.playscene import FONTS, PlayMouse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testkit.sdl_events import (SDLK_ESCAPE, SDLK_RETURN, push_key,  # noqa: E402
                               push_mouse_button, push_mouse_motion, push_text)

MODULE = "Scripts.HeroPlay"
Music = None
STEP = os.environ.get("PLAY_STEP", "save")
LIMIT = 3000                # ticks any one wait may take
CABINET = (400, 200)        # on the screen (1024 x 768)
WALK_TO = (0.45, 0.6)       # a floor point of the hall's map, away from the items


class Game(PlayingGame):
    """The scene's hall with the humanoid as the main character."""
    name = "KavHero"
    optionsclass = playscene.Options
    fonts = FONTS
    default_font = "TESTO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = PlayMouse
    consolemanager = None
    inventory = None
    dialog = None

    def __init__(self, music, **kwargs):
        PlayingGame.__init__(self, music, **kwargs)
        self.scene_log = []

    def run(self):
        from Scripts.Showcase.scene_hall import SceneHall
        self.BlackScreen()
        self.WaitFrameEnd()
        self.SetMainCharacter(scene.Hero(self))
        self.LoadLocation(SceneHall)
        self.FadeIn(None, 0.3)
        self.EnableInteraction()
        print("[Hero] ready")


class MenuGame(playscene.PlayMenu):
    def start(self):
        playscene.PlayMenu.start(self)
        Tasklet(_Driver)(self)


def _Install():
    module = sys.modules[__name__]
    for value in list(vars(module).values()):
        if isinstance(value, type) and value.__module__ == __name__:
            value.__module__ = MODULE
    sys.modules[MODULE] = module


_Install()


# --- waiting and input ------------------------------------------------------------------------

def _Tick(n=1):
    for _ in range(n):
        stackless.schedule()


def _Until(condition, what):
    for _ in range(LIMIT):
        if condition():
            return
        stackless.schedule()
    raise AssertionError("[Driver] gave up waiting for %s" % what)


def _Point(x, y):
    push_mouse_motion(x, y, x - K.MouseGetX(), y - K.MouseGetY())
    _Until(lambda: (K.MouseGetX(), K.MouseGetY()) == (x, y), "the pointer")
    _Tick(2)


def _Click(x, y):
    _Point(int(x), int(y))
    push_mouse_button(True, int(x), int(y))
    _Tick(1)
    push_mouse_button(False, int(x), int(y))
    _Tick(4)                # past the double-click time


def _Key(text):
    push_text(text)
    _Tick(2)


def _MenuShows(menu, page):
    return menu.run is True and menu.page == page and not menu.busy


def _Playing(menu):
    game = menu.realgame
    return (game is not None and game.run is True and not menu.run
            and game.IsInteractionEnabled())


def _FloorPixel(game, target):
    """The pixel over no item whose floor point is nearest to `target` (a map point)."""
    cloc = game.current_location.cloc
    avoid = [i.GetBox() for i in game.GetActiveItems() if i.GetBox() is not None]
    best = None
    for y in range(0, 768, 8):
        for x in range(0, 1024, 8):
            if any(b.Contains((x, y)) for b in avoid):
                continue
            p = cloc.ConvertMouseToCMap(x, y)
            d = (p[0] - target[0]) ** 2 + (p[1] - target[1]) ** 2
            if best is None or d < best[0]:
                best = (d, x, y)
    return best[1], best[2]


def _Walk(game, target):
    hero = game.main_character
    _Until(game.IsInteractionEnabled, "the game taking input")
    _Click(*_FloorPixel(game, target))
    _Until(hero.IsMoving, "the walk")
    _Until(lambda: not hero.IsMoving(), "the end of the walk")


# --- the two halves ---------------------------------------------------------------------------

def _Driver(menu):
    try:
        _Until(lambda: _MenuShows(menu, playscene.MAIN), "the menu")
        if STEP == "save":
            _PlayAndSave(menu)
        else:
            _LoadAndPlay(menu)
        _Until(lambda: _MenuShows(menu, playscene.MAIN), "the main page")
        _Key("x")
    except Exception as e:
        print("[Driver] FAILED: %s: %s" % (type(e).__name__, e))
        raise


def _PlayAndSave(menu):
    _Key("n")
    _Until(lambda: _Playing(menu) and menu.realgame.current_location is not None, "the game")
    game = menu.realgame
    hero = game.main_character
    _Walk(game, WALK_TO)
    # Turns made by scripts: the hero's by walking's LookAt, the guard's by its own.
    from Scripts.Showcase.scene_hall import Cabinet, Guard
    guard = game.current_location.GetItem(Guard)
    hero.LookAt(Cabinet)
    guard.LookAt("door_in")
    _Tick(5)
    _Report(game, "saved")
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, playscene.MAIN), "the menu from the game")
    _Key("s")
    _Until(lambda: _MenuShows(menu, playscene.SAVE), "the save page")
    _Key("1")
    for ch in "Eroe":
        _Key(ch)
    push_key(SDLK_RETURN)
    _Until(lambda: _MenuShows(menu, playscene.SAVE), "the save")
    push_key(SDLK_ESCAPE)


def _LoadAndPlay(menu):
    first = menu.realgame
    _Key("c")
    _Until(lambda: _MenuShows(menu, playscene.LOAD), "the load page")
    _Key("1")
    _Until(lambda: menu.realgame is not first and _Playing(menu), "the loaded game")
    _Tick(5)
    game = menu.realgame
    _Report(game, "loaded")
    hero = game.main_character
    _Walk(game, (0.6, 0.75))
    print("[Driver] walked again to %s" % json.dumps([round(v, 2) for v in hero.curpos]))
    _Point(*CABINET)
    print("[Driver] verb %s on %s" % (game.mouse.CurVerb()[0],
                                      getattr(game.mouse.SelectedItem(), "name", None)))
    _Click(*CABINET)
    _Until(lambda: "examine cabinet" in game.scene_log, "the examine action")
    _Until(game.IsInteractionEnabled, "the end of the action")
    print("[Driver] log %s" % json.dumps(game.scene_log))
    push_key(SDLK_ESCAPE)


def _Facing(ch):
    x, _, z = ch.cchar.GetCurrentLookAt()
    return [round(x, 3), round(z, 3)]


def _Report(game, when):
    from Scripts.Showcase.scene_hall import Guard
    hero = game.main_character
    guard = game.current_location.GetItem(Guard)
    state = {"model": hero.cchar is not None,
             "position": [round(v, 3) for v in hero.GetRealPosition()] if hero.cchar else None,
             "facing": _Facing(hero) if hero.cchar else None,
             "guard": _Facing(guard) if guard.cchar else None,
             "location": type(game.current_location).__name__}
    print("[Driver] %s %s" % (when, json.dumps(state, sort_keys=True)))
