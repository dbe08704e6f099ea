"""Writes the X-file test fixtures with the content toolchain: make_fixtures.py REPO OUT_DIR.

bend.<form>.<bits>.x: one skinned, animated scene in every form (text, binary, tzip, bzip) and
float size. big.*.x: a mesh large enough for several MSZIP blocks, written with independent
blocks and with blocks that refer back into the previous one. keys.x: the four key kinds.
"""
import os
import sys

repo, out = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(repo, "tools"))
from kavtools.formats import xfile  # noqa: E402

os.makedirs(out, exist_ok=True)

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


# A vertical strip: a quad at the bottom (one polygon of 4 corners), two triangles on top.
# Root drives the bottom, Upper (at y = 1) the top; Bend turns Upper so that +X goes to +Y.
BEND = {
    "ticks_per_second": 4800,
    "materials": [{"name": "Red", "color": [1, 0, 0, 1], "power": 20, "specular": [1, 1, 1],
                   "emissive": [0, 0, 0]}],
    "frames": [{
        "name": "Root", "matrix": IDENTITY,
        "children": [{"name": "Upper", "matrix": translation(0, 1, 0)}],
        "meshes": [{
            "name": "Body",
            "positions": [[-0.5, 0, 0], [0.5, 0, 0], [0.5, 1, 0], [-0.5, 1, 0], [0.5, 2, 0],
                          [-0.5, 2, 0]],
            "faces": [[0, 3, 2, 1], [3, 5, 4], [3, 4, 2]],
            "normals": [[0, 0, -1]], "normal_faces": [[0, 0, 0, 0], [0, 0, 0], [0, 0, 0]],
            "uvs": [[0, 1], [1, 1], [1, 0.5], [0, 0.5], [1, 0], [0, 0]],
            "colors": [[0, [1, 0, 0, 1]], [5, [0, 0.25, 0.5, 0.75]]],
            "face_materials": [0, 1, 1],
            "materials": ["Red", {"name": "Blue", "color": [0, 0, 1, 1], "power": 20,
                                  "specular": [1, 1, 1], "emissive": [0, 0, 0],
                                  "texture": "blue.png"}],
            "skin_header": [2, 2, 2],
            "skin": [{"bone": "Root", "vertices": [0, 1, 2, 3], "weights": [1, 1, 0.5, 0.5],
                      "offset": IDENTITY},
                     {"bone": "Upper", "vertices": [2, 3, 4, 5], "weights": [0.5, 0.5, 1, 1],
                      "offset": translation(0, -1, 0)}],
        }],
    }],
    "animation_sets": [{"name": "Bend", "animations": [{
        "name": "Anim-Upper", "frame": "Upper", "options": [1, 0],
        "keys": [{"type": 0, "keys": [[0, [1, 0, 0, 0]], [4800, [0.707107, 0, 0, -0.707107]]]},
                 {"type": 2, "keys": [[0, [0, 1, 0]], [4800, [0, 1, 0]]]}],
    }]}],
}

for form in ("text", "binary", "tzip", "bzip"):
    for bits in (32, 64):
        with open(os.path.join(out, "bend.%s.%d.x" % (form, bits)), "wb") as f:
            f.write(xfile.write_x(BEND, form, bits))

# The same pose as rotation + scale + position keys and as matrix keys of type 3 and 4: Upper
# scaled by 2, turned by +90 degrees about Z (row vectors: +X to +Y), moved to (1, 2, 3).
KEYS = {
    "frames": [{"name": "A"}, {"name": "B"}, {"name": "C"}],
    "animation_sets": [{"name": "Pose", "animations": [
        {"name": "srt", "frame": "A", "keys": [
            {"type": 1, "keys": [[10, [2, 2, 2]]]},
            {"type": 0, "keys": [[10, [0.707107, 0, 0, -0.707107]]]},
            {"type": 2, "keys": [[10, [1, 2, 3]]]}]},
        {"name": "m3", "frame": "B", "keys": [
            {"type": 3, "keys": [[10, [0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1]]]}]},
        {"name": "m4", "frame": "C", "keys": [
            {"type": 4, "keys": [[10, [0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1]]]}]},
    ]}],
}
with open(os.path.join(out, "keys.x"), "wb") as f:
    f.write(xfile.write_x(KEYS, "text"))

# A grid of 40 x 40 vertices: about 100 KB of text, four MSZIP blocks.
N = 40
grid = {"frames": [{"name": "Grid", "meshes": [{
    "name": "Grid",
    "positions": [[x * 0.25, y * 0.125, (x * y % 7) * 0.5] for y in range(N) for x in range(N)],
    "faces": [[y * N + x, (y + 1) * N + x, (y + 1) * N + x + 1, y * N + x + 1]
              for y in range(N - 1) for x in range(N - 1)],
}]}]}
with open(os.path.join(out, "big.text.x"), "wb") as f:
    f.write(xfile.write_x(grid, "text"))
with open(os.path.join(out, "big.tzip.x"), "wb") as f:
    f.write(xfile.write_x(grid, "tzip"))
with open(os.path.join(out, "big.tzip-dict.x"), "wb") as f:
    f.write(xfile.write_x(grid, "tzip", dictionary=True))
