"""TEX records: "TEX", u32 length N, then N bytes of a complete image file (PNG, DDS, ...).

`kavtool tex IMAGE OUT.tex [--format F]` embeds a PNG/JPEG/BMP/TGA/DDS file as it is, or
converts it first: F is "png" or a DDS format (DXT1, DXT3, DXT5, A8R8G8B8, R5G6B5,
A1R5G5B5, A4R4G4B4, ...).
"""
import io
import os

import numpy as np
from PIL import Image

from kavtools import dds
from kavtools.binio import BinReader, FormatError, load_bytes, u32
from kavtools.userio import UserError, read_input, write_output

TAG = "TEX"


def image_kind(data):
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return "PNG"
    if data[:4] == b"DDS ":
        return "DDS"
    if data[:3] == b"\xff\xd8\xff":
        return "JPEG"
    if data[:2] == b"BM":
        return "BMP"
    return "TGA?"


PICTURE_KINDS = "PNG, JPEG, BMP, TGA or DDS"
_EXTENSION_KIND = {".png": "PNG", ".dds": "DDS", ".jpg": "JPEG", ".jpeg": "JPEG", ".bmp": "BMP"}


def check_picture(data, name):
    """Refuses anything but a readable picture: a text file named .png, a cut-short PNG, a DDS
    of a kind the engine does not read.  Returns the picture's kind."""
    kind = image_kind(data)
    claimed = _EXTENSION_KIND.get(os.path.splitext(name)[1].lower())
    if claimed is not None and claimed != kind:
        raise UserError("%s is not a %s file (it starts with %r)" % (name, claimed, data[:8]))
    try:
        if kind == "DDS":
            dds.read_dds(data)
        else:
            with Image.open(io.BytesIO(data)) as im:
                im.load()       # the whole picture: a cut-short file fails here, not later
    except (FormatError, OSError, SyntaxError, ValueError, Image.DecompressionBombError) as e:
        if kind == "TGA?":
            raise UserError("%s is not a picture (%s)" % (name, PICTURE_KINDS))
        raise UserError("%s: unreadable %s picture (%s)" % (name, kind, e))
    return kind


def read_picture(path):
    """The bytes of a picture file given on the command line, checked."""
    data = read_input(path, "picture")
    check_picture(data, path)
    return data


def load_rgba(data):
    """Any supported image file -> RGBA uint8 array (H, W, 4)."""
    if image_kind(data) == "DDS":
        return dds.decode_dds(data)
    with Image.open(io.BytesIO(data)) as im:
        return np.asarray(im.convert("RGBA"), np.uint8)


def encode_image(rgba, fmt):
    """RGBA array -> image file bytes in the named format ("png" or a DDS format)."""
    if fmt.lower() == "png":
        out = io.BytesIO()
        Image.fromarray(np.asarray(rgba, np.uint8), "RGBA").save(out, "PNG")
        return out.getvalue()
    return dds.write_dds(rgba, fmt.upper())


def convert_image(data, fmt=None):
    """The bytes a TEX record embeds for an input image file: itself, or converted."""
    if fmt is None:
        return data
    return encode_image(load_rgba(data), fmt)


def tex_record(image):
    return TAG.encode("ascii") + u32(len(image)) + image


def read_tex(reader):
    """Reads one TEX record from a BinReader and returns the embedded image's bytes."""
    reader.tag(TAG)
    n = reader.u32("TEX length")
    return reader.read(n, "TEX image data")


def describe_image(data):
    kind = image_kind(data)
    try:
        if kind == "DDS":
            info = dds.read_dds(data)
            w, h, fmt = info["width"], info["height"], info["format"]
            extra = ", %d level(s)" % len(info["levels"])
        else:
            with Image.open(io.BytesIO(data)) as im:
                w, h = im.size
                fmt = "A8R8G8B8" if ("A" in im.mode or "transparency" in im.info) else "X8R8G8B8"
                extra = ", mode %s" % im.mode
    except (FormatError, OSError, ValueError) as e:
        return "%s, %d bytes, unreadable: %s" % (kind, len(data), e)
    return "%s %dx%d, format %s, alpha bits %d, %d bytes%s" % (
        kind, w, h, fmt, dds.ALPHA_BITS.get(fmt, 0), len(data), extra)


def dump(path_or_bytes):
    data = load_bytes(path_or_bytes)
    r = BinReader(data)
    image = read_tex(r)
    out = "TEX record: %s\n" % describe_image(image)
    if r.remaining():
        out += "trailing bytes: %d\n" % r.remaining()
    return out


def dump_image(path_or_bytes):
    return "image: %s\n" % describe_image(load_bytes(path_or_bytes))


def _cmd_tex(args):
    write_output(args.output, tex_record(convert_image(read_picture(args.input), args.format)))
    return 0


def add_format_option(parser):
    parser.add_argument("--format", type=str.upper, default=None,
                        choices=["PNG"] + list(dds.FORMATS),
                        help="convert the image first (default: embed the file unchanged)")


def register(sub):
    p = sub.add_parser("tex", help="write a TEX record from an image file")
    p.add_argument("input", help="the picture: a %s file" % PICTURE_KINDS)
    p.add_argument("output", help="the TEX file to write")
    add_format_option(p)
    p.set_defaults(func=_cmd_tex)


DUMPERS = {"TEX": dump, "tex": dump, "DDS ": dump_image, "dds": dump_image}
