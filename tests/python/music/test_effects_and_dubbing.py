"""Effects and voice lines on real sound: their handles, the voice database made by the
toolchain, and the choice of a speaker's recording."""
import time

import pytest

import stackless

from Scripts.Engine.bMuse import Tasklet
from Scripts.Engine.translation import SentenceKey
from Scripts.Engine.voices import VoiceDatabaseError
from kavtools.formats import voices as vdb_tool

from music_paths import JESSICA_HELLO_MS, QUARLO_HELLO_MS
from music_support import ticks_until

HELLO = SentenceKey("Hello there!")
BYE = SentenceKey("Goodbye.")


@pytest.fixture
def voiced(muse):
    muse.OpenVoiceDatabase("voices/voices.vdb", False)
    assert muse.voice_dict is not None
    return muse


def playing(handle):
    return handle.wrap.sfx_wrap


# -- effects ------------------------------------------------------------------------------

def test_a_handle_waits_until_the_effect_ends(muse):
    muse.sfxvolume = 63
    started = time.monotonic()
    handle = muse.PlaySfx("click")
    sfx = playing(handle)
    assert isinstance(handle.t, Tasklet) and not handle.IsFinished()
    assert sfx.IsPlaying() and sfx.GetTimeLength() == 300
    seen = []

    def waiter():
        handle.Wait()
        seen.append((time.monotonic() - started, sfx.IsPlaying()))
    stackless.tasklet(waiter)()
    ticks_until(lambda: seen)
    elapsed, still_playing = seen[0]
    assert elapsed >= 0.29 and not still_playing     # its nominal length, in milliseconds
    assert handle.IsFinished()
    assert playing(handle) is None                # the waiter let the effect go


def test_a_killed_handle_stops_its_effect_at_once(muse):
    handle = muse.PlaySfx("click")
    sfx = playing(handle)
    stackless.schedule()
    handle.Kill()
    assert handle.IsFinished() and not sfx.IsPlaying()
    assert playing(handle) is None
    handle.Kill()                                  # a finished handle: nothing happens


def test_a_paused_effect_keeps_its_handle_waiting(muse):
    handle = muse.PlaySfx("click")
    handle.Pause(True)
    end = time.monotonic() + 0.5
    while time.monotonic() < end:
        stackless.schedule()
        time.sleep(0.02)
    assert not handle.IsFinished() and playing(handle).IsPaused()
    handle.Pause(False)
    ticks_until(handle.IsFinished)


@pytest.mark.parametrize("volume, random, expected", [(1.0, True, 44), (0.5, False, 22)])
def test_effect_volume_and_pitch(muse, volume, random, expected):
    muse.sfxvolume = 44
    handle = muse.PlaySfx("Sfx\\click.wav", volume, random)
    sfx = playing(handle)
    assert sfx.GetVolume() == expected
    base = 44100
    if random:
        assert base - 1000 <= sfx.GetFrequency() <= base + 999
    else:
        assert sfx.GetFrequency() == base
    handle.Kill()


def test_a_loaded_effect_plays_again_and_again(muse):
    muse.sfxvolume = 40
    sfx = muse.LoadSfx("click")
    assert not sfx.IsPlaying() and sfx.GetVolume() == 40
    muse.sfxvolume = 20
    first = muse.SfxPlay(sfx)
    assert sfx.IsPlaying() and sfx.GetVolume() == 20
    ticks_until(first.IsFinished)
    second = muse.SfxPlay(sfx)
    assert not second.IsFinished() and sfx.IsPlaying()
    second.Kill()
    assert muse.SfxPlay(None) is None


def test_missing_and_broken_effects_are_errors(muse):
    with pytest.raises(RuntimeError) as e:
        muse.PlaySfx("nothing")
    assert str(e.value) == "Cannot found an audio file 'nothing'"
    with pytest.raises(RuntimeError) as e:
        muse.LoadSfx("broken.wav")
    assert str(e.value).startswith("Cannot create sfx from file '")
    assert str(e.value).endswith("broken.wav'")


# -- voices -------------------------------------------------------------------------------

@pytest.mark.parametrize("speaker, length", [("Quarlo", QUARLO_HELLO_MS),
                                             ("Jessica", JESSICA_HELLO_MS),
                                             ("Jess", JESSICA_HELLO_MS)])
def test_the_speakers_own_line_plays(voiced, capsys, speaker, length):
    voiced.dubvolume = 63
    handle = voiced.PlayDubbing(speaker, HELLO)
    sfx = playing(handle)
    assert sfx.IsPlaying() and sfx.GetVolume() == 63
    assert abs(sfx.GetTimeLength() - length) < 60
    assert sfx.GetFrequency() == 16000             # no random pitch on voices
    assert capsys.readouterr().out == ""
    handle.Kill()


def test_another_speaker_hears_the_first_line_with_a_warning(voiced, capsys):
    handle = voiced.PlayDubbing("Philip", HELLO)
    assert abs(playing(handle).GetTimeLength() - QUARLO_HELLO_MS) < 60
    assert capsys.readouterr().out.splitlines() == [
        "WARNING: Text with checksum %s can be said by the following characters:" % hex(HELLO),
        "Quarlo, Jessica",
        "We were looking for character 'Philip' here, so one random voice will be played"]
    handle.Kill()


def test_a_single_recording_is_said_by_anyone_and_waits_until_said(voiced, capsys):
    handle = voiced.PlayDubbing("Anyone", BYE)
    assert capsys.readouterr().out == ""
    sfx = playing(handle)
    assert sfx.GetTimeLength() > 300               # espeak-ng's "Goodbye."
    ticks_until(handle.IsFinished)
    assert not sfx.IsPlaying()


def test_a_line_without_a_speaker_takes_the_first_recording(voiced, capsys):
    handle = voiced.PlayDubbing(None, HELLO)
    assert abs(playing(handle).GetTimeLength() - QUARLO_HELLO_MS) < 60
    assert capsys.readouterr().out == ""
    handle.Kill()


def test_background_speech_is_half_as_loud(voiced):
    voiced.dubvolume = 63 * 0.7
    handle = voiced.PlayDubbing("Quarlo", HELLO, bkg=True)
    assert playing(handle).GetVolume() == int(63 * 0.7) // 2
    handle.Kill()


def test_a_text_without_a_recording(voiced, capsys):
    assert voiced.PlayDubbing("Quarlo", 0x1234) is None
    assert capsys.readouterr().out == "Dubbing not found for checksum 0x1234\n"


def test_without_a_database_nothing_is_said(muse, capsys):
    muse.OpenVoiceDatabase("voices/absent.vdb", True)
    assert capsys.readouterr().out == "WARNING: Cannot find voice database\n"
    assert muse.voice_dict is None and muse.vdb_file is None
    assert muse.PlayDubbing("Quarlo", HELLO) is None


@pytest.fixture
def voices_file(data_dir):
    """Writes a database under voices/ for one test."""
    made = []

    def write(name, data):
        path = data_dir / "voices" / name
        path.write_bytes(data)
        made.append(path)
        return "voices/" + name
    yield write
    for path in made:
        path.unlink()


@pytest.mark.parametrize("cut, message", [(3, "VDB file wrong (VDB not found)"),
                                          (None, "VDB file wrong (RTD not found)")])
def test_a_damaged_database(muse, data_dir, voices_file, capsys, cut, message):
    good = (data_dir / "voices" / "voices.vdb").read_bytes()
    # Cut: the tail is gone.  None: the index tag is damaged.
    data = good[:-cut] if cut else good.replace(b"RTD", b"RTX")
    name = voices_file("damaged.vdb", data)
    path = muse.FindSoundFile(name, "Voices")
    # Both ways the text names the file and says what is wrong with it.
    named = "Voice database %s cannot be read: %s" % (path, message)
    muse.OpenVoiceDatabase(name, False)             # development: logged, no voices
    assert capsys.readouterr().out == "WARNING: " + named + "\n"
    assert muse.voice_dict is None and muse.PlayDubbing("Quarlo", HELLO) is None
    with pytest.raises(VoiceDatabaseError) as e:    # the shipped game stops
        muse.OpenVoiceDatabase(name, True)
    assert str(e.value) == named


def test_a_recording_that_is_no_sound(muse, voices_file, capsys):
    name = voices_file("nosound.vdb", vdb_tool.encode([(HELLO, "Quarlo", b"not speex at all")]))
    muse.OpenVoiceDatabase(name, False)
    assert muse.PlayDubbing("Quarlo", HELLO) is None
    assert capsys.readouterr().out == "sfx load failed\n"


def test_a_recording_whose_block_is_damaged(muse, voices_file, capsys):
    data = bytearray(vdb_tool.encode([(HELLO, "Quarlo", b"x" * 64)]))
    data[0:3] = b"XXX"
    name = voices_file("badblock.vdb", bytes(data))
    muse.OpenVoiceDatabase(name, False)
    assert muse.PlayDubbing("Quarlo", HELLO) is None
    assert capsys.readouterr().out == "VHD not found\n"
