"""Per-floor location maps.

COL (bitmap: collision maps, active areas): "COL", u16 W, u16 H, then per row a u16 run count
N and N u16 run lengths of alternating clear and set cells, starting with clear.
CLR (colour map): "CLR", u16 W, u16 H, W*H palette indices (row-major), 256 x (B, G, R, 0).
CVM (camera view map): "CVM", u16 W, u16 H, W*H name indices, 256 names (u16 length + bytes).

`kavtool col OUT.col MASK.png` sets the cells whose pixel is light (>= 128 grey);
`kavtool clr OUT.clr IMAGE.png` takes a palette image as it is, a grey image as indices over a
grey ramp, and quantises anything else to 256 colours;
`kavtool cvm OUT.cvm INDEX.png NAME...` takes each pixel's value (grey or palette index) as the
index of a view name.
"""
import io
import struct

import numpy as np
from PIL import Image

from kavtools.binio import BinReader, FormatError, load_bytes, u16
from kavtools.userio import UserError, read_input, write_output

MAX_CELLS = 1 << 24  # the engine's cap on a map's cells


class MapError(UserError):
    """A user's input that cannot become a map."""


def _check_size(width, height):
    if width < 2 or height < 2 or width > 65535 or height > 65535:
        raise MapError("a map needs at least 2 x 2 and at most 65535 x 65535 cells, not %d x %d"
                       % (width, height))
    if width * height > MAX_CELLS:
        raise MapError("a map of %d x %d cells exceeds the engine's %d cells"
                       % (width, height, MAX_CELLS))


# ---- COL ---------------------------------------------------------------------------------

def row_runs(row):
    """Run lengths of one row of booleans, starting with a (possibly empty) clear run."""
    runs = []
    value, length = False, 0
    for cell in row:
        cell = bool(cell)
        if cell != value:
            runs.append(length)
            value, length = cell, 0
        length += 1
    runs.append(length)
    return runs


def make_col(cells):
    """COL data from a 2D array of booleans (rows of cells)."""
    cells = np.asarray(cells, dtype=bool)
    height, width = cells.shape
    _check_size(width, height)
    out = [b"COL", u16(width), u16(height)]
    for row in cells:
        runs = row_runs(row)
        out.append(u16(len(runs)) + struct.pack("<%dH" % len(runs), *runs))
    return b"".join(out)


def read_col(reader):
    """Reads a COL bitmap from a BinReader -> 2D numpy array of booleans."""
    reader.tag("COL")
    width = reader.u16("COL width")
    height = reader.u16("COL height")
    cells = np.zeros((height, width), dtype=bool)
    for y in range(height):
        count = reader.u16("COL run count of row %d" % y)
        x, value = 0, False
        for _ in range(count):
            length = reader.u16("COL run of row %d" % y)
            if x + length > width:
                raise FormatError("COL row %d runs past its %d cells" % (y, width))
            cells[y, x:x + length] = value
            x += length
            value = not value
        if x != width:
            raise FormatError("COL row %d holds %d of %d cells" % (y, x, width))
    return cells


def picture(cells, limit=80):
    """'#' for set cells, '.' for clear ones; only for maps up to `limit` cells wide."""
    if cells.shape[1] > limit or cells.shape[0] > limit:
        return ""
    return "".join("  " + "".join("#" if c else "." for c in row) + "\n" for row in cells)


def dump_col(path_or_bytes):
    cells = read_col(BinReader(load_bytes(path_or_bytes)))
    height, width = cells.shape
    return ("COL bitmap %d x %d, %d of %d cells set\n" % (width, height, int(cells.sum()),
                                                         width * height) + picture(cells))


# ---- CLR ---------------------------------------------------------------------------------

def make_clr(indices, palette):
    """CLR data from a 2D array of palette indices and up to 256 (r, g, b) byte triples."""
    indices = np.asarray(indices, dtype=np.uint8)
    height, width = indices.shape
    _check_size(width, height)
    palette = list(palette)[:256]
    palette += [(0, 0, 0)] * (256 - len(palette))
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return b"CLR" + u16(width) + u16(height) + indices.tobytes() + pal


def read_clr(reader):
    """-> (indices as a 2D uint8 array, 256 (r, g, b) byte triples)."""
    reader.tag("CLR")
    width = reader.u16("CLR width")
    height = reader.u16("CLR height")
    cells = np.frombuffer(reader.read(width * height, "CLR cells"), np.uint8)
    pal = reader.read(1024, "CLR palette")
    palette = [(pal[i * 4 + 2], pal[i * 4 + 1], pal[i * 4]) for i in range(256)]
    return cells.reshape(height, width), palette


def image_to_clr(image):
    if image.mode == "P":
        flat = image.getpalette() or []
        palette = [tuple(flat[i:i + 3]) for i in range(0, min(len(flat), 768), 3)]
        return np.asarray(image), palette
    if image.mode in ("L", "I", "I;16", "1"):
        return np.asarray(image.convert("L")), [(i, i, i) for i in range(256)]
    quantised = image.convert("RGB").quantize(256)
    return image_to_clr(quantised)


def dump_clr(path_or_bytes):
    cells, palette = read_clr(BinReader(load_bytes(path_or_bytes)))
    height, width = cells.shape
    used, counts = np.unique(cells, return_counts=True)
    lines = ["CLR colour map %d x %d, %d palette entries used" % (width, height, len(used))]
    for index, count in zip(used, counts):
        r, g, b = palette[index]
        lines.append("  [%3d] rgb(%d, %d, %d) x %d" % (index, r, g, b, count))
    return "\n".join(lines) + "\n"


# ---- CVM ---------------------------------------------------------------------------------

def make_cvm(indices, names):
    """CVM data from a 2D array of name indices and up to 256 names."""
    indices = np.asarray(indices, dtype=np.uint8)
    height, width = indices.shape
    _check_size(width, height)
    names = list(names)
    if len(names) > 256:
        raise MapError("a camera view map holds at most 256 names, not %d" % len(names))
    names += [""] * (256 - len(names))
    out = [b"CVM", u16(width), u16(height), indices.tobytes()]
    for name in names:
        raw = name.encode("utf-8")
        if len(raw) > 65535:
            raise MapError("view name longer than 65535 bytes")
        out.append(u16(len(raw)) + raw)
    return b"".join(out)


def read_cvm(reader):
    """-> (indices as a 2D uint8 array, 256 names)."""
    reader.tag("CVM")
    width = reader.u16("CVM width")
    height = reader.u16("CVM height")
    cells = np.frombuffer(reader.read(width * height, "CVM cells"), np.uint8)
    names = []
    for i in range(256):
        length = reader.u16("CVM name %d length" % i)
        names.append(reader.read(length, "CVM name %d" % i).decode("utf-8", "replace"))
    return cells.reshape(height, width), names


def dump_cvm(path_or_bytes):
    cells, names = read_cvm(BinReader(load_bytes(path_or_bytes)))
    height, width = cells.shape
    used, counts = np.unique(cells, return_counts=True)
    lines = ["CVM camera view map %d x %d, %d names, %d used"
             % (width, height, sum(1 for n in names if n), len(used))]
    for index, count in zip(used, counts):
        lines.append("  [%3d] %r x %d" % (index, names[index], count))
    return "\n".join(lines) + "\n"


# ---- commands ----------------------------------------------------------------------------

def _open_image(path):
    data = read_input(path, "picture")
    try:
        image = Image.open(io.BytesIO(data))
        image.load()
        return image
    except (OSError, ValueError) as e:
        raise MapError("cannot read picture %s: %s" % (path, e))


def _run(make):
    def command(args):
        write_output(args.output, make(args))
        return 0
    return command


def _col(args):
    grey = np.asarray(_open_image(args.mask).convert("L"))
    return make_col(grey >= args.threshold)


def _clr(args):
    return make_clr(*image_to_clr(_open_image(args.image)))


def _cvm(args):
    image = _open_image(args.image)
    indices = np.asarray(image if image.mode == "P" else image.convert("L"))
    if indices.size and int(indices.max()) >= len(args.names):
        raise MapError("the picture uses index %d, but only %d view name(s) were given"
                       % (int(indices.max()), len(args.names)))
    return make_cvm(indices, args.names)


def register(sub):
    p = sub.add_parser("col", help="write a COL bitmap (collision map, active area) from a mask")
    p.add_argument("output", help="the COL file to write")
    p.add_argument("mask", help="picture; light pixels become set cells")
    p.add_argument("--threshold", type=int, default=128, help="grey level of a set cell")
    p.set_defaults(func=_run(_col))
    p = sub.add_parser("clr", help="write a CLR colour map from a picture")
    p.add_argument("output", help="the CLR file to write")
    p.add_argument("image", help="palette picture, grey picture (ramp) or colour picture")
    p.set_defaults(func=_run(_clr))
    p = sub.add_parser("cvm", help="write a CVM camera view map from an index picture")
    p.add_argument("output", help="the CVM file to write")
    p.add_argument("image", help="grey or palette picture; each value is a name index")
    p.add_argument("names", nargs="+", help="view names, index 0 first")
    p.set_defaults(func=_run(_cvm))


DUMPERS = {"COL": dump_col, "CLR": dump_clr, "CVM": dump_cvm,
           "col": dump_col, "clr": dump_clr, "cvm": dump_cvm}
