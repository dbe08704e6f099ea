"""A small location made with the toolchain: three views (the last two share light group 1),
two square floors (the second 100 units higher), one object, a locator, two light groups and
one active area (the left half of the floor)."""
import os
import subprocess
import sys

import struct
import wave

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

DESCRIPTION = """
[location]
sound3d hum.wav 0 0 0 100 1000 loop

[object door]
viewpoint 0.25 0.75
direction 0 -1

[view hall]
picture red.png
camera 0 400 400 0 0 0 60
lights 0
object door door.txt

[view side]
picture blue.png
camera 400 400 0 0 0 0 60
lights 1
object door door.txt

[view porch]
picture white.png
camera 0 400 -400 0 0 0 60
lights 1
object door door.txt

[floor 0]
mesh floor.obj
collision walk.png
cameras cams.png hall side

[floor 1]
mesh upper.obj
collision open.png
cameras cams.png hall side

[lights 0]
ambient 0.5 0.5 0.5
light 1 sun 0 -1 0 1 1 1

[lights 1]
ambient 0.2 0.2 0.2
light 1 moon 0 -1 1 0.2 0.2 0.4

[locator start]
points 0.5 0.25 0.75 0.5

[area left]
mask left.png
"""

DOOR = """
picture door door.png 100 50
animation still 1
frame door
"""

FLOOR = """
v -200 0 -200
v 200 0 -200
v 200 0 200
v -200 0 200
f 1 2 3
f 1 3 4
"""


def make_location(folder, description=DESCRIPTION):
    def png(name, array):
        Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))

    png("red.png", np.tile([200, 20, 20], (240, 320, 1)))
    png("blue.png", np.tile([20, 20, 200], (240, 320, 1)))
    png("white.png", np.tile([240, 240, 240], (240, 320, 1)))
    png("open.png", np.full((16, 16), 255))
    png("door.png", np.tile([20, 200, 20, 255], (64, 32, 1)))
    walk = np.full((16, 16), 255)
    walk[6:10, 6:10] = 0          # a pillar in the middle
    png("walk.png", walk)
    cams = np.zeros((16, 16))
    cams[:, 8:] = 1
    png("cams.png", cams)
    left = np.zeros((16, 16))
    left[:, :8] = 255
    png("left.png", left)
    with wave.open(os.path.join(folder, "hum.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", (i % 50) * 300 - 7500) for i in range(2205)))
    upper = FLOOR.replace(" 0 ", " 100 ")
    for name, text in (("door.txt", DOOR), ("floor.obj", FLOOR), ("upper.obj", upper), ("location.txt", description)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    out = os.path.join(folder, "test.loc")
    subprocess.run([KAVTOOL, "location", os.path.join(folder, "location.txt"), out],
                   check=True)
    return out
