"""Fade resource archives: a zip archive of 256 x 256 1-bit masks, one entry per mask.

An entry is 8192 bytes: 256 rows of 32 bytes, the most significant bit of a byte being the
leftmost pixel. A set bit is transparent (the picture shows through), a clear bit opaque
black. In the source pictures white (luminance >= 128) is transparent and black opaque, so a
picture looks like what the player sees through the mask.

`kavtool fade OUT.gfx [NAME=]MASK.png ...` writes an archive (the entry name defaults to the
picture's file name without extension); `kavtool dump OUT.gfx` shows each mask coarsely.
"""
import io
import os
import zipfile

import numpy as np
from PIL import Image

from kavtools.binio import FormatError, load_bytes
from kavtools.userio import UserError, read_input, write_output

SIZE = 256
MASK_BYTES = SIZE * SIZE // 8


def mask_from_image(path_or_bytes):
    """A picture (resized to 256 x 256 if needed) -> the 8192 mask bytes."""
    with Image.open(io.BytesIO(load_bytes(path_or_bytes))) as im:
        grey = im.convert("L")
        if grey.size != (SIZE, SIZE):
            grey = grey.resize((SIZE, SIZE), Image.NEAREST)
        transparent = np.asarray(grey, np.uint8) >= 128
    return np.packbits(transparent, axis=1, bitorder="big").tobytes()


def mask_to_array(data):
    """8192 mask bytes -> (256, 256) bool array, True where transparent."""
    if len(data) != MASK_BYTES:
        raise FormatError("a mask has %d bytes, not %d" % (len(data), MASK_BYTES))
    return np.unpackbits(np.frombuffer(data, np.uint8).reshape(SIZE, SIZE // 8), axis=1).astype(bool)


def make_archive(masks):
    """{name: 8192 mask bytes} -> zip archive bytes."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in masks.items():
            z.writestr(name, data)
    return out.getvalue()


def read_archive(path_or_bytes):
    try:
        with zipfile.ZipFile(io.BytesIO(load_bytes(path_or_bytes))) as z:
            return {n: z.read(n) for n in z.namelist()}
    except zipfile.BadZipFile as e:
        raise FormatError("not a fade archive (a zip archive of masks): %s" % e)


def describe_mask(data, cols=32, rows=16):
    if len(data) != MASK_BYTES:
        return ["  not a mask: %d bytes" % len(data)]
    t = mask_to_array(data)
    lines = ["  transparent pixels: %d of %d" % (int(t.sum()), t.size)]
    sy, sx = SIZE // rows, SIZE // cols
    for r in range(rows):
        cells = t[r * sy:(r + 1) * sy].reshape(sy, cols, sx).mean(axis=(0, 2))
        lines.append("  |" + "".join(" " if c > 0.75 else ("." if c > 0.25 else "#") for c in cells) + "|")
    return lines


def dump(path_or_bytes):
    masks = read_archive(path_or_bytes)
    lines = ["fade resource archive: %d mask(s)" % len(masks)]
    for name, data in masks.items():
        lines.append("mask '%s' (%d bytes)" % (name, len(data)))
        lines += describe_mask(data)
    return "\n".join(lines) + "\n"


def _cmd_fade(args):
    from kavtools.formats import texture
    masks = {}
    for spec in args.masks:
        name, _, path = spec.rpartition("=")
        if not name:
            name = os.path.splitext(os.path.basename(path))[0]
        if name in masks:
            raise UserError("two masks are named '%s'" % name)
        data = read_input(path, "picture")
        texture.check_picture(data, path)
        masks[name] = mask_from_image(data)
    write_output(args.output, make_archive(masks))
    return 0


def register(sub):
    p = sub.add_parser("fade", help="write a fade resource archive of 256 x 256 masks")
    p.add_argument("output", help="the fade archive to write (.gfx)")
    p.add_argument("masks", nargs="+", help="[NAME=]PICTURE: white is transparent, black opaque; "
                   "NAME defaults to the file name without extension")
    p.set_defaults(func=_cmd_fade)


DUMPERS = {"gfx": dump, "fade": dump}
