"""The running showcase heard: the boot script plays the showcase with OpenAL Soft's `wave`
driver writing the engine's mix to a file.  The menu theme (the committed render of
game/music/score.py) is found in the recording by correlation, and the narrator's line is heard
over it.  $KAVORIN_HEARD_WAV keeps the recording."""
import glob
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from showcase_support import GAME, ROOT
from kavtools.music import analysis

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
BOOT = os.path.join(ROOT, "scripts", "boot.py")
RATE = 22050

pytestmark = pytest.mark.skipif(
    not glob.glob(os.path.join(BUILD, "python", "_Kavorin*.so")),
    reason="the engine module is not built (set KAVORIN_BUILD)")


@pytest.fixture(scope="module")
def recording(showcase_data, tmp_path_factory):
    home = tmp_path_factory.mktemp("heard")
    wav = home / "mix.wav"
    conf = home / "alsoft.conf"
    conf.write_text("[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                    "frequency = 44100\n[wave]\nfile = %s\n" % wav)
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="wave",
               ALSOFT_CONF=str(conf), KAVORIN_HEADLESS_BOXES="1", KAVORIN_BUILD=BUILD,
               KAVORIN_DATA=str(showcase_data[0]), KAVORIN_BUILD_ASSETS="true",
               KAVORIN_GAME="heard_driver", PYTHONPATH=HERE,
               KAVORIN_TITLE="Heard%d" % os.getpid())
    env.pop("XDG_CONFIG_HOME", None)
    result = subprocess.run([sys.executable, BOOT], cwd=str(home), env=env,
                            capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    assert "[Heard] Escape" in result.stdout
    if os.environ.get("KAVORIN_HEARD_WAV"):
        shutil.copy(str(wav), os.environ["KAVORIN_HEARD_WAV"])
    return analysis.decode(wav, RATE), result.stdout


def test_the_menu_theme_is_what_plays(recording):
    mix, out = recording
    assert "[Showcase] music: Showcase on BKG" in out
    assert len(mix) / RATE > 5
    assert analysis.rms_db(mix) > -40
    theme = analysis.decode(os.path.join(GAME, "music", "menu.ogg"), RATE)
    # The theme repeats its accompaniment, so it is found by a stretch that is its own: the
    # two seconds where the flute comes in (6 s into the piece; the narrator has finished by
    # then).  The engine plays the stream under 3 dB of headroom: the recording is the theme
    # scaled, so the match is close to 1.
    at, similarity = find(mix, theme[6 * RATE:8 * RATE])
    assert similarity > 0.8, similarity
    start = at - 6 * RATE
    assert 0 <= start < 3 * RATE, start / RATE      # it started with the showcase


def theme_start(mix):
    theme = analysis.decode(os.path.join(GAME, "music", "menu.ogg"), RATE)
    return find(mix, theme[6 * RATE:8 * RATE])[0] - 6 * RATE


def find(mix, sound):
    """(offset, similarity) of `sound` in `mix`: the best match by correlation, and the
    normalised correlation there (1 = the same samples, scaled)."""
    n = len(mix) + len(sound)
    corr = np.fft.irfft(np.fft.rfft(mix, n) * np.conj(np.fft.rfft(sound, n)), n)[:len(mix)]
    start = int(np.argmax(corr))
    seg = mix[start:start + len(sound)]
    ref = sound[:len(seg)]
    return start, float(seg @ ref / (np.linalg.norm(seg) * np.linalg.norm(ref) + 1e-12))


def test_the_narrators_line_is_heard_over_the_music(recording):
    from kavtools.formats.translation import parse_source
    from kavtools.music import speech
    mix, out = recording
    assert "[Showcase] voice: Narratore" in out
    with open(os.path.join(GAME, "text", "showcase.txt"), encoding="utf-8") as f:
        english = {k: t for k, t, _ in parse_source(f.read())}
    from Scripts.Engine.translation import SentenceKey
    from Scripts.Showcase.showcasegame import SPOKEN_LINE
    voice = speech.read_cast(os.path.join(GAME, "text", "cast.ini"))["en"]["Narratore"]
    line = os.path.join(GAME, "voices", "lines", speech.cache_key(
        voice, "en", english[SentenceKey(SPOKEN_LINE)]) + ".spx")
    spoken = analysis.decode(line, RATE)
    start, similarity = find(mix, spoken)
    # The music goes 10 dB down under the line, so the line dominates where it is.
    assert similarity > 0.6, similarity
    assert start > theme_start(mix)         # the theme started first, the line came over it
