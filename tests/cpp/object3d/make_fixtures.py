"""Writes the 3D object test fixtures with the content toolchain: make_fixtures.py REPO OUT_DIR.

humanoid.<form>.x: the generated humanoid (2 units tall) in every X form; humanoid.msh: the
same as an animated MSH stream with plain animations; crate.msh: a static prop. strip.x: a
vertical strip of four bones whose upper triangles each touch three bones (the split rule).
keys.x: one frame turned by rotation, scale and position keys, another by the equal matrix
keys. textured.x: three materials naming two texture files (a.png twice), missing.x: a texture
that does not exist; a.png, b.png: the pictures.
"""
import math
import os
import sys

repo, out = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(repo, "tools"))
from kavtools import cli  # noqa: E402
from kavtools.formats import xfile  # noqa: E402

os.makedirs(out, exist_ok=True)


def at(name):
    return os.path.join(out, name)


def run(*args):
    code = cli.main([str(a) for a in args] + ["--quiet"])
    if code:
        sys.exit("kavtool %s failed" % " ".join(map(str, args)))


def write(name, scene, form="text"):
    with open(at(name), "wb") as f:
        f.write(xfile.write_x(scene, form))


run("humanoid", at("humanoid.text.x"), at("humanoid.png"), "--height", "2")
for form in ("binary", "tzip", "bzip"):
    run("humanoid", at("humanoid.%s.x" % form), "--height", "2", "--form", form)
run("humanoid", at("humanoid.msh"), "--height", "2", "--plain-animations")
run("prop", "crate", at("crate.msh"), "--height", "1")


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


# Four bones up a strip 0.5 wide and 4 tall; rows of two vertices at y = 0..4.
positions = [[x, y, 0] for y in range(5) for x in (-0.5, 0.5)]
rows = [[("B0", 1.0)], [("B0", 0.5), ("B1", 0.5)], [("B1", 0.5), ("B2", 0.5)],
        [("B1", 0.3), ("B2", 0.4), ("B3", 0.3)], [("B2", 0.5), ("B3", 0.5)]]
skin = []
for b in range(4):
    name = "B%d" % b
    verts, weights = [], []
    for r, influences in enumerate(rows):
        for bone, w in influences:
            if bone == name:
                verts += [2 * r, 2 * r + 1]
                weights += [w, w]
    skin.append({"bone": name, "vertices": verts, "weights": weights,
                 "offset": translation(0, -b, 0)})
faces = []
for r in range(4):
    a, b, c, d = 2 * r, 2 * r + 1, 2 * r + 3, 2 * r + 2
    faces += [[a, d, c], [a, c, b]]   # clockwise seen from -z
red = {"name": "Red", "color": [1, 0, 0, 1], "power": 0, "specular": [0, 0, 0], "emissive": [0, 0, 0]}
green = {"name": "Green", "color": [0, 1, 0, 1], "power": 0, "specular": [0, 0, 0], "emissive": [0, 0, 0]}


def bone_chain(n):
    frame = {"name": "B%d" % (n - 1), "matrix": translation(0, 1 if n > 1 else 0, 0)}
    for b in range(n - 2, -1, -1):
        frame = {"name": "B%d" % b, "matrix": translation(0, 1 if b else 0, 0), "children": [frame]}
    return frame


root = bone_chain(4)
root["meshes"] = [{
    "name": "Strip", "positions": positions, "faces": faces,
    "normals": [[0, 0, -1]], "normal_faces": [[0, 0, 0]] * len(faces),
    "face_materials": [0, 0] + [1] * 6, "materials": [red, green],
    "skin_header": [3, 3, 4], "skin": skin,
}]
write("strip.x", {"frames": [root]})
# The same strip with a bone that names no frame.
bad = dict(root)
bad["meshes"] = [dict(root["meshes"][0])]
bad["meshes"][0]["skin"] = skin[:3] + [dict(skin[3], bone="Nowhere")]
write("badbone.x", {"frames": [bad]})


# Rotation keys as stored (w, x, y, z) and the local transform they mean in the row-vector
# layout: the textbook rotation matrix of the stored quaternion, written row by row.
def stored_rotation_rows(w, x, y, z):
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def quat(axis, angle):
    n = math.sqrt(sum(a * a for a in axis))
    s = math.sin(angle / 2)
    return [math.cos(angle / 2)] + [a / n * s for a in axis]


rot_keys, scale_keys, pos_keys, matrix_keys = [], [], [], []
for k in range(5):
    t = k * 150
    q = quat([1, 2, 3 - k], 0.4 + 0.5 * k)
    s = [1 + 0.25 * k, 1, 2 - 0.2 * k]
    p = [k, 2 * k - 1, 0.5]
    rot_keys.append([t, q])
    scale_keys.append([t, s])
    pos_keys.append([t, p])
    r = stored_rotation_rows(*q)
    m = []
    for i in range(3):
        m += [s[i] * r[i][j] for j in range(3)] + [0]
    matrix_keys.append([t, m + p + [1]])
write("keys.x", {
    "frames": [{"name": "R"}, {"name": "M"}],
    "animation_sets": [{"name": "Turn", "animations": [
        {"name": "r", "frame": "R", "keys": [{"type": 1, "keys": scale_keys},
                                               {"type": 0, "keys": rot_keys},
                                               {"type": 2, "keys": pos_keys}]},
        {"name": "m", "frame": "M", "keys": [{"type": 4, "keys": matrix_keys}]},
    ]}],
})


def quad_mesh(name, materials, face_materials):
    return {"name": name, "positions": [[-1, 0, 0], [1, 0, 0], [1, 2, 0], [-1, 2, 0], [3, 0, 0], [3, 2, 0]],
            "faces": [[0, 3, 2], [0, 2, 1], [1, 2, 5], [1, 5, 4]],
            "uvs": [[0, 1], [1, 1], [1, 0], [0, 0], [0, 1], [0, 0]],
            "face_materials": face_materials, "materials": materials}


def textured(name, tex):
    return {"name": name, "color": [1, 1, 1, 1], "power": 0, "specular": [0, 0, 0],
            "emissive": [0, 0, 0], "texture": tex}


write("textured.x", {"frames": [{"name": "Root", "meshes": [
    quad_mesh("Quad", [textured("A1", "a.png"), textured("B", "b.png"), textured("A2", "a.png")], [0, 1, 2, 2])]}]})
write("missing.x", {"frames": [{"name": "Root", "meshes": [
    quad_mesh("Quad", [textured("M", "missing.png")], [0, 0, 0, 0])]}]})

from PIL import Image  # noqa: E402
Image.new("RGB", (4, 4), (255, 0, 0)).save(at("a.png"))
Image.new("RGB", (4, 4), (0, 0, 255)).save(at("b.png"))

# A location whose LOD model is a static prop in a character file.
sys.path.insert(0, os.path.join(repo, "tests", "python", "location"))
import fixture  # noqa: E402
os.makedirs(at("location_lod"), exist_ok=True)
run("prop", "crate", os.path.join(at("location_lod"), "lod.chr"), "--height", "1")
fixture.make_location(at("location_lod"), fixture.DESCRIPTION + "\n[location]\nlod lod.chr\n")
run("prop", "lamp", at("lamp.chr"), "--height", "1")
