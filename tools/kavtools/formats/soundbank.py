"""SND and S3D sound banks: the sound files of an object, character, location or item.

Layout (little-endian): uint16 (unused, written as 0), the tag "SND" or "S3D", int32 count,
then per entry: uint16 name length, the name, uint32 data length, the whole sound file
(WAV, Ogg Vorbis or Ogg Speex). S3D entries are followed by position x, y, z, minimum and
maximum distance (5 floats) and a loop byte.

    kavtool snd OUT.snd FILE...
    kavtool s3d OUT.s3d FILE[:x,y,z,min,max,loop]...
"""
import os
import struct

from kavtools.binio import FormatError
from kavtools.userio import UserError, read_input, write_output

SOUND_EXTENSIONS = (".wav", ".ogg", ".spx")
SOUND_FORMATS = "WAV .wav, Ogg Vorbis .ogg or Ogg Speex .spx"


class BankError(FormatError, ValueError):
    """A damaged or foreign file read as a sound bank."""


class Entry:
    def __init__(self, name, data, position=(0.0, 0.0, 0.0), min_distance=160.0,
                 max_distance=2000.0, loop=False):
        self.name = name
        self.data = bytes(data)
        self.position = tuple(float(v) for v in position)
        self.min_distance = float(min_distance)
        self.max_distance = float(max_distance)
        self.loop = bool(loop)


def _check_name(name):
    raw = name.encode("latin-1")
    if len(raw) > 0xFFFF:
        raise ValueError("sound name too long: %r" % name)
    if not name.lower().endswith(SOUND_EXTENSIONS):
        raise ValueError("sound name must end in .wav, .ogg or .spx: %r" % name)
    return raw


def write_bank(entries, three_d=False):
    """The bytes of an SND bank (or S3D with `three_d`)."""
    out = [struct.pack("<H", 0), b"S3D" if three_d else b"SND", struct.pack("<i", len(entries))]
    for e in entries:
        raw = _check_name(e.name)
        out.append(struct.pack("<H", len(raw)) + raw)
        out.append(struct.pack("<I", len(e.data)) + e.data)
        if three_d:
            out.append(struct.pack("<5fB", *e.position, e.min_distance, e.max_distance,
                                   1 if e.loop else 0))
    return b"".join(out)


def read_bank(data):
    """(tag, [Entry]) of a bank; FormatError (a ValueError) when it is not one or is cut
    short."""
    if len(data) < 9:
        raise BankError("too short for a sound bank")
    tag = data[2:5].decode("latin-1")
    if tag not in ("SND", "S3D"):
        raise BankError("LoadSound %s not found" % ("S3D" if tag[:1] == "S" else "SND"))
    (count,) = struct.unpack_from("<i", data, 5)
    pos = 9
    entries = []

    def take(n):
        nonlocal pos
        if pos + n > len(data):
            raise BankError("sound bank cut short in entry %d" % len(entries))
        chunk = data[pos:pos + n]
        pos += n
        return chunk

    for _ in range(max(count, 0)):
        (name_length,) = struct.unpack("<H", take(2))
        name = take(name_length).decode("latin-1")
        (data_length,) = struct.unpack("<I", take(4))
        entry = Entry(name, take(data_length))
        if tag == "S3D":
            x, y, z, lo, hi, loop = struct.unpack("<5fB", take(21))
            entry.position, entry.min_distance, entry.max_distance = (x, y, z), lo, hi
            entry.loop = bool(loop)
        entries.append(entry)
    return tag, entries


def _describe_sound(data):
    if data[:4] == b"RIFF" and data[8:12] == b"WAVE":
        return "WAV"
    if data[:4] == b"OggS":
        return "Ogg Speex" if b"Speex   " in data[:200] else "Ogg Vorbis"
    return "unknown data"


def dump_bank(path_or_bytes):
    if isinstance(path_or_bytes, (bytes, bytearray)):
        data = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    tag, entries = read_bank(data)
    lines = ["%s bank, %d sounds" % (tag, len(entries))]
    for i, e in enumerate(entries):
        line = "  [%d] %s: %d bytes, %s" % (i, e.name, len(e.data), _describe_sound(e.data))
        if tag == "S3D":
            line += ", position (%g, %g, %g), distance %g..%g%s" % (
                *e.position, e.min_distance, e.max_distance, ", loop" if e.loop else "")
        lines.append(line)
    return "\n".join(lines) + "\n"


def check_sound(data, name):
    """Refuses a file that is not one of the sound formats the engine plays, or whose name
    does not say which one (the engine picks the decoder by the name)."""
    if not name.lower().endswith(SOUND_EXTENSIONS):
        raise UserError("%s: not a sound file (takes %s)" % (name, SOUND_FORMATS))
    kind = _describe_sound(data)
    expected = {".wav": ("WAV",), ".ogg": ("Ogg Vorbis",), ".spx": ("Ogg Speex",)}[
        os.path.splitext(name)[1].lower()]
    if kind == "unknown data":
        raise UserError("%s holds no %s data (takes %s)" % (name, expected[0], SOUND_FORMATS))
    if kind not in expected:
        raise UserError("%s holds %s, not %s (name it for what it holds)"
                        % (name, kind, expected[0]))


def parse_entry_argument(argument, three_d):
    """FILE or, for S3D, FILE:x,y,z,min,max,loop."""
    path, placement = argument, None
    if three_d and ":" in argument:
        path, _, placement = argument.rpartition(":")
    data = read_input(path, "sound file")
    check_sound(data, path)
    entry = Entry(os.path.basename(path), data)
    if placement:
        fields = placement.split(",")
        if len(fields) != 6:
            raise UserError("placement must be x,y,z,min,max,loop: %r" % placement)
        try:
            x, y, z, lo, hi = (float(v) for v in fields[:5])
        except ValueError:
            raise UserError("placement x,y,z,min,max must be numbers: %r" % placement)
        entry.position, entry.min_distance, entry.max_distance = (x, y, z), lo, hi
        entry.loop = fields[5].strip().lower() in ("1", "true", "yes", "loop")
    return entry


def _write_command(three_d):
    def run(args):
        entries = [parse_entry_argument(a, three_d) for a in args.files]
        try:
            data = write_bank(entries, three_d)
        except ValueError as e:
            raise UserError(str(e))
        write_output(args.output, data)
        return 0
    return run


def register(subparsers):
    for name, three_d, text, files in (
            ("snd", False, "write an SND sound bank of " + SOUND_FORMATS + " files",
             "the sounds: " + SOUND_FORMATS + " files"),
            ("s3d", True, "write an S3D sound bank of placed " + SOUND_FORMATS + " files",
             "the sounds, each FILE or FILE:x,y,z,min,max,loop; FILE is " + SOUND_FORMATS)):
        p = subparsers.add_parser(name, help=text, description=text)
        p.add_argument("output", help="the %s bank to write" % name.upper())
        p.add_argument("files", nargs="+", help=files)
        p.set_defaults(func=_write_command(three_d))


DUMPERS = {"snd": dump_bank, "s3d": dump_bank}
