"""Draws the showcase location's pictures and its click sound (run by hand when the cameras or
the floor change; the outputs are committed).  The floor is painted where the views' cameras
see it, so a path on the floor's collision map lands on the painted floor."""
import math
import os
import struct
import wave

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 1024, 768
HALF = 200.0                 # the floor mesh spans -HALF..HALF on x and z
PILLAR = 0.125               # the pillar's half width, in collision-map units
# Kept equal to the cameras of showcase.txt and of the showcase script.
CAMERAS = {"hall": ((0, 420, 420), (0, 0, 0), 60), "side": ((460, 380, 0), (0, 0, 0), 60)}


def project(camera, p):
    """World point -> screen pixel of a right-handed camera (eye, target, vertical fov)."""
    eye, target, fov = camera
    sub = lambda a, b: [a[i] - b[i] for i in range(3)]
    dot = lambda a, b: sum(a[i] * b[i] for i in range(3))
    norm = lambda a: [v / math.sqrt(dot(a, a)) for v in a]
    z = norm(sub(eye, target))
    x = norm([z[2], 0.0, -z[0]])                  # (0, 1, 0) x z
    y = [z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]]
    d = sub(p, eye)
    depth = -dot(d, z)
    f = 1.0 / math.tan(math.radians(fov) / 2)
    nx, ny = dot(d, x) * f / (W / H) / depth, dot(d, y) * f / depth
    return (nx + 1) / 2 * W, (1 - ny) / 2 * H


def floor_point(u, v):
    return (-HALF + 2 * HALF * u, 0.0, -HALF + 2 * HALF * v)


def quad(camera, u0, v0, u1, v1):
    return [project(camera, floor_point(u, v)) for u, v in ((u0, v0), (u1, v0), (u1, v1), (u0, v1))]


def background(name, sky, floor):
    camera = CAMERAS[name]
    im = Image.new("RGB", (W, H), sky)
    d = ImageDraw.Draw(im)
    for i in range(0, H, 4):                        # a darker band towards the horizon
        shade = tuple(max(0, c - i // 24) for c in sky)
        d.line([(0, i), (W, i)], fill=shade, width=4)
    d.polygon(quad(camera, 0, 0, 1, 1), fill=floor, outline=(250, 250, 250))
    for k in range(1, 8):                           # tiles
        t = k / 8
        for a, b in (((t, 0), (t, 1)), ((0, t), (1, t))):
            d.line([project(camera, floor_point(*a)), project(camera, floor_point(*b))],
                   fill=floor[::-1], width=1)
    lo, hi = 0.5 - PILLAR, 0.5 + PILLAR
    d.polygon(quad(camera, lo, lo, hi, hi), fill=(40, 30, 30))
    im.save(os.path.join(HERE, name + ".png"))


def maps():
    size = 32
    walk = np.full((size, size), 255, np.uint8)
    lo, hi = int(size * (0.5 - PILLAR)), int(size * (0.5 + PILLAR))
    walk[lo:hi, lo:hi] = 0
    Image.fromarray(walk).save(os.path.join(HERE, "walk.png"))
    Image.fromarray(np.zeros((size, size), np.uint8)).save(os.path.join(HERE, "cams.png"))


def lamp():
    for name, color in (("lamp_on", (255, 230, 80, 255)), ("lamp_off", (90, 80, 40, 255))):
        im = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
        d = ImageDraw.Draw(im)
        d.ellipse((4, 4, 44, 44), fill=color, outline=(20, 20, 20, 255), width=3)
        im.save(os.path.join(HERE, name + ".png"))


def click():
    with wave.open(os.path.join(HERE, "click.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        n = 1100
        w.writeframes(b"".join(
            struct.pack("<h", int(9000 * math.sin(i * 0.25) * (1 - i / n))) for i in range(n)))


if __name__ == "__main__":
    background("hall", (60, 70, 110), (150, 110, 70))
    background("side", (90, 50, 70), (80, 130, 90))
    maps()
    lamp()
    click()
