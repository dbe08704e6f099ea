"""Graphic fonts (FNT): an FRM bank of glyph pages followed by the font header and glyphs.

    FRM bank                      page i = texture i
    "FNT" u16 space code, u16 space width, u16 reserved, u32 glyph count G
    G x { u16 K, K x u16 codes, u16 page, u16 x, u16 y, u16 width, u16 height,
          u16 x offset, u16 y offset, i8 spacing }

A glyph is drawn from its page's (x, y)..(x + width - 1, y + height - 1), so each cell
carries one spare column and row; its advance is (width - 1) + x offset + spacing. Text
characters are Windows-1252 bytes sign-extended to 16 bits: accented letters live at
0xFF80..0xFFFF.

`kavtool fnt FONT.ttf SIZE OUT.fnt` rasterises the printable ASCII range and the printable
Windows-1252 characters above 0x7F; `kavtool fnt-render OUT.fnt TEXT PICTURE.png` lays a
text out the way the engine does, to look at a made font.
"""
import argparse
import gzip
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from kavtools.binio import BinReader, i8, load_bytes, u16, u32
from kavtools.formats import frm, texture
from kavtools.userio import UserError, write_output

LINE_HEIGHT = 20
FORMAT_CENTER, FORMAT_LEFT, FORMAT_RIGHT, FORMAT_JUSTIFIED = 0, 1, 2, 3
FONT_DIRS = ("/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/dejavu")


def char_code(ch):
    """A text character -> its 16-bit glyph code (Windows-1252 byte, sign-extended)."""
    try:
        b = ch.encode("cp1252")[0]
    except UnicodeEncodeError:
        raise UserError("%r is not a character of the game's fonts (Windows-1252)" % ch)
    return b if b < 0x80 else 0xFF00 | b


def default_chars():
    chars = []
    for b in list(range(0x21, 0x7F)) + list(range(0x80, 0x100)):
        try:
            ch = bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        if ch.isprintable() and not ch.isspace() and b != 0xAD:
            chars.append(ch)
    return "".join(chars)


def find_font_file(name):
    if os.path.exists(name):
        return name
    for d in FONT_DIRS:
        for cand in (name, name + ".ttf"):
            if os.path.exists(os.path.join(d, cand)):
                return os.path.join(d, cand)
    raise UserError("no font file %s (looked in %s)" % (name, ", ".join(FONT_DIRS)))


def _rasterise(font, ch, baseline):
    left, top, right, bottom = font.getbbox(ch, anchor="ls")
    w, h = max(0, right - left), max(0, bottom - top)
    img = Image.new("L", (w, h), 0)
    if w and h:
        ImageDraw.Draw(img).text((-left, -top), ch, font=font, fill=255, anchor="ls")
    xoff, yoff = max(0, left), max(0, baseline + top)
    advance = int(round(font.getlength(ch)))
    spacing = max(-128, min(127, advance - w - xoff))
    return {"bitmap": np.asarray(img, np.uint8), "xoff": xoff, "yoff": yoff, "spacing": spacing}


def _page_size_for(cell):
    size = 16
    while size < cell:
        size *= 2
    return size


def _pack(glyphs, page_size):
    """Shelf packing of cells (bitmap + spare column and row) -> page arrays."""
    if glyphs:
        # The suggestion must fit every glyph, not only the first one found too big.
        big = max(glyphs, key=lambda g: max(g["bitmap"].shape))
        h, w = big["bitmap"].shape
        if max(w, h) + 1 > page_size:
            raise UserError("the glyph %r (%dx%d pixels) does not fit a page of %d: use "
                            "--page-size %d or a smaller size"
                            % (big.get("char", "?"), w, h, page_size, _page_size_for(max(w, h) + 1)))
    pages, x, y, shelf = [np.zeros((page_size, page_size), np.uint8)], 0, 0, 0
    for g in glyphs:
        h, w = g["bitmap"].shape
        cw, ch = w + 1, h + 1
        if x + cw > page_size:
            x, y, shelf = 0, y + shelf + 1, 0
        if y + ch > page_size:
            pages.append(np.zeros((page_size, page_size), np.uint8))
            x, y, shelf = 0, 0, 0
        pages[-1][y:y + h, x:x + w] = g["bitmap"]
        g.update(page=len(pages) - 1, x=x, y=y, width=cw, height=ch)
        x, shelf = x + cw + 1, max(shelf, ch)
    return pages


def make_font(font_file, size, chars=None, page_size=256, fmt=None, space_code=32):
    path = find_font_file(font_file)
    if size < 1:
        raise UserError("a font size must be at least 1 pixel, not %d" % size)
    try:
        font = ImageFont.truetype(path, size)
    except OSError as e:
        raise UserError("%s is not a TrueType or OpenType font (%s)" % (path, e))
    ascent, _ = font.getmetrics()
    glyphs, by_key = [], {}
    for ch in (chars if chars is not None else default_chars()):
        code = char_code(ch)
        g = _rasterise(font, ch, ascent)
        g["char"] = ch
        key = (g["bitmap"].shape, g["bitmap"].tobytes(), g["xoff"], g["yoff"], g["spacing"])
        if key in by_key:  # identical pictures share one record
            if code not in by_key[key]["codes"]:
                by_key[key]["codes"].append(code)
            continue
        g["codes"] = [code]
        by_key[key] = g
        glyphs.append(g)
    pages = _pack(glyphs, page_size)
    images = []
    for p in pages:
        rgba = np.zeros(p.shape + (4,), np.uint8)
        rgba[..., :3], rgba[..., 3] = 255, p
        images.append(texture.encode_image(rgba, fmt or "png"))
    out = [frm.make_frm(images), b"FNT", u16(space_code),
           u16(int(round(font.getlength(" ")))), u16(0), u32(len(glyphs))]
    for g in glyphs:
        out.append(u16(len(g["codes"])) + b"".join(u16(c) for c in g["codes"]))
        out.append(b"".join(u16(g[k]) for k in ("page", "x", "y", "width", "height", "xoff", "yoff")))
        out.append(i8(g["spacing"]))
    return b"".join(out)


def _read_header_and_glyphs(r):
    r.tag("FNT")
    head = {"space_code": r.u16(), "space_width": r.u16(), "reserved": r.u16()}
    count = r.u32("glyph count")
    glyphs = []
    for _ in range(count):
        k = r.u16("code count")
        g = {"codes": [r.u16("code") for _ in range(k)]}
        for field in ("page", "x", "y", "width", "height", "xoff", "yoff"):
            g[field] = r.u16(field)
        g["spacing"] = r.i8("spacing")
        g["advance"] = g["width"] - 1 + g["xoff"] + g["spacing"]
        glyphs.append(g)
    head["glyphs"] = glyphs
    return head


def _unwrap(data):
    return gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data


def parse_font(path_or_bytes):
    """-> dict(pages: [image bytes], space_code, space_width, reserved, glyphs: [dict])."""
    r = BinReader(_unwrap(load_bytes(path_or_bytes)))
    pages = frm.read_frm(r)
    font = _read_header_and_glyphs(r)
    font["pages"] = pages
    return font


def _code_text(code):
    b = code & 0xFF if code >= 0xFF80 else code
    if b > 0xFF:
        return "?"
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return "?"


def dump_header_and_glyphs(r, page_count):
    f = _read_header_and_glyphs(r)
    lines = ["FNT header: space code 0x%04X, space width %d, reserved %d, %d glyph(s)"
             % (f["space_code"], f["space_width"], f["reserved"], len(f["glyphs"]))]
    for g in f["glyphs"]:
        codes = " ".join("0x%04X'%s'" % (c, _code_text(c)) for c in g["codes"])
        bad = "" if g["page"] < page_count else "  (page out of range)"
        lines.append("  %s page %d at (%d,%d) cell %dx%d offset (%d,%d) spacing %d advance %d%s"
                     % (codes, g["page"], g["x"], g["y"], g["width"], g["height"], g["xoff"],
                        g["yoff"], g["spacing"], g["advance"], bad))
    if r.remaining():
        lines.append("trailing bytes: %d" % r.remaining())
    return "\n".join(lines) + "\n"


def dump(path_or_bytes):
    return frm.dump(_unwrap(load_bytes(path_or_bytes)))


def text_codes(text):
    out = []
    for ch in text:
        try:
            b = ch.encode("cp1252")[0]
        except UnicodeEncodeError:
            b = ord("?")
        out.append(b if b < 0x80 else 0xFF00 | b)
    return out


def layout(font, text, max_width=500, fmt=FORMAT_CENTER):
    """The engine's word-wrapping layout -> (placed [(glyph, x, y)], width, height)."""
    by_code = {}
    for g in font["glyphs"]:
        for c in g["codes"]:
            by_code[c] = g
    sw, space = font["space_width"], font["space_code"]
    entries = [None if c == space else by_code.get(c) for c in text_codes(text)]
    placed, widths = [], []

    def lay_line(line, width, y, final):
        f = FORMAT_LEFT if (final and fmt == FORMAT_JUSTIFIED) else fmt
        spaces = sum(1 for e in line if e is None)
        pen = {FORMAT_LEFT: 0, FORMAT_RIGHT: max_width - width, FORMAT_JUSTIFIED: 0}.get(
            f, int((max_width - width) / 2))
        extra = (max_width - width) / spaces if (f == FORMAT_JUSTIFIED and spaces) else 0.0
        run = 0.0
        for e in line:
            if e is None:
                before = int(run + 0.5)
                run += extra
                pen += sw + (int(run + 0.5) - before if f == FORMAT_JUSTIFIED else 0)
            else:
                placed.append((e, pen + e["xoff"], y + e["yoff"]))
                pen += e["advance"]
        widths.append(width)

    i, y, line, lw = 0, 0, [], 0
    while True:
        while i < len(entries) and entries[i] is None:
            i += 1
        if i == len(entries):
            break
        j = i
        while j < len(entries) and entries[j] is not None:
            j += 1
        word = entries[i:j]
        ww = sum(e["advance"] for e in word)
        if max_width < lw + sw + ww:
            lay_line(line, lw, y, False)
            y, line, lw = y + LINE_HEIGHT, [], 0
        elif line:
            line.append(None)
            lw += sw
        line += word
        lw += ww
        i = j
    lay_line(line, lw, y, True)
    y += LINE_HEIGHT
    return placed, max(widths), y + LINE_HEIGHT


def render_text(font, text, max_width=500, fmt=FORMAT_LEFT):
    """Draws a text with a parsed font -> greyscale PIL image (glyph coverage)."""
    pages = [Image.fromarray(texture.load_rgba(p)[..., 3], "L") for p in font["pages"]]
    placed, _, height = layout(font, text, max_width, fmt)
    canvas = Image.new("L", (max(1, max_width), height), 0)
    for g, x, y in placed:
        cell = pages[g["page"]].crop((g["x"], g["y"], g["x"] + g["width"] - 1, g["y"] + g["height"] - 1))
        canvas.paste(cell, (int(x), int(y)), cell)
    return canvas


def _cmd_fnt(args):
    data = make_font(args.font, args.size, args.chars, args.page_size, args.format, args.space_code)
    write_output(args.output, gzip.compress(data) if args.gzip else data)
    return 0


def _cmd_render(args):
    from kavtools.userio import read_input
    from kavtools.binio import FormatError
    data = read_input(args.font, "font")
    try:
        font = parse_font(data)
    except (FormatError, OSError, EOFError) as e:
        raise UserError("%s is not a graphic font (%s)" % (args.font, e))
    img = render_text(font, args.text, args.width, args.format)
    write_output(args.output, lambda f: img.save(f, "PNG"))
    return 0


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a whole number" % text)
    if value < 1:
        raise argparse.ArgumentTypeError("%d is not a positive number" % value)
    return value


def register(sub):
    p = sub.add_parser("fnt", help="rasterise a TrueType font into a graphic font (FNT)")
    p.add_argument("font", help="TrueType file, or a name under %s" % " or ".join(FONT_DIRS))
    p.add_argument("size", type=_positive, help="pixel size")
    p.add_argument("output", help="the graphic font to write (.fnt)")
    p.add_argument("--chars", default=None, help="characters to include (default: ASCII and Windows-1252)")
    p.add_argument("--page-size", type=_positive, default=256,
                   help="width and height of a glyph page in pixels (default 256)")
    p.add_argument("--space-code", type=int, default=32,
                   help="the character code drawn as a space (default 32)")
    p.add_argument("--gzip", action="store_true", help="write the file gzip-compressed")
    texture.add_format_option(p)
    p.set_defaults(func=_cmd_fnt)
    r = sub.add_parser("fnt-render", help="lay out a text with a graphic font into a PNG")
    r.add_argument("font", help="a graphic font (.fnt)")
    r.add_argument("text", help="the text to lay out")
    r.add_argument("output", help="the PNG picture to write")
    r.add_argument("--width", type=_positive, default=500, help="line width in pixels (default 500)")
    r.add_argument("--format", type=int, default=FORMAT_LEFT, choices=range(4),
                   help="0 centre, 1 left, 2 right, 3 justified")
    r.set_defaults(func=_cmd_render)


def dump_gzip(path_or_bytes):
    """A gzip-compressed file (fonts are read through a gzip-capable reader): the dump of the
    decompressed content by its own tag."""
    import tempfile
    from kavtools import cli
    inner = gzip.decompress(load_bytes(path_or_bytes))
    with tempfile.NamedTemporaryFile(suffix=".bin") as tmp:
        tmp.write(inner)
        tmp.flush()
        dumper = cli.find_dumper(tmp.name)
        if dumper is None:
            return "gzip file: %d bytes inside, no dumper for tag %r\n" % (len(inner), inner[:4])
        return "gzip file: %d bytes inside\n" % len(inner) + dumper(inner)


DUMPERS = {"fnt": dump, "gz": dump_gzip}
