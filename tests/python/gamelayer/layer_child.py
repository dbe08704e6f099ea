"""The game side of the game-layer tests, imported by a child interpreter after `Init`: a playing
game with progress, timers and cut-scenes on the real engine whose clock moves `STEP` seconds
per engine update, and a menu shown through the menu location.  Saves hold only classes of the
Scripts package, so the classes here report the module Scripts.LayerTest."""
import sys

import stackless

import Scripts.Engine.Kavorin as K
from Scripts.Engine.chapters import ChapterHub
from Scripts.Engine.character import Character
from Scripts.Engine.credits import CreditsLocation
from Scripts.Engine.location import Location
from Scripts.Engine.menulocation import MenuLocation, MenuLocationGame
from Scripts.Engine.mouse import Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import PlayingGame
from Scripts.Engine.progress import GameProgress
from Scripts.Engine.timeofday import TimeOfDayLocation
from Scripts.Engine.timers import GameTimer, GameTimers
from testkit.sdl_events import push_key, push_mouse_button, push_mouse_motion, push_text  # noqa
from world_child import STEP, Clock, SteppedEngine, click, next_frame, point, until  # noqa

MODULE = "Scripts.LayerTest"
SCENARIO = []           # the scenario of this run: a function is no game state
FONTS = {"OGGETTI": "Data/text.fnt", "PARLATO": "Data/text.fnt"}


class LayerMouse(Mouse):
    filename = "Data/mouse.itm"
    font = "PARLATO"


class Hero(Character):
    name = "Hero"
    filename = "Hero"


class Guard(Character):
    name = "Guard"
    filename = "Hero"

    def OnInit(self):
        self.SetPosition((0.2, 0.3))


class Hall(Location):
    filename = "Locs/Hall.loc"
    items = []


class Street(TimeOfDayLocation):
    filename = "Locs/Street.loc"
    items = []
    QUIET_IN_EVENING = True


class Start(CreditsLocation):
    filename = "Locs/Start.loc"
    items = []
    cards = [("card1", "REGIA*Mario Rossi**MUSICA*Anna Bianchi"), ("card2", "FINE")]


def _Step(name):
    def step(hub):
        hub.game.log.append(("step", name))
    return step


class Plates(ChapterHub):
    filename = "Locs/Plates.loc"

    def Plate01(self):
        self.game.log.append(("step", "Plate01"))
        self.ShowPlate("01")

    entrances = {"Plate00": _Step("Plate00"), "Plate01": Plate01}


class LayerGame(GameTimers, GameProgress, PlayingGame):
    name = "KavLayer"
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = FONTS
    default_font = "PARLATO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = LayerMouse
    consolemanager = None
    story_facts = {"HaiChiave": "TrovaChiave", "ConosceFred": "IncontraFred"}
    TIMERS = {"Postino": GameTimer(30, "PostinoVaVia"),
              "Cera": GameTimer(15, "CeraFredda", restart=True, location="Hall"),
              "Gesso": GameTimer(20, "GessoFreddo", restart=True, location="Cellar")}

    def __init__(self, music=None):
        clock = Clock()
        PlayingGame.__init__(self, music, engine=SteppedEngine(clock), clock=clock)
        self.InitProgress()
        self.InitTimers()
        self.log = []

    def run(self):
        self.WaitFrameEnd()
        try:
            SCENARIO[0](self)
        finally:
            self.run = False

    def Now(self):
        return round(self.timer.Read(), 2)

    def PostinoVaVia(self):
        self.log.append(("postino", self.Now()))

    def CeraFredda(self):
        self.log.append(("cera", self.Now()))

    def GessoFreddo(self):
        self.log.append(("gesso", self.Now()))


class LayerMenuLocation(MenuLocation):
    filename = "Locs/Menu.loc"
    MOVIES = (("intro", "Il prologo"), ("finale", "Il finale"))
    CREDITS = (("Kavorin", (255, 255, 0)), ("Regia", (255, 255, 255)),
               ("Mario Rossi", (255, 255, 255)))


class LayerMenu(MenuLocationGame):
    name = "KavLayer"
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = FONTS
    default_font = "PARLATO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = LayerMouse
    consolemanager = None
    menulocation = LayerMenuLocation

    def __init__(self, realgame, version=None, music=None):
        clock = Clock()
        MenuLocationGame.__init__(self, music, realgame=realgame, version=version,
                                  engine=SteppedEngine(clock), clock=clock)
        self.log = []


def play(scenario, music=None):
    game = LayerGame(music)
    SCENARIO[:] = [scenario]
    game.start()
    game.main()
    return game


def install():
    module = sys.modules[__name__]
    for value in list(vars(module).values()):
        if isinstance(value, type) and value.__module__ == __name__:
            value.__module__ = MODULE
    sys.modules[MODULE] = module
    return module


install()


def grab():
    """The frame last presented (called from a scenario's tick, it is the frame before)."""
    import os
    from PIL import Image
    for name in os.listdir("shots"):
        os.remove(os.path.join("shots", name))
    K.SaveScreenShot("shots")
    return Image.open(os.path.join("shots", os.listdir("shots")[0])).convert("RGB")


def brightest(image, box):
    """The brightest pixel in `box` (by the sum of its channels)."""
    return list(max(image.crop(box).getdata(), key=sum))


def bright_columns(image, box, floor=60):
    """(first, last) column of `box` holding a pixel brighter than `floor` in any channel."""
    x0, y0, x1, y1 = box
    crop = image.crop(box)
    cols = [x for x in range(x1 - x0) if any(max(crop.getpixel((x, y))) > floor
                                             for y in range(y1 - y0))]
    return (x0 + cols[0], x0 + cols[-1]) if cols else None


__all__ = [n for n in dir() if not n.startswith("__")] + ["stackless", "K"]
