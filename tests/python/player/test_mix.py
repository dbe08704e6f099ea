"""What the player hears when the music and a spoken line overlap: the showcase plays through
OpenAL Soft's wave writer, with its track replaced by a steady tone whose level can be read
at every moment (an 11025 Hz tone, far above the narrow-band voice)."""
import subprocess

import numpy as np
import pytest

from player_support import sox_available, start_game
from Scripts.Engine.bMuse import DuckedVolume, _VOLUME_HUNDREDTHS
from Scripts.Engine.Options import DEFAULTS

RATE = 44100
TONE_HZ = 11025
WINDOW = 4096                   # the tone falls on bin 1024 exactly

pytestmark = pytest.mark.skipif(not sox_available(), reason="needs sox and oggenc")


def with_tone(folder, amplitude):
    wav = folder.parent / "tone.wav"
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", str(wav), "synth", "30",
                    "sine", str(TONE_HZ), "vol", str(amplitude)], check=True)
    subprocess.run(["oggenc", "-Q", "-q", "8", "-o", str(folder / "Music" / "Showcase.ogg"),
                    str(wav)], check=True)


def record(folder, ducking_db):
    """The mix of the start sequence (the track, then the spoken line over it) as float
    samples of the left channel."""
    wav = folder.parent / "mix.wav"
    conf = folder.parent / "alsoft.conf"
    conf.write_text("[general]\ndrivers = wave\nchannels = stereo\nsample-type = float32\n"
                    "frequency = %d\n[wave]\nfile = %s\n" % (RATE, wav))
    # "listen": the track plays on for a while after the start sequence.
    run = start_game(folder, "listen", ALSOFT_DRIVERS="wave", ALSOFT_CONF=str(conf),
                     PLAYER_DUCKING_DB=str(ducking_db))
    assert run.returncode == 0, run.stderr[-3000:]
    raw = subprocess.run(["sox", str(wav), "-t", "raw", "-e", "floating-point", "-b", "32",
                          "-L", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").reshape(-1, 2)[:, 0].astype(float)


def levels(samples):
    """Per window: (amplitude of the tone, amplitude of everything below 7 kHz)."""
    hann = np.hanning(WINDOW)
    out = []
    for start in range(0, len(samples) - WINDOW, WINDOW):
        spectrum = np.abs(np.fft.rfft(samples[start:start + WINDOW] * hann)) * 2 / hann.sum()
        out.append((spectrum[1022:1027].max(), np.sqrt((spectrum[10:650] ** 2).sum())))
    return np.array(out)


def test_music_and_voice_together_stay_under_full_scale(game_folder):
    # A loud track at the game's own volumes (no ducking): the voice comes on top of it.
    with_tone(game_folder, 0.9)
    samples = record(game_folder, 0)
    found = levels(samples)
    assert (found[:, 1] > 0.05).sum() >= 5, "the spoken line was not heard over the track"
    assert np.abs(samples).max() < 1.0


def test_ducking_lowers_the_music_by_its_setting_while_the_voice_speaks(game_folder):
    with_tone(game_folder, 0.5)
    samples = record(game_folder, 10)
    found = levels(samples)
    tone, voice = found[:, 0], found[:, 1]
    full = np.median(tone[tone > 0.5 * tone.max()])
    ducked = tone < 0.6 * full
    # The engine's volume steps: the nearest step 10 dB under the music's volume.
    volume = int(63 * DEFAULTS["musicvol"])
    expected_db = (_VOLUME_HUNDREDTHS[DuckedVolume(volume, 10)] - _VOLUME_HUNDREDTHS[volume]) / 100.0
    assert abs(expected_db + 10) < 1.0
    assert ducked.sum() >= 5, "the music never went down"
    measured_db = 20 * np.log10(np.median(tone[ducked]) / full)
    assert abs(measured_db - expected_db) < 0.7, (measured_db, expected_db)
    # It went down for the voice: the ducked stretch is where the voice is heard, and the
    # music is back at full volume after it.
    first, last = np.flatnonzero(ducked)[[0, -1]]
    assert voice[first:last + 1].mean() > 5 * np.median(voice[~ducked])
    assert tone[last + 2:].size >= 5 and np.all(tone[last + 2:] > 0.8 * full)


def test_without_the_setting_the_music_keeps_its_volume_under_the_voice(game_folder):
    with_tone(game_folder, 0.5)
    found = levels(record(game_folder, 0))
    tone = found[:, 0]
    full = np.median(tone[tone > 0.5 * tone.max()])
    assert np.all(tone[2:-2] > 0.8 * full)
