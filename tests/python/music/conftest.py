"""The music manager on the real engine and real sound (OpenAL Soft's null driver here, its
wave writer in a child process where the test must hear the result).

The game data the tests play is made by the toolchain and sox/oggenc: a data folder with
Music/, Sfx/ and voices/voices.vdb.  The engine is initialised once per process, in that
folder, so `SearchFile` finds the data there."""
import os
import subprocess
import sys

from music_paths import BUILD, JESSICA_HELLO_MS, QUARLO_HELLO_MS, ROOT  # noqa: F401
for path in (os.path.join(BUILD, "python"), os.path.join(ROOT, "tools"),
             os.path.join(ROOT, "scripts")):
    if path not in sys.path:
        sys.path.insert(0, path)

import pytest  # noqa: E402

from testkit.engine_start import StartedEngine  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

# (speaker, recording or "" to synthesise, text).  The two recordings of "Hello there!" differ
# in length, so the one that plays shows who was chosen.
VOICE_LINES = [
    ("Quarlo", "quarlo_hello.wav", "Hello there!"),
    ("Jessica", "jessica_hello.wav", "Hello there!"),
    ("Bartolo", "", "Goodbye."),
]


def sox(out, seconds_and_effects, rate=22050, channels=2):
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", str(out),
                    "synth"] + seconds_and_effects.split(), check=True)


def oggenc(wav, out):
    subprocess.run(["oggenc", "-Q", "-o", str(out), str(wav)], check=True)


def make_data(folder):
    """The game data folder the tests play from."""
    music = folder / "Music"
    sfx = folder / "Sfx"
    voices = folder / "voices"
    for d in (music, sfx, voices):
        d.mkdir(parents=True, exist_ok=True)
    tmp = folder / "src"
    tmp.mkdir(exist_ok=True)
    # Tracks: a steady tone, a second one for cross-fades, a short one that plays out, and a
    # long one that is silent for 90 s before its tone (to hear where a start time lands).
    sox(tmp / "tone.wav", "1.5 sine 440 vol 0.5")
    sox(tmp / "other.wav", "1.5 sine 660 vol 0.5")
    sox(tmp / "short.wav", "0.3 sine 550 vol 0.5")
    sox(tmp / "late_silence.wav", "90 sine 440 vol 0")
    sox(tmp / "late_tone.wav", "2 sine 880 vol 0.5")
    subprocess.run(["sox", str(tmp / "late_silence.wav"), str(tmp / "late_tone.wav"),
                    str(tmp / "late.wav")], check=True)
    for name in ("tone", "other", "short", "late"):
        oggenc(tmp / (name + ".wav"), music / (name + ".ogg"))
    # Effects: a short click as WAV and a file that is no sound at all.
    sox(sfx / "click.wav", "0.3 sine 1000 vol 0.5", rate=44100)
    (sfx / "broken.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEjunk")
    # Voices, through the toolchain's manifest.
    sox(voices / "quarlo_hello.wav", "%.1f sine 300 vol 0.5" % (QUARLO_HELLO_MS / 1000.0),
        rate=16000, channels=1)
    sox(voices / "jessica_hello.wav", "%.1f sine 500 vol 0.5" % (JESSICA_HELLO_MS / 1000.0),
        rate=16000, channels=1)
    manifest = voices / "manifest.txt"
    manifest.write_text("".join("%s | %s | %s\n" % line for line in VOICE_LINES),
                        encoding="utf-8")
    subprocess.run([KAVTOOL, "voices", "build", str(manifest), str(voices / "voices.vdb")],
                   check=True, stdout=subprocess.DEVNULL)
    return folder


@pytest.fixture(scope="session")
def data_dir(tmp_path_factory):
    return make_data(tmp_path_factory.mktemp("musicdata"))


@pytest.fixture(scope="module")
def engine(data_dir, tmp_path_factory):
    """The real engine module, initialised in the data folder (its search root) for the tests
    of one module and shut down after them."""
    with StartedEngine(tmp_path_factory.mktemp("home"), "MusicTest", "r0", folder=data_dir,
                       on_failure=pytest.skip) as Kavorin:
        if Kavorin.GetBSound() is None:
            engine_elsewhere()
        if not Kavorin.GetBSound().IsSoundHardwarePresent():
            pytest.skip("no sound device")
        yield Kavorin


@pytest.fixture
def muse(engine):
    from Scripts.Engine.bMuse import bMuse
    m = bMuse(engine=engine)
    yield m
    m.MusicStop()
    m.CloseVoiceDatabase()


_child = {}


def _run_in_child():
    """The music tests again in a process of their own, once per session."""
    if "result" not in _child:
        env = dict(os.environ, KAVORIN_MUSIC_CHILD="1", KAVORIN_BUILD=BUILD)
        proc = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                               os.path.dirname(os.path.abspath(__file__))],
                              env=env, cwd=ROOT, capture_output=True, text=True, timeout=900)
        _child["result"] = (proc.returncode, proc.stdout + proc.stderr)
    return _child["result"]


def engine_elsewhere():
    """This process started and stopped an engine before (another test folder): a second Init
    has no sound system, so the tests that need one run in a child process instead."""
    if os.environ.get("KAVORIN_MUSIC_CHILD"):
        pytest.fail("the engine has no sound system in a fresh process")
    rc, output = _run_in_child()
    summary = [l for l in output.splitlines() if " passed" in l or " failed" in l]
    if rc != 0:
        pytest.fail("the music tests failed in their own process:\n" + output[-6000:])
    pytest.skip("passed in a process of its own: %s" % (summary[-1] if summary else "ok"))
