"""The playing game and the menu game as the boot loop drives them, so that a game supplies its
story and art, not the protocol between the two.

`PlayingGame`: the menu keys (Escape, F2 load page, F3 save page) while the player is free, the
hand-over to the menu with the save thumbnail, saving switched off during scenes, the visited
locations, the daytime plate, game timers that survive a save (a pending one fires right after
loading), and movies recorded in the watched list.

`MenuGameBase`: the return codes, the hand-back to the game, `SlotPages`, the mechanics of the
save and load pages (listing, saving, loading, deleting, typing a slot name, the thumbnails), and
`OptionsPage`, the options page's mechanics (toggles, bars, antialiasing, full screen: heard and
seen at once, kept on confirming, put back on cancelling).
"""
import functools
import os

import stackless

from Scripts.Engine import game as framework
from Scripts.Engine import Options, log, safe_pickle, savegame
from Scripts.Engine.startmenu import TakeMenuArguments
from Scripts.Engine.translation import Translation

__all__ = ["PlayingGame", "MenuGameBase", "SlotPages", "OptionsPage", "ReadWatchedMovies",
           "RecordWatchedMovie", "RecordsWatchedMovies", "EditSlotName"]

# Codes the menu hands to the boot loop.
BACK_TO_GAME, NEW_GAME, LOAD_GAME, GAME_SAVED, LEAVE, TORN_DOWN = 0, 1, 2, 3, 4, -1
# Codes the playing game hands to the menu.
MAIN_MENU, LOAD_PAGE, SAVE_PAGE, END_OF_GAME = 1, 2, 3, 4

MOVIES_FILE = "movies"
MOVIES_MAGIC = b"MOV1"
MAX_MOVIES_FILE = 1 << 20


# --- the watched-movies list ---------------------------------------------------------------

def ReadWatchedMovies(folder):
    """The names of the movies already watched; a missing or damaged file counts as none."""
    try:
        with open(os.path.join(folder, MOVIES_FILE), "rb") as f:
            data = f.read(MAX_MOVIES_FILE + 1)
        if len(data) > MAX_MOVIES_FILE or data[:4] != MOVIES_MAGIC:
            raise ValueError("not a movies file")
        movies = safe_pickle.loads(data[4:])
        if not isinstance(movies, list) or not all(isinstance(m, str) for m in movies):
            raise ValueError("not a list of names")
        return movies
    except Exception:
        log.Log("Movies file not found or invalid")
        return []


def RecordWatchedMovie(folder, filename):
    movies = ReadWatchedMovies(folder)
    if filename in movies:
        return
    movies.append(filename)
    try:
        savegame.WriteFile(os.path.join(folder, MOVIES_FILE),
                           MOVIES_MAGIC + safe_pickle.dumps(movies))
    except OSError:
        log.Warning("Cannot write movies file")


def _KeyEscape(game):
    game.KeyEscape()


def _KeyLoad(game):
    game.KeyLoad()


def _KeySave(game):
    game.KeySave()


class RecordsWatchedMovies(object):
    """For a Game: a movie played joins the watched-movies list unless `unlock_movie` is false."""

    def PlayMovie(self, filename, unlock_movie=True, *args, **kwargs):
        print("[Movies] filename: %s" % filename)
        result = framework.Game.PlayMovie(self, self._MovieToPlay(filename), *args, **kwargs)
        if unlock_movie:
            RecordWatchedMovie(self.GetDocumentPath(), filename)
        return result

    def _MovieToPlay(self, filename):
        """In development the high-resolution version, "hires" + "\\" + the name, where the
        game has one (a game without it plays its movies as named); the shipped game plays
        the name."""
        if self.bootfromexe or not self.engine.SearchFile("movies/hires/%s.wmv" % filename, False):
            return filename
        return "hires" + "\\" + filename


class PlayingGame(RecordsWatchedMovies, framework.Game):
    """The game the player plays.  Content subclasses set the class attributes of `Game` and
    `SaveText`, and write the start script `run`."""
    run_fields = {"game_timers": {}}        # the events of this run; saved by name below

    SaveText = "Game saved"
    # The methods a game timer may run: a save names them, so a file can only ask for these.
    timer_actions = ()
    key_actions = dict(framework.key_actions)
    key_actions.update({
        (27, 0): _KeyEscape,
        (113, 1): _KeyLoad,       # F2
        (114, 1): _KeySave,       # F3
    })

    def __init__(self, music, name=None, boot=True, version=None, translation=None,
                 options=None, engine=None, clock=None):
        if name is not None:
            self.name = name
        framework.Game.__init__(self, music, engine=engine, clock=clock)
        self.bootfromexe = boot
        self.version = version
        self.translation = translation if translation is not None else Translation(None)
        if options is not None:
            self.options = options
        self.returnvalue = 0
        self.locazioni_esplorate = []
        self.plate = "01"
        self.cansave = True
        self.game_timers = {}

    # -- the menu -----------------------------------------------------------------------------

    def StartMenu(self):
        if self.ininventory:
            self.OnInventoryOut()
        if self.mouse is not None:
            self.mouse.Reset()
        self.DisableInteraction()
        thumb = self.engine.GetThumb()
        # Only a picture of the slot's size can be saved (another resolution gives none).
        self.thumb = bytes(thumb) if thumb and len(thumb) == savegame.THUMB_SIZE else None
        ch = self.main_character
        for name in ("StopActions", "Stop"):
            if hasattr(ch, name):
                getattr(ch, name)()

    def _CanFade(self):
        return getattr(self, "fadefile", None) is not None

    def ExitToMenu(self, retval):
        """Runs in a tasklet of its own: it stays in the game's context while the menu runs and
        brings the game back when the menu returns to it."""
        self.StartMenu()
        if retval != END_OF_GAME and self._CanFade():
            self.FadeOut(None)
        self.BlackScreen()
        loc = self.current_location
        self.TriggerMusicEvent("CHANGE_LOCATION", type(loc).__name__ if loc is not None else None,
                               "Menu")
        self.run = False
        self.returnvalue = retval
        self.DisableInteraction()
        self.WaitFrameEnd()
        # Back from the menu.
        loc = self.current_location
        self.TriggerMusicEvent("CHANGE_LOCATION", "Menu",
                               type(loc).__name__ if loc is not None else None)
        ch = self.main_character
        if hasattr(ch, "CheckSoundMapVolume"):
            ch.CheckSoundMapVolume()
        music = self.bMuse
        if music is not None:
            if loc is not None and hasattr(loc, "SetObjectSoundVolume"):
                loc.SetObjectSoundVolume(music.sfxvolume)
            if hasattr(self, "SetSfxVolume"):
                self.SetSfxVolume(music.sfxvolume)
        if self._CanFade():
            self.FadeIn(None)
        else:
            self.fade = None
        self.EnableInteraction()

    def GameSaved(self):
        if self.default_font is not None:
            self.WriteMessage(self.SaveText)

    def IsMenuAvailable(self):
        ch = self.main_character
        doing = getattr(ch, "IsDoingAction", None)
        if doing is not None and doing():
            return False
        return self.IsInteractionEnabled() and self.cansave

    def EndGame(self):
        self.ExitToMenu(END_OF_GAME)

    def KeyEscape(self):
        if self.IsMenuAvailable():
            stackless.tasklet(self.ExitToMenu)(MAIN_MENU)
        else:
            framework.Game.KeyEscape(self)

    def KeyLoad(self):
        if self.IsMenuAvailable():
            stackless.tasklet(self.ExitToMenu)(LOAD_PAGE)

    def KeySave(self):
        if self.IsMenuAvailable():
            stackless.tasklet(self.ExitToMenu)(SAVE_PAGE)

    def NoBkgMusic(self):
        self.TriggerMusicEvent("NO_BKG_MUSIC")

    def EnableSave(self):
        self.cansave = True

    def DisableSave(self):
        self.cansave = False

    # -- progress -----------------------------------------------------------------------------

    def LoadLocation(self, loc_class, *args, **kwargs):
        loc = framework.Game.LoadLocation(self, loc_class, *args, **kwargs)
        name = loc_class.__name__
        if name not in self.locazioni_esplorate:
            self.locazioni_esplorate.append(name)
        return loc

    def VisitatoLocazione(self, name):
        return name in self.locazioni_esplorate

    def SetPlate(self, plate):
        self.plate = plate
        self.OnPlate(plate)

    def OnPlate(self, plate):
        """The game's own reaction to a new daytime plate (its background music)."""

    def Plate(self):
        return self.plate

    # -- game timers --------------------------------------------------------------------------

    def StartTimer(self, name, seconds, method):
        """After `seconds` the game's method named `method` runs.  A save keeps pending timers
        by name; after loading they fire at once (their tasklets cannot be saved)."""
        if method not in self.timer_actions:
            raise RuntimeError("Timer '%s': '%s' is not one of the game's timer_actions"
                               % (name, method))
        self.ResetTimer(name)
        event = self.ScheduleEvent(seconds, functools.partial(self._FireTimer, name, method))
        self.game_timers[name] = (method, event)

    def ResetTimer(self, name):
        entry = self.game_timers.pop(name, None)
        if entry is not None:
            entry[1].Kill()

    def IsTimerRunning(self, name):
        entry = self.game_timers.get(name)
        return entry is not None and not entry[1].IsKilled()

    def _FireTimer(self, name, method):
        self.game_timers.pop(name, None)
        getattr(self, method)()

    def SavedState(self, state):
        state = framework.Game.SavedState(self, state)
        state["SAVESTATE_timers"] = sorted((name, entry[0])
                                           for name, entry in self.game_timers.items()
                                           if not entry[1].IsKilled())
        return state

    def OnGameLoaded(self):
        pending = self.__dict__.pop("SAVESTATE_timers", [])
        self.game_timers = {}
        for name, method in pending:
            if not (isinstance(name, str) and method in self.timer_actions):
                raise savegame.SaveGameError("the save names an unknown timer action %r"
                                             % (method,))
            self.StartTimer(name, 0, method)
        self.cansave = True


# --- the menu ------------------------------------------------------------------------------

def EditSlotName(name, key, fkey, fits, supported):
    """One key of slot-name typing: (new name, "typing" | "accept" | "cancel").  `fits(text)`
    tells whether the text is narrow enough, `supported(code)` whether the font has the
    character."""
    if not key or fkey:
        return name, "typing"
    if key == 27:
        return name, "cancel"
    if key == 8:
        return name[:-1], "typing"
    if key == 13:
        return name, ("accept" if name else "typing")
    if key == 32:
        return (name + " " if name else name), "typing"
    if key < 32 or key > 255:
        return name, "typing"
    ch = bytes([key]).decode(savegame.NAME_ENCODING, errors="replace")
    if ch != "\ufffd" and supported(key) and fits(name + ch):
        return name + ch, "typing"
    return name, "typing"


class SlotPages(object):
    """The save and load pages' mechanics over the slot files of the game's folder."""

    NAME_WIDTH = 170        # pixels a slot name may take
    NAME_FONT = None        # the font names are typed in (None: the menu's default font)

    def __init__(self, menu):
        self.menu = menu

    def Folder(self):
        return self.menu.GetDocumentPath()

    def Path(self, number):
        return savegame.SlotPath(self.Folder(), number)

    def ListPage(self, page):
        """[(slot number, file, name or None, thumbnail or None)] of the page (from 0)."""
        rows = []
        for i in range(savegame.SLOTS_PER_PAGE):
            number = savegame.SlotNumber(page, i)
            path = self.Path(number)
            name, thumb = (savegame.ReadSlotNameThumb(path) if os.path.exists(path)
                           else (None, None))
            rows.append((number, path, name, thumb))
        return rows

    def Thumbnail(self, thumb):
        """The slot's picture, a standalone item of 204 x 153 pixels; None without thumbnail."""
        if not thumb:
            return None
        return self.menu.engine.cStandaloneItem(thumb, savegame.THUMB_W, savegame.THUMB_H)

    def IsOccupied(self, number):
        return savegame.ReadSlotNameThumb(self.Path(number))[0] is not None

    def Save(self, number, name):
        """Saves the playing game in the slot; False (and the old slot kept) on failure."""
        game = self.menu.realgame
        return bool(game.Save(self.Path(number), name))

    def Load(self, number):
        """Hands the slot's file to the boot loop (return code 2) when the slot holds a save."""
        if not self.IsOccupied(number):
            return False
        self.menu.file = self.Path(number)
        self.menu.ExitMenu(LOAD_GAME)
        return True

    def Delete(self, number):
        try:
            os.remove(self.Path(number))
        except FileNotFoundError:
            return False
        return True

    # -- typing a name ------------------------------------------------------------------------

    def _Fits(self, text):
        engine = self.menu.engine
        font = self.NAME_FONT or self.menu.default_font
        if font is None:
            return len(text) <= 20
        return engine.WriteText(font, text).GetWidth() < self.NAME_WIDTH

    def _Supported(self, code):
        engine = self.menu.engine
        font = self.NAME_FONT or self.menu.default_font
        if font is None:
            return True
        return bool(engine.IsCharacterSupported(font, code))

    def TypeName(self, name="", shown=None):
        """Reads keys tick by tick until Enter (the name) or Escape (None).  `shown(text)` is
        told the name with its trailing "_" after every change."""
        menu = self.menu
        engine = menu.engine
        menu.ProcessKeyEnabled = False
        try:
            if shown is not None:
                shown(name + "_")
            while True:
                key = engine.KeyPressed()
                fkey = engine.IsFKey() if key else False
                if key:
                    engine.ResetKeyPressed()
                before = name
                name, state = EditSlotName(name, key, fkey, self._Fits, self._Supported)
                if state == "cancel":
                    return None
                if state == "accept":
                    return name
                if name != before and shown is not None:
                    shown(name + "_")
                menu.WaitFrameEnd()
        finally:
            menu.ProcessKeyEnabled = True
            engine.ClearKeyPressed()


class OptionsPage(object):
    """The options page's mechanics.  The player edits a working copy of the options; volumes,
    antialiasing and full screen take effect at once so that they can be judged; `Confirm`
    keeps and saves them, `Cancel` puts the stored ones back, `Reset` stores the defaults."""

    TOGGLES = ("music", "sfx", "dubbing", "subtitles", "inventorylock", "inventoryscroll",
               "dialogscroll", "inventorypos")
    # key -> (lowest, highest, step)
    BARS = {"musicvol": (0.0, 1.0, 0.01), "sfxvol": (0.0, 1.0, 0.01),
            "dubbingvol": (0.0, 1.0, 0.01), "speechspeed": (1, 100, 1)}
    BAR_X, BAR_LENGTH = 169, 653
    # Progress kept in the options file, not a setting: a reset leaves it alone.
    NOT_SETTINGS = ("entrance_dialog",)

    def __init__(self, menu):
        self.menu = menu
        self.values = None          # the working copy while the page is open
        self.fullscreen = None      # the display mode when the page was opened

    def IsOpen(self):
        return self.values is not None

    def _Options(self):
        return self.menu.options

    def Open(self):
        self.values = dict(self._Options().values)
        # The stored flag need not be the display's mode (a windowed start, a failed switch,
        # F5 in the game): the page shows the mode the screen has, and a cancel goes back to it.
        engine = self.menu.engine
        self.fullscreen = bool(engine.IsFullScreen())
        self.values["viewmode"] = self.fullscreen

    # -- editing ------------------------------------------------------------------------------

    def Toggle(self, key):
        if key not in self.TOGGLES:
            raise KeyError("%s is not a toggle of the options page" % key)
        value = self.values[key]
        self.values[key] = (1 - value) if key == "inventorypos" else (not value)
        self.Apply()
        return self.values[key]

    def _Snap(self, key, value):
        low, high, step = self.BARS[key]
        value = min(max(value, low), high)
        if isinstance(step, int):
            return int(round(value))
        return round(round(value / step) * step, 2)

    def SetBar(self, key, value):
        self.values[key] = self._Snap(key, value)
        self.Apply()
        return self.values[key]

    def Step(self, key, direction):
        """Moves a bar one step up (+1) or down (-1)."""
        return self.SetBar(key, self.values[key] + direction * self.BARS[key][2])

    def BarValue(self, key, x):
        """The value of the bar `key` with the pointer at screen column `x`."""
        low, high, _ = self.BARS[key]
        fraction = min(max((x - self.BAR_X) / float(self.BAR_LENGTH), 0.0), 1.0)
        return self._Snap(key, low + fraction * (high - low))

    def BarPosition(self, key):
        """The screen column of the bar's knob."""
        low, high, _ = self.BARS[key]
        return self.BAR_X + int(round((self.values[key] - low) / float(high - low)
                                      * self.BAR_LENGTH))

    def Percent(self, key):
        """The bar's value as the page shows it."""
        value = self.values[key]
        return "%d%%" % (int(round(value * 100)) if self.BARS[key][2] != 1 else value)

    def AntialiasModes(self):
        engine = self.menu.engine
        modes = list(engine.GetMultiSamplesList())
        return ["none"] + [m for m in modes if m != "none"]

    def CycleAntialias(self):
        modes = self.AntialiasModes()
        current = self.values["antialias"]
        index = modes.index(current) if current in modes else -1
        self.values["antialias"] = modes[(index + 1) % len(modes)]
        self._SetAntialias(self.values["antialias"])
        return self.values["antialias"]

    def SwitchFullScreen(self):
        """Switches the display; the stored flag follows what the display really did."""
        engine = self.menu.engine
        engine.SwitchFullScreen()
        self.values["viewmode"] = bool(engine.IsFullScreen())
        return self.values["viewmode"]

    # -- taking effect ------------------------------------------------------------------------

    def _SetAntialias(self, name):
        Options.ApplyAntialias(name, self.menu.engine)

    def _ApplyValues(self, values):
        music = self.menu.bMuse
        if music is not None and hasattr(music, "GetOptions"):
            music.GetOptions(values)
        else:
            volume = int(63 * values["sfxvol"]) if values["sfx"] else 0
            self.menu.engine.SetGlobalVolumeSfx(volume)

    def Apply(self):
        self._ApplyValues(self.values)

    def Confirm(self):
        """Keeps the edited options, saves them and closes the page."""
        options = self._Options()
        options.values = dict(self.values)
        options.Save()
        self.values = None
        self._ApplyValues(options.values)

    def Cancel(self):
        """Drops the edits and brings back what the stored options say."""
        options = self._Options()
        engine = self.menu.engine
        if self.values is not None and self.fullscreen is not None and \
                bool(engine.IsFullScreen()) != self.fullscreen:
            engine.SwitchFullScreen()
        if self.values is not None and self.values["antialias"] != options.values["antialias"]:
            self._SetAntialias(options.values["antialias"])
        self.values = None
        self._ApplyValues(options.values)

    def Reset(self):
        """The default settings, applied at once and saved (the display mode is left)."""
        defaults = dict(Options.DEFAULTS)
        for key in self.NOT_SETTINGS + ("viewmode",):
            defaults[key] = self.values[key]
        if defaults["antialias"] != self.values["antialias"]:
            self._SetAntialias(defaults["antialias"])
        self.values = defaults
        self.Apply()
        options = self._Options()
        options.values = dict(self.values)
        options.Save()


class MenuGameBase(framework.Game):
    """The menu of the boot loop.  Content subclasses draw the pages; `ExitMenu(code)` hands a
    code to the boot loop, `pages` holds the save and load mechanics."""

    SaveFailedText = "The game could not be saved"

    def __init__(self, music, boot=True, realgame=None, name=None, version=None,
                 translation=None, options=None, engine=None, clock=None):
        if name is not None:
            self.name = name
        framework.Game.__init__(self, music, engine=engine, clock=clock)
        TakeMenuArguments(self, boot, realgame, version, translation, options)
        self.returnvalue = BACK_TO_GAME
        self.pages = SlotPages(self)
        self.optionspage = OptionsPage(self)
        self.newgame = False
        self.exitaftersave = False

    def __getstate__(self):
        return {}       # the menu is never part of a save

    def ExitMenu(self, code):
        self.returnvalue = code
        self.run = False

    def ExitToGame(self):
        self.run = False
        self.DisableInteraction()
        self.WaitFrameEnd()
        if self._CanFade():
            self.FadeIn(None)
        self.EnableInteraction()
        self.engine.ClearKeyPressed()
        if self.mouse is not None:
            self.mouse.ResetClickStatus()

    def _CanFade(self):
        return getattr(self, "fadefile", None) is not None

    def SaveInSlot(self, number, name):
        """Saves the playing game; after success the menu closes with code 3 when it was
        opened for saving from the game, else says so.  A failure is said and not reported
        as a save."""
        if not self.pages.Save(number, name):
            self._Say(self.SaveFailedText)
            return False
        if self.exitaftersave:
            self.ExitMenu(GAME_SAVED)
        else:
            self._Say(getattr(self.realgame, "SaveText", "Game saved"))
        return True

    def _Say(self, text):
        if self.default_font is not None:
            self.WriteMessage(text, timer=1.0)
        else:
            print(text)

    def Initialize(self, menu):
        self.newgame = False
        self.exitaftersave = menu in (LOAD_PAGE, SAVE_PAGE)
        self.OnInitialize(menu)
        self.run = True
        self.engine.ClearKeyPressed()
        if self.mouse is not None:
            self.mouse.ResetClickStatus()

    def OnInitialize(self, menu):
        """The menu shows its main page (1), the load page (2) or the save page (3)."""

    def FreeAll(self):
        pass
