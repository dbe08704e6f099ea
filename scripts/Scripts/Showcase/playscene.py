"""The showcase's play scene, a small game on the framework's playing-game layer: the showcase's
hall with its lamp, a guide to talk to through icons (with a nested selection that hands out
objects), an inventory strip whose rope and hook combine into a grapple, and a menu with save
and load pages.  Played with $KAVORIN_GAME=Scripts.Showcase.playscene.

Keys in the game: Escape menu, F2 load page, F3 save page.  In the menu: N new game, C load
page, S save page, O options, Escape back (to the game from the main page), X leave.  On the
slot pages: 1-6 a slot of the page, + and - the next and previous page, D then a slot deletes
it; deleting and overwriting ask first (S yes, N or Escape no).  A slot name is typed and ended
with Enter (Escape cancels).  On the options page: 1-4 music, effects, voices and subtitles on
or off, 5 the next antialiasing mode, 6 full screen, + and - the music volume, 7 and 8 the
speed of texts without a voice (slower, faster), Enter keeps, R the defaults, Escape drops the
changes.  X in the main menu asks before leaving.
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
from Scripts.Engine import savegame
from Scripts.Engine.playinggame import (MenuGameBase, OptionsPage, PlayingGame, BACK_TO_GAME,
                                        NEW_GAME, LEAVE, LOAD_PAGE, SAVE_PAGE)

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

MAIN, LOAD, SAVE, OPTIONS = "main", "load", "save", "options"
TITLES = {MAIN: "Vetrina - menu", LOAD: "Carica partita", SAVE: "Salva partita",
          OPTIONS: "Opzioni"}
# The six slots of a page: three columns of thumbnails on two rows, the name under each.
SLOT_COLUMNS = (110, 410, 710)         # left edges of the thumbnails
SLOT_ROWS = (130, 410)                 # top edges
GREY, WHITE, YELLOW = (150, 150, 160), (255, 255, 255), (255, 220, 120)


def SlotCell(index):
    """(left, top) of the thumbnail of entry `index` (from 0) of a page."""
    return SLOT_COLUMNS[index % 3], SLOT_ROWS[index // 3]


class MenuScreen(object):
    """The menu's texts, slot pictures and option bars, drawn every frame (a global item of
    the menu)."""

    def __init__(self, menu):
        self.menu = menu
        self.texts = []
        self.pictures = []
        self.bars = []

    def Entering(self, location):
        pass

    def Show(self, lines, pictures=(), bars=()):
        """`lines`: (text, font, colour) placed one under the other from the top, or with a
        fourth entry, the (x, y) of the text's centre.  `pictures`: standalone items, placed.
        `bars`: (line index, knob column) of the option bars drawn under those lines."""
        engine = self.menu.engine
        self.texts = []
        self.bars = []
        tops = {}
        y = 120
        for i, line in enumerate(lines):
            tops[i] = y
            text, font, colour = line[:3]
            t = engine.WriteText(font, text, 900, engine.FORMAT_CENTER)
            t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
            if len(line) > 3:
                t.SetPosition(*line[3])
            else:
                t.SetPosition(RESX // 2, y)
                y += 90 if i == 0 else 50
            t.SetColor(*colour)
            t.SetPriority(5)
            self.texts.append(t)
        self.pictures = list(pictures)
        for index, knob in bars:
            self.bars += self._Bar(tops[index] + 22, knob)

    def _Bar(self, y, knob):
        engine = self.menu.engine
        left, length = OptionsPage.BAR_X, OptionsPage.BAR_LENGTH
        track, mark = engine.cSolidRect(), engine.cSolidRect()
        track.SetPosition(left, y, left + length, y + 6)
        track.SetColor(90, 90, 110, 255)
        mark.SetPosition(knob - 4, y - 5, knob + 4, y + 11)
        mark.SetColor(*(YELLOW + (255,)))
        for rect in (track, mark):
            rect.SetPriority(5)
        return [track, mark]

    def Update(self, dt):
        for t in self.texts:
            t.Draw()
        for p in self.pictures:
            p.Update(dt)
        for bar in self.bars:
            bar.Draw()


def _MenuKey(action):
    def handler(menu):
        menu.MenuKey(action)
    return handler


def _OnOff(flag):
    return "si" if flag else "no"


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
    QuitText = "Uscire dal gioco?"

    key_actions = dict(framework.key_actions)
    key_actions.update({(27, 0): _MenuKey("back"), (13, 0): _MenuKey("enter")})
    key_actions.update({(ch, 0): _MenuKey(ch) for ch in "ncsxdor+-"})
    key_actions.update({(str(n), 0): _MenuKey(n) for n in range(1, 9)})

    def __init__(self, music, **kwargs):
        MenuGameBase.__init__(self, music, **kwargs)
        self.page = MAIN
        self.slotpage = 0           # the page of slots shown (from 0)
        self.started = False        # a game is being played
        self.busy = False           # a slot name is being typed
        self.deleting = False       # the next slot chosen is deleted
        self.confirm = None         # (question, action on yes) while a question is asked
        self.thumbs = {}            # slot number -> (thumbnail bytes, picture)
        self.screen = MenuScreen(self)
        self.RegisterGlobalItem(self.screen)

    def run(self):
        self.ShowPage(MAIN)

    def OnInitialize(self, menu):
        self.started = True
        self.ShowPage({LOAD_PAGE: LOAD, SAVE_PAGE: SAVE}.get(menu, MAIN))

    # -- drawing ------------------------------------------------------------------------------

    def _Picture(self, number, thumb):
        cached = self.thumbs.get(number)
        if cached is not None and cached[0] == thumb:
            return cached[1]
        picture = self.pages.Thumbnail(thumb)
        if picture is not None:
            picture.SetPriority(5)
        self.thumbs[number] = (thumb, picture)
        return picture

    def _SlotLines(self, typing):
        lines, pictures = [], []
        for index, (number, _, name, thumb) in enumerate(self.pages.ListPage(self.slotpage)):
            if typing is not None and typing[0] == number:
                name, thumb = typing[1], getattr(self.realgame, "thumb", None)
            left, top = SlotCell(index)
            picture = self._Picture(number, thumb)
            if picture is not None:
                picture.SetPosition(left, top, 0)
                pictures.append(picture)
            centre = left + savegame.THUMB_W // 2
            lines.append(("%d   %03d   %s" % (index + 1, number, name or "-"), "TESTO",
                          WHITE if name else GREY, (centre, top + savegame.THUMB_H + 25)))
        return lines, pictures

    def ShowPage(self, page, typing=None):
        if page != self.page:
            self.deleting = False
        self.page = page
        lines, pictures, bars = [(TITLES[page], "TITOLO", YELLOW)], [], []
        if self.confirm is not None:
            lines += [(self.confirm[0], "TESTO", WHITE), ("S  Si     N  No", "TESTO", WHITE)]
        elif page == MAIN:
            lines += [("N  Nuova partita", "TESTO", WHITE), ("C  Carica partita", "TESTO", WHITE)]
            if self.started:
                lines += [("S  Salva partita", "TESTO", WHITE)]
            lines += [("O  Opzioni", "TESTO", WHITE)]
            if self.started:
                lines += [("Esc  Torna al gioco", "TESTO", WHITE)]
            lines += [("X  Esci", "TESTO", WHITE)]
        elif page == OPTIONS:
            values = self.optionspage.values
            lines += [("1  Musica: %s" % _OnOff(values["music"]), "TESTO", WHITE),
                      ("2  Effetti: %s" % _OnOff(values["sfx"]), "TESTO", WHITE),
                      ("3  Voci: %s" % _OnOff(values["dubbing"]), "TESTO", WHITE),
                      ("4  Sottotitoli: %s" % _OnOff(values["subtitles"]), "TESTO", WHITE),
                      ("5  Antialias: %s" % values["antialias"], "TESTO", WHITE),
                      ("6  Schermo intero: %s" % _OnOff(values["viewmode"]), "TESTO", WHITE),
                      ("+ -  Volume musica: %s" % self.optionspage.Percent("musicvol"),
                       "TESTO", WHITE),
                      ("7 8  Velocita' del testo: %s" % self.SpeechSpeedText(), "TESTO", WHITE),
                      ("Invio  Conferma   R  Predefinite   Esc  Annulla", "TESTO", WHITE)]
            bars = [(7, self.optionspage.BarPosition("musicvol")),
                    (8, self.optionspage.BarPosition("speechspeed"))]
        else:
            lines[0] = (TITLES[page] + " - pagina %d/%d" % (self.slotpage + 1, savegame.PAGES),
                        "TITOLO", YELLOW, (RESX // 2, 60))
            slots, pictures = self._SlotLines(typing)
            lines += slots
            hint = ("Cancella: scegli lo slot (1-6)   D  Annulla" if self.deleting else
                    "+ -  Pagina   D  Cancella   Esc  Indietro")
            lines.append((hint, "TESTO", WHITE, (RESX // 2, 730)))
        self.screen.Show(lines, pictures, bars)
        print("[Menu] page %s" % (page if page in (MAIN, OPTIONS) else
                                  "%s %d" % (page, self.slotpage + 1)))

    # -- keys ---------------------------------------------------------------------------------

    def Ask(self, question, action):
        """Asks a yes/no question in place of the page; `action` runs on yes."""
        self.confirm = (question, action)
        print("[Menu] asking: %s" % question)
        self.ShowPage(self.page)

    def _Answer(self, action):
        question, yes = self.confirm
        if action in ("s", "n", "back"):
            self.confirm = None
            print("[Menu] answered %s: %s" % ("yes" if action == "s" else "no", question))
            if action == "s":
                yes()
            if not self.busy and self.run:
                self.ShowPage(self.page)

    def MenuKey(self, action):
        if self.busy:
            return
        if self.confirm is not None:
            self._Answer(action)
        elif self.page == OPTIONS:
            self._OptionsKey(action)
        elif action == "back":
            if self.page != MAIN and not self.exitaftersave:
                self.ShowPage(MAIN)
            elif self.started:
                self.ExitMenu(BACK_TO_GAME)
        elif self.page == MAIN:
            if action == "n":
                self.ExitMenu(NEW_GAME)
            elif action == "c":
                self.ShowPage(LOAD)
            elif action == "s" and self.started:
                self.ShowPage(SAVE)
            elif action == "o":
                self.optionspage.Open()
                self.ShowPage(OPTIONS)
            elif action == "x":
                self.Ask(self.QuitText, lambda: self.ExitMenu(LEAVE))
        else:
            self._SlotKey(action)

    def _SlotKey(self, action):
        if action in ("+", "-"):
            self.slotpage = (self.slotpage + (1 if action == "+" else -1)) % savegame.PAGES
            self.ShowPage(self.page)
        elif action == "d":
            self.deleting = not self.deleting
            self.ShowPage(self.page)
        elif isinstance(action, int):
            number = savegame.SlotNumber(self.slotpage, action - 1)
            if self.deleting:
                self.deleting = False
                if self.pages.IsOccupied(number):
                    self.Ask("Cancellare la partita %03d?" % number,
                             lambda: self._Delete(number))
                else:
                    self.ShowPage(self.page)
            elif self.page == LOAD:
                if self.pages.Load(number):
                    print("[Menu] loading slot %d" % number)
            elif self.page == SAVE:
                if self.pages.IsOccupied(number):
                    self.Ask("Sovrascrivere la partita %03d?" % number,
                             lambda: self._StartSaving(number))
                else:
                    self._StartSaving(number)

    def _Delete(self, number):
        deleted = self.pages.Delete(number)
        print("[Menu] slot %d %s" % (number, "deleted" if deleted else "NOT deleted"))

    def SpeechSpeedText(self):
        """The speech-speed bar's value as the page shows it; at 100 texts wait for a click."""
        page = self.optionspage
        text = page.Percent("speechspeed")
        return text + " (fino al clic)" if page.values["speechspeed"] >= 100 else text

    def _OptionsKey(self, action):
        page = self.optionspage
        toggles = {1: "music", 2: "sfx", 3: "dubbing", 4: "subtitles"}
        if action in (7, 8):
            page.Step("speechspeed", 1 if action == 8 else -1)
        elif action in toggles:
            page.Toggle(toggles[action])
        elif action == 5:
            page.CycleAntialias()
        elif action == 6:
            page.SwitchFullScreen()
        elif action in ("+", "-"):
            page.Step("musicvol", 1 if action == "+" else -1)
        elif action == "r":
            page.Reset()
        elif action in ("enter", "back"):
            if action == "enter":
                page.Confirm()
            else:
                page.Cancel()
            print("[Menu] options %s" % ("kept" if action == "enter" else "dropped"))
            self.ShowPage(MAIN)
            return
        else:
            return
        self.ShowPage(OPTIONS)

    def _StartSaving(self, number):
        self.busy = True
        stackless.tasklet(self._SaveInSlot)(number)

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
