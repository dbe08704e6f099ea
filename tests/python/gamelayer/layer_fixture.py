"""The data folder of the game-layer tests, made by the toolchain at the game's 1024 x 768:

"Locs/Menu.loc": views PauseGame, SaveGame, Movies, Credits (plain pictures, MENU_COLOURS).
"Locs/Plates.loc": views plate_01 and plate_06 (PLATE_COLOURS).
"Locs/Start.loc": views card1 and card2 (dark grey).
"Locs/Street.loc": one walkable floor with a map set per time of day: floors 0, 1, 2 carry the
camera-view, colour, shadow-colour and shadow-alpha maps numbered 00, 01, 02 (STREET_SETS: the
view each set's camera map selects and its colours).
"Locs/Hall.loc", "Characters/Hero.chr", "Data/mouse.itm": the world tests' hall, humanoid and
cursor.  "Data/text.fnt" (24 px), "Data/fades.gfx", "Sfx/Click.wav", "Music/PlatesJingleN.wav"
(N = 1..3, JINGLE_SECONDS long)."""
import os
import subprocess

import numpy as np
from PIL import Image

from world_fixture import FLOOR, KAVTOOL, make_world

MENU_COLOURS = {"PauseGame": (30, 30, 60), "SaveGame": (30, 60, 30), "Movies": (60, 30, 30),
                "Credits": (10, 10, 10)}
PLATE_COLOURS = {"plate_01": (200, 120, 40), "plate_06": (40, 40, 120)}
STREET_SETS = (("morning", (220, 200, 160), (10, 20, 30), 60),
               ("afternoon", (200, 120, 60), (40, 30, 20), 120),
               ("evening", (40, 50, 110), (5, 5, 20), 200))
JINGLE_SECONDS = 1.0

CAMERA = "camera 0 400 400 0 0 0 60\nlights 0\n"
LIGHTS = "[lights 0]\nambient 0.5 0.5 0.5\n"


def _png(folder, name, array):
    Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))


def _kavtool(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True, capture_output=True)


def _views(colours, src):
    text = ""
    for name, colour in colours.items():
        _png(src, name + ".png", np.tile(colour, (768, 1024, 1)))
        text += "[view %s]\npicture %s.png\n%s\n" % (name, name, CAMERA)
    return text


def _plain(views, src, first):
    return (_views(views, src) + "[floor 0]\nmesh floor.obj\ncollision open.png\n"
            "cameras one.png %s\n\n%s\n[locator locator_start]\npoints 0.5 0.5\n"
            % (first, LIGHTS))


def _street(src):
    text = ""
    for name, colour, _, _ in STREET_SETS:
        _png(src, name + ".png", np.tile(colour, (768, 1024, 1)))
        text += "[view %s]\npicture %s.png\n%s\n" % (name, name, CAMERA)
    for n, (name, colour, shadow, alpha) in enumerate(STREET_SETS):
        _png(src, "colors%d.png" % n, np.tile(colour, (16, 16, 1)))
        _png(src, "shadowcol%d.png" % n, np.tile(shadow, (16, 16, 1)))
        _png(src, "shadowalpha%d.png" % n, np.full((16, 16, 3), alpha))
        text += ("[floor %d]\nmesh floor.obj\ncollision open.png\ncameras one.png %s\n"
                 "colors colors%d.png\nshadowcolor shadowcol%d.png\n"
                 "shadowalpha shadowalpha%d.png\n\n" % (n, name, n, n, n))
    return text + LIGHTS + "\n[locator locator_start]\npoints 0.5 0.5 0.5 0.5 0.5 0.5\n"


def make_layer(folder):
    world = os.path.join(folder, "world")
    os.makedirs(world, exist_ok=True)
    make_world(world)
    src = os.path.join(folder, "src")
    os.makedirs(src, exist_ok=True)
    for sub in ("Locs", "Data", "Sfx", "Music", "Characters"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    _png(src, "open.png", np.full((16, 16), 255))
    _png(src, "one.png", np.zeros((16, 16)))
    _png(src, "mask.png", np.tile(np.linspace(0, 255, 64), (64, 1)))
    with open(os.path.join(src, "floor.obj"), "w") as f:
        f.write(FLOOR)
    descriptions = {
        "Menu": _plain(MENU_COLOURS, src, "PauseGame"),
        "Plates": _plain(PLATE_COLOURS, src, "plate_01"),
        "Start": _plain({"card1": (40, 40, 40), "card2": (40, 40, 40)}, src, "card1"),
        "Street": _street(src),
    }
    for name, text in descriptions.items():
        path = os.path.join(src, name.lower() + ".txt")
        with open(path, "w") as f:
            f.write(text)
        _kavtool("location", path, os.path.join(folder, "Locs", name + ".loc"))
    for sub, name in (("Locs", "Hall.loc"), ("Characters", "Hero.chr"), ("Data", "mouse.itm")):
        os.symlink(os.path.join(world, sub, name), os.path.join(folder, sub, name))
    _kavtool("fnt", "LiberationSans-Regular", 24, os.path.join(folder, "Data", "text.fnt"))
    _kavtool("fade", os.path.join(folder, "Data", "fades.gfx"),
             "Circle=" + os.path.join(src, "mask.png"))
    sounds = [("Sfx", "Click", 0.1)] + [("Music", "PlatesJingle%d" % n, JINGLE_SECONDS)
                                         for n in (1, 2, 3)]
    for sub, name, seconds in sounds:
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16",
                        os.path.join(folder, sub, name + ".wav"), "synth", str(seconds),
                        "sine", "440", "vol", "0.3"], check=True)
    return folder
