"""`kavtool location`: the archive's entries and their bytes, the dump, and the user's mistakes
(one line, exit code 2, the previous output left as it was)."""
import os
import struct
import subprocess
import sys
import zipfile

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "python", "location"))

from fixture import DESCRIPTION, make_location  # noqa: E402
from kavtools.formats import location  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args, code=0):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    assert result.returncode == code, result.stderr
    return result


def test_archive_holds_the_entries_in_load_order_with_their_records(tmp_path):
    path = make_location(str(tmp_path))
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        entries = {n: z.read(n) for n in names}
    assert names == ["version.8", "soundbank", "soundbank3d", "viewnames", "objects", "parameters",
                     "activeareas", "view00", "view01", "view02",
                     "cmap00", "floor00", "cameramap00", "cmap01", "floor01", "cameramap01"]
    assert entries["viewnames"] == (struct.pack("<i", 3) + b"\x04\x00hall\x00\x00"
                                    + b"\x04\x00side\x01\x00" + b"\x05\x00porch\x01\x00")
    assert entries["objects"] == struct.pack("<i", 1) + b"ITM\x04\x00door" + struct.pack("<4f", 0.25, 0.75, 0, -1)
    params = entries["parameters"]
    assert params[:2] == struct.pack("<H", 2)
    assert params[2:6] == struct.pack("<i", 1)
    assert params[6:16] == b"L2D\x05\x00start"
    assert struct.unpack("<4f", params[16:32]) == (0.5, 0.25, 0.75, 0.5)
    assert params[32:36] == struct.pack("<i", 2)          # two light groups
    assert entries["activeareas"][:5] == b"ACT\x01\x00"
    # A view: the background first, the camera last.
    assert entries["view00"][:3] == b"BKG" and entries["view00"][-71:-68] == b"CAM"


def test_dump_lists_and_prints_every_entry(tmp_path):
    path = make_location(str(tmp_path))
    text = kavtool("dump", path).stdout
    for line in ("viewnames (", "  porch: light group 1", "  #00 door: viewpoint (0.25, 0.75), direction (0, -1)",
                 "  floors: 2", "  locator start: (0.5, 0.25) (0.75, 0.5)", "    moon directional",
                 "  area left: 16x16, 128 cell(s) set", "  object #00 (100, 50, 132, 114): 1 image(s), 1 animation(s)",
                 "  camera eye (-0, 400, 400), fov 60", "  CVM camera view map 16 x 16, 2 names, 2 used"):
        assert line in text, line


def test_a_damaged_archive_dumps_as_one_line(tmp_path):
    path = make_location(str(tmp_path))
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i)) for i in z.infolist()]
    entries = [(n, d[:5] if n == "parameters" else d) for n, d in entries]
    (tmp_path / "cut.loc").write_bytes(location.make_archive(entries))
    result = kavtool("dump", tmp_path / "cut.loc", code=2)
    assert "is damaged" in result.stderr and len(result.stderr.strip().splitlines()) == 1


@pytest.mark.parametrize("edit, message", [
    # Each mistake says what to write instead.
    (("object door door.txt\n\n[view side]", "\n[view side]"),
     "[view hall] does not place the object door; every view has one 'object door DESCRIPTION' line"),
    (("object door door.txt\n\n[view side]", "object door door.txt\nobject crate door.txt\n\n[view side]"),
     "[view hall] places the object crate, but there is no [object crate]; add one before the views"),
    (("[object door]", "[object door]\n[object crate]"),
     "[view hall] does not place the object crate"),
    (("cameras cams.png hall side\n\n[floor 1]", "cameras cams.png hall attic\n\n[floor 1]"),
     "[floor 0] cameras names the view attic, but there is no [view attic]; the views are hall, side, porch"),
    (("points 0.5 0.25 0.75 0.5", "points 0.5 0.25 0.75 1.5"),
     "locator start: point (0.75, 1.5) is outside floor 1; write X and Y between 0 and 1"),
    (("points 0.5 0.25 0.75 0.5", "points -0.1 0.25 0.75 0.5"), "point (-0.1, 0.25) is outside floor 0"),
    (("[floor 1]", "[floor]"), "[floor] needs a name or number"),
    (("mesh upper.obj\n", ""), "[floor 1] has no mesh"),
    (("[floor 1]", "[floor 2]"), "floors must be numbered 0, 1, ... without gaps"),
    (("points 0.5 0.25 0.75 0.5", "points 0.5 0.25"), "locator start has 1 point(s) for 2 floor(s)"),
    (("lights 1\nobject", "lights 1\nshine 3\nobject"), "unknown statement 'shine' in [view]"),
    (("camera 0 400 400 0 0 0 60", "camera 0 400 400 0 0 0"), "camera needs 7 numbers"),
    (("camera 0 400 400 0 0 0 60", "camera 0 400 400 0 0 0 190"), "between 0 and 180 degrees"),
    (("cameras cams.png hall side\n\n[lights", "cameras cams.png hall\n\n[lights"),
     "the camera map uses index 1, but only 1 name(s) were given"),
    (("picture red.png", "picture missing.png"), "missing.png"),
    (("[area left]", "[area]"), "[area] needs a name or number"),
])
def test_mistakes_end_in_one_line_and_leave_the_output_alone(tmp_path, edit, message):
    make_location(str(tmp_path))
    old, new = edit
    assert old in DESCRIPTION
    (tmp_path / "bad.txt").write_text(DESCRIPTION.replace(old, new, 1))
    (tmp_path / "out.loc").write_bytes(b"previous")
    result = kavtool("location", tmp_path / "bad.txt", tmp_path / "out.loc", code=2)
    assert message in result.stderr
    assert len(result.stderr.strip().splitlines()) == 1
    assert (tmp_path / "out.loc").read_bytes() == b"previous"
    assert [n for n in os.listdir(tmp_path) if "out.loc" in n] == ["out.loc"]
