"""Writes the location test fixtures with the content toolchain: make_fixtures.py REPO OUT_DIR.

Maps come from pictures through `kavtool col|clr|cvm`; the path-finding table (random maps
as COL files and the reference's paths) from path_reference.py.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

repo, out = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import path_reference  # noqa: E402

KAVTOOL = os.path.join(repo, "tools", "kavtool")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True)


# A 7 x 5 collision mask: cell (x, y) is walkable when (x * 3 + y * 5) % 7 < 4.
y, x = np.mgrid[0:5, 0:7]
Image.fromarray(np.where((x * 3 + y * 5) % 7 < 4, 255, 0).astype(np.uint8), "L").save(
    path("mask.png"))
run("col", path("mask.col"), path("mask.png"))

# A 2 x 2 colour map from a palette picture: index 10 + cell number, colour (index, 2i, 3i).
pal = Image.new("P", (2, 2))
pal.putpalette([v for i in range(256) for v in (i, (2 * i) % 256, (3 * i) % 256)])
pal.putdata([10, 11, 12, 13])
pal.save(path("colors.png"))
run("clr", path("colors.clr"), path("colors.png"))

# A 4 x 3 camera view map: the left half names view "hall", the right half "stairs", and
# the bottom right cell the empty name (index 2).
cvm = np.array([[0, 0, 1, 1], [0, 0, 1, 1], [0, 0, 1, 2]], dtype=np.uint8)
Image.fromarray(cvm, "L").save(path("views.png"))
run("cvm", path("views.cvm"), path("views.png"), "hall", "stairs", "")

path_reference.reference_table(out)

# Floors from OBJ meshes. "ramp": 10 x 10 at x 0..10, z 0..10 rising to y = 1 at x = 10,
# written with its corners given max-first. "flat": the same square at y = 0. "stack": the
# flat square with a balcony at y = 3 over x 0..5. "side": a floor at x 20..30, y 0.
def obj(name, quads):
    lines, n = [], 0
    for quad in quads:
        lines += ["v %g %g %g" % v for v in quad]
        lines.append("f %d %d %d %d" % (n + 1, n + 2, n + 3, n + 4))
        n += 4
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")


obj("ramp.obj", [[(0, 0, 0), (10, 1, 0), (10, 1, 10), (0, 0, 10)]])
run("flo", path("ramp.flo"), path("ramp.obj"), "--corners", 10, 1, 10, 0, 0, 0)
run("flo", path("ramp_minfirst.flo"), path("ramp.obj"), "--corners", 0, 0, 0, 10, 1, 10)
obj("flat.obj", [[(0, 0, 0), (10, 0, 0), (10, 0, 10), (0, 0, 10)]])
run("flo", path("flat.flo"), path("flat.obj"))
obj("stack.obj", [[(0, 0, 0), (10, 0, 0), (10, 0, 10), (0, 0, 10)],
                  [(0, 3, 0), (5, 3, 0), (5, 3, 10), (0, 3, 10)]])
run("flo", path("stack.flo"), path("stack.obj"))
obj("side.obj", [[(20, 0, 0), (30, 0, 0), (30, 0, 10), (20, 0, 10)]])
run("flo", path("side.flo"), path("side.obj"))
run("cam", path("view.cam"), "--eye", 5, 10, 20, "--target", 5, 0, 5, "--fov", 45)
