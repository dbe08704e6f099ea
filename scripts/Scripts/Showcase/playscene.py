"""The showcase's play scene, a small game on the framework's playing-game layer: the showcase's
hall with its lamp, a guide to talk to through icons (with a nested selection that hands out
objects), an inventory strip whose rope and hook combine into a grapple, and a menu with save
and load pages.  Played with $KAVORIN_GAME=Scripts.Showcase.playscene.

Keys in the game: Escape menu, F2 load page, F3 save page.  In the menu: N new game, C load
page, S save page, 1-6 a slot of the page, Escape back (to the game from the main page),
X leave.  A slot name is typed and ended with Enter (Escape cancels).
"""
import stackless

from Scripts.Engine.character import SpeakerWithInventory, Speaker
from Scripts.Engine.dialog import Dialog, DialogIcon
from Scripts.Engine.inventory import InventoryItem
from Scripts.Engine.item import Item
from Scripts.Engine.location import Location
from Scripts.Engine.mouse import Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine import game as framework
from Scripts.Engine.playinggame import (MenuGameBase, PlayingGame, BACK_TO_GAME, NEW_GAME,
                                        LEAVE, LOAD_PAGE, SAVE_PAGE)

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

MAIN, LOAD, SAVE = "main", "load", "save"
TITLES = {MAIN: "Vetrina - menu", LOAD: "Carica partita", SAVE: "Salva partita"}


class MenuScreen(object):
    """The menu's texts, drawn every frame (a global item of the menu)."""

    def __init__(self, menu):
        self.menu = menu
        self.texts = []

    def Entering(self, location):
        pass

    def Show(self, lines):
        engine = self.menu.engine
        self.texts = []
        y = 120
        for i, (text, font, colour) in enumerate(lines):
            t = engine.WriteText(font, text, 900, engine.FORMAT_CENTER)
            t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
            t.SetPosition(RESX // 2, y)
            t.SetColor(*colour)
            t.SetPriority(5)
            self.texts.append(t)
            y += 90 if i == 0 else 50

    def Update(self, dt):
        for t in self.texts:
            t.Draw()


def _MenuKey(action):
    def handler(menu):
        menu.MenuKey(action)
    return handler


class PlayMenu(MenuGameBase):
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = FONTS
    default_font = "TESTO"
    fadefile = "Data/fades.gfx"
    default_shadow = None
    mouseclass = None
    consolemanager = None
    SaveFailedText = "Impossibile salvare la partita"

    key_actions = dict(framework.key_actions)
    key_actions.update({(27, 0): _MenuKey("back"), ("n", 0): _MenuKey("new"),
                        ("c", 0): _MenuKey("load"), ("s", 0): _MenuKey("save"),
                        ("x", 0): _MenuKey("leave")})
    key_actions.update({(str(n), 0): _MenuKey(n) for n in range(1, 7)})

    def __init__(self, music, **kwargs):
        MenuGameBase.__init__(self, music, **kwargs)
        self.page = MAIN
        self.started = False        # a game is being played
        self.busy = False           # a slot name is being typed
        self.screen = MenuScreen(self)
        self.RegisterGlobalItem(self.screen)

    def run(self):
        self.ShowPage(MAIN)

    def OnInitialize(self, menu):
        self.started = True
        self.ShowPage({LOAD_PAGE: LOAD, SAVE_PAGE: SAVE}.get(menu, MAIN))

    def ShowPage(self, page, typing=None):
        self.page = page
        grey, white, yellow = (150, 150, 160), (255, 255, 255), (255, 220, 120)
        lines = [(TITLES[page], "TITOLO", yellow)]
        if page == MAIN:
            lines += [("N  Nuova partita", "TESTO", white), ("C  Carica partita", "TESTO", white)]
            if self.started:
                lines += [("S  Salva partita", "TESTO", white),
                          ("Esc  Torna al gioco", "TESTO", white)]
            lines += [("X  Esci", "TESTO", white)]
        else:
            for number, _, name, _ in self.pages.ListPage(0):
                if typing is not None and typing[0] == number:
                    name = typing[1]
                lines.append(("%d   %03d   %s" % (number, number, name or "-"), "TESTO",
                              white if name else grey))
            lines.append(("Esc  Indietro", "TESTO", white))
        self.screen.Show(lines)
        print("[Menu] page %s" % page)

    def MenuKey(self, action):
        if self.busy:
            return
        if action == "back":
            if self.page != MAIN and not self.exitaftersave:
                self.ShowPage(MAIN)
            elif self.started:
                self.ExitMenu(BACK_TO_GAME)
        elif self.page == MAIN:
            if action == "new":
                self.ExitMenu(NEW_GAME)
            elif action == "load":
                self.ShowPage(LOAD)
            elif action == "save" and self.started:
                self.ShowPage(SAVE)
            elif action == "leave":
                self.ExitMenu(LEAVE)
        elif isinstance(action, int):
            if self.page == LOAD:
                if self.pages.Load(action):
                    print("[Menu] loading slot %d" % action)
            elif self.page == SAVE:
                self.busy = True
                stackless.tasklet(self._SaveInSlot)(action)

    def _SaveInSlot(self, number):
        try:
            name = self.pages.TypeName("", lambda text: self.ShowPage(SAVE, (number, text)))
            if name is None:
                self.ShowPage(SAVE)
                return
            saved = self.SaveInSlot(number, name)
            print("[Menu] slot %d %s: %s" % (number, "saved" if saved else "NOT saved", name))
            if self.run:
                self.ShowPage(SAVE)
        finally:
            self.busy = False


Game = PlayShowcase
MenuGame = PlayMenu
Music = None
