"""The showcase's play scene, a small game on the framework's playing-game layer: the showcase's
hall with its lamp, a guide to talk to through icons (with a nested selection that hands out
objects), an inventory strip whose rope and hook combine into a grapple, and the framework's
menu location (its pages: main, load, save, options, movies).  Played with
$KAVORIN_GAME=Scripts.Showcase.playscene.

Keys in the game: Escape menu, F2 load page, F3 save page.  The menu is played with the
pointer, or with its keys (see Scripts.Engine.menulocation): N new game, C load page, S save
page, O options, Escape back, X leave; a slot name is typed and ended with Enter.
"""
from Scripts.Engine.character import SpeakerWithInventory, Speaker
from Scripts.Engine.dialog import Dialog, DialogIcon
from Scripts.Engine.inventory import InventoryItem
from Scripts.Engine.item import Item
from Scripts.Engine.location import Location
from Scripts.Engine.mouse import Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine.menulocation import MenuLocation, MenuLocationGame
from Scripts.Engine.playinggame import PlayingGame

FONTS = {"TITOLO": "Data/FontTitle.fnt", "TESTO": "Data/FontText.fnt"}
RESX, RESY = 1024, 768


# --- the scene -------------------------------------------------------------------------------

class Icon_Saluto(DialogIcon):
    name = ""


class Icon_Domanda(DialogIcon):
    name = ""


class Icon_Oggetti(DialogIcon):
    name = ""


class Icon_Addio(DialogIcon):
    name = ""


class Corda(InventoryItem):
    name = "Corda"


class Chiave(InventoryItem):
    name = "Chiave"


class Rampino(InventoryItem):
    name = "Rampino"


class Uncino(InventoryItem):
    name = "Uncino"

    def _Lega(self, other):
        self.ch.Say("Lego la corda all'uncino.")
        inventory = self.inventory
        inventory.Remove(Uncino)
        inventory.Remove(Corda)
        inventory.Add(Rampino, None)
        print("[Play] combined: Uncino + Corda = Rampino")

    Combine = {Corda: _Lega}


class DialogGuida(Dialog):
    """The guide: a greeting, then objects on request (a nested selection)."""

    def OnInit(self):
        self.visite = 0

    def Saluto(self):
        self.Guida.Say("Benvenuto nella vetrina! Chiedimi pure degli oggetti.")
        self.SetCondition("salutato")

    def Oggetti(self):
        self.Guida.Say("Quale oggetto vuoi?")
        self.DoSelection(self.SceltaOggetti)

    def DaiCorda(self):
        self.Guida.Say("Ecco una corda.")
        self.mainch.AddInventory(Corda)

    def DaiUncino(self):
        self.Guida.Say("Ecco un uncino.")
        self.mainch.AddInventory(Uncino)

    def DaiChiave(self):
        self.Guida.Say("Ecco una chiave.")
        self.mainch.AddInventory(Chiave)

    def Basta(self):
        self.Guida.Say("Come vuoi.")

    def Addio(self):
        self.Guida.Say("A presto!")
        self.Jump("exit")

    SceltaOggetti = [
        "SceltaOggetti",
        Dialog.Sentence("Una corda", DaiCorda, autoRemove=True, icon=Icon_Domanda),
        Dialog.Sentence("Un uncino", DaiUncino, autoRemove=True, icon=Icon_Domanda),
        Dialog.Sentence("Una chiave", DaiChiave, autoRemove=True, icon=Icon_Domanda),
        Dialog.Sentence("Basta cosi'", Basta, endSelection=True, icon=Icon_Saluto),
        Dialog.Sentence("Addio", Addio, icon=Icon_Addio)]

    Principale = [
        "Principale",
        Dialog.Sentence("Salve", Saluto, autoRemove=True, icon=Icon_Saluto),
        Dialog.Sentence("Gli oggetti", Oggetti, condition="salutato", icon=Icon_Oggetti),
        Dialog.Sentence("Addio", Addio, icon=Icon_Addio)]

    def DialogGuida(self):
        self.visite += 1
        self.DoSelection(self.Principale)


class Visitatore(SpeakerWithInventory):
    name = "Visitatore"
    font_color = (255, 255, 255)
    random_refuses = [("Non funziona.", "", None)]

    def __init__(self, game):
        SpeakerWithInventory.__init__(self, game, inventory=game.CreateInventory())
        self.SetTextPosition((RESX // 2, 600))


class Guida(Speaker):
    name = "Guida"
    font_color = (255, 220, 120)

    def __init__(self, game):
        Speaker.__init__(self, game)
        self.SetTextPosition((RESX // 2, 260))


class Lampada(Item):
    name = "Lampada"
    editor_name = "lamp"
    verbs = [("Talk", None, None), ("Examine", None, None)]
    OnExamine = "Una lampada che lampeggia: ci abita la guida."

    def OnTalk(self):
        game = self.game
        dialog = game.GetDialog(DialogGuida)
        dialog.AddCharacter(game.guida)
        dialog.PlaySequence("DialogGuida", game.main_character)


class Sala(Location):
    filename = "Locations/Showcase.loc"
    items = [Lampada]


class PlayMouse(Mouse):
    filename = "Data/mouse.itm"
    font = "TESTO"


class PlayShowcase(PlayingGame):
    optionsclass = Options
    fonts = FONTS
    default_font = "TESTO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = PlayMouse
    consolemanager = None
    SaveText = "Gioco salvato"
    inventory = {"file": "Data/inventory.aoj", "gridx": 100, "gridy": 100, "bkgsize": 100,
                 "center": True, "multiline": True, "maxicons": 8, "font": "TESTO",
                 "fontplace": 1, "space": 10}
    # The icon row is at the bottom: the hovered icon's name goes over the pointer.
    dialog = {"file": "Data/dialog.aoj", "mode": 1, "width": 100, "height": 100,
              "center": True, "font": "TESTO", "space": 10}

    def __init__(self, music, **kwargs):
        PlayingGame.__init__(self, music, **kwargs)
        self.guida = None

    def run(self):
        self.BlackScreen()
        self.WaitFrameEnd()
        self.SetClearColor(24, 32, 64)
        self.SetMainCharacter(Visitatore(self))
        self.guida = Guida(self)
        self.LoadLocation(Sala, entrance=("start", None))
        self.FadeIn(None, 0.5)
        self.EnableInteraction()
        print("[Play] ready")


# --- the menu --------------------------------------------------------------------------------

class ShowcaseMenuLocation(MenuLocation):
    """The framework's menu location over the showcase's menu pictures."""
    filename = "Locations/Menu.loc"
    CLICK_SFX = None


class PlayMenu(MenuLocationGame):
    optionsclass = Options
    inventory = None
    dialog = None
    # The menu's own font names stand for the showcase's fonts.
    fonts = dict(FONTS, OGGETTI="Data/FontTitle.fnt", PARLATO="Data/FontText.fnt")
    default_font = "TESTO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = PlayMouse
    consolemanager = None
    menulocation = ShowcaseMenuLocation
    SaveFailedText = "Impossibile salvare la partita"


Game = PlayShowcase
MenuGame = PlayMenu
Music = None
