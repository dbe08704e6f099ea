"""The whole way on every run: the tiny scene rendered by Blender (a small picture, a few
samples), its pictures and hashes, a second render that has nothing to do, the location made
from the scene and its renders, and that location played by the engine: every view shows its
rendered background, the hotspot sits where the picture showed it, the floors, maps, light
groups and locators are the scene's."""
import os
import shutil
import subprocess
import sys
import zipfile

import pytest
from PIL import Image

from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

pytestmark = pytest.mark.skipif(shutil.which("blender") is None,
                                reason="Blender is not installed (setup.sh installs it)")


def kavtool(*args, cwd):
    proc = subprocess.run([KAVTOOL] + list(args), cwd=str(cwd), capture_output=True, text=True,
                          timeout=900)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    return proc.stdout


@pytest.fixture(scope="module")
def rendered(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tiny")
    for name in os.listdir(os.path.join(HERE, "data")):
        shutil.copy(os.path.join(HERE, "data", name), str(folder))
    first = kavtool("render", "tiny.scene", cwd=folder)
    second = kavtool("render", "tiny.scene", cwd=folder)
    kavtool("scene", "tiny.scene", "tiny.loc", "--folder", "sources", cwd=folder)
    kavtool("humanoid", "Hero.chr", cwd=folder)
    return folder, first, second


def test_render_makes_every_picture_once(rendered):
    folder, first, second = rendered
    renders = folder / "tiny.renders"
    names = sorted(os.listdir(str(renders)))
    assert names == sorted(["hashes"] + ["%s.%s%s.png" % (c, t, h) for c in ("front", "corner")
                                         for t in ("day", "evening") for h in ("", ".gem")])
    assert "8 picture(s) to render in 4 view(s)" in first and "8/8 " in first
    assert "every render is up to date" in second
    for name in names:
        if name.endswith(".gem.png"):
            im = Image.open(str(renders / name))
            assert im.mode == "RGBA" and im.size == (160, 120)
            # The gem alone: transparent but where it is.
            alpha = im.getchannel("A")
            box = alpha.getbbox()
            assert box and (box[2] - box[0]) * (box[3] - box[1]) < 160 * 120 / 20, (name, box)
        elif name.endswith(".png"):
            im = Image.open(str(renders / name))
            assert im.mode == "RGB" and im.size == (160, 120)
    # Day and evening differ; the lit ground is brighter by day.
    day = Image.open(str(renders / "front.day.png")).convert("L")
    evening = Image.open(str(renders / "front.evening.png")).convert("L")
    assert sum(day.getdata()) > 1.3 * sum(evening.getdata())
    hashes = (renders / "hashes").read_text().split("\n")
    assert len([l for l in hashes if l]) == 8


def test_the_location_holds_the_scene(rendered):
    folder, _, _ = rendered
    with zipfile.ZipFile(str(folder / "tiny.loc")) as z:
        names = set(z.namelist())
    assert {"locationlod", "viewnames", "objects", "parameters", "activeareas"} <= names
    for n in range(4):
        assert "view%02d" % n in names
    for f in range(2):
        assert {"cmap%02d" % f, "floor%02d" % f, "cameramap%02d" % f, "colmap%02d" % f,
                "shadowcol%02d" % f, "shadowalpha%02d" % f, "soundvolume%02d" % f} <= names
    # The evening's maps of floors 0 and 1 are entries 2 and 3.
    assert {"colmap02", "colmap03", "shadowcol02", "shadowalpha03"} <= names
    dump = subprocess.run([KAVTOOL, "dump", str(folder / "tiny.loc")], capture_output=True,
                          text=True).stdout
    for line in ("front: light group 0", "corner: light group 0", "front-evening: light group 1",
                 "corner-evening: light group 1", "locator start: (0.1, 0.9) (0.5, 0.3)",
                 "sun directional", "candle point at (-50, 20, 45)", "area corner: 64x64"):
        assert line in dump, line


def test_the_engine_plays_the_location(rendered, tmp_path):
    folder, _, _ = rendered
    for name in ("tiny.loc", "Hero.chr"):
        shutil.copy(str(folder / name), str(tmp_path))
    backgrounds = {}
    for view, picture in (("front", "front.day"), ("corner", "corner.day"),
                          ("front-evening", "front.evening"), ("corner-evening", "corner.evening")):
        backgrounds[view] = Image.open(str(folder / "tiny.renders" / (picture + ".png"))).convert("RGB")
    out = run_in_engine(tmp_path, ENGINE_PRELUDE + """
K.Init(False, "KavScene%d" % os.getpid(), False, "dev", 160, 120)
""", """
        loc = K.cLocation("tiny.loc")
        out["floors"] = loc.GetNumFloors()
        for view in ("front", "corner", "front-evening", "corner-evening"):
            loc.SetView(view)
            loc.Update(0.0)
            img = shot()
            img.save("%s.png" % view)
            gem = loc.GetItem("gem")
            out[view] = [gem.GetBoxX0(), gem.GetBoxY0(), gem.GetBoxX1(), gem.GetBoxY1()]
        out["start"] = list(loc.GetLocator("start"))
        p = (0.1, 0.9)
        out["day"] = list(loc.QueryColorMap(p))
        loc.ChangeColorMap(2)
        out["evening"] = list(loc.QueryColorMap(p))
        out["pillar"] = loc.QueryCollisionMap((0.75, 0.6))
        out["ground_far"] = loc.QueryCollisionMap((0.1, 0.9))
        loc.SetCurrentFloor(1)
        out["upper_volume"] = [loc.QuerySoundVolume((0.5, 0.3)), loc.QuerySoundVolume((0.5, 0.48))]
        out["upper_path"] = [list(q) for q in loc.ComputeMinPath((0.5, 0.47), (0.5, 0.25))]
        out["upper_height"] = list(loc.ConvertCMapToWorld((0.5, 0.3)))
        hero = K.cCharacter("Hero.chr")
        loc.SetCurrentFloor(0)
        hero.CalcPosition((0.1, 0.9), loc)
        out["hero"] = list(hero.GetRealPositionAndDirection())[:3]
    """)
    assert out["floors"] == 2
    for view, background in backgrounds.items():
        shown = Image.open(str(tmp_path / (view + ".png"))).convert("RGB")
        box = out[view]
        # The background is the render, pixel for pixel away from the hotspot.
        differ = sum(1 for y in range(120) for x in range(160)
                     if not (box[0] <= x < box[2] and box[1] <= y < box[3])
                     and max(abs(a - b) for a, b in zip(shown.getpixel((x, y)), background.getpixel((x, y)))) > 8)
        assert differ < 160 * 120 // 100, (view, differ)
        # The gem's picture sits where the render had it.
        gem = Image.open(str(folder / "tiny.renders" / ("%s.gem.png" % view.replace("-", ".")
                                                         if "-" in view else "%s.day.gem.png" % view)))
        alpha = gem.getchannel("A").point(lambda a: 255 if a >= 2 else 0).getbbox()
        assert tuple(box) == alpha, (view, box, alpha)
    assert out["start"] == pytest.approx([0.1, 0.9])
    assert out["day"] != out["evening"] and sum(out["day"]) > sum(out["evening"])
    assert out["pillar"] is False and out["ground_far"] is True
    assert out["upper_volume"] == pytest.approx([0.5, 1.0], abs=0.01)
    assert len(out["upper_path"]) >= 2 and out["upper_path"][-1] == pytest.approx([0.5, 0.25], abs=0.02)
    assert out["upper_height"][1] == pytest.approx(30.0, abs=0.5)
    assert out["hero"] == pytest.approx([-80.0, 0.0, 80.0], abs=0.5)
