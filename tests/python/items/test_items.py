"""Standalone items, their containers, the Animation record and location items through the
engine module: loading, drawing, animation selection, handles and clones, errors and pickling
refusals. Each test runs in a fresh interpreter (Init happens once per process) on the
headless display, with files made by the toolchain."""
import math
import os
import struct
import subprocess
import wave

import pytest
from PIL import Image
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

PRELUDE = ENGINE_PRELUDE + """

def box(image, colour):
    xs, ys = [], []
    w, h = image.size
    px = image.load()
    for y in range(h):
        for x in range(w):
            if all(abs(a - b) <= 8 for a, b in zip(px[x, y], colour)):
                xs.append(x)
                ys.append(y)
    return [min(xs), min(ys), max(xs) + 1, max(ys) + 1] if xs else None


K.Init(False, "KavItems%d" % os.getpid(), False, "dev", 320, 240)
"""


def run_engine(tmp_path, body):
    return run_in_engine(tmp_path, PRELUDE, body)


@pytest.fixture
def items(tmp_path):
    Image.new("RGBA", (16, 8), (255, 0, 0, 255)).save(tmp_path / "red.png")
    Image.new("RGBA", (8, 8), (0, 255, 0, 255)).save(tmp_path / "green.png")
    (tmp_path / "door.txt").write_text(
        "position 100 50 3\npicture red red.png\ntexture green green.png\n"
        "image two 0 0 24 8\npatch green 0 0 8 8 0 0\npatch green 0 0 8 8 16 0\n"
        "animation swing 10 loop sounds 1\nframe red sounds 0\nframe two\n"
        "animation once 2\nframe red\nframe two\n")
    (tmp_path / "key.txt").write_text("position 5 6 1\npicture key green.png\nanimation idle 0\nframe key\n")
    for name in ("a.wav", "b.wav"):
        with wave.open(str(tmp_path / name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b"".join(struct.pack("<h", int(5000 * math.sin(i / 4))) for i in range(400)))
    sounds = ["--sound", tmp_path / "a.wav", "--sound", tmp_path / "b.wav"]
    for args in (["itm", tmp_path / "door.itm", tmp_path / "door.txt"] + sounds,
                 ["itm", tmp_path / "old.itm", tmp_path / "door.txt", "--version", "0"] + sounds,
                 ["aoj", tmp_path / "items.aoj", "KEY=%s" % (tmp_path / "key.txt"),
                  "Door=%s" % (tmp_path / "door.txt")] + sounds):
        subprocess.run([KAVTOOL] + [str(a) for a in args], check=True)
    return tmp_path


def test_item_file_draws_where_its_file_and_the_script_put_it(items):
    out = run_engine(items, """
        item = K.cStandaloneItem("door.itm")
        out["current"] = item.GetCurrentAnimation()
        item.SetPosition(10, 20, 1)
        item.Update(0)
        out["red"] = box(shot(), (255, 0, 0))
        out["gone"] = box(shot(), (255, 0, 0))
        item.SetAnimation("once")
        item.Update(0.6)
        out["green"] = box(shot(), (0, 255, 0))
        item.Update(1)
        out["finished"] = item.IsAnimationFinished()
        item.SetAnimation("once")
        out["still_finished"] = item.IsAnimationFinished()
        item.ResetAnimation()
        out["reset"] = item.GetCurrentAnimation()
        out["exists"] = [item.DoesAnimationExists("swing"), item.DoesAnimationExists("fly")]
        out["bad_anim"] = error(item.SetAnimation, "fly")
        out["bad_priority"] = error(item.SetPriority, 16)
        out["pickle"] = error(pickle.dumps, item)
        out["old"] = error(K.cStandaloneItem, "old.itm")
        out["missing"] = error(K.cStandaloneItem, "missing.itm")
    """)
    assert out["current"] == ""
    assert out["red"] == [110, 70, 126, 78]
    assert out["gone"] is None
    assert out["green"] == [110, 70, 134, 78]
    assert out["finished"] and out["still_finished"]
    assert out["reset"] == "default"
    assert out["exists"] == [True, False]
    assert out["bad_anim"] == ["RuntimeError", "KAVORIN: cstandaloneitem(274): Invalid animation fly"]
    assert out["bad_priority"] == ["RuntimeError", "KAVORIN: cstandaloneitem(0): Invalid priority 16"]
    assert out["pickle"][1].startswith("KAVORIN: cstandaloneitem(149): Class cStandaloneItem  cannot be pickled")
    assert out["old"] == ["RuntimeError", "KAVORIN: cstandaloneitem(133): Cannot load file old.itm, its old version"]
    assert out["missing"] == ["RuntimeError", "KAVORIN: cstandaloneitem(81): Cannot open file 'missing.itm'"]


def test_handles_share_clones_do_not_and_raw_pixels_must_be_whole(items):
    out = run_engine(items, """
        item = K.cStandaloneItem("door.itm")
        handle = K.cStandaloneItem(item)
        clone = item.Clone()
        handle.SetPosition(0, 100, 0)
        clone.SetPosition(50, 0, 0)
        item.Update(0)
        clone.Update(0)
        out["red"] = box(shot(), (255, 0, 0))
        pixels = bytes([0, 0, 255] * 8)
        raw = K.cStandaloneItem(pixels, 4, 2)
        raw.SetPosition(30, 40, 0)
        raw.Update(0)
        out["raw"] = box(shot(), (255, 0, 0))
        out["short"] = error(K.cStandaloneItem, pixels[:-1], 4, 2)
    """)
    assert out["red"] == [100, 50, 166, 158]
    assert out["raw"] == [30, 40, 34, 42]
    assert out["short"][1] == ("KAVORIN: cstandaloneitem(190): CreateFromRawImage - Cannot create standalone "
                               "item: the pixels hold 23 bytes, 4 x 2 x 3 = 24 are needed")


def test_container_items_ignore_case_and_outlive_the_container(items):
    out = run_engine(items, """
        c = K.cStandaloneItemContainer("items.aoj")
        key = c.CreateItem("key")
        out["missing"] = error(c.CreateItem, "window")
        out["pickle"] = error(pickle.dumps, c)
        del c
        key.Update(0)
        out["green"] = box(shot(), (0, 255, 0))
        out["no_file"] = error(K.cStandaloneItemContainer, "nothing.aoj")
    """)
    assert out["missing"] == ["RuntimeError", "KAVORIN: cstandaloneitem(166): Cannot load object window.OBJ"]
    assert out["pickle"][1].startswith("KAVORIN: cStandaloneItem(20): Class cStandaloneItemContainer cannot be pickled")
    assert out["green"] == [5, 6, 13, 14]
    assert out["no_file"] == ["RuntimeError", "KAVORIN: cstandaloneitem(28): Cannot open file 'nothing.aoj'"]


def test_animation_record_and_an_item_without_a_location(tmp_path):
    out = run_engine(tmp_path, """
        a = K.Animation()
        out["empty"] = [a.name, list(a.frames)]
        a.name = "walk"
        a.fps = 12.5
        a.bLoop = True
        a.frames = [3, 4, 5]
        out["repr"] = repr(a)
        out["frames"] = list(a.frames)
        item = K.cItem()
        out["box"] = error(item.GetBoxX0)
        out["play"] = error(item.PlayAnimation, "walk", False)
    """)
    assert out["empty"] == ["", []]
    assert out["repr"] == "Animation(name=walk, fps=12.500000, loop=true)"
    assert out["frames"] == [3, 4, 5]
    assert out["box"] == ["RuntimeError", "KAVORIN: cLocation(1): This item does not belong to a location"]
    assert out["play"] == out["box"]
