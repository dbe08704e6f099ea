"""The menu as a location: the main page's entries, the load and save pages, the options page,
the movies page and the rolling credits, each on a view of the menu's location file, driven by
the pointer (hover, click) and by keys.

The game's menu is a `MenuLocationGame` whose `menulocation` is a `MenuLocation` subclass that
names the file and, if it likes, changes texts, positions and colours (class attributes).  The
views it shows: "PauseGame" (main and options pages), "SaveGame" (slot pages), "Movies",
"Credits".

Keys: main page N new game, C load page, S save page, O options, X leave, Escape back to the
game.  Slot pages: 1-6 a slot, + and - the page, D then a slot deletes it, S or N answer a
question, Escape back.  Options: 1-4 music, effects, voices, subtitles, 5 antialiasing, 6 full
screen, + and - the music volume, M movies, Enter keeps, R defaults, Escape drops the edits.
"""
import stackless

from Scripts.Engine import game as framework
from Scripts.Engine import log, savegame
from Scripts.Engine.credits import RollingCredits
from Scripts.Engine.location import Location
from Scripts.Engine.playinggame import (MenuGameBase, ReadWatchedMovies, BACK_TO_GAME, NEW_GAME,
                                        LOAD_GAME, LEAVE, TORN_DOWN, MAIN_MENU, LOAD_PAGE,
                                        SAVE_PAGE, END_OF_GAME)

MENU_NONE, MENU_MAIN, MENU_LOAD, MENU_SAVE, MENU_OPTIONS, MENU_CREDITS, MENU_MOVIES, \
    MENU_LOGHI = range(8)

# The main page's entries: (source text, method of the menu location).
MAIN_ENTRIES = (("Continua", "Continue"), ("Nuova Partita", "NewGame"),
                ("Carica Partita", "OpenLoad"), ("Salva Partita", "OpenSave"),
                ("Opzioni", "OpenOptions"), ("Esci a Windows", "Quit"))


class Widget(object):
    """A text on a page: drawn every frame, hovered when the pointer is in its box, `action`
    run on a click."""

    def __init__(self, text, x, y, font, colour, hover=None, action=None, hotspot="center",
                 priority=5, translate=True):
        self.source = text
        self.translate = translate      # False: a text made of translated pieces, or a name
        self.text = None
        self.x, self.y = x, y
        self.font = font
        self.colour = colour
        self.hover = hover
        self.action = action
        self.hotspot = hotspot
        self.priority = priority
        self.hovered = False
        self.box = None

    def Make(self, menu):
        game = menu.game
        engine = game.engine
        t = (game.WriteText(self.font, self.source, 1000) if self.translate
             else game._EngineText(self.font, self.source, 1000, None))
        h = {"center": (engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER),
             "right-bottom": (engine.cText_HOTSPOT_RIGHT, engine.cText_HOTSPOT_BOTTOM),
             "left": (engine.cText_HOTSPOT_LEFT, engine.cText_HOTSPOT_CENTER)}[self.hotspot]
        t.SetHotspot(*h)
        t.SetPosition(int(self.x), int(self.y))
        t.SetPriority(self.priority)
        t.SetColor(*self.colour)
        w, hgt = t.GetWidth(), t.GetHeight()
        left = {"center": self.x - w / 2.0, "right-bottom": self.x - w, "left": self.x}
        top = {"center": self.y - hgt / 2.0, "right-bottom": self.y - hgt, "left": self.y - hgt / 2.0}
        self.box = (left[self.hotspot], top[self.hotspot], left[self.hotspot] + w,
                    top[self.hotspot] + hgt)
        self.text = t
        return self

    def Contains(self, pos):
        if self.box is None or pos is None:
            return False
        x0, y0, x1, y1 = self.box
        return x0 <= pos[0] < x1 and y0 <= pos[1] < y1

    def Update(self, pos):
        hovered = self.action is not None and self.hover is not None and self.Contains(pos)
        if hovered != self.hovered:
            self.hovered = hovered
            self.text.SetColor(*(self.hover if hovered else self.colour))
        self.text.Draw()


class Bar(object):
    """An options bar: a track `length` pixels long from `x`, the filled part, the value as a
    percentage after it."""

    def __init__(self, key, x, y, length, height=12):
        self.key = key
        self.x, self.y, self.length, self.height = x, y, length, height
        self.track = self.fill = None

    def Make(self, menu, fraction, colours):
        engine = menu.game.engine
        self.track = engine.cSolidRect()
        # (left, top, width, height)
        self.track.SetPosition(self.x, self.y, self.length, self.height)
        self.track.SetColor(*colours[0])
        self.track.SetPriority(6)
        self.fill = engine.cSolidRect()
        self.fill.SetPosition(self.x, self.y, int(round(fraction * self.length)), self.height)
        self.fill.SetColor(*colours[1])
        self.fill.SetPriority(5)
        return self

    def Contains(self, pos):
        return (pos is not None and self.x <= pos[0] < self.x + self.length
                and self.y - 6 <= pos[1] < self.y + self.height + 6)

    def Update(self, pos):
        self.track.Draw()
        self.fill.Draw()


class MenuLocation(Location):
    """The menu's location.  Every position, colour and text below is a class attribute a game
    may change; texts are source texts, translated when drawn."""

    filename = "Locations/Menu.loc"
    items = []                          # the pages are drawn, not items of the file
    ENTRY_POSITION = (0.5, 0.5)         # where the (absent) character would stand

    FONT = "OGGETTI"
    TEXT_FONT = "PARLATO"
    MAIN_ENTRIES = MAIN_ENTRIES
    MAIN_X, MAIN_Y, MAIN_STEP = 512, 200, 65
    GREY, WHITE = (100, 100, 100), (255, 255, 255)
    UNAVAILABLE = (50, 50, 50)          # an entry that cannot be chosen now
    CLICK_SFX = "Click"
    BUILD_CODE_POS = (1020, 780)
    BUILD_CODE_COLOUR = (255, 200, 0)

    MAIN_VIEW, SLOTS_VIEW, MOVIES_VIEW, CREDITS_VIEW = "PauseGame", "SaveGame", "Movies", "Credits"
    OPTIONS_VIEW = "PauseGame"
    TITLE_POS = (512, 50)
    LOAD_TITLE, SAVE_TITLE, MOVIES_TITLE, OPTIONS_TITLE = ("Carica partita", "Salva partita",
                                                         "Filmati", "Opzioni")
    SAVE_EMPTY, SAVE_OVER = "Salva partita", "Sovrascrivi partita"
    SAVED_TEXT = "Gioco Salvato"
    LOAD_TEXT = "Caricamento partita"
    OVERWRITE_QUESTION = "Sovrascrivere la partita %03d?"
    DELETE_QUESTION = "Cancellare la partita %03d?"
    QUIT_QUESTION = "Uscire dal gioco?"
    YES, NO = "Si", "No"
    DELETE, NEXT_PAGE, PREVIOUS_PAGE, BACK = "Cancella", ">>", "<<", "Indietro"
    SLOT_COLUMNS = (110, 410, 710)      # left edges of the thumbnails
    SLOT_ROWS = (130, 410)              # top edges

    # Options page: (option key, source text) of the toggles, then the bars.
    TOGGLES = (("music", "Musica"), ("sfx", "Effetti"), ("dubbing", "Voci"),
               ("subtitles", "Sottotitoli"))
    BARS = (("musicvol", "Volume musica"), ("sfxvol", "Volume effetti"),
            ("dubbingvol", "Volume voci"), ("speechspeed", "Velocita' del testo"))
    ON, OFF = "Si", "No"
    ANTIALIAS, FULLSCREEN = "Antialias", "Schermo intero"
    CONFIRM, DEFAULTS, CANCEL, MOVIES_BUTTON = "Conferma", "Predefinite", "Annulla", "Filmati"
    BAR_X, BAR_LENGTH = 169, 653
    BAR_COLOURS = ((60, 60, 60, 255), (255, 200, 0, 255))

    # The movies page: (movie file name, source text); shown when watched.
    MOVIES = ()
    CREDITS_MUSIC = "GloriaGospel"
    MENU_MUSIC = None                   # the radio music of the main page (None: none)
    CREDITS = ()                        # (source text, colour) lines of the rolling credits

    def __init__(self, game):
        Location.__init__(self, game)
        self.state = MENU_NONE
        self.widgets = []
        self.bars = []
        self.slotpage = 0
        self.deleting = False
        self.confirm = None             # (question, action on yes)
        self.busy = False               # a slot name is being typed
        self.typing = None              # (slot number, text shown)
        self.thumbs = {}
        self.pictures = []
        self.credits = None
        self.build = None

    def __getstate__(self):
        return {}                       # the menu is never part of a save

    entrances = {}                      # filled in below the class

    # -- the frame --------------------------------------------------------------------------

    def PointerPos(self):
        mouse = self.game.mouse
        if mouse is not None:
            return tuple(mouse.GetPos())
        engine = self.game.engine
        return (engine.MouseGetX(), engine.MouseGetY())

    def Update(self, frame_interval):
        Location.Update(self, frame_interval)
        pos = self.PointerPos()
        for w in self.widgets + self.bars:
            w.Update(pos)
        for p in self.pictures:
            p.Update(frame_interval)
        if self.credits is not None:
            self.credits.Update(frame_interval)
            if self.credits.IsFinished():
                self.credits = None
                self.Run(self.CreditsOver)
        if self.build is not None:
            self.build.Update(None)

    def MenuCallback(self, singleclick, doubleclick):
        """A click of the player: the hovered widget's action."""
        if not (singleclick or doubleclick) or self.busy:
            return
        pos = self.PointerPos()
        for w in list(self.widgets):
            if w.action is not None and w.Contains(pos):
                self.PlayClick()
                self.Run(w.action)
                return
        for bar in self.bars:
            if bar.Contains(pos):
                self.SetBar(bar.key, pos[0])
                return

    def Run(self, action, *args):
        """Actions wait for fades and frames: each runs in a tasklet of its own."""
        stackless.tasklet(action)(*args)

    def PlayClick(self):
        if self.game.bMuse is not None and self.CLICK_SFX:
            try:
                self.game.PlaySfx(self.CLICK_SFX)
            except RuntimeError as e:
                log.WarnOnce("menu click", "the menu's click effect: %s" % e)

    # -- drawing pages ----------------------------------------------------------------------

    def Say(self, text):
        print("[Menu] %s" % text)

    def _Widget(self, *args, **kwargs):
        return Widget(*args, **kwargs).Make(self)

    def _Page(self, state, view, widgets, bars=(), pictures=()):
        self.state = state
        if view is not None and self.cloc is not None:
            self.SetView(view)
        self.widgets = list(widgets)
        self.bars = list(bars)
        self.pictures = list(pictures)
        self.build = self._BuildCode()

    def _BuildCode(self):
        version = getattr(self.game, "version", None)
        if version is None:
            return None
        x, y = self.BUILD_CODE_POS
        engine = self.game.engine
        w = Widget(version.GetVersion(), x, y, self.TEXT_FONT, self.BUILD_CODE_COLOUR,
                   hotspot="right-bottom")
        # A build code is not a text to translate.
        t = engine.WriteText(self.TEXT_FONT, version.GetVersion(), 1000)
        t.SetHotspot(engine.cText_HOTSPOT_RIGHT, engine.cText_HOTSPOT_BOTTOM)
        t.SetPosition(int(x), int(y))
        t.SetColor(*self.BUILD_CODE_COLOUR)
        t.SetPriority(5)
        w.text = t
        w.box = (x - t.GetWidth(), y - t.GetHeight(), x, y)
        return w

    def GameRunning(self):
        return bool(getattr(self.game, "started", False))

    def ShowMain(self):
        self.deleting = False
        if self.confirm is not None:
            # Leaving asks first: the question and its two answers replace the entries.
            self._Page(MENU_MAIN, self.MAIN_VIEW, self._Question())
            self.game.EnableMenuPointer()
            self.Say("page main: asking")
            return
        widgets = []
        for i, (text, method) in enumerate(self.MAIN_ENTRIES):
            available = self.EntryAvailable(method)
            widgets.append(self._Widget(
                text, self.MAIN_X, self.MAIN_Y + i * self.MAIN_STEP, self.FONT,
                self.GREY if available else self.UNAVAILABLE, self.WHITE,
                getattr(self, method) if available else None))
        self._Page(MENU_MAIN, self.MAIN_VIEW, widgets)
        self.game.EnableMenuPointer()
        self.Say("page main")

    def EntryAvailable(self, method):
        if method in ("Continue", "OpenSave"):
            return self.GameRunning()
        return True

    # -- the main page's entries ------------------------------------------------------------

    def Continue(self):
        self.ExitMenu(BACK_TO_GAME)

    def NewGame(self):
        self.ExitMenu(NEW_GAME)

    def OpenLoad(self):
        self.ShowSlots(MENU_LOAD)

    def OpenSave(self):
        self.ShowSlots(MENU_SAVE)

    def OpenOptions(self):
        self.game.optionspage.Open()
        self.ShowOptions()

    def Quit(self):
        """Leaving the program asks first (the pointer or S/N, Escape is no)."""
        self.confirm = (self._T(self.QUIT_QUESTION), lambda: self.ExitMenu(LEAVE))
        self.Say("asking: %s" % self.QUIT_QUESTION)
        self.ShowMain()

    # -- leaving ----------------------------------------------------------------------------

    def ExitMenu(self, code):
        """Interaction off; fade to black (not when the menu is torn down); the load message
        for a load; the menu's graphics and sounds released; the code to the boot loop."""
        game = self.game
        game.DisableInteraction()
        if code != TORN_DOWN and game._CanFade() and \
                stackless.getcurrent() is not stackless.getmain():
            game.FadeOut(None)
            game.BlackScreen()
        if code == LOAD_GAME:
            game.GameLoading()
            if stackless.getcurrent() is not stackless.getmain():
                game.WaitFrameEnd()
        self.Release()
        game.HandBack(code)

    def Release(self):
        self.widgets, self.bars, self.pictures, self.thumbs = [], [], [], {}
        self.credits = None
        self.build = None
        self.state = MENU_NONE
        game = self.game
        if game.current_location is self:
            self.Exiting()
            game.current_location = None

    # -- Escape -----------------------------------------------------------------------------

    def EscPressed(self):
        if self.busy:
            return
        if self.confirm is not None:
            self.Answer(False)
        elif self.state == MENU_MAIN:
            if self.GameRunning():
                self.ExitMenu(BACK_TO_GAME)
        elif self.state in (MENU_LOAD, MENU_SAVE):
            if self.game.exitaftersave:
                self.ExitMenu(BACK_TO_GAME)
            else:
                self.ShowMain()
        elif self.state == MENU_OPTIONS:
            self.CancelOptions()
        elif self.state == MENU_CREDITS:
            self.credits = None
            self.CreditsOver()
        elif self.state == MENU_MOVIES:
            self.ShowOptions()

    # -- slot pages -------------------------------------------------------------------------

    def SlotCell(self, index):
        return self.SLOT_COLUMNS[index % 3], self.SLOT_ROWS[index // 3]

    def _Picture(self, number, thumb):
        cached = self.thumbs.get(number)
        if cached is not None and cached[0] == thumb:
            return cached[1]
        picture = self.game.pages.Thumbnail(thumb)
        if picture is not None:
            picture.SetPriority(5)
        self.thumbs[number] = (thumb, picture)
        return picture

    def ShowSlots(self, state=None):
        state = self.state if state is None else state
        if state != self.state:
            self.deleting = False
        saving = state == MENU_SAVE
        widgets = [self._Widget(self.SAVE_TITLE if saving else self.LOAD_TITLE,
                                self.TITLE_POS[0], self.TITLE_POS[1], self.FONT, self.WHITE)]
        pictures = []
        if self.confirm is not None:
            widgets += self._Question()
        else:
            for index, (number, _, name, thumb) in enumerate(
                    self.game.pages.ListPage(self.slotpage)):
                if self.typing is not None and self.typing[0] == number:
                    name = self.typing[1]
                    thumb = getattr(self.game.realgame, "thumb", None)
                left, top = self.SlotCell(index)
                picture = self._Picture(number, thumb)
                if picture is not None:
                    picture.SetPosition(left, top, 0)
                    pictures.append(picture)
                centre = left + savegame.THUMB_W // 2
                occupied = name is not None
                label = "%03d   %s" % (number, name if occupied else
                                       (self._T(self.SAVE_EMPTY) if saving else "-"))
                act = None
                if not self.busy and (saving or occupied or self.deleting):
                    act = _SlotAction(self, index + 1)
                widgets.append(self._Widget(label, centre, top + savegame.THUMB_H + 25,
                                            self.TEXT_FONT,
                                            self.WHITE if occupied else self.GREY,
                                            (255, 255, 0), act, translate=False))
                if saving and occupied and not self.busy:
                    widgets.append(self._Widget(self.SAVE_OVER, centre,
                                                top + savegame.THUMB_H + 50, self.TEXT_FONT,
                                                self.GREY, self.WHITE, act))
            widgets += [
                self._Widget(self.PREVIOUS_PAGE, 60, 730, self.FONT, self.GREY, self.WHITE,
                             lambda: self.TurnPage(-1)),
                self._Widget("%d / %d" % (self.slotpage + 1, savegame.PAGES), 512, 730,
                             self.TEXT_FONT, self.WHITE, translate=False),
                self._Widget(self.NEXT_PAGE, 964, 730, self.FONT, self.GREY, self.WHITE,
                             lambda: self.TurnPage(1)),
                self._Widget(self.DELETE, 300, 730, self.FONT,
                             (255, 255, 0) if self.deleting else self.GREY, self.WHITE,
                             self.ToggleDelete),
                self._Widget(self.BACK, 724, 730, self.FONT, self.GREY, self.WHITE,
                             self.EscPressed)]
        self._Page(state, self.SLOTS_VIEW, widgets, pictures=pictures)
        self.Say("page %s %d" % ("save" if saving else "load", self.slotpage + 1))

    def TurnPage(self, direction):
        self.slotpage = (self.slotpage + direction) % savegame.PAGES
        self.ShowSlots()

    def ToggleDelete(self):
        self.deleting = not self.deleting
        self.ShowSlots()

    def ChooseSlot(self, index):
        pages = self.game.pages
        number = savegame.SlotNumber(self.slotpage, index - 1)
        if self.deleting:
            self.deleting = False
            if pages.IsOccupied(number):
                self.Ask(self._T(self.DELETE_QUESTION) % number, lambda: self._Delete(number))
            else:
                self.ShowSlots()
        elif self.state == MENU_LOAD:
            if pages.IsOccupied(number):
                self.Say("loading slot %d" % number)
                self.game.file = pages.Path(number)
                self.ExitMenu(LOAD_GAME)
        elif self.state == MENU_SAVE:
            if pages.IsOccupied(number):
                self.Ask(self._T(self.OVERWRITE_QUESTION) % number,
                         lambda: self.SaveInSlot(number))
            else:
                self.SaveInSlot(number)

    def _Question(self):
        """The widgets of the open yes/no question."""
        return [self._Widget(self.confirm[0], 512, 330, self.TEXT_FONT, self.WHITE,
                             translate=False),
                self._Widget(self.YES, 432, 400, self.FONT, self.GREY, self.WHITE,
                             lambda: self.Answer(True)),
                self._Widget(self.NO, 592, 400, self.FONT, self.GREY, self.WHITE,
                             lambda: self.Answer(False))]

    def Ask(self, question, action):
        """`question`: a source text with the slot's number, e.g. OVERWRITE_QUESTION."""
        self.confirm = (question, action)
        self.Say("asking: %s" % question)
        self.ShowSlots()

    def Answer(self, yes):
        if self.confirm is None:
            return
        question, action = self.confirm
        self.confirm = None
        self.Say("answered %s: %s" % ("yes" if yes else "no", question))
        if yes:
            action()
        if not self.busy and self.state in (MENU_LOAD, MENU_SAVE) and self.game.run:
            self.ShowSlots()
        elif not yes and self.state == MENU_MAIN:
            self.ShowMain()

    def _Delete(self, number):
        deleted = self.game.pages.Delete(number)
        self.Say("slot %d %s" % (number, "deleted" if deleted else "NOT deleted"))

    def SaveInSlot(self, number):
        game = self.game
        self.busy = True
        try:
            self.typing = (number, "_")
            self.ShowSlots()
            name = game.pages.TypeName("", _Typed(self, number))
            self.typing = None
            if name is None:
                self.ShowSlots()
                return
            saved = game.SaveInSlot(number, name)
            self.Say("slot %d %s: %s" % (number, "saved" if saved else "NOT saved", name))
        finally:
            self.busy = False
            self.typing = None
        if game.run and self.state == MENU_SAVE:
            self.ShowSlots()


    # -- options ----------------------------------------------------------------------------

    def ShowOptions(self):
        page = self.game.optionspage
        values = page.values
        widgets = [self._Widget(self.OPTIONS_TITLE, self.TITLE_POS[0], self.TITLE_POS[1],
                                self.FONT, self.WHITE)]
        y = 120
        for key, text in self.TOGGLES:
            widgets.append(self._Widget("%s: %s" % (self._T(text), self._T(
                self.ON if values[key] else self.OFF)), self.BAR_X, y, self.TEXT_FONT,
                self.GREY, self.WHITE, _Toggle(self, key), hotspot="left", translate=False))
            y += 40
        widgets.append(self._Widget("%s: %s" % (self._T(self.ANTIALIAS), values["antialias"]),
                                    self.BAR_X, y, self.TEXT_FONT, self.GREY, self.WHITE,
                                    self.CycleAntialias, hotspot="left", translate=False))
        y += 40
        widgets.append(self._Widget("%s: %s" % (self._T(self.FULLSCREEN), self._T(
            self.ON if values["viewmode"] else self.OFF)), self.BAR_X, y, self.TEXT_FONT,
            self.GREY, self.WHITE, self.SwitchFullScreen, hotspot="left", translate=False))
        y += 50
        bars = []
        for key, text in self.BARS:
            widgets.append(self._Widget("%s  %s" % (self._T(text), page.Percent(key)),
                                        self.BAR_X, y, self.TEXT_FONT, self.WHITE,
                                        hotspot="left", translate=False))
            low, high, _ = page.BARS[key]
            fraction = (values[key] - low) / float(high - low)
            bars.append(Bar(key, self.BAR_X, y + 18, self.BAR_LENGTH).Make(
                self, fraction, self.BAR_COLOURS))
            y += 60
        for x, text, action in ((169, self.MOVIES_BUTTON, self.ShowMovies),
                                (400, self.CONFIRM, self.ConfirmOptions),
                                (620, self.DEFAULTS, self.ResetOptions),
                                (822, self.CANCEL, self.CancelOptions)):
            widgets.append(self._Widget(text, x, 730, self.FONT, self.GREY, self.WHITE, action))
        self._Page(MENU_OPTIONS, self.OPTIONS_VIEW, widgets, bars)

    def _T(self, text):
        return self.game._Translate(text)[0]

    def OptionsAction(self, action):
        page = self.game.optionspage
        action()
        if page.IsOpen() and self.state == MENU_OPTIONS:
            self.ShowOptions()

    def Toggle(self, key):
        self.OptionsAction(lambda: self.game.optionspage.Toggle(key))

    def CycleAntialias(self):
        self.OptionsAction(self.game.optionspage.CycleAntialias)

    def SwitchFullScreen(self):
        self.OptionsAction(self.game.optionspage.SwitchFullScreen)

    def SetBar(self, key, x):
        page = self.game.optionspage
        self.OptionsAction(lambda: page.SetBar(key, page.BarValue(key, x)))

    def StepBar(self, key, direction):
        self.OptionsAction(lambda: self.game.optionspage.Step(key, direction))

    def ConfirmOptions(self):
        self.game.optionspage.Confirm()
        self.Say("options kept")
        self.ShowMain()

    def CancelOptions(self):
        self.game.optionspage.Cancel()
        self.Say("options dropped")
        self.ShowMain()

    def ResetOptions(self):
        self.OptionsAction(self.game.optionspage.Reset)

    # -- movies -----------------------------------------------------------------------------

    def WatchedMovies(self):
        watched = set(m.upper() for m in ReadWatchedMovies(self.game.GetDocumentPath()))
        return [(name, text) for name, text in self.MOVIES if name.upper() in watched]

    def ShowMovies(self):
        widgets = [self._Widget(self.MOVIES_TITLE, self.TITLE_POS[0], self.TITLE_POS[1],
                                self.FONT, self.WHITE)]
        for i, (name, text) in enumerate(self.WatchedMovies()):
            widgets.append(self._Widget(text, 512, 150 + 50 * i, self.TEXT_FONT, self.GREY,
                                        self.WHITE, _Movie(self, name)))
        widgets.append(self._Widget(self.BACK, 512, 730, self.FONT, self.GREY, self.WHITE,
                                    self.ShowOptions))
        self._Page(MENU_MOVIES, self.MOVIES_VIEW, widgets)

    def PlayMovie(self, name):
        self.Say("movie %s" % name)
        self.game.PlayMovie(name, False)

    # -- credits ----------------------------------------------------------------------------

    def ShowCredits(self):
        self._Page(MENU_CREDITS, self.CREDITS_VIEW, [])
        self.game.DisableMenuPointer()
        music = self.game.bMuse
        if music is not None and self.CREDITS_MUSIC:
            music.PlayMusic("BKG", self.CREDITS_MUSIC)
        self.credits = RollingCredits(self.game, self.CREDITS)
        self.Say("page credits")

    def CreditsOver(self):
        music = self.game.bMuse
        if music is not None and self.MENU_MUSIC:
            music.PlayMusic("BKG", self.MENU_MUSIC)
        self.ShowMain()

    # -- keys -------------------------------------------------------------------------------

    def MenuKey(self, key):
        if self.busy:
            return
        if self.confirm is not None:
            if key in ("s", "n"):
                self.Answer(key == "s")
            return
        if self.state == MENU_MAIN:
            action = {"n": "NewGame", "c": "OpenLoad", "s": "OpenSave", "o": "OpenOptions",
                      "x": "Quit"}.get(key)
            if action is not None and self.EntryAvailable(action):
                getattr(self, action)()
        elif self.state in (MENU_LOAD, MENU_SAVE):
            if key in ("+", "-"):
                self.TurnPage(1 if key == "+" else -1)
            elif key == "d":
                self.ToggleDelete()
            elif key in "123456" and len(key) == 1:
                self.ChooseSlot(int(key))
        elif self.state == MENU_OPTIONS:
            toggles = {"1": "music", "2": "sfx", "3": "dubbing", "4": "subtitles"}
            if key in toggles:
                self.Toggle(toggles[key])
            elif key == "5":
                self.CycleAntialias()
            elif key == "6":
                self.SwitchFullScreen()
            elif key in ("+", "-"):
                self.StepBar("musicvol", 1 if key == "+" else -1)
            elif key == "r":
                self.ResetOptions()
            elif key == "m":
                self.ShowMovies()
            elif key == "enter":
                self.ConfirmOptions()

    # -- entrances --------------------------------------------------------------------------

    def FirstStart(self):
        """The menu at the program's start (and after "Ricarica"): the main page."""
        self._Enter(self.ShowMain)

    def _Enter(self, show):
        game = self.game
        show()
        if game._CanFade() and stackless.getcurrent() is not stackless.getmain():
            game.FadeIn(None)
        else:
            game.fade = None
        game.EnableInteraction()
        if self.state == MENU_CREDITS:
            game.DisableMenuPointer()       # the pointer comes back with the main page


class _SlotAction(object):
    def __init__(self, menu, index):
        self.menu, self.index = menu, index

    def __call__(self):
        self.menu.ChooseSlot(self.index)


class _Typed(object):
    """Shows the slot name as it is typed (an object: no function waits in a tasklet's frame)."""

    def __init__(self, menu, number):
        self.menu, self.number = menu, number

    def __call__(self, text):
        self.menu.typing = (self.number, text)
        self.menu.ShowSlots()


class _Toggle(object):
    def __init__(self, menu, key):
        self.menu, self.key = menu, key

    def __call__(self):
        self.menu.Toggle(self.key)


class _Movie(object):
    def __init__(self, menu, name):
        self.menu, self.name = menu, name

    def __call__(self):
        self.menu.PlayMovie(self.name)


def _Entry(show):
    def enter(loc):
        loc._Enter(getattr(loc, show))
    return enter


def _EnterOptions(loc):
    loc.game.optionspage.Open()
    loc._Enter(loc.ShowOptions)


def _EnterFirst(loc):
    loc.FirstStart()


MenuLocation.entrances = {
    None: (MenuLocation.ENTRY_POSITION, None, _EnterFirst),
    "Ricarica": (MenuLocation.ENTRY_POSITION, None, _EnterFirst),
    "Main": (MenuLocation.ENTRY_POSITION, None, _Entry("ShowMain")),
    "Load": (MenuLocation.ENTRY_POSITION, None, lambda loc: loc._Enter(
        lambda: loc.ShowSlots(MENU_LOAD))),
    "Save": (MenuLocation.ENTRY_POSITION, None, lambda loc: loc._Enter(
        lambda: loc.ShowSlots(MENU_SAVE))),
    "Options": (MenuLocation.ENTRY_POSITION, None, _EnterOptions),
    "Fine": (MenuLocation.ENTRY_POSITION, None, _Entry("ShowCredits")),
}


def _MenuKey(key):
    def handler(menu):
        menu.MenuKey(key)
    return handler


def _Esc(menu):
    menu.EscPressed()


class MenuLocationGame(MenuGameBase):
    """A menu game shown through its `menulocation`.  Class attributes as for any game, plus
    `menulocation` and `LoadText`."""

    menulocation = MenuLocation
    LoadText = "Caricamento partita"

    key_actions = dict(framework.key_actions)
    key_actions.update({(27, 0): _Esc, (13, 0): _MenuKey("enter")})
    key_actions.update({(ch, 0): _MenuKey(ch) for ch in "ncsxdor+-m123456"})

    def __init__(self, music, **kwargs):
        MenuGameBase.__init__(self, music, **kwargs)
        self.started = False        # a game has been played

    def Menu(self):
        from Scripts.Engine.location import GetLocation
        return GetLocation(self, self.menulocation)

    def run(self):
        self.BlackScreen()
        self.WaitFrameEnd()
        self.LoadLocation(self.menulocation, keeplocation=True)

    def OnInitialize(self, menu):
        self.started = True
        entrance = {LOAD_PAGE: "Load", SAVE_PAGE: "Save", END_OF_GAME: "Fine"}.get(menu, "Main")
        stackless.tasklet(self._Open)(entrance)

    def _Open(self, entrance):
        self.BlackScreen()
        self.LoadLocation(self.menulocation, entrance=entrance)

    def MenuKey(self, key):
        loc = self.Menu()
        if loc is not None and self.current_location is loc and self.run:
            stackless.tasklet(loc.MenuKey)(key)

    def EscPressed(self):
        loc = self.Menu()
        if loc is not None and self.current_location is loc:
            stackless.tasklet(loc.EscPressed)()

    def InteractionCallback(self, singleclick, doubleclick):
        loc = self.current_location
        if isinstance(loc, MenuLocation):
            loc.MenuCallback(singleclick, doubleclick)

    def ExitMenu(self, code):
        """Leaves through the menu location's sequence when it is shown."""
        loc = self.Menu()
        if loc is not None and self.current_location is loc:
            loc.ExitMenu(code)
        else:
            self.HandBack(code)

    def HandBack(self, code):
        MenuGameBase.ExitMenu(self, code)

    def GameLoading(self):
        if self.default_font is not None and hasattr(self.engine, "WriteText"):
            self.WriteMessage(self.LoadText)

    def EnableMenuPointer(self):
        if self.mouse is not None:
            self.mouse.Show()

    def DisableMenuPointer(self):
        if self.mouse is not None:
            self.mouse.Hide()

    def FreeAll(self):
        loc = self.Menu()
        if loc is not None:
            loc.ExitMenu(TORN_DOWN)

    def Pause(self):
        pass
