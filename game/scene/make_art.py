"""Draws the pictures of the showcase's playable scene (run by hand when the cameras, the floor
or the objects change; the outputs are committed): the hall and the cellar, their objects
standing where their viewpoints are on the floor, and the mouse cursor, one colour per verb."""
import importlib.util
import os

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "location_art", os.path.join(HERE, "..", "location", "make_art.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

CAMERA = art.CAMERAS["hall"]        # both rooms are seen from the hall's camera
# name -> (picture, floor point (u, v) under its bottom centre, size in pixels, colour)
HALL_OBJECTS = {
    "cabinet": ((0.2, 0.02), (120, 170), (120, 80, 40)),
    "door": ((0.8, 0.0), (90, 170), (60, 40, 30)),
    "key": ((0.5, 0.7), (28, 14), (250, 210, 40)),
}
CELLAR_OBJECTS = {
    "stairs": ((0.5, 0.0), (160, 120), (150, 150, 150)),
}
VERBS = {"Goto": (255, 255, 255), "Talk": (90, 220, 90), "Examine": (90, 150, 255),
         "Take": (250, 220, 60), "Use": (250, 140, 40), "Exit": (240, 60, 60),
         "Combine": (220, 90, 220)}


def depth(uv):
    """The depth of the floor point (u, v) in the camera's view: its distance in front of the
    eye along the view axis, which characters are sorted against."""
    eye, target, _ = CAMERA
    p = art.floor_point(*uv)
    axis = [target[i] - eye[i] for i in range(3)]
    length = sum(a * a for a in axis) ** 0.5
    return sum((p[i] - eye[i]) * axis[i] for i in range(3)) / length


def place(uv, size):
    x, y = art.project(CAMERA, art.floor_point(*uv))
    w, h = size
    return int(round(x - w / 2)), int(round(y - h))


def room(name, sky, floor, objects):
    im = Image.new("RGB", (art.W, art.H), sky)
    d = ImageDraw.Draw(im)
    d.polygon(art.quad(CAMERA, 0, 0, 1, 1), fill=floor, outline=(230, 230, 230))
    for k in range(1, 8):
        t = k / 8
        for a, b in (((t, 0), (t, 1)), ((0, t), (1, t))):
            d.line([art.project(CAMERA, art.floor_point(*a)),
                    art.project(CAMERA, art.floor_point(*b))], fill=floor[::-1], width=1)
    im.save(os.path.join(HERE, name + ".png"))
    lines = []
    for obj, (uv, size, colour) in objects.items():
        picture = np.zeros((size[1], size[0], 4), np.uint8)
        picture[..., :3] = colour
        picture[..., 3] = 255
        picture[:4], picture[-4:], picture[:, :4], picture[:, -4:] = 40, 40, 40, 40
        picture[..., 3] = 255
        Image.fromarray(picture).save(os.path.join(HERE, obj + ".png"))
        x, y = place(uv, size)
        with open(os.path.join(HERE, obj + ".txt"), "w") as f:
            f.write("# Made by make_art.py.\nposition 0 0 %.1f\npicture %s %s.png %d %d\n"
                    "animation still 1\nframe %s\n" % (depth(uv), obj, obj, x, y, obj))
        lines.append("%s at %d, %d" % (obj, x, y))
    return lines


def masks():
    Image.fromarray(np.full((32, 32), 255, np.uint8)).save(os.path.join(HERE, "walk.png"))
    Image.fromarray(np.zeros((32, 32), np.uint8)).save(os.path.join(HERE, "cams.png"))
    rug = np.zeros((32, 32), np.uint8)
    rug[19:29, 2:7] = 255                   # u 0.06..0.22, v 0.6..0.9: the front left corner
    Image.fromarray(rug).save(os.path.join(HERE, "rug.png"))


def cursor():
    lines = []
    for verb, colour in VERBS.items():
        arrow = Image.new("RGBA", (20, 20), (0, 0, 0, 0))
        d = ImageDraw.Draw(arrow)
        d.polygon([(0, 0), (18, 8), (9, 10), (7, 19)], fill=colour + (255,),
                  outline=(0, 0, 0, 255))
        arrow.save(os.path.join(HERE, "cursor_%s.png" % verb.lower()))
        lines.append("picture %s cursor_%s.png\nanimation %s 1\nframe %s\n"
                     % (verb, verb.lower(), verb, verb))
    with open(os.path.join(HERE, "cursor.txt"), "w") as f:
        f.write("# The mouse cursor: one arrow per verb (made by make_art.py).\n"
                + "".join(lines))


if __name__ == "__main__":
    for line in room("hall", (70, 60, 90), (150, 120, 90), HALL_OBJECTS) + \
            room("cellar", (30, 30, 40), (90, 90, 100), CELLAR_OBJECTS):
        print(line)
    masks()
    cursor()
