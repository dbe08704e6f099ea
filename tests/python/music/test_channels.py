"""Music channels on real streams: playing, stopping, volumes from the options, file lookup,
start times and play-once tracks."""
import pytest

import stackless

from Scripts.Engine.bMuse import FX_CROSSFADE, FX_NONE, Tasklet, bMuse
from Scripts.Engine.Options import DEFAULTS, Options

from music_support import SpySound, ticks_until

TIME_ERROR = ('Time must be specified as "mm:ss" string, or a floating point number '
              '(expressed in seconds)')


def test_a_channel_plays_a_track_until_stopped(muse, capsys):
    muse.maxvolume = 0.8
    muse.PlayMusic("BKG", "tone")
    stream = muse.music_channels["BKG"]
    assert muse.IsMusicPlaying("BKG")
    assert stream.IsLooping()
    assert stream.GetVolume() == int(63 * 0.8)
    assert capsys.readouterr().out == "[bMuse] Play Music\n"

    muse.PauseMusic("BKG")
    assert stream.IsPaused() and muse.IsMusicPlaying("BKG")
    muse.UnPauseMusic("BKG")
    assert not stream.IsPaused()

    muse.StopMusic("BKG")
    assert "BKG" not in muse.music_channels
    assert not stream.IsPlaying()
    assert not muse.IsMusicPlaying("BKG")
    muse.StopMusic("BKG")                    # nothing to stop: no error


def test_a_new_track_replaces_the_old_one_at_its_volume(muse):
    muse.PlayMusic("BKG", "tone")
    first = muse.music_channels["BKG"]
    first.SetVolume(20)
    muse.PlayMusic("BKG", "other.ogg", loop=False)
    second = muse.music_channels["BKG"]
    assert second is not first
    assert not first.IsPlaying() and second.IsPlaying()
    assert second.GetVolume() == 20
    assert not second.IsLooping()


def test_channels_are_independent(muse):
    muse.PlayMusic("BKG", "tone")
    muse.PlayMusic("AMB", "other")
    muse.StopMusic("AMB")
    assert muse.IsMusicPlaying("BKG") and not muse.IsMusicPlaying("AMB")


@pytest.mark.parametrize("name", ["tone", "tone.ogg", "Music/tone", "Music\\tone.ogg",
                                  "music/TONE.OGG"])
def test_music_names_with_or_without_folder_and_extension(muse, data_dir, name):
    path = muse.FindSoundFile(name, "Music")
    assert path and path.replace("\\", "/").endswith(".ogg")
    assert open(path, "rb").read() == (data_dir / "Music" / "tone.ogg").read_bytes()


def test_extensions_are_tried_in_order(muse, data_dir, tmp_path):
    # The engine's search root is the data folder: put a WAV beside the OGG of the same name.
    wav = data_dir / "Music" / "twin.wav"
    ogg = data_dir / "Music" / "twin.ogg"
    ogg.write_bytes((data_dir / "Music" / "tone.ogg").read_bytes())
    assert muse.FindSoundFile("twin", "Music").endswith("twin.ogg")
    wav.write_bytes((data_dir / "Sfx" / "click.wav").read_bytes())
    try:
        assert muse.FindSoundFile("twin", "Music").endswith("twin.wav")
        assert muse.FindSoundFile("twin.ogg", "Music").endswith("twin.ogg")
    finally:
        wav.unlink()
        ogg.unlink()
    assert muse.FindSoundFile("twin", "Music") is None


def test_a_missing_track_is_reported_and_leaves_the_channel_alone(muse, capsys):
    muse.PlayMusic("BKG", "tone")
    stream = muse.music_channels["BKG"]
    capsys.readouterr()
    muse.PlayMusic("BKG", "nothing")
    assert capsys.readouterr().out == ("[bMuse] Play Music\n"
                                       "WARNING: Cannot find an audio file 'nothing'\n")
    assert muse.music_channels["BKG"] is stream and stream.IsPlaying()


def test_a_track_that_cannot_be_opened_is_reported(muse, data_dir, capsys):
    bad = data_dir / "Music" / "bad.ogg"
    bad.write_bytes(b"OggS but nothing else")
    try:
        muse.PlayMusic("BKG", "bad")
    finally:
        bad.unlink()
    out = capsys.readouterr().out.splitlines()
    assert out[-1].startswith("WARNING: Cannot open stream file ") and out[-1].endswith("bad.ogg")
    assert "BKG" not in muse.music_channels


def test_an_unknown_effect_is_reported(muse, capsys):
    muse.PlayMusic("BKG", "tone")
    stream = muse.music_channels["BKG"]
    capsys.readouterr()
    muse.PlayMusic("BKG", "other", 7)
    assert capsys.readouterr().out.splitlines()[-1] == "Effect 7 not supported yet"
    assert muse.music_channels["BKG"] is stream and stream.IsPlaying()


@pytest.mark.parametrize("starttime, seconds", [
    (None, 0.0), ("1:30:250", 90.25), ("1:30:25", 90.25), ("1.30", 90.0), ("0:05", 5.0),
    (12.5, 12.5), (3, 3.0)])
def test_start_times_seek_the_stream(muse, starttime, seconds):
    log = []
    muse.bsound = SpySound(muse.bsound, log)
    kwargs = {} if starttime is None else {"starttime": starttime}
    muse.PlayMusic("BKG", "late", **kwargs)
    plays = [entry for entry in log if entry[1] == "Play"]
    assert plays == [("stream0", "Play", seconds)]
    assert muse.IsMusicPlaying("BKG")


@pytest.mark.parametrize("starttime", ["1:30:5", "1:30.250", "90", "a:bc", "1:2:3:4", [1]])
def test_malformed_start_times_are_refused(muse, starttime):
    muse.PlayMusic("BKG", "tone")
    stream = muse.music_channels["BKG"]
    with pytest.raises(ValueError) as e:
        muse.PlayMusic("BKG", "other", starttime=starttime)
    assert str(e.value) == TIME_ERROR
    assert muse.music_channels["BKG"] is stream and stream.IsPlaying()


def test_options_set_the_volumes(muse, engine, tmp_path):
    muse.PlayMusic("BKG", "tone")
    options = Options(str(tmp_path))
    options.values.update(musicvol=0.5, dubbingvol=0.6, sfxvol=0.7)
    muse.GetOptions(options)
    assert (muse.maxvolume, muse.musicActive) == (0.5, True)
    assert int(muse.dubvolume) == int(63 * 0.6) and int(muse.sfxvolume) == int(63 * 0.7)
    assert engine.GetGlobalVolumeSfx() == int(63 * 0.7)
    assert muse.music_channels["BKG"].GetVolume() == 31

    muse.GetOptions(dict(DEFAULTS, musicvol=1.7, dubbingvol=-1.0, sfxvol=2.0, music=False))
    assert (muse.maxvolume, muse.musicActive, muse.dubvolume, muse.sfxvolume) == (1.0, False, 0, 63)
    assert muse.music_channels["BKG"].GetVolume() == 63

    muse.GetOptions(dict(DEFAULTS, sfxvol=0.9, sfx=False))
    assert muse.sfxvolume == 0 and engine.GetGlobalVolumeSfx() == 0


def test_a_volume_that_is_not_stored_leaves_the_maximum(muse):
    muse.maxvolume = 0.8
    muse.PlayMusic("BKG", "tone")
    muse.SetMusicVolume(0.25, store=False)
    assert muse.maxvolume == 0.8
    assert muse.music_channels["BKG"].GetVolume() == int(63 * 0.25)


def test_movies_and_the_pause_screen_hold_every_channel(muse):
    muse.PlayMusic("BKG", "tone")
    muse.PlayMusic("AMB", "other")
    streams = list(muse.music_channels.values())
    for hold, release in ((muse.MovieBegin, muse.MovieEnd),
                          (muse.OnMusicPause, muse.OnMusicUnPause)):
        hold()
        assert all(s.IsPaused() for s in streams)
        release()
        assert not any(s.IsPaused() for s in streams) and all(s.IsPlaying() for s in streams)
    muse.MusicStop()
    assert muse.music_channels == {} and not any(s.IsPlaying() for s in streams)


def test_a_killed_track_plays_once_and_its_channel_goes(muse):
    muse.PlayMusic("BKG", "short", kill=True)
    stream = muse.music_channels["BKG"]
    assert not stream.IsLooping()
    waiter = muse_tasklets()
    assert len(waiter) == 1 and isinstance(waiter[0], Tasklet)
    ticks_until(lambda: "BKG" not in muse.music_channels)
    assert not stream.IsPlaying()
    assert not waiter[0].alive


def test_a_track_played_meanwhile_keeps_the_channel(muse):
    muse.PlayMusic("BKG", "short")
    muse.KillMusic("BKG")
    muse.PlayMusic("BKG", "tone")
    newer = muse.music_channels["BKG"]
    ticks_until(lambda: not muse_tasklets())
    assert muse.music_channels["BKG"] is newer and newer.IsPlaying()


def test_without_a_track_a_cross_fade_is_a_plain_start(muse):
    muse.PlayMusic("BKG", "tone", FX_CROSSFADE, 9, 9)
    assert muse.IsMusicPlaying("BKG")
    assert stackless.getruncount() == 1          # nothing waited


def muse_tasklets():
    main = stackless.getmain()
    found, t = [], main.next
    while t is not main:
        found.append(t)
        t = t.next
    return found


def test_the_constants():
    assert (FX_NONE, FX_CROSSFADE) == (0, 1)
    assert (bMuse.FX_NONE, bMuse.FX_CROSSFADE) == (0, 1)
