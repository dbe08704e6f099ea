"""The toolchain's location map writers (COL, CLR, CVM) read back by its own readers and
dumpers, through the `kavtool` command line; the user's mistakes end in one line, exit 2."""
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools.binio import BinReader, FormatError  # noqa: E402
from kavtools.formats import location_maps as lm  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args, code=0):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    assert result.returncode == code, result.stderr
    return result


def test_col_from_a_mask_keeps_every_cell_and_dumps_a_picture(tmp_path):
    y, x = np.mgrid[0:5, 0:9]
    cells = (x * 3 + y * 5) % 7 < 4
    cells[:, 0] = True  # a row starting with set cells begins with an empty clear run
    Image.fromarray(np.where(cells, 255, 0).astype(np.uint8), "L").save(tmp_path / "m.png")
    kavtool("col", tmp_path / "m.col", tmp_path / "m.png")
    data = (tmp_path / "m.col").read_bytes()
    assert data[:7] == b"COL\x09\x00\x05\x00"
    assert data[9:11] == b"\x00\x00"  # first run of row 0: zero clear cells
    assert (lm.read_col(BinReader(data)) == cells).all()
    out = kavtool("dump", tmp_path / "m.col").stdout
    assert out.startswith("COL bitmap 9 x 5, %d of 45 cells set\n" % cells.sum())
    assert "  " + "".join("#" if c else "." for c in cells[0]) + "\n" in out


def test_col_reader_refuses_rows_that_do_not_add_up():
    good = lm.make_col(np.ones((2, 3), bool))
    assert lm.read_col(BinReader(good)).all()
    for bad in (b"COL\x03\x00\x01\x00\x01\x00\x05\x00",    # run past the row
                b"COL\x03\x00\x01\x00\x01\x00\x02\x00",    # short row
                b"COL\x03\x00\x01\x00\x02\x00\x01\x00"):   # runs past the data
        with pytest.raises(FormatError):
            lm.read_col(BinReader(bad))


def test_clr_from_palette_grey_and_colour_pictures(tmp_path):
    pal = Image.new("P", (3, 2))
    pal.putpalette([v for i in range(256) for v in (i, 255 - i, 7)])
    pal.putdata([0, 1, 2, 3, 4, 200])
    pal.save(tmp_path / "p.png")
    kavtool("clr", tmp_path / "p.clr", tmp_path / "p.png")
    cells, palette = lm.read_clr(BinReader((tmp_path / "p.clr").read_bytes()))
    assert cells.tolist() == [[0, 1, 2], [3, 4, 200]]
    assert palette[200] == (200, 55, 7)
    assert (tmp_path / "p.clr").read_bytes()[7 + 6 + 200 * 4:7 + 6 + 200 * 4 + 4] == bytes(
        (7, 55, 200, 0))  # stored blue, green, red, reserved

    Image.fromarray(np.array([[0, 128], [255, 3]], np.uint8), "L").save(tmp_path / "g.png")
    kavtool("clr", tmp_path / "g.clr", tmp_path / "g.png")
    cells, palette = lm.read_clr(BinReader((tmp_path / "g.clr").read_bytes()))
    assert cells.tolist() == [[0, 128], [255, 3]]
    assert palette[128] == (128, 128, 128)

    rgb = np.zeros((4, 4, 3), np.uint8)
    rgb[:, 2:] = (250, 10, 20)
    Image.fromarray(rgb, "RGB").save(tmp_path / "c.png")
    kavtool("clr", tmp_path / "c.clr", tmp_path / "c.png")
    cells, palette = lm.read_clr(BinReader((tmp_path / "c.clr").read_bytes()))
    assert palette[cells[0, 3]] == (250, 10, 20)
    assert palette[cells[0, 0]] == (0, 0, 0)
    out = kavtool("dump", tmp_path / "c.clr").stdout
    assert "CLR colour map 4 x 4, 2 palette entries used" in out
    assert "rgb(250, 10, 20) x 8" in out


def test_cvm_names_each_index_and_dumps_them(tmp_path):
    Image.fromarray(np.array([[0, 0, 1], [2, 1, 1]], np.uint8), "L").save(tmp_path / "v.png")
    kavtool("cvm", tmp_path / "v.cvm", tmp_path / "v.png", "hall", "stairs", "")
    cells, names = lm.read_cvm(BinReader((tmp_path / "v.cvm").read_bytes()))
    assert cells.tolist() == [[0, 0, 1], [2, 1, 1]]
    assert names[:4] == ["hall", "stairs", "", ""]
    out = kavtool("dump", tmp_path / "v.cvm").stdout
    assert "CVM camera view map 3 x 2, 2 names, 3 used" in out
    assert "'stairs' x 3" in out


@pytest.mark.parametrize("command, picture, extra, message", [
    ("cvm", [[0, 3]], ["a", "b"], "uses index 3, but only 2 view name(s) were given"),
    ("col", [[255, 0, 255]], [], "at least 2 x 2"),
    ("clr", [[1], [2]], [], "at least 2 x 2"),
])
def test_mistakes_end_in_one_line_and_write_nothing(tmp_path, command, picture, extra, message):
    Image.fromarray(np.array(picture, np.uint8), "L").save(tmp_path / "in.png")
    result = kavtool(command, tmp_path / "out", tmp_path / "in.png", *extra, code=2)
    assert message in result.stderr
    assert len(result.stderr.strip().splitlines()) == 1
    assert not (tmp_path / "out").exists()


def test_unreadable_picture_is_a_mistake_too(tmp_path):
    (tmp_path / "in.png").write_bytes(b"not a picture")
    result = kavtool("col", tmp_path / "out", tmp_path / "in.png", code=2)
    assert "cannot read picture" in result.stderr
