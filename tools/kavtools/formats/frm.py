"""FRM banks: "FRM", u32 count C, then C TEX records back to back (frame i = record i).

`kavtool frm OUT.frm IMAGE... [--format F]` writes a bank with one record per image (a .tex
file is taken as a ready record). A graphic font is an FRM bank followed by an FNT header;
dumping such a file shows both.
"""
from kavtools.binio import BinReader, FormatError, load_bytes, u32
from kavtools.formats import texture
from kavtools.userio import UserError, read_input, write_output

TAG = "FRM"


def make_frm(images):
    """Bank of TEX records from a list of image-file bytes."""
    return TAG.encode("ascii") + u32(len(images)) + b"".join(texture.tex_record(i) for i in images)


def read_frm(reader):
    """Reads a bank from a BinReader -> list of image-file bytes."""
    reader.tag(TAG)
    count = reader.u32("FRM count")
    return [texture.read_tex(reader) for _ in range(count)]


def _record_image(path, fmt):
    data = read_input(path, "picture")
    if data[:3] == b"TEX":
        try:
            image = texture.read_tex(BinReader(data))
        except FormatError as e:
            raise UserError("%s: damaged TEX record (%s)" % (path, e))
        texture.check_picture(image, path + " (its picture)")
        return image
    texture.check_picture(data, path)
    return texture.convert_image(data, fmt)


def dump(path_or_bytes):
    data = load_bytes(path_or_bytes)
    r = BinReader(data)
    r.tag(TAG)
    count = r.u32("FRM count")
    lines = ["FRM bank: %d record(s)" % count]
    for i in range(count):
        try:
            lines.append("  [%d] %s" % (i, texture.describe_image(texture.read_tex(r))))
        except FormatError as e:
            lines.append("  [%d] damaged: %s" % (i, e))
            return "\n".join(lines) + "\n"
    out = "\n".join(lines) + "\n"
    if r.remaining() >= 3 and data[r.pos:r.pos + 3] == b"FNT":
        from kavtools.formats import font
        out += font.dump_header_and_glyphs(r, count)
    elif r.remaining():
        out += "trailing bytes: %d\n" % r.remaining()
    return out


def _cmd_frm(args):
    images = [_record_image(p, args.format) for p in args.inputs]
    write_output(args.output, make_frm(images))
    return 0


def register(sub):
    p = sub.add_parser("frm", help="write an FRM bank of TEX records")
    p.add_argument("output", help="the FRM bank to write")
    p.add_argument("inputs", nargs="*", help="pictures (%s) or TEX records, in frame order"
                   % texture.PICTURE_KINDS)
    texture.add_format_option(p)
    p.set_defaults(func=_cmd_frm)


DUMPERS = {"FRM": dump, "frm": dump}
