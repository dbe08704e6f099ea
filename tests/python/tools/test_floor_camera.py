"""The toolchain's floor (FLO) and camera (CAM) writers read back by its own readers and
dumpers, through the `kavtool` command line."""
import math
import os
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from kavtools.binio import BinReader, FormatError  # noqa: E402
from kavtools.formats import floor_camera as fc  # noqa: E402

KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args, code=0):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    assert result.returncode == code, result.stderr
    return result


def winding(vertices, tri):
    a, b, c = (vertices[i] for i in tri)
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2])


def test_flo_turns_every_triangle_upward_and_keeps_the_corners(tmp_path):
    # A quad wound one way and a triangle wound the other; a polygon becomes a fan.
    (tmp_path / "m.obj").write_text("# floor\nv 0 0 0\nv 4 0 0\nv 4 1 4\nv 0 1 4\nv 6 0 0\n"
                                    "v 8 0 0\nv 6 0 2\nf 1/1 2/2 3/3 4/4\nf 5 6 7\nf -1 -2 -3\n")
    kavtool("flo", tmp_path / "m.flo", tmp_path / "m.obj", "--corners", 8, 1, 4, 0, 0, 0)
    vertices, triangles, c1, c2 = fc.read_flo(BinReader((tmp_path / "m.flo").read_bytes()))
    assert len(vertices) == 7 and len(triangles) == 4
    assert all(winding(vertices, t) > 0 for t in triangles)
    assert (c1, c2) == ((8, 1, 4), (0, 0, 0))
    out = kavtool("dump", tmp_path / "m.flo").stdout
    assert "FLO floor: 7 vertices, 4 triangles (0 wound downwards)" in out
    assert "rectangle x 0..8, z 0..4 (y 0..1)" in out


def test_flo_corners_default_to_the_bounding_box():
    data = fc.make_flo([(1, 2, 3), (4, 0, 3), (1, 5, 9)], [(0, 1, 2)])
    _, _, c1, c2 = fc.read_flo(BinReader(data))
    assert (c1, c2) == ((1, 0, 3), (4, 5, 9))


def test_flo_reader_refuses_damage():
    good = fc.make_flo([(0, 0, 0), (0, 0, 1), (1, 0, 0)], [(0, 1, 2)])
    bad_index = good[:7 + 36] + b"\x00\x00\x01\x00\x07\x00" + good[7 + 42:]
    for bad in (good[:-1], bad_index, good.replace(b"LOC", b"LOX", 1)):
        with pytest.raises(FormatError):
            fc.read_flo(BinReader(bad))


def test_cam_is_a_right_handed_look_at_with_its_field_of_view(tmp_path):
    kavtool("cam", tmp_path / "v.cam", "--eye", 5, 10, 20, "--target", 5, 0, 5, "--fov", 45)
    view, fov = fc.read_cam(BinReader((tmp_path / "v.cam").read_bytes()))
    assert fov == 45
    eye = fc.eye_of(view)
    assert all(abs(a - b) < 1e-4 for a, b in zip(eye, (5, 10, 20)))
    # The target lies straight ahead: on the camera's -z axis.
    t = [5, 0, 5]
    cam = [sum(t[i] * view[i][j] for i in range(3)) + view[3][j] for j in range(3)]
    assert abs(cam[0]) < 1e-4 and abs(cam[1]) < 1e-4
    assert abs(cam[2] + math.sqrt(10 ** 2 + 15 ** 2)) < 1e-3
    out = kavtool("dump", tmp_path / "v.cam").stdout
    assert "CAM camera: field of view 45 degrees" in out
    assert "eye (5, 10, 20)" in out


@pytest.mark.parametrize("args, message", [
    (["cam", "OUT", "--eye", 1, 1, 1, "--target", 1, 1, 1, "--fov", 45],
     "the eye and the target are the same point"),
    (["cam", "OUT", "--eye", 0, 5, 0, "--target", 0, 0, 0, "--fov", 45],
     "the up direction runs along the line of sight"),
    (["cam", "OUT", "--eye", 0, 5, 5, "--target", 0, 0, 0, "--fov", 180],
     "between 0 and 180 degrees"),
    (["flo", "OUT", "MESH"], "triangle 0 names a vertex that does not exist"),
])
def test_mistakes_end_in_one_line_and_write_nothing(tmp_path, args, message):
    (tmp_path / "mesh.obj").write_text("v 0 0 0\nv 1 0 0\nf 1 2 3\n")
    args = [tmp_path / "out" if a == "OUT" else tmp_path / "mesh.obj" if a == "MESH" else a
            for a in args]
    result = kavtool(*args, code=2)
    assert message in result.stderr
    assert len(result.stderr.strip().splitlines()) == 1
    assert not (tmp_path / "out").exists()
