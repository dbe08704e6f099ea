"""The music, effect and dubbing manager.

One manager lives for the whole program, shared by the menu and the playing game and never
saved.  It owns the named music channels (one stream each), plays effects and recorded voice
lines and hands back a `Sync` handle for each, keeps the volumes chosen in the options, reads
the voice database and runs the game's music events.  The game subclasses it with its own
`events` table and background-music rules.

Everything it starts runs in tasklets of the class `Tasklet`, which the game's context switch
leaves in the run queue: a fading track or a waiting effect goes on under the menu and the game
alike.  Waits are one scheduler turn (one logic tick) per step.
"""
import os

import stackless

from Scripts.Engine import log
from Scripts.Engine.binding import Engine
from Scripts.Engine.voices import ParseStartTime, VoiceDatabase, VoiceDatabaseError

__all__ = ["bMuse", "Tasklet", "FX_NONE", "FX_CROSSFADE", "SpokenTextDuration", "DuckedVolume"]

FX_NONE = 0
FX_CROSSFADE = 1

MUSIC_FOLDER = "Music"
SFX_FOLDER = "Sfx"
VOICES_FOLDER = "Voices"
# A name without an extension is tried with these, in this order.
SOUND_EXTENSIONS = (".wav", ".ogg", ".spx")
# The decoder of a voice line is chosen by the extension of this name.
DUB_NAME = "boh.spx"


class Tasklet(stackless.tasklet):
    """Every tasklet the music manager starts; context switches leave these running."""


def _Clamp(value, low, high):
    return max(low, min(high, value))


# The engine's volume curve: attenuation in hundredths of a decibel of each step 0..63.
_VOLUME_HUNDREDTHS = (
    -10000, -9226, -8511, -7852, -7243, -6681, -6162, -5684, -5242, -4834, -4457, -4109, -3788,
    -3492, -3218, -2966, -2733, -2518, -2319, -2136, -1966, -1810, -1666, -1533, -1410, -1297,
    -1192, -1095, -1006, -923, -847, -777, -712, -653, -597, -546, -499, -456, -416,
    -379, -345, -313, -284, -257, -232, -209, -188, -169, -151, -134, -119, -105,
    -91, -79, -68, -58, -48, -40, -32, -24, -17, -11, -5, 0)


def DuckedVolume(volume, db):
    """The step of the 0..63 scale that is `db` decibels under `volume`."""
    volume = _Clamp(int(volume), 0, 63)
    target = _VOLUME_HUNDREDTHS[volume] - int(round(db * 100))
    for step, hundredths in enumerate(_VOLUME_HUNDREDTHS):
        if hundredths >= target:
            return step
    return 63


def SpokenTextDuration(sentence, speechspeed=None):
    """Seconds a spoken line stays on screen without its voice: one second plus a time per
    character that the "speechspeed" option (0..100, by default the options' default) sets."""
    if speechspeed is None:
        from Scripts.Engine.Options import DEFAULTS
        speechspeed = DEFAULTS["speechspeed"]
    factor = (100 - _Clamp(speechspeed, 0, 100)) * 3 / 50.0
    return 1.0 + len(sentence) * factor * 0.014


class bMuse(object):
    FX_NONE = FX_NONE
    FX_CROSSFADE = FX_CROSSFADE

    # Event name -> handler called as handler(manager, *args); the game fills its own table.
    events = {}

    # Decibels the music goes down while a voice line plays; 0 leaves the music alone.
    music_ducking_db = 0

    class SFXWrapper(object):
        """Holds a playing effect so that its handle can let it go before it ends."""

        def __init__(self, sfx, ended=None):
            self.sfx_wrap = sfx
            self.ended = ended      # called once when the sound has stopped or was killed

        def Ended(self):
            ended, self.ended = self.ended, None
            if ended is not None:
                ended()

        def Release(self, stop=False):
            sfx, self.sfx_wrap = self.sfx_wrap, None
            if stop and sfx is not None:
                sfx.Stop()

    class Sync(object):
        """The handle of a played effect or voice line; `t` ends when the sound stops."""

        def __init__(self, t, wrap):
            self.t = t
            self.wrap = wrap

        def IsFinished(self):
            return not self.t.alive

        def Wait(self):
            while self.t.alive:
                stackless.schedule()

        def Pause(self, flag):
            sfx = self.wrap.sfx_wrap
            if sfx is not None:
                sfx.Pause(bool(flag))

        def Kill(self):
            if self.t.alive:
                self.wrap.Release(stop=True)
                self.t.kill()
            self.wrap.Ended()

    def __init__(self, engine=None):
        # `engine` stands in for the engine module in tests.
        self._engine = engine
        self.bsound = self.engine.GetBSound()
        self.music_channels = {}
        self.event_tasklet = None
        self.maxvolume = 1.0
        self.musicActive = True
        self.dubvolume = 63
        self.sfxvolume = 63
        self.voice_dict = None
        self.vdb_file = None
        self.voices_playing = 0
        self.ducked = {}            # stream -> (volume before ducking, ducked volume)
        present = getattr(self.bsound, "IsSoundHardwarePresent", None)
        self.sound_on = bool(present()) if present is not None else True
        if not self.sound_on:
            log.WarnOnce("sound off", "Sound is off: no working sound device was found. Music "
                         "and effects are silent, spoken lines show as text for their reading "
                         "time.", self.engine)

    @property
    def engine(self):
        return self._engine if self._engine is not None else Engine()

    # -- options --------------------------------------------------------------------------

    def GetOptions(self, options):
        values = options if isinstance(options, dict) else options.values
        self.SetMusicVolume(values["musicvol"])
        self.musicActive = values["music"]
        self.dubvolume = _Clamp(63 * values["dubbingvol"], 0, 63)
        self.sfxvolume = _Clamp(63 * values["sfxvol"] if values["sfx"] else 0, 0, 63)
        self.engine.SetGlobalVolumeSfx(self.sfxvolume)

    def SetMusicVolume(self, vol, store=True):
        vol = _Clamp(vol, 0.0, 1.0)
        if store:
            self.maxvolume = vol
        for stream in self.music_channels.values():
            stream.SetVolume(int(63 * vol))

    # -- files ----------------------------------------------------------------------------

    def FindSoundFile(self, fn, folder):
        """The path of the sound file `fn` (folder and extension optional), or None."""
        fn = fn.replace("\\", "/")
        if "/" not in fn:
            fn = folder + "/" + fn
        if os.path.splitext(fn.rsplit("/", 1)[1])[1]:
            candidates = (fn,)
        else:
            candidates = tuple(fn + ext for ext in SOUND_EXTENSIONS)
        search = self.engine.SearchFile
        for name in candidates:
            path = search(name, False)
            if path:
                return path
        return None

    # -- voices ---------------------------------------------------------------------------

    def OpenVoiceDatabase(self, filename, BootFromExe=True):
        self.CloseVoiceDatabase()
        path = self.FindSoundFile(filename, VOICES_FOLDER)
        if not path:
            log.Warning("Cannot find voice database", self.engine)
            return
        try:
            db = VoiceDatabase(path)
        except (VoiceDatabaseError, OSError) as e:
            # A damaged database ends the shipped game; while developing, the game goes on
            # with subtitles only.  Either way the report names the file.
            error = VoiceDatabaseError("Voice database %s cannot be read: %s" % (path, e))
            if BootFromExe:
                raise error from e
            log.Warning(str(error), self.engine)
            return
        self.vdb_file = db
        self.voice_dict = db.index

    def CloseVoiceDatabase(self):
        if self.vdb_file is not None:
            self.vdb_file.close()
        self.vdb_file = None
        self.voice_dict = None

    def PlayDubbing(self, chname, checksum, bkg=False):
        """Plays the recording of the sentence `checksum` by `chname`; a `Sync` or None."""
        if self.voice_dict is None or not self.sound_on:
            # Without sound the line is shown for its reading time instead.
            return None
        if chname is None:
            chname = ""         # a line without a speaker takes the first recording
        found = self.vdb_file.Find(checksum, chname, match=self._NameMatch())
        if found is None:
            return None
        try:
            data = self.vdb_file.ReadRecording(found[1])
        except VoiceDatabaseError as e:
            log.Log(str(e))
            return None
        sfx = self.bsound.CreateSfx()
        sfx.SetRandomFrequency(False)
        if not sfx.LoadFromFileInMemory(DUB_NAME, data):
            log.Log("sfx load failed")
            return None
        volume = int(self.dubvolume)
        if bkg:
            volume //= 2
        sfx.SetVolume(volume)
        self._SpeechBegins()
        sfx.Play()
        return self._Waiter(sfx, self._SpeechEnds)

    # -- ducking: the music goes down while a voice speaks ---------------------------------

    def _SpeechBegins(self):
        self.voices_playing += 1
        if self.voices_playing == 1 and self.music_ducking_db > 0:
            for stream in self.music_channels.values():
                before = stream.GetVolume()
                stream.SetVolume(DuckedVolume(before, self.music_ducking_db))
                self.ducked[stream] = (before, stream.GetVolume())

    def _SpeechEnds(self):
        self.voices_playing = max(self.voices_playing - 1, 0)
        if self.voices_playing:
            return
        ducked, self.ducked = self.ducked, {}
        for stream, (before, down) in ducked.items():
            # A volume set meanwhile (a fade, the options) stands.
            if stream.GetVolume() == down:
                stream.SetVolume(before)

    def _NameMatch(self):
        # The engine's comparison of speaker names.
        return self.engine.CheckString

    # -- effects --------------------------------------------------------------------------

    def PlaySfx(self, fn, volume=1.0, random=True):
        sfx = self._LoadSfxFile(fn)
        sfx.SetVolume(int(self.sfxvolume * volume))
        sfx.SetRandomFrequency(bool(random))
        sfx.Play()
        return self._Waiter(sfx)

    def LoadSfx(self, fn):
        """An effect ready to be played, possibly many times, with `SfxPlay`."""
        sfx = self._LoadSfxFile(fn)
        sfx.SetVolume(int(self.sfxvolume))
        return sfx

    def SfxPlay(self, sfx):
        if sfx is None:
            return None
        sfx.SetVolume(int(self.sfxvolume))
        sfx.Play()
        return self._Waiter(sfx)

    def _LoadSfxFile(self, fn):
        path = self.FindSoundFile(fn, SFX_FOLDER)
        if not path:
            raise RuntimeError("Cannot found an audio file '%s'" % fn)
        sfx = self.bsound.CreateSfx()
        if not sfx.LoadFromFile(path):
            raise RuntimeError("Cannot create sfx from file '%s'" % path)
        return sfx

    def _Waiter(self, sfx, ended=None):
        wrap = self.SFXWrapper(sfx, ended)
        return self.Sync(Tasklet(_WaitSfxEnd)(wrap), wrap)

    # -- music channels -------------------------------------------------------------------

    def PlayMusic(self, ch, fn, effect=FX_NONE, *args, **kwargs):
        print("[bMuse] Play Music")
        path = self.FindSoundFile(fn, MUSIC_FOLDER)
        if not path:
            log.Warning("Cannot find an audio file '%s'" % fn, self.engine)
            return
        old = self.music_channels.get(ch)
        if old is None:
            effect = FX_NONE
        kill = kwargs.pop("kill", False)
        start = ParseStartTime(kwargs.pop("starttime", None))
        loop = kwargs.pop("loop", True)
        volume = old.GetVolume() if old is not None else int(63 * self.maxvolume)

        if effect == FX_NONE:
            if old is not None:
                old.Stop()
            stream = self._OpenStream(path)
            if stream is None:
                # The stopped track does not stay on the channel as if it were playing.
                self.music_channels.pop(ch, None)
                return
            # A track meant to play once must not have its first refill looped already.
            stream.SetLoop(bool(loop) and not kill)
            stream.SetVolume(volume)
            stream.Play(start)
            self.music_channels[ch] = stream
        elif effect == FX_CROSSFADE:
            step, stepin, newvol = _CrossFadeArgs(args, kwargs)
            stream = self._OpenStream(path)
            if stream is None:
                return
            self._CrossFade(ch, old, stream, volume, start, loop, step, stepin, newvol)
        else:
            print("Effect %s not supported yet" % effect)
            return
        if kill:
            self.KillMusic(ch)

    def _OpenStream(self, path):
        stream = self.bsound.CreateStream()
        if not stream.OpenFile(path, False):
            log.Warning("Cannot open stream file %s" % path, self.engine)
            return None
        return stream

    def _CrossFade(self, ch, old, new, volume, start, loop, step, stepin, newvol):
        """Runs in the calling tasklet, one step per tick: the old track down by `step` to 0
        while the new one rises by `stepin` from `newvol` x maxvolume to 63 x maxvolume."""
        top = 63 * self.maxvolume
        oldcur = float(old.GetVolume())
        newcur = min(float(int(newvol * self.maxvolume)), top)
        if (oldcur > 0 and step <= 0) or (newcur < top and stepin <= 0):
            raise ValueError("Cross-fade steps must be greater than 0")
        self.music_channels[ch] = new
        new.SetLoop(bool(loop))
        new.SetVolume(int(newcur))
        new.Play(start)
        try:
            while oldcur > 0 or newcur < top:
                oldcur = max(oldcur - step, 0.0)
                newcur = min(newcur + stepin, top)
                old.SetVolume(int(oldcur))
                new.SetVolume(int(newcur))
                stackless.schedule()
        finally:
            old.Stop()
        if self.music_channels.get(ch) is new:
            # Restart the buffer at full volume as a plain track of the channel.
            new.Pause(True)
            new.Pause(False)
            new.SetLoop(bool(loop))
            new.SetVolume(volume)

    def StopMusic(self, channel):
        stream = self.music_channels.pop(channel, None)
        if stream is not None:
            stream.Stop()

    def KillMusic(self, channel):
        """The channel's track plays to its end, once, and the channel goes."""
        stream = self.music_channels.get(channel)
        if stream is not None:
            Tasklet(self._PlayOut)(channel, stream)

    def _PlayOut(self, channel, stream):
        stream.SetLoop(False)
        while stream.IsPlaying():
            stackless.schedule()
        # A track played on the channel meanwhile keeps it.
        if self.music_channels.get(channel) is stream:
            del self.music_channels[channel]

    def IsMusicPlaying(self, channel):
        stream = self.music_channels.get(channel)
        return stream is not None and bool(stream.IsPlaying())

    def PauseMusic(self, ch):
        stream = self.music_channels.get(ch)
        if stream is not None:
            stream.Pause(True)

    def UnPauseMusic(self, ch):
        stream = self.music_channels.get(ch)
        if stream is not None:
            stream.Pause(False)

    # -- events and the game's hooks ------------------------------------------------------

    def TriggerEvent(self, evt, *args):
        handler = self.events.get(evt)
        if handler is None:
            raise RuntimeError("Music event '%s' is not scripted" % evt)
        if isinstance(handler, str):
            handler = getattr(type(self), handler)
        self.event_tasklet = Tasklet(handler)(self, *args)
        return self.event_tasklet

    def CheckEndMusic(self):
        """Called every frame; the game decides what follows a track."""

    def MovieBegin(self):
        for stream in self.music_channels.values():
            stream.Pause(True)

    def MovieEnd(self):
        for stream in self.music_channels.values():
            stream.Pause(False)

    def SfxStop(self):
        pass

    def SfxUnStop(self):
        pass

    # The game object calls these around its pause screen and at shut-down.
    def OnMusicPause(self):
        self.MovieBegin()

    def OnMusicUnPause(self):
        self.MovieEnd()

    def PauseSfx(self):
        self.SfxStop()

    def UnPauseSfx(self):
        self.SfxUnStop()

    def MusicStop(self):
        for channel in list(self.music_channels):
            self.StopMusic(channel)


def _WaitSfxEnd(wrap):
    # The only holder of a played effect besides its handle: it goes when the sound ends.
    try:
        while wrap.sfx_wrap is not None and wrap.sfx_wrap.IsPlaying():
            stackless.schedule()
        wrap.Release()
    finally:
        wrap.Ended()


def _CrossFadeArgs(args, kwargs):
    values = [1, 1, 0]
    for i, value in enumerate(args[:3]):
        values[i] = value
    for i, name in enumerate(("step", "stepin", "newvol")):
        if name in kwargs:
            values[i] = kwargs.pop(name)
    return values
