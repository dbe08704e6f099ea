"""The showcase played end to end through the boot script: a real engine window (headless),
real sound (OpenAL null driver), the data built by the toolchain, and keys put into SDL's queue
by showcase_driver.py: the start sequence (solid fade, spoken line, masked fade), a screenshot
on F11 that shows the translated text, snow and the fountain, the burst on "e", the movie on
"m", the location screen on "l" (a click draws the walk to it, Tab shows the other view), and
Escape, which ends the program normally."""
import glob
import os
import subprocess
import sys

import pytest

from showcase_support import ROOT
from Scripts.Engine import safe_pickle
from Scripts.Showcase import showcasegame

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
BOOT = os.path.join(ROOT, "scripts", "boot.py")

pytestmark = pytest.mark.skipif(
    not glob.glob(os.path.join(BUILD, "python", "_Kavorin*.so")),
    reason="the engine module is not built (set KAVORIN_BUILD)")

BACKGROUND = (24, 32, 64)


def play(data, home, **extra):
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
               KAVORIN_HEADLESS_BOXES="1", KAVORIN_BUILD=BUILD, KAVORIN_DATA=str(data),
               KAVORIN_BUILD_ASSETS="true", KAVORIN_GAME="showcase_driver", PYTHONPATH=HERE,
               KAVORIN_TITLE="Showcase%d" % os.getpid())
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_DOCUMENTS_DIR", None)
    env.update(extra)
    result = subprocess.run([sys.executable, BOOT], cwd=str(home), env=env,
                            capture_output=True, text=True, timeout=240)
    shots = sorted(glob.glob(os.path.join(str(home), "**", "sshot*.bmp"), recursive=True))
    return result, shots


@pytest.fixture(scope="module")
def played(showcase_data, tmp_path_factory):
    return play(showcase_data[0], tmp_path_factory.mktemp("home"))


def test_escape_ends_the_program_normally(played):
    result, _ = played
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    lines = result.stdout.splitlines()
    assert "[Driver] Escape" in lines
    assert "[Driver] gave up" not in result.stdout
    # The shut-down of the boot script ran.
    assert any(line.startswith("Collect:") for line in lines)


def test_every_piece_of_the_showcase_ran(played):
    result, _ = played
    out = result.stdout
    assert "[Showcase] skipped" not in out, out
    for line in ("[Showcase] title: The Kavorin Showcase",
                 "[Showcase] music: Showcase on BKG",
                 "[Showcase] solid fade",
                 "[Showcase] voice: Narratore",
                 "[Showcase] masked fade: Circle",
                 "[Showcase] ready",
                 "[Driver] screenshot of the masked fade",
                 "[Showcase] masked fade: Star",
                 "[Driver] screenshot of the spoken line",
                 "[Showcase] particles: cItemExplosion, cItemSnow, cItemSpray",
                 "[Showcase] explosion",
                 "[Driver] screenshot of the explosion",
                 "[Movies] filename: showcase",
                 "[Showcase] movie played: showcase"):
        assert line in out, "%r missing in:\n%s" % (line, out)
    # In this order: the start sequence, then the keys.
    assert out.count("[Showcase] solid fade") == 2
    order = [out.index(s) for s in ("solid fade", "voice:", "masked fade", "ready",
                                    "[Driver] d", "[Driver] c", "masked fade: Star", "[Driver] v",
                                    "[Driver] e", "[Driver] m",
                                    "movie played", "[Driver] Escape")]
    assert order == sorted(order)


def test_screenshot_shows_the_translated_text_over_the_background(played):
    from PIL import Image
    _, shots = played
    assert len(shots) == 7, shots
    im = Image.open(shots[0]).convert("RGB")
    assert im.size == (1024, 768)
    px = im.load()

    def count(rows, test):
        return sum(1 for y in rows for x in range(112, 912) if test(px[x, y]))

    # The title in its gold colour around y 130, the white paragraph around y 300.
    gold = count(range(105, 160), lambda p: p[0] > 200 and 160 < p[1] < 240 and p[2] < 170)
    white = count(range(250, 350), lambda p: min(p) > 200)
    assert gold > 150, gold
    assert white > 300, white
    # Between the texts and at the sides only the background shows (no fade left over).
    for x, y in ((10, 400), (1010, 400), (512, 620), (10, 10 + 200)):
        assert all(abs(a - b) <= 3 for a, b in zip(px[x, y], BACKGROUND)), (x, y, px[x, y])


def test_masked_fade_halfway_shows_the_middle_and_covers_the_edges(played):
    from PIL import Image
    _, shots = played
    im = Image.open(shots[1]).convert("RGB")
    px = im.load()
    # Seen through the star at the centre: the background; around it black, up to the edges.
    assert all(abs(a - b) <= 3 for a, b in zip(px[512, 384], BACKGROUND)), px[512, 384]
    for x, y in ((1015, 5), (5, 760), (1015, 760), (512, 5), (512, 762), (5, 384), (1018, 384)):
        assert px[x, y] == (0, 0, 0), (x, y, px[x, y])


def test_the_spoken_line_shows_its_translated_subtitle(played):
    from PIL import Image
    result, shots = played
    assert result.stdout.count("[Showcase] voice: Narratore") == 2
    px = Image.open(shots[2]).convert("RGB").load()
    yellow = sum(1 for y in range(540, 580) for x in range(112, 912)
                 if px[x, y][0] > 200 and px[x, y][1] > 200 and px[x, y][2] < 100)
    assert yellow > 150, yellow
    # Not there on the screen taken before the line was spoken again.
    before = Image.open(shots[0]).convert("RGB").load()
    assert not any(before[x, y][0] > 200 and before[x, y][1] > 200 and before[x, y][2] < 100
                   for y in range(540, 580) for x in range(112, 912))


def _lit(px, box, test):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(px[x, y]))


def _particle(p):
    return max(p) > 120 and p != BACKGROUND


def test_snow_and_fountain_show_and_the_burst_comes_on_its_key(played):
    from PIL import Image
    _, shots = played
    first = Image.open(shots[0]).convert("RGB").load()
    burst = Image.open(shots[3]).convert("RGB").load()
    # Snow falls on the right, the fountain rises on the bottom left.
    assert _lit(first, (640, 380, 1000, 680), _particle) > 100
    assert _lit(first, (150, 420, 350, 768), lambda p: _particle(p) and p[2] >= p[0]) > 200
    # The burst, yellow to orange (added up it turns whiter), left of the middle: only after "e".
    warm = lambda p: p[0] > 180 and p[2] < 170 and p[0] > p[2] + 60
    assert _lit(first, (200, 250, 560, 450), warm) == 0
    assert _lit(burst, (200, 250, 560, 450), warm) > 200


def _close(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def _white(p):
    return min(p) > 235


RENDERS = os.path.join(ROOT, "game", "location", "showcase.renders")


def _render(name):
    from PIL import Image
    return Image.open(os.path.join(RENDERS, name + ".png"))


def _lamp_shown_or_hidden(px, view):
    """The lamp blinks: in its box the screen shows the render of the room with the lamp over it,
    or (hidden) the room alone: the picture it was taken from leaves no hole."""
    room = _render(view + ".day").convert("RGBA")
    lamp = _render(view + ".day.lamp")
    x0, y0, x1, y1 = lamp.getchannel("A").getbbox()
    with_lamp = room.copy()
    with_lamp.alpha_composite(lamp)
    room, with_lamp = room.convert("RGB").load(), with_lamp.convert("RGB").load()
    total = (x1 - x0) * (y1 - y0)
    shown = sum(1 for y in range(y0, y1) for x in range(x0, x1) if _close(px[x, y], with_lamp[x, y]))
    hidden = sum(1 for y in range(y0, y1) for x in range(x0, x1) if _close(px[x, y], room[x, y]))
    return max(shown, hidden) > 0.9 * total and shown != hidden


def _path_end(out):
    line = next(l for l in out.splitlines() if l.startswith("[Driver] screenshot of the path: "))
    return tuple(eval(line.split(": ", 1)[1])[0])


def test_location_screen_draws_the_walk_to_the_click_around_the_pillar(played):
    from PIL import Image
    result, shots = played
    out = result.stdout
    for line in ("[Showcase] location screen on", "[Showcase] location view: hall",
                 "[Driver] click at 700, 560", "[Showcase] location view: side",
                 "[Showcase] location screen off"):
        assert line in out, "%r missing in:\n%s" % (line, out)
    # The start is behind the pillar as seen from the click: the walk turns at least once.
    points = int(out.split("[Showcase] path: ", 1)[1].split()[0])
    assert points > 2, out
    # The last dot is where the player clicked: the floor under the pointer projects back to it.
    assert _path_end(out) == (700, 560)
    hall = _render("hall.day").convert("RGB").load()
    px = Image.open(shots[4]).convert("RGB").load()
    # The rendered room, away from the dots, the walker, the lamp and the frame counter.
    for x, y in ((10, 700), (1000, 700), (512, 740), (150, 300), (900, 600), (512, 200)):
        assert _close(px[x, y], hall[x, y]), (x, y, px[x, y], hall[x, y])
    # The dots are white on the floor, up to the click.
    assert _white(px[700, 560])
    dots = _lit(px, (200, 200, 824, 620), _white)
    assert dots > 300, dots
    assert _lit(px, (0, 600, 1024, 768), _white) == 0      # nothing white off the floor's front
    # The lamp, a hotspot rendered on its own, in its place in the room or blinked away.
    assert _lamp_shown_or_hidden(px, "hall")


def test_the_walker_walks_the_path_and_stands_at_its_end(played):
    from PIL import Image
    result, shots = played
    out = result.stdout
    assert "[Showcase] no walker" not in out, out
    line = next(l for l in out.splitlines() if l.startswith("[Driver] screenshot of the walker at "))
    cmap, feet, head, state = eval(line.split(" at ", 1)[1])
    end = out.split("[Showcase] path: ", 1)[1].split(" to ", 1)[1].split(")")[0] + ")"
    assert _close(cmap, eval(end), 0.02), (cmap, end)
    assert state in ("stand", "idle")
    # The character stands over its feet in the side view: pixels between feet and head
    # are no longer the background's.
    side = _render("side.day").convert("RGB").load()
    px = Image.open(shots[6]).convert("RGB").load()
    changed = sum(1 for x in range(feet[0] - 10, feet[0] + 11) for y in range(head[1], feet[1])
                  if not _close(px[x, y], side[x, y], 12))
    assert changed > 0.3 * 21 * (feet[1] - head[1]), (changed, feet, head)


def test_tab_shows_the_locations_other_view_with_the_same_walk(played):
    from PIL import Image
    _, shots = played
    side = _render("side.day").convert("RGB").load()
    hall = _render("hall.day").convert("RGB").load()
    px = Image.open(shots[5]).convert("RGB").load()
    for x, y in ((10, 700), (1000, 700), (512, 740), (150, 300)):
        assert _close(px[x, y], side[x, y]), (x, y, px[x, y], side[x, y])
        assert not _close(px[x, y], hall[x, y]), (x, y)
    # The walk is drawn again, projected through this view's camera.
    assert _lit(px, (200, 200, 824, 620), _white) > 300
    assert not _white(px[700, 560])


def test_the_movie_is_recorded_as_watched(played):
    _, shots = played
    folder = os.path.dirname(shots[0])
    with open(os.path.join(folder, "movies"), "rb") as f:
        data = f.read()
    assert data[:4] == b"MOV1"
    assert safe_pickle.loads(data[4:]) == ["showcase"]


@pytest.mark.parametrize("content, before, invalid", [
    (None, [], True),
    (b"MOV0" + safe_pickle.dumps(["intro"]), [], True),
    (b"MOV1" + b"\x80garbage", [], True),
    (b"MOV1" + safe_pickle.dumps("intro"), [], True),
    (b"MOV1" + safe_pickle.dumps(["intro"]), ["intro"], False),
    (b"MOV1" + safe_pickle.dumps(["showcase"]), ["showcase"], False),
])
def test_watched_movies_file(tmp_path, capsys, content, before, invalid):
    path = tmp_path / "movies"
    if content is not None:
        path.write_bytes(content)
    assert showcasegame.ReadWatchedMovies(str(tmp_path)) == before
    assert ("Movies file not found or invalid" in capsys.readouterr().out) == invalid
    showcasegame.RecordWatchedMovie(str(tmp_path), "showcase")
    after = path.read_bytes()
    assert after[:4] == b"MOV1"
    assert safe_pickle.loads(after[4:]) == (before if "showcase" in before
                                            else before + ["showcase"])


def test_watched_movies_file_that_cannot_be_written_is_only_logged(tmp_path, capsys):
    showcasegame.RecordWatchedMovie(str(tmp_path / "no" / "such" / "folder"), "showcase")
    assert "Cannot write movies file" in capsys.readouterr().out


def _gold_title(shot):
    from PIL import Image
    px = Image.open(shot).convert("RGB").load()
    return sum(1 for y in range(105, 160) for x in range(112, 912)
               if px[x, y][0] > 200 and 160 < px[x, y][1] < 240 and px[x, y][2] < 170)


def test_an_engine_without_movies_fades_or_sound_still_runs_the_rest(showcase_data, tmp_path):
    result, shots = play(showcase_data[0], tmp_path, SHOWCASE_WITHOUT="PlayMovie,cFade,GetBSound")
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    out = result.stdout
    for line in ("[Showcase] skipped: music and voices (the engine has no GetBSound)",
                 "[Showcase] skipped: voice (no recording played; subtitles only)",
                 "[Showcase] skipped: fade cFade (the engine has no cFade)",
                 "[Showcase] skipped: movie (the engine has no PlayMovie)",
                 "[Showcase] solid fade", "[Showcase] ready", "[Driver] Escape"):
        assert line in out, "%r missing in:\n%s" % (line, out)
    assert "[Driver] gave up" not in out
    assert len(shots) == 1 and _gold_title(shots[0]) > 150
