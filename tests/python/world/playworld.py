"""The game of the play-through test, run by child interpreters on the real engine: the hall and
cellar of the world data, a hero with an inventory, Doris to talk to with icons, objects to
combine.  Saves hold only classes of the Scripts package, so `install()` puts this module in it
as Scripts.PlayWorld."""
import sys

from Scripts.Engine.character import Character, Speaker, SpeakerWithInventory
from Scripts.Engine.dialog import Dialog, DialogIcon
from Scripts.Engine.inventory import InventoryItem
from Scripts.Engine.location import Location
from Scripts.Engine.mouse import Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import PlayingGame
from world_child import Clock, SteppedEngine

MODULE = "Scripts.PlayWorld"
SCENARIO = []       # the scenario of this run: a function is no game state

ICONS = ("Icon_Hello", "Icon_Ask", "Icon_Bye")
OBJECTS = ("Rope", "Hook", "Key", "Grapple")


class Hall(Location):
    pass


class Cellar(Location):
    pass


class Hero(SpeakerWithInventory):
    name = "Hero"

    def __init__(self, game):
        SpeakerWithInventory.__init__(self, game, inventory=game.CreateInventory())
        self.SetTextPosition((160, 190))


class Walker(Character):
    """The toolchain's humanoid as a main character with a body."""
    name = "Walker"
    filename = "Hero"


class Tower(Location):
    """Two floors; the sound volume map of floor 0 is 255, of floor 1 51."""


class Doris(Speaker):
    name = "Doris"
    font_color = (255, 200, 0)

    def __init__(self, game):
        Speaker.__init__(self, game)
        self.SetTextPosition((160, 40))

    def Say(self, sentence, bkg=False):
        self.game.log.append("Doris: " + sentence)
        Speaker.Say(self, sentence, bkg)


class Icon_Hello(DialogIcon):
    name = ""


class Icon_Ask(DialogIcon):
    name = ""


class Icon_Bye(DialogIcon):
    name = ""


class DialogDoris(Dialog):
    def Hello(self):
        self.Doris.Say("Ciao")
        self.SetCondition("greeted")

    def Ask(self):
        self.Doris.Say("Chiedi pure")
        self.DoSelection(self.Questions)

    def Where(self):
        self.Doris.Say("In cantina")
        self.SetCondition("knows cellar")

    def Leave(self):
        self.Doris.Say("Arrivederci")
        self.Jump("exit")

    Questions = ["Questions",
                 Dialog.Sentence("Dov'e' la corda?", Where, autoRemove=True, icon=Icon_Ask),
                 Dialog.Sentence("Addio", Leave, icon=Icon_Bye)]

    Main = ["Main",
            Dialog.Sentence("Salve", Hello, autoRemove=True, icon=Icon_Hello),
            Dialog.Sentence("Una domanda", Ask, condition="greeted", icon=Icon_Ask),
            Dialog.Sentence("Addio", Leave, icon=Icon_Bye)]

    def DialogDoris(self):
        self.DoSelection(self.Main)


class Rope(InventoryItem):
    name = "corda"


class Grapple(InventoryItem):
    name = "rampino"


class Key(InventoryItem):
    name = "chiave"


class Hook(InventoryItem):
    name = "uncino"

    def _Join(self, other):
        self.game.log.append("joined %s and %s" % (self.name, other.name))
        self.inventory.Remove(Hook)
        self.inventory.Remove(Rope)
        self.inventory.Add(Grapple, None)

    Combine = {Rope: _Join}


class PlayMouse(Mouse):
    filename = "Data/mouse.itm"


class PlayWorldGame(PlayingGame):
    name = "KavPlay"
    optionsclass = Options
    fonts = {"TEXT": "Data/text.fnt"}
    default_font = "TEXT"
    fadefile = None
    default_shadow = None
    mouseclass = PlayMouse
    consolemanager = None
    inventory = {"file": "Data/inventory.aoj", "gridx": 40, "gridy": 40, "bkgsize": 44,
                 "center": True, "multiline": True, "maxicons": 6}
    dialog = {"file": "Data/dialog.aoj", "mode": 1, "width": 40, "height": 40, "center": True}
    timer_actions = ("PostmanLeaves",)

    def __init__(self):
        clock = Clock()
        PlayingGame.__init__(self, None, engine=SteppedEngine(clock), clock=clock)
        self.log = []

    def run(self):
        try:
            SCENARIO[0](self)
        finally:
            self.run = False

    def PostmanLeaves(self):
        self.log.append("postman left")
        self.run = False


def install():
    module = sys.modules[__name__]
    for value in list(vars(module).values()):
        if isinstance(value, type) and value.__module__ == __name__:
            value.__module__ = MODULE
    sys.modules[MODULE] = module
    return module
