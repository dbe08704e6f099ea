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
