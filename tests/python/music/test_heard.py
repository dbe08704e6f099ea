"""What the player hears: the manager plays through OpenAL Soft's wave writer in a child
process (the engine starts once per process), and the recording is read back.

Played one after the other, with silence between: a track started at 1:30:250 (its first 90 s
are silent, so only a seek makes it heard at once), a track at full and then at half music
volume, the same long track without a start time (silent), and a voice line."""
import math
import os
import subprocess
import sys

import pytest

from music_paths import BUILD, JESSICA_HELLO_MS, ROOT

SCRIPT = r"""
import time
import stackless
import Scripts.Engine.Kavorin as K
from Scripts.Engine.bMuse import bMuse
from Scripts.Engine.translation import SentenceKey

assert K.Init(False, "MusicHeard", False, "r0", 320, 240)
music = bMuse()
music.maxvolume = 1.0
music.dubvolume = 63
music.OpenVoiceDatabase("voices/voices.vdb", True)

def play_for(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        stackless.schedule()
        time.sleep(0.01)

play_for(0.3)
music.PlayMusic("BKG", "late", starttime="1:30:250", loop=False)
play_for(0.6)
music.StopMusic("BKG")
play_for(0.5)
music.PlayMusic("BKG", "tone")
play_for(0.6)
music.SetMusicVolume(0.5)
play_for(0.6)
music.StopMusic("BKG")
play_for(0.5)
music.PlayMusic("BKG", "late")
play_for(0.6)
music.StopMusic("BKG")
play_for(0.5)
handle = music.PlayDubbing("Jessica", SentenceKey("Hello there!"))
while not handle.IsFinished():
    play_for(0.05)
play_for(0.3)
K.Quit()
print("DONE")
"""


def read_left(path):
    """The left channel of the recording (a WAVE_FORMAT_EXTENSIBLE file, decoded by sox)."""
    raw = subprocess.run(["sox", str(path), "-t", "raw", "-r", "44100", "-c", "2", "-e", "signed",
                          "-b", "16", "-L", "-"], check=True, capture_output=True).stdout
    return memoryview(raw).cast("h")[0::2].tolist()


def bursts(v, threshold=200, quiet=2205):
    """Runs of sound separated by at least `quiet` frames of silence: [begin, end)."""
    found = []
    last = -quiet - 1
    for i, s in enumerate(v):
        if abs(s) < threshold:
            continue
        if not found or i - last > quiet:
            found.append([i, i + 1])
        found[-1][1] = i + 1
        last = i
    return found


def peak(v):
    return max(abs(s) for s in v) if v else 0


def frequency(v):
    crossings = sum(1 for a, b in zip(v, v[1:]) if a < 0 <= b)
    return crossings * 44100.0 / len(v)


@pytest.fixture(scope="module")
def heard(data_dir, tmp_path_factory):
    try:
        import Scripts.Engine.Kavorin  # noqa: F401
    except ImportError:
        pytest.skip("the engine module is not built (set KAVORIN_BUILD to a build tree)")
    tmp = tmp_path_factory.mktemp("heard")
    recording = tmp / "mixed.wav"
    conf = tmp / "alsoft.conf"
    conf.write_text("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                    "frequency = 44100\n[wave]\nfile = %s\n" % recording)
    env = dict(os.environ, HOME=str(tmp), ALSOFT_CONF=str(conf), ALSOFT_DRIVERS="wave",
               SDL_VIDEODRIVER="offscreen", KAVORIN_HEADLESS_BOXES="1",
               PYTHONPATH=os.pathsep.join([os.path.join(BUILD, "python"),
                                           os.path.join(ROOT, "scripts")]))
    proc = subprocess.run([sys.executable, "-c", SCRIPT], env=env, cwd=str(data_dir),
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0 and "DONE" in proc.stdout, proc.stdout + proc.stderr
    left = read_left(recording)
    return left, bursts(left)


def test_three_sounds_are_heard(heard):
    left, found = heard
    assert len(found) == 3, found                   # the unseeked long track stays silent


def test_a_start_time_seeks_into_the_track(heard):
    left, found = heard
    begin, end = found[0]
    assert abs((end - begin) / 44100.0 - 0.6) < 0.3          # as long as it was let play
    assert abs(frequency(left[begin:end]) - 880) < 30     # the tone after 90 s of silence


def test_the_music_volume_is_heard(heard):
    left, found = heard
    begin, end = found[1]
    assert abs((end - begin) / 44100.0 - 1.2) < 0.3
    third = (end - begin) // 3
    full = peak(left[begin:begin + third])
    half = peak(left[end - third:end])
    # A tone at half scale, under the mix's 3 dB of headroom.
    assert abs(full / 32768.0 - 0.5 * math.pow(10, -3 / 20.0)) < 0.02
    # Half of the music volume is engine volume 31: -7.77 dB.
    assert abs(half / full - math.pow(10, -777 / 2000.0)) < 0.03
    assert abs(frequency(left[begin:begin + third]) - 440) < 20


def test_the_speakers_line_is_heard(heard):
    left, found = heard
    begin, end = found[2]
    assert abs((end - begin) / 44100.0 - JESSICA_HELLO_MS / 1000.0) < 0.15
    assert abs(frequency(left[begin:end]) - 500) < 40     # Jessica's line, not Quarlo's 300 Hz
