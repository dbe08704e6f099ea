"""Draws the showcase location's floor texture and its click sound (run by hand; the outputs are
committed; the room's pictures are rendered from showcase.scene by `kavtool render`).  The
projection helpers below are the play scene's (game/scene/make_art.py): its rooms are painted
through the hall's camera."""
import math
import os
import struct
import wave

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 1024, 768
HALF = 200.0                 # the floor mesh spans -HALF..HALF on x and z
# Kept equal to the cameras of showcase.scene and of the showcase script.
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


def tiles():
    """Stone tiles: 4 x 4 a picture, mortar lines, each tile a little lighter or darker."""
    rng = np.random.default_rng(7)
    size, tile = 256, 64
    img = np.zeros((size, size, 3), np.float32)
    for ty in range(4):
        for tx in range(4):
            base = 0.78 + 0.12 * rng.random()
            noise = rng.normal(0, 0.025, (tile, tile, 1))
            img[ty * tile:(ty + 1) * tile, tx * tile:(tx + 1) * tile] = np.array([1.0, 0.93, 0.82]) * base + noise
    for k in range(0, size, tile):
        img[k:k + 3, :] = (0.35, 0.32, 0.3)
        img[:, k:k + 3] = (0.35, 0.32, 0.3)
    Image.fromarray((np.clip(img, 0, 1) * 255).astype(np.uint8)).save(os.path.join(HERE, "tiles.png"), optimize=True)


def click():
    with wave.open(os.path.join(HERE, "click.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        n = 1100
        w.writeframes(b"".join(
            struct.pack("<h", int(9000 * math.sin(i * 0.25) * (1 - i / n))) for i in range(n)))


if __name__ == "__main__":
    tiles()
    click()
