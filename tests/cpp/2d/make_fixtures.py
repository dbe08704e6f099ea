"""Writes the 2D test fixtures with the content toolchain: make_fixtures.py REPO OUT_DIR.

Next to each converted texture goes NAME.rgba, the toolchain's own decode of the embedded
picture (raw RGBA rows), so the engine's decoders can be compared with it byte for byte.
"""
import os
import subprocess
import sys
import zipfile

import numpy as np
from PIL import Image

repo, out = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(repo, "tools"))
from kavtools import dds  # noqa: E402
from kavtools.binio import BinReader  # noqa: E402
from kavtools.formats import texture  # noqa: E402

KAVTOOL = os.path.join(repo, "tools", "kavtool")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run([KAVTOOL] + [str(a) for a in args], check=True)


def picture_rgba(w, h):
    y, x = np.mgrid[0:h, 0:w]
    return np.stack([x * 20, y * 30, (x + y) * 10, (x * 37 + y * 11) % 256], -1).astype(np.uint8)


Image.fromarray(picture_rgba(12, 8), "RGBA").save(path("rgba.png"))
Image.fromarray(picture_rgba(5, 3)[..., :3], "RGB").save(path("rgb.png"))
Image.fromarray(picture_rgba(2, 2), "RGBA").save(path("tiny.png"))

run("tex", path("rgba.png"), path("rgba.tex"))
run("tex", path("rgb.png"), path("rgb.tex"))
run("tex", path("tiny.png"), path("tiny.tex"))
for fmt in ("DXT1", "DXT3", "DXT5", "A1R5G5B5", "A4R4G4B4", "R5G6B5", "A8R8G8B8", "X8R8G8B8",
            "R8G8B8", "X1R5G5B5", "X4R4G4B4", "R3G3B2", "A8", "L8", "A8L8", "A4L4"):
    run("tex", path("rgba.png"), path(fmt + ".tex"), "--format", fmt)
    with open(path(fmt + ".tex"), "rb") as f:
        image = texture.read_tex(BinReader(f.read()))
    with open(path(fmt + ".rgba"), "wb") as f:
        f.write(dds.decode_dds(image).tobytes())

run("frm", path("bank3.frm"), path("rgba.png"), path("rgb.tex"), path("DXT5.tex"))
run("frm", path("empty.frm"))
run("frm", path("tiny2.frm"), path("tiny.png"), path("tiny.png"))
with open(path("bank3.frm"), "rb") as f:
    bank = bytearray(f.read())
third = bank.find(b"TEX", bank.find(b"TEX", bank.find(b"TEX") + 1) + 1)
bank[third:third + 3] = b"XEX"
with open(path("bank3_damaged.frm"), "wb") as f:
    f.write(bank)

run("fnt", "LiberationSans-Regular", 16, path("sans16.fnt"))
run("fnt", "LiberationSans-Regular", 16, path("sans16.fnt.gz"), "--gzip")
run("fnt", "LiberationSans-Regular", 12, path("small.fnt"), "--chars", "A\u00e8", "--page-size", 16)

circle = Image.new("L", (256, 256), 0)
circle.paste(255, (96, 96, 160, 160))
circle.save(path("square.png"))
corner = Image.new("L", (256, 256), 0)
corner.putpixel((0, 0), 255)
corner.save(path("corner.png"))
run("fade", path("masks.gfx"), path("square.png"), "corner=" + path("corner.png"))
with zipfile.ZipFile(path("damaged.gfx"), "w") as z:
    z.writestr("short", b"\xff" * 100)

# The toolchain's preview layout of one text in each format, for the engine's layout to match.
from kavtools.formats import font  # noqa: E402

LAYOUT_TEXT = "Là dove il fiume è più largo, Quarlo trovò una barca  nascosta."
sans = font.parse_font(path("sans16.fnt"))
for fmt in range(4):
    placed, width, height = font.layout(sans, LAYOUT_TEXT, 200, fmt)
    with open(path("layout%d.txt" % fmt), "w") as f:
        f.write("%d %d\n" % (width, height))
        for g, x, y in placed:
            f.write("%d %d %d\n" % (g["codes"][0], x, y))

# Sprite pictures for the blending tests: the left half transparent green, the right half red
# with alpha 200, in formats with 8, 1 and no alpha bits.
sprite = np.zeros((8, 8, 4), np.uint8)
sprite[:, :4] = (0, 255, 0, 0)
sprite[:, 4:] = (255, 0, 0, 200)
Image.fromarray(sprite, "RGBA").save(path("sprite.png"))
for fmt in ("A8R8G8B8", "A1R5G5B5", "X8R8G8B8"):
    run("tex", path("sprite.png"), path("sprite_%s.tex" % fmt), "--format", fmt)
