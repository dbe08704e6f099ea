"""What the game object offers the rest of the framework and the content scripts: scheduled
events, skippable cut-scenes, the player's interaction and verb actions, timed messages and the
engine pass-throughs.  `Game` (module game) inherits them."""
import weakref

import stackless

from Scripts.Engine import fades, location
from Scripts.Engine.inventory import Inventory
from Scripts.Engine.tasklets import SKIP_NOT_CAUGHT, ScriptSkip  # noqa: F401 (game's names)
from Scripts.Engine.translation import SentenceKey


class Message(object):
    """The on-screen message slot: one timed text at a time, in real (not game) time."""

    def __init__(self, game):
        self.game = game
        self.timer = 2.0
        self.frameCounter = 0.0

    def Write(self, text, x=None, y=None, font=None, color=(255, 255, 255), priority=0,
              timer=2.0):
        engine = self.game.engine
        if x is None:
            x = engine.GetResX() / 2
        if y is None:
            y = engine.GetResY() / 2
        if font is None:
            font = self.game.default_font
        t = engine.WriteText(font, text)
        t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
        t.SetPosition(int(x), int(y))
        t.SetPriority(priority)
        t.SetColor(*color)
        self.text = t
        self.timer = timer
        self.frameCounter = self.game.timer.clock()

    def IsShowing(self):
        return "text" in self.__dict__

    def Update(self):
        if not self.IsShowing():
            return
        if self.game.timer.clock() - self.frameCounter >= self.timer:
            del self.text
        else:
            self.text.Draw()


class GameServices(object):

    # -- scheduled events -----------------------------------------------------------------

    class SyncEvent(object):
        """Functions started together after a delay, or at once when someone waits on them."""

        def __init__(self, tlist):
            self.tlist = tlist
            self.waiting = False

        def IsWaiting(self):
            return self.waiting

        def IsKilled(self):
            # Also true once every function has ended.
            for t in self.tlist:
                if t.alive:
                    return False
            return True

        def Wait(self):
            self.waiting = True
            while not self.IsKilled():
                stackless.schedule()

        def Kill(self):
            for t in self.tlist:
                if t.alive:
                    t.kill()

    def ScheduleEvent(self, seconds, *funcs):
        tlist = []
        for f in funcs:
            t = stackless.tasklet(f)()
            t.remove()
            tlist.append(t)
        evt = self.SyncEvent(tlist)
        stackless.tasklet(self.__ScheduledEvent)(evt, seconds, list(tlist))
        return evt

    def __ScheduledEvent(self, evt, seconds, tocalls):
        try:
            for _ in range(int(seconds * self.num_ticks_per_second)):
                if evt.IsWaiting() or evt.IsKilled():
                    break
                stackless.schedule()
            if evt.IsKilled():
                return
            for t in tocalls:
                if t.alive:
                    t.insert()
            while not evt.IsKilled():
                stackless.schedule()
        except BaseException:
            evt.Kill()
            raise

    def ScheduleEventAndWait(self, *args, **kwargs):
        evt = self.ScheduleEvent(*args, **kwargs)
        try:
            evt.Wait()
        except BaseException:
            evt.Kill()
            raise

    # -- skipping -------------------------------------------------------------------------

    def EnableSkipping(self):
        self.skipping_tasklet = stackless.getcurrent()

    def DisableSkipping(self):
        self.skipping_tasklet = None

    def KeyEscape(self):
        t = self.skipping_tasklet
        if t is not None and t.alive:
            t.raise_exception(ScriptSkip)

    # -- interaction ----------------------------------------------------------------------

    # The interaction facade (module mouse) does the work; these are the game's names for it.

    def EnableInteraction(self):
        self.interaction.Enable()

    def DisableInteraction(self):
        self.interaction.Disable()

    def IsInteractionEnabled(self):
        return self.interaction.IsEnabled()

    def InteractionCallback(self, singleclick, doubleclick):
        pass

    def ExecuteAction(self, ch, verb, item):
        self.interaction.ExecuteAction(ch, verb, item)

    def UpdateActiveItems(self):
        self.items_sorted = self.interaction.ActiveItems()

    def GetActiveItems(self):
        return self.items_sorted

    # -- locations ------------------------------------------------------------------------

    def LoadLocation(self, loc_class, entrance=None, numcmap=0, numcolmap=-1,
                     keeplocation=True):
        # numcmap and numcolmap are accepted for the content scripts' sake and not used.
        return location.LoadLocation(self, loc_class, entrance, keeplocation)

    def GetLocation(self, loc_class):
        return location.GetLocation(self, loc_class)

    def CurrentLocation(self):
        assert self.current_location is not None, "no location is current"
        return self.current_location

    def CurrentLocationName(self):
        return type(self.CurrentLocation()).__name__

    def SaveLocationAndPosition(self, unload=True, char=None):
        location.SaveLocationAndPosition(self, unload, char)

    def RestoreLocationAndPosition(self, restoreLocation=True, id=-1):
        location.RestoreLocationAndPosition(self, restoreLocation, id)

    def SwitchMainCharacter(self, character):
        location.SwitchMainCharacter(self, character)

    def SaveMainCharacter(self):
        self.saved_main_character = self.main_character

    def RestoreMainCharacter(self):
        if getattr(self, "saved_main_character", None) is None:
            raise RuntimeError("RestoreMainCharacter() was called, but there is no saved "
                               "character")
        self.main_character = self.saved_main_character
        self.saved_main_character = None

    def EnableCameraMap(self):
        if self.main_character is not None:
            self.main_character.EnableCameraMap()

    def DisableCameraMap(self):
        if self.main_character is not None:
            self.main_character.DisableCameraMap()

    def ChangeShadowType(self):
        if self.current_location is not None:
            self.current_location.ReloadShadows()
        if hasattr(self.main_character, "LoadShadow"):
            self.main_character.LoadShadow(True)

    def SetSfxVolume(self, vol):
        """The sound volume of the location's objects, the 3D main character and every live
        global 3D item."""
        vol = int(vol)
        if self.current_location is not None:
            self.current_location.SetObjectSoundVolume(vol)
        done = set()
        ch = self.main_character
        if getattr(ch, "has_model", False) and ch.cchar is not None:
            ch.SetSoundVolume(vol)
            done.add(id(ch))
        for ref in self.all_global_items:
            item = ref()
            if getattr(item, "has_model", False) and id(item) not in done \
                    and item.cchar is not None:
                item.SetSoundVolume(vol)

    # -- inventory hooks ------------------------------------------------------------------

    def CreateInventory(self):
        return self.CreateInventoryParameters(self.inventory_parameters)

    def CreateInventoryParameters(self, parameters):
        return Inventory(self, parameters)

    def OnInventoryIn(self):
        self.ininventory = True
        hook = getattr(self.main_character, "OnInventoryIn", None)
        if hook is not None:
            hook()

    def OnInventoryOut(self):
        self.ininventory = False
        hook = getattr(self.main_character, "OnInventoryOut", None)
        if hook is not None:
            hook()
        self.UpdateActiveItems()

    def IsInInventory(self):
        return self.ininventory

    # -- characters, global items, dialogs ------------------------------------------------

    def SetMainCharacter(self, ch):
        self.main_character = ch

    def GetMainCharacter(self):
        return self.main_character

    def IsMainCharacter(self, ch):
        return ch is self.main_character

    def RegisterGlobalItem(self, item):
        self.all_global_items.append(weakref.ref(item))
        item.Entering(None)

    def HideGlobalItems(self):
        for ref in self.all_global_items:
            ref()

    def GetDialog(self, dlgclass):
        for d in self.all_dialogs:
            if type(d) is dlgclass:
                return d
        d = dlgclass(self)
        self.all_dialogs.append(d)
        return d

    def DoDialogChoice(self, ch, *args):
        return self.dialogchoice.DoDialogChoice(ch, *args)

    # -- messages -------------------------------------------------------------------------

    def WriteMessage(self, text, *args, **kwargs):
        self.message.Write(self.translation.translate(text)[0], *args, **kwargs)

    def IsMessageShowing(self):
        return self.message.IsShowing()

    # -- spoken and written text ----------------------------------------------------------

    def _Translate(self, text):
        translation = getattr(self, "translation", None)
        if translation is None:
            return text, SentenceKey(text)
        return translation.translate(text)

    def _EngineText(self, fontName, text, MaxLineWidth, format):
        engine = self.engine
        if format is None:
            format = engine.FORMAT_CENTER
        return engine.WriteText(fontName, text, MaxLineWidth, format)

    def WriteText(self, fontName, text, MaxLineWidth=500, format=None):
        return self._EngineText(fontName, self._Translate(text)[0], MaxLineWidth, format)

    def WriteTextDub(self, fontName, text, MaxLineWidth=500, format=None, dub=None, bkg=False):
        """Says `text` with the recorded voice of `dub` and shows it as a subtitle when no voice
        plays or subtitles are on: (text drawable or None, dubbing handle or None)."""
        text, key = self._Translate(text)
        handle = None
        if self.options.values.get("dubbing") and self.bMuse is not None:
            # Decoding the line is no game time.
            self.timer.PauseBegin()
            try:
                handle = self.bMuse.PlayDubbing(dub, key, bkg)
            finally:
                self.timer.PauseEnd()
            if handle is not None:
                self.all_dubs = [d for d in self.all_dubs if not d.IsFinished()]
                self.all_dubs.append(handle)
        shown = None
        if handle is None or self.options.values.get("subtitles"):
            shown = self._EngineText(fontName, text, MaxLineWidth, format)
        return shown, handle

    # -- fades ----------------------------------------------------------------------------

    def FadeIn(self, maskName, seconds=0.8, rgb=(0, 0, 0), priority=4):
        """Opens the screen: the mask `maskName` of the fade file, or with None a solid fade
        from `rgb`.  Waits until it is done."""
        self._RunFade(maskName, True, seconds, rgb, priority)

    def FadeOut(self, maskName, seconds=0.8, rgb=(0, 0, 0), priority=4):
        self._RunFade(maskName, False, seconds, rgb, priority)

    def _RunFade(self, maskName, opening, seconds, rgb, priority):
        if getattr(self, "fadefile", None) is None:
            raise RuntimeError("'fadefile' not specified in '%s', cannot fade" % type(self).__name__)
        assert stackless.getcurrent() is not stackless.getmain(), \
            "a fade waits for frames: it cannot run in the main tasklet"
        if maskName is None:
            make = fades.FadeInScreen if opening else fades.FadeOutScreen
            fade = make(seconds, rgb, priority, self.engine)
        else:
            make = fades.FadeIn if opening else fades.FadeOut
            fade = make(self.fadefile, maskName, seconds, priority, self.engine)
        self.fade = fade
        while not fade.IsFinished():
            self.WaitFrameEnd()
        self.fade = None

    def BlackScreen(self, priority=1):
        """An opaque black screen, drawn every frame until killed or replaced by the next fade."""
        self.fade = fades.BlackScreen(priority, engine=self.engine)
        return self.fade

    def ColorScreen(self, priority=4, color=(255, 255, 255, 255)):
        self.fade = fades.BlackScreen(priority, color, self.engine)
        return self.fade

    # -- music manager --------------------------------------------------------------------

    def PlaySfx(self, name, volume=1.0, random=True):
        return self.bMuse.PlaySfx(name, volume, random)

    def LoadSfx(self, name):
        return self.bMuse.LoadSfx(name)

    def SfxPlay(self, sfx):
        return self.bMuse.SfxPlay(sfx)

    def ChangeMusicVolume(self, vol):
        self.TriggerMusicEvent("CHANGE_VOLUME", vol)

    def TriggerMusicEvent(self, evt, *args):
        if self.bMuse is not None:
            return self.bMuse.TriggerEvent(evt, *args)

    # -- movies ---------------------------------------------------------------------------

    def PlayMovie(self, filename, *args, **kwargs):
        """Plays "movies/<filename>.wmv" over a black screen; the music and the location's
        sounds wait, and the movie's length is no game time."""
        loc = self.current_location
        if self.bMuse is not None:
            self.bMuse.MovieBegin()
        if loc is not None:
            loc.SetObjectSoundPause(1)
        black = None
        try:
            if loc is not None:
                black = self.BlackScreen()
                self.WaitFrameEnd()
            self.timer.PauseBegin()
            try:
                return self.engine.PlayMovie("movies" + "\\" + filename + ".wmv", *args, **kwargs)
            finally:
                self.timer.PauseEnd()
        finally:
            if black is not None:
                black.Kill()
            if self.bMuse is not None:
                self.bMuse.MovieEnd()
            if loc is not None:
                loc.SetObjectSoundPause(0)

    # -- engine pass-throughs -------------------------------------------------------------

    def ShowShadowVolume(self):
        self.engine.ShowShadowVolume()

    def HideShadowVolume(self):
        self.engine.HideShadowVolume()

    def SetClearColor(self, r, g, b):
        self.engine.SetClearColor(r, g, b)

    def WireframeMode(self):
        self.engine.WireframeMode()

    def SolidMode(self):
        self.engine.SolidMode()

    def LoadFont(self, name, file):
        self.engine.LoadFont(name, file)

