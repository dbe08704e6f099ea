"""docs/making-a-game.md, followed to the letter: its marked commands run in an empty folder,
its files are written as printed, and its play command starts the game headless.  A driver
hooked in through PYTHONPATH (driver/) plays it: a screenshot once the start script is done,
a command in the console, a quit key typed into the console, then Escape."""
import glob
import os
import subprocess

import pytest

from guide_steps import ROOT, read_steps

BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver")
CLEAR_COLOR = (20, 40, 80)
TEXT_COLOR = (255, 220, 120)

pytestmark = pytest.mark.skipif(
    not glob.glob(os.path.join(BUILD, "python", "_Kavorin*.so")),
    reason="the engine module is not built (set KAVORIN_BUILD)")


def environment(work, home):
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
               KAVORIN_HEADLESS_BOXES="1", KAVORIN=ROOT,
               # Relative, as the guide allows: to the folder the commands run in.
               KAVORIN_BUILD=os.path.relpath(BUILD, str(work)),
               KAVORIN_TITLE="Guide%d" % os.getpid())
    for name in ("XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KAVORIN_DATA", "KAVORIN_GAME",
                 "KAVORIN_ASSETS", "KAVORIN_BUILD_ASSETS", "PYTHONPATH"):
        env.pop(name, None)
    return env


def follow(steps, work, env):
    """Runs the steps; returns the result of the play step."""
    played = None
    for step in steps:
        if step.kind == "file":
            with open(os.path.join(str(work), step.path), "w", encoding="utf-8") as f:
                f.write(step.text)
            continue
        run_env = env
        if step.kind == "play":
            run_env = dict(env, PYTHONPATH=DRIVER, GUIDE_DRIVER="1")
        result = subprocess.run(["sh", "-e", "-c", step.text], cwd=str(work), env=run_env,
                                capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, (step, result.stdout[-3000:], result.stderr[-3000:])
        if step.kind == "play":
            played = result
    return played


@pytest.fixture(scope="module")
def guide(tmp_path_factory):
    work = tmp_path_factory.mktemp("empty")
    home = tmp_path_factory.mktemp("home")
    steps = read_steps()
    assert [s.kind for s in steps].count("play") == 1, steps
    assert any(s.kind == "file" for s in steps) and any(s.kind == "run" for s in steps)
    result = follow(steps, work, environment(work, home))
    return work, home, result


def test_the_game_reaches_its_screen_and_quits_cleanly(guide):
    _, _, result = guide
    out = result.stdout
    assert "[driver] gave up" not in out, out[-3000:]
    expected = ["hello: the screen is up", "[driver] screenshot", "[driver] console row: '%s'"
                % ("Guide%d" % os.getpid()), "[driver] q typed into the console did not quit",
                "[driver] Escape"]
    positions = [out.find(line) for line in expected]
    assert -1 not in positions and positions == sorted(positions), out[-3000:]
    # The boot script's shut-down ran to its end.
    assert any(line.startswith("Collect:") for line in out.splitlines())
    assert "Traceback" not in result.stderr, result.stderr[-3000:]


def test_the_screenshot_shows_the_greeting_on_the_blue_screen(guide):
    from PIL import Image
    _, home, _ = guide
    shots = glob.glob(os.path.join(str(home), "**", "sshot*.bmp"), recursive=True)
    assert len(shots) == 1, shots
    im = Image.open(shots[0]).convert("RGB")
    assert im.size == (1024, 768)
    px = im.load()

    def near(p, colour):
        return all(abs(a - b) <= 3 for a, b in zip(p, colour))
    # The circle has opened all the way: the corners show the clear colour, not black.
    for x, y in ((5, 5), (1018, 5), (5, 762), (1018, 762), (512, 100), (512, 680)):
        assert near(px[x, y], CLEAR_COLOR), (x, y, px[x, y])
    text = sum(1 for y in range(350, 420) for x in range(262, 762) if near(px[x, y], TEXT_COLOR))
    assert text > 500, text


def test_the_data_folder_is_made_where_the_guide_says(guide):
    work, _, _ = guide
    data = os.path.join(str(work), "hello", "data")
    assert sorted(os.listdir(os.path.join(data, "Data"))) == ["Text.fnt", "fades.gfx"]


def test_relative_folders_mean_the_folder_the_game_was_started_from(guide, tmp_path):
    """Started from another folder with the build, the game folder and a new data folder all
    given relative to it: the development build makes the data there and the game plays it."""
    work, _, _ = guide
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env = environment(elsewhere, tmp_path / "home")
    env.update(KAVORIN_GAME=os.path.relpath(os.path.join(str(work), "hello"), str(elsewhere)),
               KAVORIN_DATA="data", PYTHONPATH=DRIVER, GUIDE_DRIVER="1")
    result = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "scripts", "boot.py")],
                            cwd=str(elsewhere), env=env, capture_output=True, text=True,
                            timeout=300)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    assert "PATH: %s" % (elsewhere / "data") in result.stdout
    assert sorted(os.listdir(str(elsewhere / "data" / "Data"))) == ["Text.fnt", "fades.gfx"]
    assert "[driver] Escape" in result.stdout and "[driver] gave up" not in result.stdout
