"""Music ducking under speech, on real streams and voices: off unless the game asks for it;
when on, the music goes down by the set number of decibels while a voice line plays and comes
back after it, also when the line is cut short; a volume set meanwhile stands."""
import pytest

from Scripts.Engine.bMuse import DuckedVolume, _VOLUME_HUNDREDTHS
from Scripts.Engine.translation import SentenceKey

from music_support import ticks_until

HELLO = SentenceKey("Hello there!")


@pytest.mark.parametrize("volume, db", [(63, 10), (50, 10), (50, 6), (20, 3), (1, 20)])
def test_a_ducked_volume_is_the_step_nearest_under_the_asked_decibels(volume, db):
    step = DuckedVolume(volume, db)
    drop = (_VOLUME_HUNDREDTHS[volume] - _VOLUME_HUNDREDTHS[step]) / 100.0
    assert drop <= db + 0.01                                   # never more than asked ...
    if step > 0:
        assert (_VOLUME_HUNDREDTHS[volume] - _VOLUME_HUNDREDTHS[step - 1]) / 100.0 > db  # ... the nearest


def speaking(muse):
    muse.OpenVoiceDatabase("voices/voices.vdb", True)
    muse.PlayMusic("BKG", "tone")
    stream = muse.music_channels["BKG"]
    stream.SetVolume(50)
    return stream


def test_without_the_setting_a_voice_leaves_the_music_alone(muse):
    assert type(muse).music_ducking_db == 0
    stream = speaking(muse)
    handle = muse.PlayDubbing("Jessica", HELLO)
    assert handle is not None and stream.GetVolume() == 50
    ticks_until(handle.IsFinished)
    assert stream.GetVolume() == 50


def test_the_music_goes_down_while_the_voice_plays_and_comes_back(muse):
    muse.music_ducking_db = 10
    stream = speaking(muse)
    handle = muse.PlayDubbing("Jessica", HELLO)
    assert stream.GetVolume() == DuckedVolume(50, 10)
    second = muse.PlayDubbing("Quarlo", HELLO)             # two voices: down once
    assert stream.GetVolume() == DuckedVolume(50, 10)
    ticks_until(handle.IsFinished)
    ticks_until(second.IsFinished)
    assert stream.GetVolume() == 50


def test_a_voice_cut_short_brings_the_music_back(muse):
    muse.music_ducking_db = 10
    stream = speaking(muse)
    handle = muse.PlayDubbing("Jessica", HELLO)
    handle.Kill()                                           # before its waiter ever ran
    assert stream.GetVolume() == 50
    handle = muse.PlayDubbing("Jessica", HELLO)
    ticks_until(lambda: muse.voices_playing == 1 and stream.GetVolume() < 50)
    handle.Kill()
    assert stream.GetVolume() == 50 and muse.voices_playing == 0


def test_a_volume_set_during_the_voice_stands(muse):
    muse.music_ducking_db = 10
    stream = speaking(muse)
    handle = muse.PlayDubbing("Jessica", HELLO)
    muse.SetMusicVolume(0.5)                                # the options, say
    ticks_until(handle.IsFinished)
    assert stream.GetVolume() == int(63 * 0.5)
