"""The showcase's playable scene (W key): a hall and a cellar made by the toolchain
(game/scene), played through the framework's locations, items, mouse and verbs.  Walk on the
floor, examine and use the cabinet, take the key, talk to the guard, leave through the door
into the cellar and come back up the stairs.

The player is the humanoid "Characters/Hero.chr" when the engine has 3D characters and the
file is there; otherwise a narrator without a body says the lines (nothing walks then, and
there is no guard to talk to)."""
import stackless

from Scripts.Engine.character import Character, Speaker
from Scripts.Engine.mouse import Mouse

HERO_FILE = "Characters/Hero.chr"


class SceneMouse(Mouse):
    filename = "Data/mouse.itm"
    font = "TESTO"


class Hero(Character):
    name = "Eroe"
    filename = "Hero"
    font_color = (255, 240, 180)
    shadowfile = "plane"
    random_refuses = [("Non so come fare.", None, None)]
    random_cannot_reach = [("Non ci arrivo.", None)]


class Narrator(Speaker):
    name = "Narratore"
    font_color = (255, 240, 180)

    def __init__(self, game):
        Speaker.__init__(self, game, register_in_game=True)
        self.SetTextPosition((512, 720))

    def SayRandomRefuse(self):
        self.Say("Non so come fare.")
        return True

    def SayRandomCannotReach(self):
        self.Say("Non ci arrivo.")
        return True

    def SayRandomBadCombine(self):
        return False


def CharactersAvailable(engine=None):
    if engine is None:
        from Scripts.Engine.game import DefaultEngine
        engine = DefaultEngine()
    return hasattr(engine, "cCharacter") and bool(engine.SearchFile(HERO_FILE))


def MakePlayer(game):
    if CharactersAvailable(game.engine):
        return Hero(game)
    game.Skipped("3D characters", "no cCharacter or no %s: a narrator plays" % HERO_FILE)
    return Narrator(game)


class Scene(object):
    """Entering and leaving the scene from the showcase screen."""

    def __init__(self, game):
        self.game = game
        self.active = False
        self.player = None
        self.tasklet = None

    def Toggle(self):
        if self.tasklet is not None and self.tasklet.alive:
            return
        self.tasklet = stackless.tasklet(self.Leave if self.active else self.Enter)()

    def Enter(self):
        from Scripts.Showcase.scene_hall import SceneHall
        game = self.game
        if game.mouse is None or not hasattr(game.engine, "cLocation"):
            game.Skipped("scene", "no mouse or no cLocation")
            return
        game.BlackScreen()
        game.WaitFrameEnd()
        self.active = True
        if self.player is None:
            self.player = MakePlayer(game)
        game.SetMainCharacter(self.player)
        game.LoadLocation(SceneHall)
        print("[Showcase] scene: %s" % game.CurrentLocationName())
        game.FadeIn(None, 0.5)
        game.EnableInteraction()

    def Leave(self):
        game = self.game
        game.DisableInteraction()
        game.BlackScreen()
        game.WaitFrameEnd()
        loc = game.current_location
        if loc is not None:
            loc.Exiting()
        game.current_location = None
        game.SetMainCharacter(None)
        self.active = False
        print("[Showcase] scene left")
        game.FadeIn(None, 0.5)


def GoTo(game, loc_class):
    """A door: black, the other room, fade in (from an action, which may wait)."""
    game.FadeOut(None, 0.4)
    game.BlackScreen()
    game.WaitFrameEnd()
    game.LoadLocation(loc_class)
    print("[Showcase] scene: %s" % game.CurrentLocationName())
    game.FadeIn(None, 0.4)
