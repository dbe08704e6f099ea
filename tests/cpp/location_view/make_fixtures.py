"""Writes the location-view and standalone-item fixtures with the toolchain:
make_fixtures.py REPO OUT_DIR."""
import math
import os
import struct
import subprocess
import sys
import wave

from PIL import Image

repo, out = sys.argv[1], sys.argv[2]
KAVTOOL = os.path.join(repo, "tools", "kavtool")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True)


def solid(name, w, h, rgba):
    Image.new("RGBA", (w, h), rgba).save(path(name))


def write(name, text):
    with open(path(name), "w") as f:
        f.write(text)


def tone(name, seconds=0.05):
    with wave.open(path(name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        n = int(22050 * seconds)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 5))) for i in range(n)))


# A background of 1000 x 200 in 256-pixel tiles: columns of distinct colours.
bg = Image.new("RGB", (1000, 200))
for x in range(1000):
    for y in range(200):
        bg.putpixel((x, y), (min(255, 40 + (x // 256) * 60), 20 if y < 128 else 120, 200))
bg.save(path("bg.png"))
run("bkg", path("bg.bkg"), path("bg.png"), "--tile", "256x128")

# An object: a red image and a green image (two patches), a looping animation with sounds.
solid("red.png", 16, 8, (255, 0, 0, 255))
solid("green.png", 8, 8, (0, 255, 0, 255))
write("door.txt", """position 100 50 3
picture red red.png
texture green green.png
image two 0 0 24 8
patch green 0 0 8 8 0 0
patch green 0 0 8 8 16 0
image empty 0 0 0 0
animation swing 10 loop sounds 1
frame red sounds 0
frame two
animation shut 0
frame empty
animation swing_once 2
frame red
frame two
""")
run("obj", path("door.obj"), path("door.txt"), "--frm", path("door.frm"))
tone("a.wav")
tone("b.wav")
run("itm", path("door.itm"), path("door.txt"), "--sound", path("a.wav"), "--sound", path("b.wav"))
run("itm", path("door7.itm"), path("door.txt"), "--sound", path("a.wav"), "--sound", path("b.wav"),
    "--version", "7")
run("itm", path("door0.itm"), path("door.txt"), "--sound", path("a.wav"), "--sound", path("b.wav"),
    "--version", "0")
write("key.txt", "position 5 6 1\npicture key green.png\nanimation idle 0\nframe key\n")
run("aoj", path("items.aoj"), "KEY=" + path("key.txt"), "Door=" + path("door.txt"),
    "--sound", path("a.wav"), "--sound", path("b.wav"))

# Locations: the one of the script tests; the same with a LOD model entry; and one whose
# "objects" entry names two objects while its views place one.
import zipfile  # noqa: E402

sys.path.insert(0, os.path.join(repo, "tests", "python", "location"))
sys.path.insert(0, os.path.join(repo, "tools"))
import fixture  # noqa: E402
from kavtools.formats import location as location_format  # noqa: E402

for name in ("location", "location_lod", "location_mismatch"):
    os.makedirs(path(name), exist_ok=True)
fixture.make_location(path("location"))
with open(os.path.join(path("location_lod"), "lod.chr"), "wb") as f:
    f.write(b"LOD model bytes")
fixture.make_location(path("location_lod"), fixture.DESCRIPTION + "\n[location]\nlod lod.chr\n")
mismatch = fixture.make_location(path("location_mismatch"))
with zipfile.ZipFile(mismatch) as z:
    entries = [(i.filename, z.read(i)) for i in z.infolist() if i.filename != "objects"]
entries.append(("objects", location_format.make_objects([("door", (0.25, 0.75), (0, -1)),
                                                         ("window", (0.5, 0.5), (1, 0))])))
with open(mismatch, "wb") as f:
    f.write(location_format.make_archive(entries))

# Damaged copies of the location, one entry changed each: damaged/NAME.loc.
from kavtools.binio import BinReader  # noqa: E402
from kavtools.formats import floor_camera, frm, view as view_format  # noqa: E402

with zipfile.ZipFile(os.path.join(path("location"), "test.loc")) as z:
    good = [(i.filename, z.read(i)) for i in z.infolist()]
view01 = dict(good)["view01"]
# Where the parts of the view start: background, texture bank, object count, the object's
# OBJ + ANM, its "ITV" rectangle, the camera.
bkg_end = len(view01) - view_format.read_bkg(view01)["trailing"]
r = BinReader(view01[bkg_end:])
frm.read_frm(r)
obj_start = len(view01) - r.remaining() + 4
r = BinReader(view01[obj_start:])
view_format.read_obj(r)
view_format.read_anm(r)
itv = len(view01) - r.remaining()
camera = itv + 3 + 16
area = location_format.make_activeareas([("a", [[False] * 4] * 4)])[:-6]

DAMAGED = {
    "view_missing": {"view01": None},
    "view_background": {"view01": b"BKG"},
    "view_textures": {"view01": view01[:bkg_end]},
    "view_obj": {"view01": view01[:obj_start + 10]},
    "view_itv": {"view01": view01[:itv] + b"XTV" + view01[itv + 3:]},
    "view_camera": {"view01": view01[:camera] + b"CAX" + view01[camera + 3:]},
    "objects_count": {"objects": struct.pack("<i", 2) + dict(good)["objects"][4:]},
    "viewnames_count": {"viewnames": struct.pack("<i", 4) + dict(good)["viewnames"][4:]},
    "parameters_l2d": {"parameters": dict(good)["parameters"][:6] + b"L3D" + dict(good)["parameters"][9:]},
    "parameters_missing": {"parameters": None},
    "area_cut": {"activeareas": area},
    "cmap_damaged": {"cmap01": b"COL\x01\x00"},
}
os.makedirs(path("damaged"), exist_ok=True)
for name, changes in DAMAGED.items():
    entries = [(n, changes.get(n, d)) for n, d in good]
    with open(os.path.join(path("damaged"), name + ".loc"), "wb") as f:
        f.write(location_format.make_archive([(n, d) for n, d in entries if d is not None]))
