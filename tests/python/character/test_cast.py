"""The cast: the five character descriptions of the showcase (game/characters) made by
`kavtool humanoid --character` and drawn side by side on the real engine's GL device, in a
location made by `kavtool location`. Their silhouettes and colours must tell them apart: the
child is the smallest, the stout harbour master the widest, and no two wear the same colours.
The screenshot is kept (CAST_SHOT) for a person to look at."""
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
CAST = ["clockmaker", "apprentice", "fisherwoman", "harbourmaster", "child"]
WIDTH, HEIGHT = 800, 360
BACKGROUND = (200, 205, 210)
# Kept for a person to look at: build/test-output/cast.png (or beside the test's folder).
CAST_SHOT = os.path.join(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")),
                         "test-output", "cast.png")

PRELUDE = ENGINE_PRELUDE + """
K.Init(False, "KavCast%%d" %% os.getpid(), False, "dev", %d, %d)
""" % (WIDTH, HEIGHT)

# A wide floor seen straight from the front at chest height; the cast stands on a line
# across it, facing the camera.
STAGE = """
[view front]
picture back.png
camera 0 95 560 0 85 0 40
lights 0

[floor 0]
mesh floor.obj
collision walk.png
cameras cams.png front

[lights 0]
ambient 0.7 0.7 0.7
light 1 sun 0.3 -0.6 -1 0.6 0.6 0.6
"""

FLOOR = """
v -500 0 -500
v 500 0 -500
v 500 0 500
v -500 0 500
f 1 2 3
f 1 3 4
"""


def _png(folder, name, array):
    Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))


@pytest.fixture(scope="module")
def stage(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("cast"))
    _png(folder, "back.png", np.tile(list(BACKGROUND), (HEIGHT, WIDTH, 1)))
    _png(folder, "walk.png", np.full((16, 16), 255))
    _png(folder, "cams.png", np.zeros((16, 16)))
    for name, text in (("floor.obj", FLOOR), ("stage.txt", STAGE)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    subprocess.run([KAVTOOL, "location", os.path.join(folder, "stage.txt"),
                    os.path.join(folder, "stage.loc")], check=True, capture_output=True)
    for name in CAST:
        subprocess.run([KAVTOOL, "humanoid", os.path.join(folder, name + ".chr"), "--character",
                        os.path.join(ROOT, "game", "characters", name + ".json"), "--quiet"],
                       check=True)
    return folder


def _columns(img):
    """[(x0, x1)] of the screen's columns holding something other than the background."""
    a = np.asarray(img, np.int16)
    fg = np.abs(a - np.array(BACKGROUND)).sum(axis=2) > 24
    cols = fg.any(axis=0)
    runs, start = [], None
    for x, on in enumerate(list(cols) + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            runs.append((start, x))
            start = None
    return fg, runs


def test_five_descriptions_look_like_five_different_people(tmp_path, stage):
    for name in os.listdir(stage):
        os.symlink(os.path.join(stage, name), str(tmp_path / name))
    out = run_in_engine(tmp_path, PRELUDE, """
        loc = K.cLocation("stage.loc")
        loc.SetView("front")
        cast = []
        for i, name in enumerate(%r):
            c = K.cCharacter(name + ".chr")
            c.CalcPosition((0.5 + (i - 2) * 0.16, 0.5), loc)
            c.PlayAnimation("stand")
            cast.append(c)
        for _ in range(3):          # into the stand animation, past the blend from rest
            loc.Update(0.2)
            for c in cast:
                c.Update(0.2, loc)
        img = shot()
        img.save("cast.png")
        out["size"] = list(img.size)
        out["heads"] = [list(c.GetBonePosition("Head")) for c in cast]
    """ % (CAST,))
    img = Image.open(str(tmp_path / "cast.png")).convert("RGB")
    os.makedirs(os.path.dirname(CAST_SHOT), exist_ok=True)
    img.save(CAST_SHOT)
    assert out["size"] == [WIDTH, HEIGHT]
    fg, runs = _columns(img)
    assert len(runs) == 5, runs                      # five people, apart from each other
    a = np.asarray(img, np.int16)
    tops, widths, colours = [], [], []
    for x0, x1 in runs:
        rows = np.nonzero(fg[:, x0:x1].any(axis=1))[0]
        tops.append(int(rows[0]))
        # The body's widest row between the shoulders and the knees.
        top, bottom = rows[0], rows[-1]
        band = fg[top + (bottom - top) // 4: top + (bottom - top) * 3 // 4, x0:x1]
        widths.append(int(band.sum(axis=1).max()))
        # The body's colours: a histogram of the middle third of the silhouette.
        mid = a[top + (bottom - top) // 3: top + (bottom - top) * 2 // 3, x0:x1][
            fg[top + (bottom - top) // 3: top + (bottom - top) * 2 // 3, x0:x1]]
        colours.append(np.median(mid, axis=0))
    heights = {name: HEIGHT - t for name, t in zip(CAST, tops)}
    width = dict(zip(CAST, widths))
    # Heights differ: the child is by far the smallest; the harbour master in his cap and the
    # fisherwoman in her sou'wester stand above the bare-headed clockmaker.
    assert heights["child"] < min(h for n, h in heights.items() if n != "child") - 30, heights
    assert heights["clockmaker"] < heights["harbourmaster"] - 5, heights
    assert len(set(tops)) == 5, heights
    # The stout harbour master is the widest, the slim apprentice narrower than him by a lot.
    assert width["harbourmaster"] == max(widths), width
    assert width["apprentice"] < width["harbourmaster"] * 0.8, width
    # Every two differ in the colour of their middle (apron, shirt, oilskin, coat, dress).
    for i in range(5):
        for j in range(i + 1, 5):
            d = np.abs(colours[i] - colours[j]).sum()
            assert d > 60, (CAST[i], CAST[j], colours[i], colours[j])
    # The engine's bones agree: the child's head is the lowest.
    heads = [h[1] for h in out["heads"]]
    assert heads[CAST.index("child")] == min(heads)
