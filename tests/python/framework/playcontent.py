"""A small game's content for the dialogue, inventory and save-game tests.  Saves may only
hold classes of the Scripts package, so `install()` puts this module in the package as
Scripts.PlayTestContent (the classes report that module, as the game's own modules would)."""
import sys

from Scripts.Engine.dialog import Dialog, DialogIcon
from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.inventory import InventoryItem
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import PlayingGame

from framework_support import KeyEngine

MODULE = "Scripts.PlayTestContent"


class Engine(KeyEngine):
    """The engine stand-in with item containers of `Picture`s (see below); the rest of the
    engine's names record their calls."""

    def __init__(self, docpath):
        KeyEngine.__init__(self, docpath)
        self.pictures = []
        self.results["cText.GetHeight"] = 20        # a line of text

    def cStandaloneItemContainer(self, filename):
        engine = self

        class Container(object):
            def CreateItem(self, name):
                picture = Picture(name, engine.log)
                engine.pictures.append(picture)
                return picture
        return Container()


class Mouse(object):
    """The pointer: position and clicks set by the test, pointer text recorded."""

    def __init__(self, game):
        self.game = game
        self.pos = (0, 0)
        self.clicks = 0
        self.text = None
        self.show = False
        self.carried = None

    def GetPos(self):
        return self.pos

    def ButtonPressed(self, num):
        if self.clicks:
            self.clicks -= 1
            return True
        return False

    def ResetClickStatus(self):
        pass

    def Reset(self):
        self.text = None
        return False

    def Show(self):
        self.show = True

    def Hide(self):
        self.show = False

    def EnableInteraction(self):
        pass

    def DisableInteraction(self):
        pass

    def WriteText(self, text, font=None):
        self.text = text

    def SetFontPosition(self, x, y):
        pass

    def SetObject(self, item, obj):
        self.carried = item

    def GetCombineItem(self):
        return self.carried

    def ButtonDoublePressed(self, num):
        return False

    def SelectedItem(self):
        return None

    def CurVerb(self):
        return "Goto"

    def Update(self, dt):
        pass


class Speaker(object):
    """A character as far as dialogues and inventories need one."""

    def __init__(self, game, log=None):
        self.game = game
        self.log = log if log is not None else game.log
        self.inventory = None

    def Say(self, text):
        self.log.append("%s says %s" % (type(self).__name__, text))

    def DoDialogChoice(self, *args):
        return self.game.DoDialogChoice(self, *args)

    def SayRandomRefuse(self):
        self.log.append("%s refuses" % type(self).__name__)

    def SayRandomBadCombine(self):
        return False


class Hero(Speaker):
    pass


class Doris(Speaker):
    def run(self):
        """Her background script (the tests only see it stopped and started)."""

    def RunStop(self):
        self.log.append("Doris.RunStop")

    def RunStart(self):
        self.log.append("Doris.RunStart")

    def OnBeginDialog(self, mainch):
        self.log.append("Doris.OnBeginDialog")
        self.game.WaitFrameEnd()
        self.log.append("Doris.OnBeginDialog done")

    def OnEndDialog(self):
        self.log.append("Doris.OnEndDialog")


class Room(EngineHolder):
    """A location's script state: collision maps edited per floor, the engine side recorded."""
    run_fields = {"entered": False}

    def __init__(self, game, name):
        self.game = game
        self.name = name
        self.cmaps = {0: b"floor0", 1: b"floor1"}
        self.entered = False

    def RebuildEngineObjects(self):
        self.entered = True
        self.game.log.append("%s.RebuildEngineObjects current=%s" % (
            self.name, getattr(self.game.current_location, "name", None)))

    def Exiting(self, full=True):
        self.entered = False if full else "partial"
        self.game.log.append("%s.Exiting(%s)" % (self.name, full))

    def SetObjectSoundPause(self, flag):
        pass

    def Update(self, dt):
        pass

    def Items(self):
        return []


class Lamp(object):
    """A global item with no location."""

    def __init__(self, game):
        self.game = game
        self.location = None
        self.lit = False

    def Entering(self, location):
        self.game.log.append("Lamp.Entering")

    def Update(self, dt):
        pass


class Icon_Hello(DialogIcon):
    name = ""


class Icon_Bye(DialogIcon):
    name = ""


class Icon_Ask(DialogIcon):
    name = ""


class Key(InventoryItem):
    name = "key"


class Rope(InventoryItem):
    name = "rope"

    def OnInit(self):
        self.length = 1

    def OnAdd(self):
        self.length += 1
        self.game.log.append("Rope.OnAdd ch=%s" % (self.ch and self.ch.__class__.__name__))


class Hook(InventoryItem):
    name = "hook"

    def _Join(self, other):
        self.game.log.append("joined %s and %s" % (self.name, other.name))
        self.inventory.Remove(Hook)
        self.inventory.Remove(Rope)
        self.inventory.Add(Grapple, None)

    Combine = {Rope: _Join}


class Grapple(InventoryItem):
    name = "grapple"


class Cake(InventoryItem):
    name = "cake"

    def OnRemove(self):
        return self.game.log.append("Cake.OnRemove") or False


class DialogDoris(Dialog):
    def OnInit(self):
        self.visits = 0

    def Hello(self):
        self.Doris.Say("hello there")
        self.SetCondition("greeted")

    def Weather(self):
        self.Doris.Say("it rains")

    def Ask(self):
        self.Doris.Say("ask away")
        self.DoSelection(self.Questions)

    def Where(self):
        self.Doris.Say("over there")

    def Leave(self):
        self.Doris.Say("bye")
        self.Jump("exit")

    def Back(self):
        pass

    Questions = ["Questions",
                 Dialog.Sentence("Where is it?", Where, autoRemove=True, icon=Icon_Ask),
                 Dialog.Sentence("Never mind", Back, endSelection=True, icon=Icon_Bye),
                 Dialog.Sentence("Goodbye", Leave, icon=Icon_Bye)]

    Main = ["Main",
            Dialog.Sentence("Hello", Hello, autoRemove=True, icon=Icon_Hello),
            Dialog.Sentence("Any news?", Weather, condition="greeted", icon=Icon_Ask),
            Dialog.Sentence("A question", Ask, condition="greeted", icon=Icon_Ask),
            Dialog.Sentence("Goodbye", Leave, icon=Icon_Bye)]

    def DialogDoris(self):
        self.visits += 1
        self.DoSelection(self.Main)


class PlayGame(PlayingGame):
    name = "PlayTest"
    optionsclass = Options
    inventory = {"file": "inventory.aoj", "gridx": 100, "gridy": 100, "bkgsize": 92,
                 "maxicons": 10, "multiline": True, "center": True}
    dialog = {"file": "dialog.aoj", "mode": 1, "width": 100, "height": 100, "center": True,
              "scrwidth": 1024, "scrheight": 768}
    fonts = {}
    fadefile = None
    default_shadow = None
    default_font = None
    mouseclass = Mouse
    consolemanager = None       # no development console in these tests
    timer_actions = ("PostmanLeaves",)

    def __init__(self, music=None, engine=None, clock=None, **kwargs):
        PlayingGame.__init__(self, music, engine=engine, clock=clock, **kwargs)
        self.log = []       # what the stand-ins saw, in order

    def PostmanLeaves(self):
        self.log.append("postman left")


class OtherGame(PlayGame):
    name = "PlayTest"


class Stranger(object):
    """A class no save may hold: it is not registered for loading."""


def install():
    module = sys.modules[__name__]
    for value in list(vars(module).values()):
        if isinstance(value, type) and value.__module__ == __name__:
            value.__module__ = MODULE
    sys.modules[MODULE] = module
    from Scripts.Engine import safe_pickle
    # The stand-ins for the world's classes: the game's own classes, as far as saves go.
    safe_pickle.allow(Mouse, Hero, Doris, Room, Lamp)
    return module


class Picture(object):
    """A container's picture: animations last `length` seconds; draws are counted."""
    length = 0.3

    def __init__(self, name, log):
        self.name = name
        self.log = log
        self.anim = "default"
        self.t = 0.0
        self.draws = 0
        self.pos = None

    def SetAnimation(self, anim):
        self.anim, self.t = anim, 0.0

    def ResetAnimation(self):
        self.anim, self.t = "default", 0.0

    def GetCurrentAnimation(self):
        return self.anim

    def DoesAnimationExists(self, anim):
        return anim in ("MouseOver", "Off", "On")

    def IsAnimationFinished(self):
        return self.t >= self.length

    def Update(self, dt):
        self.t += dt
        self.draws += 1

    def SetPosition(self, x, y, z=0):
        self.pos = (x, y)

    def SetPriority(self, p):
        pass

    def Clone(self):
        other = Picture(self.name, self.log)
        other.anim = self.anim
        self.log.append("clone %s" % self.name)
        return other


# The tests that look at the pictures name the engine so.
PictureEngine = Engine
