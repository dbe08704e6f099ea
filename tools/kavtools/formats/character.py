"""CHR character files: "CHR", u16 version (3, 4 or 5), the texture bank (FRM), for versions
4 and 5 the sound bank (SND) whose indices the mesh's animations use, the mesh (MSH), "SPD" +
two speed parameters (f32), "SIZE" + box width, height, depth (f32), for version 5 the box
offset x, y, z (f32), and the default blend time of animations in seconds (f32; a file may end
before it: the engine then takes 0.125). The whole file may be gzip-compressed.

    kavtool chr OUT.chr MESH.msh [--texture PICTURE ... | --frm BANK.frm]
                [--sound FILE ... | --snd BANK.snd] [--version 3|4|5] [--speed A B]
                [--size W H D] [--offset X Y Z] [--blend SECONDS|none] [--gzip]
"""
import gzip
import struct

from kavtools.binio import BinReader, FormatError, load_bytes
from kavtools.formats import frm, mesh, soundbank, texture
from kavtools.userio import UserError, read_input, write_output

TAG = "CHR"
VERSIONS = (3, 4, 5)
DEFAULT_BLEND = 0.125
GZIP_MAGIC = b"\x1f\x8b"


class Character:
    def __init__(self, version=5, textures=(), sounds=(), msh=b"", speed=(1.0, 1.0),
                 size=(4.0, 6.0, 4.0), offset=(0.0, 0.0, 0.0), blend=DEFAULT_BLEND):
        self.version = version
        self.textures = list(textures)      # image-file bytes, bank order
        self.sounds = list(sounds)          # soundbank.Entry
        self.msh = bytes(msh)               # the MSH stream
        self.speed = tuple(speed)
        self.size = tuple(size)
        self.offset = tuple(offset)
        self.blend = blend                  # None: the file ends before it


def _f32s(values):
    return struct.pack("<%df" % len(values), *values)


def sound_indices(msh_bytes):
    """Every sound index (0..127) that the mesh's animations name."""
    m = mesh.read_msh(BinReader(msh_bytes))
    used = []
    for a in m.animations or []:
        used += [s for s in a.sounds if s < 128]
        for _, sounds in a.frames:
            used += [s for s in sounds if s < 128]
    return used


def make_chr(c, compress=False):
    """The bytes of a CHR file (gzip-compressed with `compress`)."""
    if c.version not in VERSIONS:
        raise ValueError("CHR version %d is not written (3, 4 or 5)" % c.version)
    if c.version == 3 and c.sounds:
        raise ValueError("a version 3 CHR has no sound bank (use version 4 or 5)")
    if c.msh[:3] != b"MSH":
        raise ValueError("the mesh is not an MSH stream")
    used = sound_indices(c.msh)
    bank_size = len(c.sounds) if c.version >= 4 else 0
    for i in used:
        if i >= bank_size:
            raise ValueError("the mesh's animations name sound %d, the sound bank has %d"
                             % (i, bank_size))
    if len(c.speed) != 2 or len(c.size) != 3 or len(c.offset) != 3:
        raise ValueError("speed takes 2 numbers, size and offset 3")
    out = [TAG.encode("ascii"), struct.pack("<H", c.version), frm.make_frm(c.textures)]
    if c.version >= 4:
        out.append(soundbank.write_bank(c.sounds))
    out += [c.msh, b"SPD", _f32s(c.speed), b"SIZE", _f32s(c.size)]
    if c.version == 5:
        out.append(_f32s(c.offset))
    if c.blend is not None:
        out.append(_f32s([c.blend]))
    data = b"".join(out)
    # mtime 0: the same inputs give the same bytes.
    return gzip.compress(data, 9, mtime=0) if compress else data


def _read_bank(r):
    """The SND bank at the reader's position -> [Entry]; the reader moves past it."""
    start = r.pos
    r.read(2, "sound bank")
    r.tag("SND")
    count = struct.unpack("<i", r.read(4, "sound count"))[0]
    if count < 0:
        raise FormatError("sound bank count %d" % count)
    for _ in range(count):
        r.read(r.u16("sound name length"), "sound name")
        r.read(r.u32("sound data length"), "sound data")
    return soundbank.read_bank(r.data[start:r.pos])[1]


def _floats(r, n, what):
    return struct.unpack("<%df" % n, r.read(4 * n, what))


def read_chr(data):
    """(Character, mesh.Mesh, compressed, trailing byte count) of a CHR file's bytes."""
    compressed = data[:2] == GZIP_MAGIC
    if compressed:
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError, ValueError) as e:
            raise FormatError("damaged gzip data (%s)" % e)
    r = BinReader(data)
    r.tag(TAG)
    version = r.u16("CHR version")
    if version not in VERSIONS:
        raise FormatError("CHR version %d (3, 4 and 5 are read)" % version)
    c = Character(version)
    c.textures = frm.read_frm(r)
    if version >= 4:
        c.sounds = _read_bank(r)
    start = r.pos
    m = mesh.read_msh(r)
    c.msh = data[start:r.pos]
    r.tag("SPD")
    c.speed = _floats(r, 2, "speed parameters")
    r.tag("SIZE")
    c.size = _floats(r, 3, "box size")
    if version == 5:
        c.offset = _floats(r, 3, "box offset")
    c.blend = _floats(r, 1, "blend time")[0] if r.remaining() >= 4 else None
    return c, m, compressed, r.remaining()


def dump(path_or_bytes):
    c, m, compressed, trailing = read_chr(load_bytes(path_or_bytes))
    lines = ["CHR character, version %d%s" % (c.version, ", gzip-compressed" if compressed else "")]
    lines.append("  texture bank: %d texture(s)" % len(c.textures))
    lines += ["    [%d] %s" % (i, texture.describe_image(t)) for i, t in enumerate(c.textures)]
    if c.version >= 4:
        lines.append("  sound bank: %d sound(s)" % len(c.sounds))
        lines += ["    [%d] %s: %d bytes" % (i, e.name, len(e.data))
                  for i, e in enumerate(c.sounds)]
    else:
        lines.append("  sound bank: none (version 3)")
    lines += mesh.describe_msh(m, "  ")
    lines.append("  SPD: speed parameters %g, %g" % c.speed)
    lines.append("  SIZE: box %g x %g x %g" % c.size)
    if c.version == 5:
        lines.append("  box offset: %g, %g, %g" % c.offset)
    lines.append("  blend time: %s" % ("%g s" % c.blend if c.blend is not None
                                       else "not stored (0.125 s)"))
    if trailing:
        lines.append("trailing bytes: %d" % trailing)
    return "\n".join(lines) + "\n"


# ---- command line ------------------------------------------------------------------------------

def parse_blend(text):
    if text.lower() == "none":
        return None
    try:
        value = float(text)
    except ValueError:
        raise UserError("--blend takes seconds or 'none', not %r" % text)
    if not value >= 0 or value == float("inf"):
        raise UserError("--blend must be 0 or more seconds, not %r" % text)
    return value


def _bank_textures(path):
    data = read_input(path, "texture bank")
    try:
        return frm.read_frm(BinReader(data))
    except FormatError as e:
        raise UserError("%s is not an FRM texture bank (%s)" % (path, e))


def _bank_sounds(path):
    data = read_input(path, "sound bank")
    try:
        tag, entries = soundbank.read_bank(data)
    except FormatError as e:
        raise UserError("%s is not an SND sound bank (%s)" % (path, e))
    if tag != "SND":
        raise UserError("%s is an %s bank; a character takes an SND bank" % (path, tag))
    return entries


def _cmd_chr(args):
    msh = read_input(args.mesh, "mesh")
    try:
        mesh.read_msh(BinReader(msh))
    except FormatError as e:
        raise UserError("%s is not an MSH mesh (%s)" % (args.mesh, e))
    if args.frm:
        textures = _bank_textures(args.frm)
    else:
        textures = [frm._record_image(p, args.format) for p in args.texture or []]
    if args.snd:
        sounds = _bank_sounds(args.snd)
    else:
        sounds = [soundbank.parse_entry_argument(p, False) for p in args.sound or []]
    c = Character(args.version, textures, sounds, msh, args.speed, args.size,
                  args.offset or (0.0, 0.0, 0.0), parse_blend(args.blend))
    if args.offset and args.version != 5:
        raise UserError("--offset needs version 5 (only version 5 stores the box offset)")
    try:
        data = make_chr(c, args.gzip)
    except (ValueError, struct.error) as e:
        raise UserError(str(e))
    write_output(args.output, data)
    return 0


def register(sub):
    p = sub.add_parser("chr", help="write a CHR character: textures, sounds, mesh, speed, box")
    p.add_argument("output", help="the CHR file to write")
    p.add_argument("mesh", help="the body as an MSH mesh (kavtool msh)")
    banks = p.add_mutually_exclusive_group()
    banks.add_argument("--texture", action="append", help="a picture of the texture bank, in "
                       "the order the mesh's materials first name their texture files")
    banks.add_argument("--frm", help="a ready FRM texture bank instead of --texture")
    sounds = p.add_mutually_exclusive_group()
    sounds.add_argument("--sound", action="append", help="a sound of the sound bank (WAV, "
                        "Ogg Vorbis or Ogg Speex), in the index order the animations use")
    sounds.add_argument("--snd", help="a ready SND sound bank instead of --sound")
    p.add_argument("--version", type=int, choices=VERSIONS, default=5,
                   help="the file's version: 3 (no sound bank), 4, or 5 (with the box offset)")
    p.add_argument("--speed", type=float, nargs=2, default=(1.0, 1.0), metavar=("A", "B"),
                   help="the two speed parameters (SPD)")
    p.add_argument("--size", type=float, nargs=3, default=(4.0, 6.0, 4.0),
                   metavar=("W", "H", "D"), help="the box: width, height, depth")
    p.add_argument("--offset", type=float, nargs=3, metavar=("X", "Y", "Z"),
                   help="the box offset (version 5)")
    p.add_argument("--blend", default=str(DEFAULT_BLEND),
                   help="the default blend time of animations in seconds, or 'none' to end "
                   "the file before it")
    p.add_argument("--gzip", action="store_true", help="gzip-compress the whole file")
    texture.add_format_option(p)
    p.set_defaults(func=_cmd_chr)


DUMPERS = {"CHR": dump, "chr": dump, "lod": dump}
