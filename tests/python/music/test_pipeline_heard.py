"""The toolchain's music and voices heard through the engine: a two-note piece composed in code,
rendered by FluidSynth and encoded to Ogg Vorbis, and a line spoken by a cast's voice into a
voice database, both played by the music manager in a child process whose mix OpenAL Soft
writes to a WAV file (its `wave` driver).  The recording shows the two notes in their order
and the line as long as its recording, and the speaker's handle lasts as long as the line (the
talk animation's timing comes from it)."""
import os
import subprocess
import sys

import numpy as np
import pytest

from music_paths import BUILD, ROOT

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

SCORE = '''
from kavtools.music.compose import Key, Piece, melody

def two_notes():
    p = Piece("two_notes", 60, key=Key("A", "minor"), loop=False, tail=1)
    flute = p.part("flute", 73, reverb=0)
    melody(flute, p.key, 0, "1:1 5:1", octave=4)
    p.beats = 2
    return p

PIECES = {"two_notes": two_notes}
'''

CHILD = r"""
import sys, time
import stackless
import Scripts.Engine.Kavorin as K
from Scripts.Engine.bMuse import bMuse
from Scripts.Engine.translation import SentenceKey

assert K.Init(False, "PipelineHeard", False, "r0", 320, 240)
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
music.PlayMusic("BKG", "two_notes", loop=False)
play_for(3.2)
music.StopMusic("BKG")
play_for(0.6)
start = time.monotonic()
handle = music.PlayDubbing("Anna", SentenceKey("Buonasera a tutti."))
assert handle is not None
while not handle.IsFinished():
    play_for(0.01)
print("SPOKEN %.3f" % (time.monotonic() - start))
play_for(0.3)
K.Quit()
print("DONE")
"""


def kavtool(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True, capture_output=True)


def read_left(path):
    raw = subprocess.run(["sox", str(path), "-t", "raw", "-r", "44100", "-c", "2", "-e", "signed",
                          "-b", "16", "-L", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(raw, "<i2")[0::2].astype(np.float64) / 32768.0


def bursts(x, threshold=0.006, quiet=0.25, rate=44100):
    """[begin, end) sample ranges of sound separated by at least `quiet` seconds of silence."""
    loud = np.nonzero(np.abs(x) > threshold)[0]
    if not len(loud):
        return []
    gaps = np.nonzero(np.diff(loud) > quiet * rate)[0]
    starts = np.concatenate([[loud[0]], loud[gaps + 1]])
    ends = np.concatenate([loud[gaps], [loud[-1]]]) + 1
    return list(zip(starts, ends))


@pytest.fixture(scope="module")
def heard(tmp_path_factory):
    try:
        import Scripts.Engine.Kavorin  # noqa: F401
    except ImportError:
        pytest.skip("the engine module is not built (set KAVORIN_BUILD to a build tree)")
    from kavtools.music import analysis
    tmp = tmp_path_factory.mktemp("pipeline")
    data = tmp / "data"
    for d in ("Music", "voices", "src"):
        (data / d).mkdir(parents=True)
    (data / "src" / "score.py").write_text(SCORE)
    kavtool("music", "render", data / "src" / "score.py", data / "src")
    os.replace(data / "src" / "two_notes.ogg", data / "Music" / "two_notes.ogg")
    (data / "src" / "lines.txt").write_text("Buonasera a tutti. | Anna | Good evening, everybody.\n")
    (data / "src" / "cast.ini").write_text("[en]\nAnna = flite:slt\n")
    kavtool("voices", "synth", data / "src" / "lines.txt", data / "src" / "cast.ini",
            data / "voices" / "voices.vdb", "--no-cache", "--files", data / "src")
    line = next((data / "src").glob("Anna_*.spx"))
    spoken = analysis.decode(line, 44100)
    recording = tmp / "mixed.wav"
    conf = tmp / "alsoft.conf"
    conf.write_text("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                    "frequency = 44100\n[wave]\nfile = %s\n" % recording)
    env = dict(os.environ, HOME=str(tmp), ALSOFT_CONF=str(conf), ALSOFT_DRIVERS="wave",
               SDL_VIDEODRIVER="offscreen", KAVORIN_HEADLESS_BOXES="1",
               PYTHONPATH=os.pathsep.join([os.path.join(BUILD, "python"),
                                           os.path.join(ROOT, "scripts")]))
    proc = subprocess.run([sys.executable, "-c", CHILD], env=env, cwd=str(data),
                          capture_output=True, text=True, timeout=180)
    assert proc.returncode == 0 and "DONE" in proc.stdout, proc.stdout + proc.stderr
    said = float(proc.stdout.split("SPOKEN ")[1].split()[0])
    return read_left(recording), spoken, said


def test_the_music_and_the_line_are_heard_one_after_the_other(heard):
    left, spoken, said = heard
    found = bursts(left)
    assert len(found) == 2, found


def test_the_rendered_notes_play_in_their_order(heard):
    from kavtools.music import analysis
    left, _, _ = heard
    begin, end = bursts(left)[0]
    assert 1.9 < (end - begin) / 44100.0 < 3.3            # two seconds and a short release
    first = left[begin + 4410:begin + 39690]              # 0.1 .. 0.9 s
    second = left[begin + 48510:begin + 83790]            # 1.1 .. 1.9 s
    assert abs(analysis.dominant_frequency(first, 44100) - 440) < 6
    assert abs(analysis.dominant_frequency(second, 44100) - 659.3) < 8


def test_the_line_is_heard_as_long_as_its_recording_and_its_handle_lasts_as_long(heard):
    from kavtools.music import analysis
    left, spoken, said = heard
    begin, end = bursts(left)[1]
    length = len(spoken) / 44100.0
    heard_length = (end - begin) / 44100.0
    assert abs(heard_length - length) < 0.2, (heard_length, length)
    assert abs(said - length) < 0.3, (said, length)
    # The voice heard is the recording's: the same pitch.
    f_heard = analysis.fundamental(left[begin:end], 44100)
    f_line = analysis.fundamental(spoken, 44100)
    assert abs(f_heard - f_line) / f_line < 0.1, (f_heard, f_line)
