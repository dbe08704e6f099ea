"""The data folder of the world tests, made by the toolchain: two locations, a cursor file and a
font.

"Hall.loc": one 400 x 400 floor seen by two cameras, "left" (the map's left half selects it)
and "right"; three objects in both views, "cabinet" (64 x 64 at 130, 130), "key" (16 x 16 at
150, 150, inside the cabinet's box) and "door" (32 x 64 at 260, 40); locators "locator_start"
(0.3, 0.5), "door_in" (0.85, 0.15), "door_out" (0.9, 0.1); the active area "doorway" (the
top-right quarter of the map).  "Cellar.loc": one view "cellar" and the object "stairs".
"Attic.loc": a pillar in the middle of the floor, under the viewpoint of "crate"; "shelf" has
no viewpoint.  "voices/voices.vdb": the narrator's recording of `VOICED_LINE`.  "Characters/Hero.chr": the
toolchain's humanoid, 60 units tall (the floor is 400 wide); "Characters/Crate.chr" a crate;
"Data/Fountain.psb" and "Data/Explosion.psb" the showcase's fountain and burst.
"Data/mouse.itm": a cursor with one animation per verb and "MouseOver".
"Tower.loc": two floors, each with all six maps (numbered 00 and 01): floor 0 is the hall's
open floor seen by "low"; floor 1 a floor half as wide (centred on the same world origin, so a
map point p of floor 0 is 0.5 + 2 (p - 0.5) on floor 1) with the pillar, seen by "high".
Its colour maps are plain: TOWER_MAPS gives each floor's colour, shadow colour, shadow alpha
and sound volume."""
import os
import shutil
import subprocess

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

FLOOR = """
v -200 0 -200
v 200 0 -200
v 200 0 200
v -200 0 200
f 1 2 3
f 1 3 4
"""

HALL = """
[object cabinet]
viewpoint 0.5 0.75
direction 0 -1

[object key]
viewpoint 0.45 0.7
direction 0 -1

[object door]
viewpoint 0.85 0.15
direction 1 0

[view left]
picture red.png
camera 0 400 400 0 0 0 60
lights 0
object cabinet cabinet.txt
object key key.txt
object door door.txt

[view right]
picture blue.png
camera 400 400 0 0 0 0 60
lights 0
object cabinet cabinet.txt
object key key.txt
object door door.txt

[floor 0]
mesh floor.obj
collision walk.png
cameras cams.png left right

[lights 0]
ambient 0.5 0.5 0.5
light 1 sun 0 -1 0 1 1 1

[locator locator_start]
points 0.3 0.5

[locator door_in]
points 0.85 0.15

[locator door_out]
points 0.9 0.1

[area doorway]
mask doorway.png
"""

CELLAR = """
[object stairs]
viewpoint 0.5 0.5
direction 0 1

[view cellar]
picture white.png
camera 0 400 400 0 0 0 60
lights 0
object stairs stairs.txt

[floor 0]
mesh floor.obj
collision open.png
cameras one.png cellar

[lights 0]
ambient 0.5 0.5 0.5

[locator locator_start]
points 0.5 0.6

[locator from_hall]
points 0.2 0.2
"""

OBJECTS = {
    "cabinet.txt": "picture cabinet cabinet.png 130 130\nanimation still 1\nframe cabinet\n"
                   "animation open 4\nframe cabinet\nframe cabinet\n",
    "key.txt": "picture key key.png 150 150\nanimation still 1\nframe key\n"
               "animation spin 10 loop\nframe key\nframe key\n",
    "door.txt": "picture door door.png 260 40\nanimation still 1\nframe door\n",
    "stairs.txt": "picture stairs door.png 100 100\nanimation still 1\nframe stairs\n",
}

# Development checks: "shelf" has no viewpoint, "crate" stands on the blocked middle.
ATTIC = """
[object shelf]
viewpoint 0 0
direction 0 1

[object crate]
viewpoint 0.5 0.5
direction 0 1

[view attic]
picture white.png
camera 0 400 400 0 0 0 60
lights 0
object shelf stairs.txt
object crate key.txt

[floor 0]
mesh floor.obj
collision pillar.png
cameras one.png attic

[lights 0]
ambient 0.5 0.5 0.5

[locator locator_start]
points 0.1 0.1
"""

# A recorded line of the narrator, longer than its reading time (1.2 s at the default speed).
VOICED_LINE = "Ecco."
VOICE_SECONDS = 2.5

TOWER = """
[view low]
picture white.png
camera 0 400 400 0 0 0 60
lights 0

[view high]
picture blue.png
camera 0 300 300 0 0 0 60
lights 0

[floor 0]
mesh floor.obj
collision walk.png
cameras one.png low high
colors colors0.png
shadowcolor shadowcol0.png
shadowalpha shadowalpha0.png
soundvolume soundvolume0.png

[floor 1]
mesh small.obj
collision pillar.png
cameras one.png high low
colors colors1.png
shadowcolor shadowcol1.png
shadowalpha shadowalpha1.png
soundvolume soundvolume1.png

[lights 0]
ambient 0.5 0.5 0.5

[locator locator_start]
points 0.6 0.6 0.75 0.7
"""

SMALL_FLOOR = FLOOR.replace("200", "100")

# Per floor: colour, shadow colour, shadow alpha (grey), sound volume (grey).
TOWER_MAPS = ({"colors": (200, 40, 40), "shadowcol": (10, 20, 30), "shadowalpha": 64,
               "soundvolume": 255},
              {"colors": (40, 200, 40), "shadowcol": (90, 80, 70), "shadowalpha": 192,
               "soundvolume": 51})

VERB_ANIMATIONS = ("Goto", "Talk", "Examine", "Take", "Use", "MouseOver")


def _png(folder, name, array):
    Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))


def make_container(folder, path, names):
    """A standalone item container of one coloured square per name, each with a "still" and
    a "MouseOver" animation."""
    src = os.path.join(folder, "src-aoj")
    os.makedirs(src, exist_ok=True)
    args = []
    for i, name in enumerate(names):
        png = os.path.join(src, name + ".png")
        Image.fromarray(np.tile(np.array([40 * i, 200, 255 - 40 * i, 255], np.uint8),
                                (40, 40, 1))).save(png)
        txt = os.path.join(src, name + ".txt")
        with open(txt, "w") as f:
            f.write("picture %s %s\nanimation still 1\nframe %s\n"
                    "animation MouseOver 1\nframe %s\n" % (name, png, name, name))
        args.append("%s=%s" % (name, txt))
    _kavtool("aoj", path, *args)


def _kavtool(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True, capture_output=True)


def make_world(folder):
    """Writes the data into `folder` (Locs/, Data/) and returns it."""
    src = os.path.join(folder, "src")
    os.makedirs(src, exist_ok=True)
    for sub in ("Locs", "Data"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    _png(src, "red.png", np.tile([160, 30, 30], (240, 320, 1)))
    _png(src, "blue.png", np.tile([30, 30, 160], (240, 320, 1)))
    _png(src, "white.png", np.tile([220, 220, 220], (240, 320, 1)))
    _png(src, "cabinet.png", np.tile([120, 80, 40, 255], (64, 64, 1)))
    _png(src, "key.png", np.tile([250, 220, 0, 255], (16, 16, 1)))
    _png(src, "door.png", np.tile([20, 200, 20, 255], (64, 32, 1)))
    _png(src, "arrow.png", np.tile([255, 255, 255, 255], (8, 8, 1)))
    _png(src, "open.png", np.full((16, 16), 255))
    _png(src, "walk.png", np.full((16, 16), 255))
    pillar = np.full((16, 16), 255)
    pillar[6:10, 6:10] = 0
    _png(src, "pillar.png", pillar)
    cams = np.zeros((16, 16))
    cams[:, 8:] = 1
    _png(src, "cams.png", cams)
    _png(src, "one.png", np.zeros((16, 16)))
    doorway = np.zeros((16, 16))
    doorway[:4, 12:] = 255
    _png(src, "doorway.png", doorway)
    for n, maps in enumerate(TOWER_MAPS):
        for name, value in maps.items():
            colour = value if isinstance(value, tuple) else (value, value, value)
            _png(src, "%s%d.png" % (name, n), np.tile(colour, (16, 16, 1)))
    files = dict(OBJECTS)
    files["floor.obj"] = FLOOR
    files["small.obj"] = SMALL_FLOOR
    files["tower.txt"] = TOWER
    files["hall.txt"] = HALL
    files["cellar.txt"] = CELLAR
    files["attic.txt"] = ATTIC
    files["mouse.txt"] = "picture arrow arrow.png\n" + "".join(
        "animation %s 1\nframe arrow\n" % name for name in VERB_ANIMATIONS)
    for name, text in files.items():
        with open(os.path.join(src, name), "w") as f:
            f.write(text)
    _kavtool("location", os.path.join(src, "hall.txt"), os.path.join(folder, "Locs", "Hall.loc"))
    _kavtool("location", os.path.join(src, "cellar.txt"),
             os.path.join(folder, "Locs", "Cellar.loc"))
    _kavtool("location", os.path.join(src, "attic.txt"), os.path.join(folder, "Locs", "Attic.loc"))
    _kavtool("location", os.path.join(src, "tower.txt"), os.path.join(folder, "Locs", "Tower.loc"))
    _kavtool("itm", os.path.join(folder, "Data", "mouse.itm"), os.path.join(src, "mouse.txt"))
    _kavtool("fnt", "LiberationSans-Regular", 14, os.path.join(folder, "Data", "text.fnt"))
    os.makedirs(os.path.join(folder, "Characters"), exist_ok=True)
    _kavtool("humanoid", os.path.join(folder, "Characters", "Hero.chr"), "--height", 60,
             "--quiet")
    _kavtool("prop", "crate", os.path.join(folder, "Characters", "Crate.chr"), "--height", 20,
             "--quiet")
    for name in ("fountain.ini", "explosion.ini", "disc.png"):
        shutil.copy(os.path.join(ROOT, "game", "particles", name), src)
    for name in ("Fountain", "Explosion"):
        _kavtool("particles", os.path.join(src, name.lower() + ".ini"),
                 os.path.join(folder, "Data", name + ".psb"))
    voices = os.path.join(folder, "voices")
    os.makedirs(voices, exist_ok=True)
    subprocess.run(["sox", "-n", "-r", "16000", "-c", "1", "-b", "16",
                    os.path.join(voices, "narrator.wav"), "synth", str(VOICE_SECONDS),
                    "sine", "300", "vol", "0.5"], check=True)
    with open(os.path.join(voices, "manifest.txt"), "w") as f:
        f.write("Narrator | narrator.wav | %s\n" % VOICED_LINE)
    _kavtool("voices", "build", os.path.join(voices, "manifest.txt"),
             os.path.join(voices, "voices.vdb"))
    return folder
