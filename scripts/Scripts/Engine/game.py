"""The game object: owner of the game state, the pausable game clock and the frame loop.

The main tasklet runs the frame loop; every other activity of the game logic is a tasklet that
advances only during logic ticks (one `stackless.schedule()` from the main tasklet, ten per
second of game time).  Waiting is straight-line code calling `WaitFrameEnd()` or `Sleep()`.
"""
import os
import sys
import time
import weakref

import stackless

from Scripts.Engine import log, savegame
from Scripts.Engine.bMuse import Tasklet as MusicTasklet
from Scripts.Engine.binding import Engine as DefaultEngine, FrozenProgram
from Scripts.Engine.console import Console, ConsoleManager
from Scripts.Engine.dialog import DialogChoice
from Scripts.Engine.holder import EngineHolder, Savable
from Scripts.Engine.mouse import Interaction, Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine.services import GameServices, Message
from Scripts.Engine.tasklets import NewTasklets, QueueSnapshot, ScriptSkip, WarnUnsavableFrames
from Scripts.Engine.translation import Translation

__all__ = ["Game", "Timer", "FPSCounter", "QuitGameException", "ScriptSkip", "key_actions",
           "Load", "ReadSlotNameThumb", "DefaultEngine"]


class QuitGameException(Exception):
    """The player closed the window or asked to quit: leaves the frame loop and the boot loop."""


class Timer(Savable):
    """The game clock: seconds of game time, frozen while paused (pauses nest).

    `clock` is the process clock it reads (monotonic seconds); tests give their own."""
    clock = staticmethod(time.monotonic)

    def __init__(self, clock=None):
        if clock is not None:
            self.clock = clock
        self.starttime = self.clock()
        self.pausecount = 0

    def Read(self):
        if self.pausecount:
            return self.pausestart - self.starttime
        return self.clock() - self.starttime

    def PauseBegin(self):
        if self.pausecount == 0:
            self.pausestart = self.clock()
        self.pausecount += 1

    def PauseEnd(self):
        assert self.pausecount > 0, "Timer.PauseEnd without PauseBegin"
        self.pausecount -= 1
        if self.pausecount == 0:
            self.starttime += self.clock() - self.pausestart
            del self.pausestart

    # A save keeps the reading, not the process clock of the run that made it; no pause is
    # open after loading, since the tasklet that would have ended it is not saved.
    def __getstate__(self):
        return {"reading": self.Read()}

    def __setstate__(self, d):
        reading = d.get("reading") if type(d) is dict else None
        if type(reading) not in (int, float) or not 0 <= reading < 1e12:
            raise ValueError("the game clock's reading is not a time: %r" % (reading,))
        self.pausecount = 0
        self.reading = float(reading)
        self.starttime = self.clock() - self.reading

    def SetClock(self, clock):
        """Reads `clock` from now on, going on from the current reading."""
        reading = self.__dict__.pop("reading", None)     # just loaded: the saved reading
        if reading is None:
            reading = self.Read()
        self.clock = clock
        self.pausecount = 0
        self.__dict__.pop("pausestart", None)
        self.starttime = clock() - reading


class FPSCounter(object):
    """Frames per second of real time, shown in a corner in development mode."""

    def __init__(self, game):
        self.game = game
        self.frameCounter = 0
        self.lastSecond = game.timer.clock()
        self.text = None
        self.show = True
        self.fps = None

    def Show(self):
        self.show = True

    def Hide(self):
        self.show = False
        self.text = None

    def Toggle(self):
        if self.show:
            self.Hide()
        else:
            self.Show()

    def Update(self):
        self.frameCounter += 1
        now = self.game.timer.clock()
        if now - self.lastSecond >= 1.0:
            self.fps = self.frameCounter / (now - self.lastSecond)
            self.frameCounter = 0
            self.lastSecond = now
            if self.show:
                self.text = self._MakeText("FPS: %.1f" % self.fps)
        if self.show and self.text is not None:
            self.text.Draw()

    def _MakeText(self, s):
        engine = self.game.engine
        font = getattr(self.game, "default_font", None)
        if font is None:
            return None
        text = engine.WriteText(font, s)
        text.SetPosition(10, 10)
        text.SetPriority(0)
        return text


# --- key table ---------------------------------------------------------------------------
# (code, F-key flag) -> handler called with the game.  Codes with the flag are virtual-key
# codes, the others characters; subclasses copy the table and update it.

def KeyFPS(game):
    if not game.bootfromexe and game.fps is not None:
        game.fps.Toggle()


def KeyPause(game):
    game.KeyPause()


def KeyQuit(game):
    if game.bootfromexe:
        return
    if game.console is not None and game.console.IsShow():
        return
    raise QuitGameException()


def KeyFullscreen(game):
    game.KeyFullscreen()


def KeyScreenshot(game):
    game.KeyScreenshot()


def KeyEscape(game):
    game.KeyEscape()


def ShowConsole(game):
    if game.console is None:
        return
    if game.console.IsShow():
        game.console.Hide()
    else:
        game.console.Show()


key_actions = {
    ("f", 0): KeyFPS,
    ("p", 0): KeyPause,
    ("q", 0): KeyQuit,
    (116, 1): KeyFullscreen,      # F5
    (122, 1): KeyScreenshot,      # F11
    (27, 0): KeyEscape,
    ("\\", 0): ShowConsole,
}


# --- warnings for class attributes a game did not define ---------------------------------

def _NoPointer(game, error):
    """Once per program and cursor file (the menu and the playing game share it)."""
    import re
    reason = re.sub(r"^KAVORIN: [^:()]*\(\d+\): ", "", str(error).strip())
    if reason in _no_pointer_said:
        return
    _no_pointer_said.add(reason)
    log.Warning("the mouse could not be loaded: %s" % reason, game.engine)
    box = getattr(game.engine, "ShowErrorBox", None)
    if box is not None:
        box(game.name, "%s has no mouse pointer: %s\n\nThe game goes on, but nothing on the "
            "screen can be clicked." % (game.name, reason))


_no_pointer_said = set()


def _Missing(game, attr, text):
    if hasattr(game, attr):
        return False
    log.Log(text % type(game).__name__ if "%s" in text else text)
    return True


def _Screenshots(folder):
    try:
        return [n for n in os.listdir(folder) if n.startswith("sshot") and n.endswith(".bmp")]
    except OSError:
        return []


# The fields of one run of the program: engine objects, tasklets, the program's options and
# translation.  A save leaves them out; a new game and a loaded one start them from these
# values (`Game._NewRun`) and then fill in what the run gives them.
RUN_FIELDS = {"_engine": None, "bMuse": None, "options": None, "translation": None,
              "interaction": None, "interaction_tasklet": None, "mouse": None,
              "fade": None, "fps": None, "console": None, "consolemanager": None,
              "message": None, "skipping_tasklet": None, "start_script": None,
              "all_tasklets": [], "all_dubs": [], "items_sorted": []}


class Game(GameServices, EngineHolder):
    """Subclasses set `name` and their class attributes (see the warnings in the constructor)
    before calling `Game.__init__`."""

    # `thumb`, the picture a playing game keeps for its next save, is written beside the state.
    dropped_fields = tuple(RUN_FIELDS) + ("thumb",)
    run_fields = {"version": None}

    key_actions = key_actions
    PauseText = "Pause"
    # The question before leaving the game (AskToQuit) and the keys that answer yes.
    QuitQuestion = "Quit the game?   Y yes   N no"
    YesKeys = "y"
    # Shown for a moment after F11, with the file's name.
    ScreenshotText = "Screenshot saved: %s"
    ScreenshotFailedText = "The screenshot could not be saved"

    def __init__(self, musicSystem, engine=None, clock=None):
        # `engine` and `clock` stand in for the engine module and the process clock in tests.
        self._NewRun(engine)
        # Set first: the mouse, panel and console built below may reach the music manager.
        self.bMuse = musicSystem
        self.timer = Timer(clock)
        self.num_ticks_per_second = 10
        self.main_character = None
        self.all_locations = []
        self.all_global_items = []
        self.all_dialogs = []
        self.current_location = None
        self.interaction_tasklet = self.NewInteractionTasklet()
        self.bootfromexe = False
        self.collect = False
        self.keypressed = 0
        self.console_key = 0
        self.saved_loc_and_pos = []
        self.pause = False
        self.pause_enabled = True
        self.indialog = False
        self.ininventory = False
        self.ProcessKeyEnabled = True
        self.message = Message(self)

        if _Missing(self, "name",
                    "WARNING: Game does not have a 'name' defined, using default 'Adventure'"):
            self.name = "Adventure"

        optionsclass = getattr(self, "optionsclass", None)
        if _Missing(self, "optionsclass",
                    "WARNING: 'optionsclass' not specified in '%s', using default parameters"):
            optionsclass = Options
        self.options = optionsclass(self.GetDocumentPath())

        _Missing(self, "inventory", "WARNING: 'inventory' not specified in '%s'")
        self.inventory_parameters = getattr(self, "inventory", None)

        _Missing(self, "dialog", "WARNING: 'dialog' not specified in '%s'")
        dialog = getattr(self, "dialog", None)
        self.dialogchoice = DialogChoice(self, dialog) if dialog is not None else None

        _Missing(self, "fonts", "WARNING: 'fonts' not specified in '%s'")
        fonts = getattr(self, "fonts", None) or {}
        for fontname, fontfile in fonts.items():
            self.LoadFont(fontname, fontfile)

        _Missing(self, "fadefile",
                 "WARNING: 'fadefile' was not specified in '%s', "
                 "it will be impossible to use masked fades")
        if _Missing(self, "default_shadow",
                    "WARNING: 'default_shadow' not specified in '%s', "
                    "option lowres shadow will show nothing"):
            self.default_shadow = None
        if _Missing(self, "default_font",
                    "WARNING: 'default_font' not specified in '%s'. "
                    "Using the first available font"):
            self.default_font = next(iter(fonts), None)

        if _Missing(self, "mouseclass",
                    "WARNING: 'mouseclass' not specified in '%s', using default parameters"):
            mouseclass = Mouse
        else:
            mouseclass = self.mouseclass
        if mouseclass is not None:
            try:
                self.mouse = mouseclass(self)
            except RuntimeError as e:
                # A cursor file that does not load leaves the game without a mouse: the player
                # is told in a box (nothing on screen could be clicked), the log keeps why.
                _NoPointer(self, e)

        self.CreateConsole()

    def _NewRun(self, engine=None):
        """The fields of this run at their start values (a field set before `Game.__init__`
        is kept); the interaction facade, and `engine` when given."""
        for name, value in RUN_FIELDS.items():
            if self.__dict__.get(name) is None:
                self.__dict__[name] = list(value) if isinstance(value, list) else value
        if engine is not None:
            self._engine = engine
        self.interaction = Interaction(self)

    # -- engine ---------------------------------------------------------------------------

    @property
    def engine(self):
        engine = self.__dict__.get("_engine")
        return engine if engine is not None else DefaultEngine()

    def GetDocumentPath(self):
        return self.engine.GetDocumentPath(self.name)

    def CreateConsole(self):
        """The development console; the frozen game has none.  Its commands are the class
        attribute `consolemanager`, else the framework's; `consolemanager = None` turns it off."""
        self.console = None
        self.consolemanager = None
        if self.bootfromexe or FrozenProgram():
            return
        manager = getattr(type(self), "consolemanager", ConsoleManager)
        if manager is None:
            return
        self.consolemanager = manager()
        self.console = Console(self, self.consolemanager)

    def Collect(self):
        self.collect = True

    # -- saving and loading (the file: module savegame) ------------------------------------

    def Save(self, filename, name):
        """Writes the slot file; False (logged) when it could not, the old file kept."""
        try:
            savegame.SaveObject(filename, name, self.__dict__.get("thumb"), self)
        except savegame.SaveGameError as e:
            log.Warning("The game could not be saved: %s" % e, self.engine)
            return False
        return True

    def SavedState(self, state):
        # Weak references cannot be saved; the objects themselves keep their identity.
        state["all_global_items"] = [o for o in (r() for r in self.all_global_items)
                                     if o is not None]
        mouse = self.__dict__.get("mouse")
        state["SAVESTATE_mouse_class"] = type(mouse) if mouse is not None else None
        state["SAVESTATE_format"] = savegame.FORMAT
        return state

    def __setstate__(self, d):
        # Only the state: engine objects and tasklets come back in RebuildEngineObjects, once
        # the whole save has been read and checked.
        if type(d) is not dict:
            raise savegame.SaveGameError("the game state is not a dictionary")
        self.__dict__.update(d)

    def RebuildEngineObjects(self, engine=None, clock=None, options=None, translation=None,
                             before=None):
        """Brings a game read from a save back to life: the fields of this run, the mouse, the
        interaction tasklet, the locations and the global items.  Raises on failure; the
        caller kills what this made."""
        if clock is not None:
            self.timer.SetClock(clock)
        self.timer.__dict__.pop("reading", None)
        mouseclass = self.__dict__.pop("SAVESTATE_mouse_class", None)
        fmt = self.__dict__.pop("SAVESTATE_format", None)
        if fmt is None:
            raise savegame.SaveGameError("the save holds no game state")
        if type(fmt) is not int or fmt > savegame.FORMAT:
            raise savegame.SaveGameError("the save was made by a newer version of the game "
                                         "(state format %r)" % (fmt,))
        self._NewRun(engine)
        self.translation = translation if translation is not None else Translation(None)
        if options is None:
            optionsclass = getattr(type(self), "optionsclass", None) or Options
            options = optionsclass(self.GetDocumentPath())
        self.options = options
        self.message = Message(self)
        self.mouse = mouseclass(self) if mouseclass is not None else None
        # Joins the run queue with the game's first PopContext.
        self.interaction_tasklet = self.NewInteractionTasklet()
        self.all_tasklets.append(self.interaction_tasklet)
        self._RebuildLocations()
        self._RebuildGlobalItems()
        self._RebuildMainCharacter()
        self.CreateConsole()
        if self.mouse is not None:
            self.EnableInteraction()
        hook = getattr(self, "OnGameLoaded", None)
        if hook is not None:
            del hook
            self.OnGameLoaded()
        # What the restore started (background scripts, timers) runs in the loaded game's
        # context, from its first PopContext on.
        before = QueueSnapshot() if before is None else before
        for t in NewTasklets(before):
            t.remove()
            if t not in self.all_tasklets:
                self.all_tasklets.append(t)
        return self

    def _RebuildLocations(self):
        main = self.main_character
        self.main_character = None
        current = self.current_location
        if current is not None:
            _Rebuild(current)
        for record in list(self.saved_loc_and_pos):
            loc = record.get("loc") if isinstance(record, dict) else None
            if loc is None or loc is current:
                continue
            self.current_location = loc
            _Rebuild(loc)
            # A stacked location waits exited (graphics kept): its background scripts must
            # not go on unseen.
            exiting = getattr(loc, "Exiting", None)
            if exiting is not None:
                exiting(False)
        self.current_location = current
        self.fade = None
        self.main_character = main

    def _RebuildGlobalItems(self):
        # Every item registered with the game gets back what registering gave it (a 3D one
        # its model), the main character also its place in the current location.
        items = list(self.all_global_items)
        for item in items:
            try:
                _Rebuild(item)
            except Exception:
                if self.bootfromexe:
                    continue
                raise
        self.all_global_items = [weakref.ref(item) for item in items]

    def _RebuildMainCharacter(self):
        """A 3D main character goes from location to location, so no location's rebuild brings
        back its model: it comes back here, where it stood and looking where it looked."""
        main = self.main_character
        if main is None or self.current_location is None \
                or getattr(main, "__dict__", {}).get("cchar", 0) is not None:
            return
        main.LoadGraphics()
        if main.curpos is not None:
            main.SetPosition(main.curpos)
        if getattr(main, "lookatw", None) is not None:
            main.LookAtWorldPos(main.lookatw)

    def AfterLoad(self, music):
        """The music manager of this run, once the loaded game is about to play."""
        self.bMuse = music
        ch = self.main_character
        check = getattr(ch, "CheckSoundMapVolume", None)
        if check is not None:
            check()
        if music is not None:
            self.SetSfxVolume(music.sfxvolume)
        loc = self.current_location
        self.TriggerMusicEvent("CHANGE_LOCATION", None,
                               type(loc).__name__ if loc is not None else None)

    # -- life cycle -----------------------------------------------------------------------

    def start(self):
        # `run` is the start script as a method of the class; the instance's `run` is the flag
        # of the frame loop.
        if callable(getattr(type(self), "run", None)):
            self.start_script = stackless.tasklet(self.__RunStartScript)()
        else:
            self.EnableInteraction()
        stackless.schedule()

    def main(self):
        self.PopContext()
        try:
            self.__main_loop()
        finally:
            # Also on QuitGameException: the game's tasklets stay apart from the other game's.
            self.PushContext()

    def __RunStartScript(self):
        try:
            type(self).run(self)
        except ScriptSkip:
            raise RuntimeError(
                "A script has been skipped but the exception was not caught by the script itself")
        self.Collect()

    def __do_logic_tick(self):
        stackless.schedule()

    def __main_loop(self):
        self.run = True
        period = 1.0 / self.num_ticks_per_second
        if not self.bootfromexe:
            self.fps = FPSCounter(self)
        self.__do_logic_tick()
        lastTick = lastFrame = self.timer.Read()
        while self.run:
            lastTick, lastFrame = self.__frame(period, lastTick, lastFrame)

    def __frame(self, period, lastTick, lastFrame):
        if self.bMuse is not None:
            self.bMuse.CheckEndMusic()
        self.__CheckMouseSkip()

        cur = self.timer.Read()
        if cur > lastTick + period:
            n = int((cur - lastTick) / period)
            lastTick += n * period
            # After a stall the game catches up at most one second; the rest is dropped.
            for _ in range(min(n, 10)):
                self.__do_logic_tick()

        dt = cur - lastFrame
        while dt < 0:
            if not self.bootfromexe:
                raise RuntimeError("ERRORE INTERNO: frame_interval < 0, curFrameTime=%s, "
                                   "lastFrameTime=%s" % (cur, lastFrame))
            cur = self.timer.Read()
            dt = cur - lastFrame
        lastFrame = cur
        dt = min(dt, 0.5)

        self.__UpdateFrame(dt)

        # Asked before a pause is shown: a quit asked from the pause waits for a frame of the
        # game's own picture.
        if self.__dict__.pop("quit_asked", False) and self.AskToQuit():
            raise QuitGameException()
        if self.pause:
            self.Pause()
            self.pause = False
        if not self.engine.Update():
            raise QuitGameException()
        self.ProcessKeys()
        return lastTick, lastFrame

    def __CheckMouseSkip(self):
        t = self.skipping_tasklet
        mouse = self.mouse
        if t is None or not t.alive or mouse is None:
            return
        if mouse.GetState(0) and mouse.GetState(1):
            t.raise_exception(ScriptSkip)

    def __UpdateFrame(self, dt):
        if self.mouse is not None:
            self.mouse.Update(dt)
        if self.dialogchoice is not None:
            self.dialogchoice.Update(dt)
        for ref in list(self.all_global_items):
            item = ref()
            if item is None:
                self.all_global_items.remove(ref)
            else:
                item.Update(dt)
        inventory = getattr(self.main_character, "inventory", None)
        if inventory is not None and not (self.dialogchoice is not None
                                          and self.dialogchoice.show):
            inventory.Update(dt)
        if self.current_location is not None:
            self.current_location.Update(dt)
        if self.fade is not None:
            self.fade.Update(dt)
        if not self.bootfromexe:
            if self.console is None:
                self.CreateConsole()
            if self.console is not None:
                self.console.Update(dt, self.console_key)
        self.message.Update()
        if not self.bootfromexe and self.fps is not None:
            self.fps.Update()

    # -- waiting --------------------------------------------------------------------------

    def WaitFrameEnd(self):
        if not self.bootfromexe and self.IsInteractionEnabled():
            WarnUnsavableFrames(sys._getframe(1), log.Log)
        stackless.schedule()

    def Sleep(self, seconds):
        for _ in range(int(seconds * self.num_ticks_per_second)):
            self.WaitFrameEnd()

    # -- pause ----------------------------------------------------------------------------

    def KeyPause(self):
        if self.pause_enabled:
            self.pause = not self.pause

    def EnablePause(self):
        self.pause_enabled = True

    def DisablePause(self):
        self.pause_enabled = False

    def Pause(self):
        # "P" ends the pause; Escape ends it too and then does what it does in the game.
        if self.__PauseLoop():
            handler = self.key_actions.get((27, 0))
            if handler is not None:
                handler(self)

    def __PauseLoop(self):
        """The pause screen until "P" or Escape; True when Escape ended it."""
        return self.__StoppedLoop(self.PauseText, {"p": False, 27: True})

    def RequestQuit(self):
        """Leaving the game asks first: the question comes over the next frame's picture, as
        the pause does, and yes ends the game (QuitGameException)."""
        self.quit_asked = True

    def AskToQuit(self):
        """Asks over the stopped game whether to leave it: True for a key of `YesKeys`, False
        for "N" or Escape.  The game's time, sounds and music wait meanwhile."""
        answers = {key: True for key in self.YesKeys.lower()}
        answers.update({"n": False, 27: False})
        return self.__StoppedLoop(self.QuitQuestion, answers)

    def __StoppedLoop(self, text, answers):
        """Shows `text` over the dimmed screen, with the game stopped, until a key of `answers`
        (lower-case characters, or codes) is pressed; returns its answer."""
        screen = self.__DrawPauseScreen(text)
        loc = self.current_location
        if loc is not None:
            loc.SetObjectSoundPause(1)
        dubs = [d for d in self.all_dubs if not d.IsFinished()]
        for d in dubs:
            d.Pause(True)
        self.timer.PauseBegin()
        if self.bMuse is not None:
            self.bMuse.OnMusicPause()
            self.bMuse.PauseSfx()
        engine = self.engine
        try:
            while True:
                self.keypressed = code = engine.KeyPressed()
                if code and not engine.IsFKey():
                    for key in (code, chr(code).lower() if code < 256 else None):
                        if key in answers:
                            return answers[key]
                self.ResetKey()
                if not engine.Update(True):
                    raise QuitGameException()
        finally:
            for d in dubs:
                if not d.IsFinished():
                    d.Pause(False)
            self.timer.PauseEnd()
            if self.bMuse is not None:
                self.bMuse.OnMusicUnPause()
                self.bMuse.UnPauseSfx()
            if loc is not None:
                loc.SetObjectSoundPause(0)
            self.ResetKey()
            engine.ClearKeyPressed()
            del screen

    def __DrawPauseScreen(self, shown):
        """Queues the dimmed screen and the text `shown` once; `Update(True)` keeps showing
        them.  Returns the drawables so they live until the pause ends."""
        engine = self.engine
        resx, resy = engine.GetResX(), engine.GetResY()
        rect = engine.cSolidRect()
        rect.SetPosition(0, 0, resx, resy)
        rect.SetColor(0, 0, 0, 100)
        rect.SetPriority(1)
        font = getattr(self, "PauseFont", None) or self.default_font
        if font is None:        # a game without fonts: the dimmed screen alone
            rect.Draw()
            return rect, None
        text = engine.WriteText(font, self.translation.translate(shown)[0]
                                if getattr(self, "translation", None) is not None
                                else shown)
        text.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
        text.SetPosition(int(resx / 2), int(resy / 2))
        text.SetPriority(0)
        rect.Draw()
        text.Draw()
        return rect, text

    # -- keys -----------------------------------------------------------------------------

    def KeyFullscreen(self):
        """F5: window or full screen.  The mode the screen then has is stored for the next
        start (the "fullscreen" file the boot script reads)."""
        engine = self.engine
        engine.SwitchFullScreen()
        options = getattr(self, "options", None)
        if hasattr(engine, "IsFullScreen") and hasattr(options, "SaveFullScreen"):
            options.SaveFullScreen(bool(engine.IsFullScreen()))

    def KeyScreenshot(self):
        """Saves the screen as the next "sshotNNN.bmp" in the document folder and says so on
        the screen for a moment."""
        folder = self.GetDocumentPath()
        before = set(_Screenshots(folder))
        self.engine.SaveScreenShot(folder)
        made = sorted(set(_Screenshots(folder)) - before)
        if made:
            log.Log("Screenshot saved: %s" % os.path.join(folder, made[-1]), self.engine)
            text = self.ScreenshotText % made[-1]
        else:
            log.Warning("The screenshot could not be saved in %s" % folder, self.engine)
            text = self.ScreenshotFailedText
        if getattr(self, "default_font", None) is not None:
            self.message.Write(text, y=40, timer=2.0)

    def ProcessKeys(self):
        # The console types characters: a function key (F5 is code 116, "t") or a key left
        # over from an earlier frame must not reach it.
        self.console_key = 0
        if not self.ProcessKeyEnabled:
            return
        engine = self.engine
        self.keypressed = code = engine.KeyPressed()
        fkey = 1 if engine.IsFKey() else 0
        self.console_key = 0 if fkey else code
        engine.ResetKeyPressed()
        if not code:
            return
        handler = self.key_actions.get((code, fkey))
        if handler is None and 0 < code < 256:
            handler = self.key_actions.get((chr(code).lower(), fkey))
        if handler is not None and not fkey and handler is not ShowConsole \
                and getattr(self, "console", None) is not None and self.console.TakesKeys():
            return      # typed into the open console: the game must not act on it too
        if handler is not None:
            handler(self)

    def ResetKey(self):
        self.engine.ResetKeyPressed()
        self.keypressed = 0

    def GetKey(self):
        return self.keypressed

    # -- tasklet contexts -----------------------------------------------------------------

    def SaveTasklets(self):
        main = stackless.getmain()
        assert stackless.getcurrent() is main, "SaveTasklets must run in the main tasklet"
        self.all_tasklets = []
        t = main.next
        while t is not main:
            nxt = t.next
            if not isinstance(t, MusicTasklet):
                t.remove()
                self.all_tasklets.append(t)
            t = nxt
        print("Tasklets of %s set aside: %d" % (type(self).__name__, len(self.all_tasklets)))

    def RestoreTasklets(self):
        # A suspended tasklet may have been killed meanwhile (an event killed from the other
        # game); only the living ones go back into the queue.
        for t in self.all_tasklets:
            if t.alive:
                t.insert()
        print("Tasklets of %s resumed: %d" % (type(self).__name__, len(self.all_tasklets)))
        self.all_tasklets = []

    def KillTasklets(self):
        for t in self.all_tasklets:
            if t.alive:
                t.kill()
        self.all_tasklets = []

    def PushContext(self):
        self.SaveTasklets()
        if self.current_location is not None:
            self.current_location.SetObjectSoundPause(1)

    def PopContext(self):
        self.RestoreTasklets()
        if self.current_location is not None:
            self.current_location.SetObjectSoundPause(0)

    def KillContext(self):
        self.KillTasklets()

    # -- interaction tasklet --------------------------------------------------------------

    def NewInteractionTasklet(self):
        """The mouse-to-verb tasklet, set up outside the run queue (interaction disabled)."""
        return self.interaction.NewTasklet()

    def InteractionLoop(self):
        # One tick a frame; the tick's locals are gone while waiting, so the suspended
        # tasklet holds no bound method.
        while True:
            self.interaction.Tick()
            self.WaitFrameEnd()


# --- save games (the file: module savegame) -------------------------------------------------

def Load(filename, gameclass=None, **restore):
    """The game saved in `filename`, brought back to life, or None after logging "EXCEPTION
    WHILE LOADING: Invalid savegame" and why (missing, damaged, refused or another game's
    file).  `gameclass` refuses another game's save; `restore` may hand over `options`,
    `translation` and, in tests, `engine` and `clock`.  A failure changes nothing of the
    running game: the objects read belong to the save alone and the tasklets made are killed."""
    game = None
    before = QueueSnapshot()
    try:
        _, _, game = savegame.ReadObject(filename)
        if not isinstance(game, Game):
            raise savegame.SaveGameError("the save holds no game (%s)" % type(game).__name__)
        if gameclass is not None and type(game) is not gameclass:
            raise savegame.SaveGameError("the save belongs to another game (%s.%s)"
                                         % (type(game).__module__, type(game).__qualname__))
        from Scripts.Engine import savecheck
        savecheck.CheckGame(game)
        return game.RebuildEngineObjects(before=before, **restore)
    except Exception as e:
        if game is not None:
            _KillNew(before, game)
        log.Log("%s (%s: %s)" % (savegame.INVALID, type(e).__name__, e))
        return None


def _Rebuild(holder):
    rebuild = getattr(holder, "RebuildEngineObjects", None)
    if rebuild is None:
        # Not a holder (a test's or a game's plain global item): entered again, as registered.
        rebuild = getattr(holder, "Entering", None)
        if rebuild is not None:
            rebuild(None)
        return
    rebuild()


def _KillNew(before, game):
    doomed = NewTasklets(before)
    state = getattr(game, "__dict__", None)
    if isinstance(state, dict):
        doomed.extend(t for t in state.get("all_tasklets") or []
                      if isinstance(t, stackless.tasklet))
        interaction = state.get("interaction_tasklet")
        if interaction is not None:
            doomed.append(interaction)
    for t in doomed:
        if isinstance(t, stackless.tasklet) and t.alive and t is not stackless.getcurrent():
            t.kill()


def ReadSlotNameThumb(filename):
    """(slot name, thumbnail bytes or None), or (None, None); reads the header only."""
    return savegame.ReadSlotNameThumb(filename)
