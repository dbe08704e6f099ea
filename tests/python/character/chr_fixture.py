"""Small character files written with the toolchain's format modules: a box person of two rigid
parts (a red body under the frame "Hips", a blue head under "NECK"), the frame "loc_position" at
its feet, animations "stand", "walk" and "wave", in CHR versions 3, 4 and 5."""
import gzip
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from kavtools.formats import frm, soundbank, view, xfile  # noqa: E402

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TICKS_PER_KEY = 150          # 24 keys a second at 3600 ticks a second


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


def box(name, x0, y0, z0, x1, y1, z1, material):
    """A closed box with outward faces and one material."""
    p = [[x, y, z] for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    # corner index: x * 4 + y * 2 + z
    faces = [[0, 1, 3, 2], [4, 6, 7, 5], [0, 4, 5, 1], [2, 3, 7, 6], [0, 2, 6, 4], [1, 5, 7, 3]]
    normals = [[-1, 0, 0], [1, 0, 0], [0, -1, 0], [0, 1, 0], [0, 0, -1], [0, 0, 1]]
    return {"name": name, "positions": p, "faces": faces, "normals": normals,
            "normal_faces": [[i] * 4 for i in range(6)], "face_materials": [0] * 6,
            "materials": [material]}


def scene(neck=True, first_height=90):
    """`first_height`: where the animations' first keyframe holds the hips (modelled at 90;
    the animation sets share one timeline)."""
    red = {"name": "Red", "color": [0.9, 0.1, 0.1, 1], "power": 0, "specular": [0, 0, 0],
           "emissive": [0.9, 0.1, 0.1]}
    blue = {"name": "Blue", "color": [0.1, 0.1, 0.9, 1], "power": 0, "specular": [0, 0, 0],
            "emissive": [0.1, 0.1, 0.9]}
    head = {"name": "Head", "matrix": IDENTITY, "children": [],
            "meshes": [box("HEAD", -15, 0, -15, 15, 40, 15, blue)]}
    neck_frame = {"name": "NECK" if neck else "Throat", "matrix": translation(0, 50, 0),
                  "children": [head], "meshes": []}
    hips = {"name": "Hips", "matrix": translation(0, 90, 0), "children": [neck_frame],
            "meshes": [box("BODY", -25, -90, -12, 25, 50, 12, red)]}
    loc = {"name": "loc_position", "matrix": IDENTITY, "children": [], "meshes": []}
    root = {"name": "Root", "matrix": IDENTITY, "children": [loc, hips], "meshes": []}

    def rotation_keys(angles):
        import math
        keys = []
        for k, a in enumerate(angles):
            keys.append([k * TICKS_PER_KEY, [math.cos(a / 2), 0, math.sin(a / 2), 0]])
        return keys

    sets = []
    for name, angles in (("stand", [0, 0, 0]), ("walk", [0, 0.2, 0]), ("wave", [0, 0.4, 0])):
        heights = [first_height, 90, 90]
        sets.append({"name": name, "animations": [
            {"name": name + "Hips", "frame": "Hips", "options": [1, 0],
             "keys": [{"type": 0, "keys": rotation_keys(angles)},
                      {"type": 2, "keys": [[k * TICKS_PER_KEY, [0, heights[k], 0]] for k in range(3)]}]}]})
    return {"ticks_per_second": 3600, "frames": [root], "animation_sets": sets}


def anm():
    return view.make_anm([view.Animation("stand", 24, True, [(0, []), (1, []), (2, [])]),
                          view.Animation("walk", 24, True, [(0, []), (1, []), (2, [])]),
                          view.Animation("wave", 24, False, [(0, []), (1, []), (2, [])])])


def msh(neck=True, first_height=90):
    x = xfile.write_x(scene(neck, first_height))
    return b"MSH" + struct.pack("<II", 1, len(x)) + x + anm()


def chr_bytes(version=5, speed=(120.0, 240.0), size=(50.0, 180.0, 24.0), offset=(0.0, 0.0, 0.0),
              interpolation=0.25, neck=True, first_height=90):
    out = [b"CHR", struct.pack("<H", version), frm.make_frm([])]
    if version >= 4:
        out.append(soundbank.write_bank([]))
    out.append(msh(neck, first_height))
    out.append(b"SPD" + struct.pack("<2f", *speed))
    out.append(b"SIZE" + struct.pack("<3f", *size))
    if version == 5:
        out.append(struct.pack("<3f", *offset))
    if interpolation is not None:
        out.append(struct.pack("<f", interpolation))
    return b"".join(out)


def write_chr(path, compress=False, **options):
    data = chr_bytes(**options)
    if compress:
        data = gzip.compress(data)
    with open(path, "wb") as f:
        f.write(data)
    return path
