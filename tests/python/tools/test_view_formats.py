"""The toolchain's location-view and item writers (BKG, OBJ + ANM, item files, containers),
read back by its own readers and dumpers through the `kavtool` command line."""
import io
import math
import os
import struct
import subprocess
import sys
import wave
import zipfile

import numpy as np
import pytest
from PIL import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools import binio  # noqa: E402
from kavtools.formats import texture, view  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args, ok=True):
    r = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    if ok:
        assert r.returncode == 0, r.stderr
    return r


@pytest.fixture
def folder(tmp_path):
    Image.new("RGBA", (16, 8), (255, 0, 0, 255)).save(tmp_path / "red.png")
    Image.new("RGBA", (8, 8), (0, 255, 0, 255)).save(tmp_path / "green.png")
    (tmp_path / "door.txt").write_text(
        "position 100 50 3   # where the object stands\n"
        "picture red red.png\n"
        "texture green green.png\n"
        "image two 0 0 24 8\n"
        "patch green 0 0 8 8 0 0\n"
        "patch green 0 0 8 8 16 0\n"
        "animation swing 10 loop sounds 1\n"
        "frame red sounds 0 255\n"
        "frame two\n"
        "animation still 0\n"
        "frame 1\n")
    for name in ("a.wav", "b.wav"):
        with wave.open(str(tmp_path / name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b"".join(struct.pack("<h", int(5000 * math.sin(i / 4))) for i in range(400)))
    return tmp_path


def test_bkg_cuts_the_picture_into_tiles_row_by_row(tmp_path):
    y, x = np.mgrid[0:100, 0:300]
    rgba = np.stack([x % 256, y, x // 256 * 100, np.full_like(x, 255)], -1).astype(np.uint8)
    Image.fromarray(rgba, "RGBA").save(tmp_path / "bg.png")
    kavtool("bkg", tmp_path / "bg.bkg", tmp_path / "bg.png", "--tile", "128x64")
    b = view.read_bkg((tmp_path / "bg.bkg").read_bytes())
    assert (b["columns"], b["rows"], b["trailing"]) == (3, 2, 0)
    last = texture.load_rgba(b["tiles"][5])          # row 1, column 2: x 256..299, y 64..99
    assert last.shape == (36, 44, 4)
    assert np.array_equal(last, rgba[64:, 256:])
    out = kavtool("dump", tmp_path / "bg.bkg").stdout
    assert "BKG background 300x100, tiles 128x64, 3 columns x 2 rows" in out
    assert "tile (2, 1) at (256, 64)" in out


def test_obj_description_round_trips_through_the_reader(folder):
    kavtool("obj", folder / "door.obj", folder / "door.txt", "--frm", folder / "door.frm")
    r = binio.BinReader((folder / "door.obj").read_bytes())
    obj = view.read_obj(r)
    anims = view.read_anm(r)
    assert r.remaining() == 0
    assert obj.position == (100.0, 50.0, 3.0)
    assert obj.images[0] == ((0, 0, 16, 8), [(0, (0, 0, 16, 8), (0, 0))])
    assert obj.images[1][1] == [(1, (0, 0, 8, 8), (0, 0)), (1, (0, 0, 8, 8), (16, 0))]
    assert [(a.name, a.fps, a.loop) for a in anims] == [("swing", 10.0, True), ("still", 0.0, False)]
    assert anims[0].frames == [(0, [0, 255]), (1, [])]
    assert anims[0].sounds == [1]
    out = kavtool("dump", folder / "door.obj").stdout
    assert "OBJ at (100, 50, 3), 2 image(s)" in out
    assert "swing: 10 fps, loop, 2 frame(s), sounds 1" in out
    assert "FRM bank: 2 record(s)" in kavtool("dump", folder / "door.frm").stdout


def test_plain_anm_has_keys_only():
    data = view.make_anm([view.Animation("run", 24, True, [(5, [1]), (6, [])])], with_sounds=False)
    assert data == b"ANM" + struct.pack("<H", 1) + view.string("run") + struct.pack("<fBH", 24, 1, 2) + \
        struct.pack("<HH", 5, 6)
    back = view.read_anm(binio.BinReader(data), with_sounds=False)
    assert back[0].frames == [(5, []), (6, [])]


def test_item_file_and_container_dump(folder):
    kavtool("itm", folder / "door.itm", folder / "door.txt", "--sound", folder / "a.wav",
            "--sound", folder / "b.wav", "--version", "3")
    version, sounds, textures, obj, anims, trailing = view.read_item((folder / "door.itm").read_bytes())
    assert (version, [s.name for s in sounds], len(textures), trailing) == (3, ["a.wav", "b.wav"], 2, 0)
    assert "item file, version 3, 2 sound(s), 2 texture(s)" in kavtool("dump", folder / "door.itm").stdout

    (folder / "key.txt").write_text("picture key green.png\nanimation idle 0\nframe key\n")
    kavtool("aoj", folder / "items.aoj", "Key=%s" % (folder / "key.txt"), "door=%s" % (folder / "door.txt"),
            "--sound", folder / "a.wav", "--sound", folder / "b.wav")
    with zipfile.ZipFile(folder / "items.aoj") as z:
        assert sorted(z.namelist()) == ["Key.OBJ", "door.OBJ", "soundbank", "textures"]
        r = binio.BinReader(z.read("door.OBJ"))
        door = view.read_obj(r)
    # The door's textures follow the key's in the shared bank.
    assert door.images[0][1][0][0] == 1
    assert door.images[1][1][0][0] == 2
    out = kavtool("dump", folder / "items.aoj").stdout
    assert "FRM bank: 3 record(s)" in out and "SND bank, 2 sounds" in out


@pytest.mark.parametrize("args, message", [
    (["obj", "OUT", "missing.txt"], "missing.txt: no such object description"),
    (["itm", "OUT", "door.txt"], "animation swing names sound 1, the bank has 0"),
    (["bkg", "OUT", "red.png", "--tile", "0x8"], "--tile must be positive"),
    (["aoj", "OUT", "door.txt"], "items are NAME=DESCRIPTION"),
])
def test_mistakes_are_one_line_and_write_nothing(folder, args, message):
    args = [folder / a if a in ("OUT", "door.txt", "red.png", "missing.txt") else a for a in args]
    args = [folder / "out.bin" if a == folder / "OUT" else a for a in args]
    r = kavtool(*args, ok=False)
    assert r.returncode == 2
    assert message in r.stderr and len(r.stderr.strip().splitlines()) == 1
    assert not (folder / "out.bin").exists()


def test_description_mistakes_name_the_line(folder):
    (folder / "bad.txt").write_text("position 1 2 3\nframe 0\n")
    r = kavtool("obj", folder / "out.obj", folder / "bad.txt", ok=False)
    assert r.returncode == 2
    assert "bad.txt:2: frame before any animation" in r.stderr
