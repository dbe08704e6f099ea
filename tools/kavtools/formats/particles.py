"""Particle files: "SRY" spray, "EXP" explosion, "SNW" snow.

Layout: kind tag, "PSYS_START", system block (120 bytes), emitter block (148 bytes), spray
block (114 bytes; spray and explosion only), u32 texture count, TEX records, "PSYS_END".
The engine also reads them gzip-compressed.

`kavtool particles PARAMS.ini OUT.psb [--gzip]` writes one from a readable parameter file.
Sections and keys are the effect editor's names; every key is optional (0 when absent,
except system/maxSprite 1000 and system/fix_size_value 0.75):

    [system]      kind = spray | explosion | snow, maxSprite, fix_size, fix_size_value,
                  spriteForSec, timeEmission, loop, colorVar, remainder (the fraction of a
                  particle the emission starts with, 0 <= remainder < 1; spray, explosion)
    [boundingbox] sizeX, sizeY, sizeZ
    [directionview] x
    [position]    x, y, z                 [direction] x, y, z, movToDir
    [speed]       x, y, z, value, valueVar, theta, forceCoordX/Y/Z, forceX/Y/Z
    [directx]     sizeSpriteStart, sizeSpriteVar, sizeSpriteEnd
    [life]        max, var                [alpha]     start, end, var
    [gravity]     start, end, var
    [box]         enable, minx, miny, minz, maxx, maxy, maxz
    [srccolor]    red, green, blue, alpha [dstcolor]  red, green, blue, alpha
    [snow]        minx, miny, minz, maxx, maxy, maxz, alpha   (the flake box, flake alpha)
    [wind]        x, y, z                 [flakecolor] red, green, blue, alpha
    [textures]    files = a.png b.tex ... (relative to the parameter file; pictures are
                  embedded as TEX records, .tex files as they are)

`kavtool dump FILE` prints every field under these names.
"""
import configparser
import gzip
import os
import struct

from kavtools.binio import BinReader, FormatError, load_bytes
from kavtools.formats import texture
from kavtools.userio import UserError, read_input, write_output

KINDS = {"spray": b"SRY", "explosion": b"EXP", "snow": b"SNW"}
TAG_KIND = {v.decode("ascii"): k for k, v in KINDS.items()}
START, END = b"PSYS_START", b"PSYS_END"
MAX_SLOTS = 1 << 18

# (section, key, struct code) in file order; None section marks a field with no editor name.
SYSTEM = [
    ("system", "maxSprite", "I"), (None, "liveCount", "I"), (None, "due", "I"),
    ("system", "fix_size", "B"), (None, "padding", "3s"), ("system", "fix_size_value", "f"),
] + [("boundingbox", "corner%d%s" % (i, a), "f") for i in range(8) for a in "xyz"] + [
    ("directionview", "x", "f"),
]
_XYZ = "xyz"
EMITTER = (
    [(None, "unused0", "f"), ("directx", "sizeSpriteStart", "f"), ("directx", "sizeSpriteVar", "f"),
     ("directx", "sizeSpriteEnd", "f"), (None, "savedTimer", "f"), ("snow", "alpha", "f")]
    + [("wind", a, "f") for a in _XYZ]
    + [(None, "unused36" + a, "f") for a in _XYZ]
    + [("position", a, "f") for a in _XYZ]
    + [("direction", a, "f") for a in _XYZ]
    + [("speed", a, "f") for a in _XYZ]
    + [(None, "unused84", "f"), ("life", "max", "f"), ("life", "var", "f"),
       ("alpha", "start", "f"), ("alpha", "end", "f"), ("alpha", "var", "f")]
    + [("snow", "min" + a, "f") for a in _XYZ] + [("snow", "max" + a, "f") for a in _XYZ]
    + [("flakecolor", c, "f") for c in ("red", "green", "blue", "alpha")]
)
SPRAY = (
    [("system", "remainder", "f"), ("system", "spriteForSec", "I"), ("gravity", "start", "f"),
     ("gravity", "end", "f"), ("gravity", "var", "f"), ("speed", "value", "f"),
     ("speed", "valueVar", "f"), ("direction", "movToDir", "B"), ("system", "loop", "B"),
     ("system", "timeEmission", "f")]
    + [("speed", "forceCoord" + a.upper(), "B") for a in _XYZ]
    + [("speed", "force" + a.upper(), "f") for a in _XYZ]
    + [("box", "enable", "B")]
    + [("srccolor", c, "f") for c in ("red", "green", "blue", "alpha")]
    + [("dstcolor", c, "f") for c in ("red", "green", "blue", "alpha")]
    + [("system", "colorVar", "f"), ("speed", "theta", "f")]
    + [("box", "min" + a, "f") for a in _XYZ] + [("box", "max" + a, "f") for a in _XYZ]
)
BLOCK_SIZES = {"system": 120, "emitter": 148, "spray": 114}
DEFAULTS = {("system", "maxSprite"): 1000, ("system", "fix_size_value"): 0.75}


def _fmt(fields):
    return "<" + "".join(code for _, _, code in fields)


for _name, _fields in (("system", SYSTEM), ("emitter", EMITTER), ("spray", SPRAY)):
    assert struct.calcsize(_fmt(_fields)) == BLOCK_SIZES[_name], _name


def corners(size_x, size_y, size_z):
    """The editor's box size -> the 8 corners in file order."""
    hx, hz = size_x / 2.0, size_z / 2.0
    base = [(-hx, -hz), (hx, -hz), (hx, hz), (-hx, hz)]
    return [(x, y, z) for y in (0.0, size_y) for x, z in base]


class ParamError(UserError):
    """A parameter file the writer cannot use."""


def _value(cfg, section, key, code):
    default = DEFAULTS.get((section, key), 0)
    if section is None or not cfg.has_option(section, key):
        return default
    text = cfg.get(section, key)
    try:
        if code == "f":
            return float(text)
        v = int(text, 0)
    except ValueError:
        raise ParamError("[%s] %s: '%s' is not a number" % (section, key, text))
    limit = 255 if code == "B" else 0xFFFFFFFF
    if not 0 <= v <= limit:
        raise ParamError("[%s] %s: %d is out of range 0..%d" % (section, key, v, limit))
    return v


def _pack(cfg, fields, overrides):
    values = []
    for section, key, code in fields:
        if key in overrides:
            values.append(overrides[key])
        elif code == "3s":
            values.append(b"\0\0\0")
        else:
            values.append(_value(cfg, section, key, code))
    return struct.pack(_fmt(fields), *values)


def _texture_record(path, name):
    data = read_input(path, "texture")
    if data[:3] == b"TEX":
        return data
    texture.check_picture(data, name)
    return texture.tex_record(data)


def _known_keys():
    keys = {("system", "kind"), ("textures", "files")}
    keys |= {("boundingbox", "size" + a) for a in "XYZ"}
    for fields in (SYSTEM, EMITTER, SPRAY):
        keys |= {(s, k) for s, k, _ in fields if s is not None and s != "boundingbox"}
    return keys


def build(cfg, base_dir="."):
    """A parsed parameter file -> the particle file's bytes."""
    known = _known_keys()
    for section in cfg.sections():
        for key in cfg.options(section):
            if (section, key) not in known:
                raise ParamError("[%s] %s: unknown parameter" % (section, key))
    kind = cfg.get("system", "kind", fallback="spray").strip().lower()
    if kind not in KINDS:
        raise ParamError("[system] kind: '%s' is not spray, explosion or snow" % kind)
    maxsprite = _value(cfg, "system", "maxSprite", "I")
    if maxsprite > MAX_SLOTS:
        raise ParamError("[system] maxSprite: %d is more than %d" % (maxsprite, MAX_SLOTS))
    remainder = _value(cfg, "system", "remainder", "f")
    if not 0 <= remainder < 1:
        raise ParamError("[system] remainder: %g is not a fraction of a particle (0 <= remainder < 1)"
                         % remainder)
    size = [_value(cfg, "boundingbox", "size" + a, "f") for a in "XYZ"]
    box = {}
    for i, c in enumerate(corners(*size)):
        for a, v in zip(_XYZ, c):
            box["corner%d%s" % (i, a)] = v
    out = KINDS[kind] + START + _pack(cfg, SYSTEM, box) + _pack(cfg, EMITTER, {})
    if kind != "snow":
        out += _pack(cfg, SPRAY, {})
    files = cfg.get("textures", "files", fallback="").split()
    out += struct.pack("<I", len(files))
    for name in files:
        out += _texture_record(os.path.join(base_dir, name), name)
    return out + END


def read_params(path):
    cfg = configparser.ConfigParser(interpolation=None)
    cfg.optionxform = str  # keys keep their case (maxSprite, sizeSpriteStart)
    try:
        cfg.read_string(read_input(path, "parameter file").decode("utf-8"), source=path)
    except (UnicodeDecodeError, configparser.Error) as e:
        raise ParamError("%s: %s" % (path, str(e).splitlines()[0]))
    return cfg


def parse(data):
    """Particle file bytes (plain or gzip) -> dict with kind, blocks and texture images."""
    if data[:2] == b"\x1f\x8b":
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError) as e:
            raise FormatError("damaged gzip data: %s" % e)
    r = BinReader(data)
    tag = r.read(3, "kind tag").decode("latin-1")
    if tag not in TAG_KIND:
        raise FormatError("unknown kind tag %r" % tag)
    kind = TAG_KIND[tag]
    if r.read(len(START), "start marker") != START:
        raise FormatError("start marker 'PSYS_START' missing")
    result = {"kind": kind, "fields": []}
    blocks = [("system", SYSTEM), ("emitter", EMITTER)] + ([("spray", SPRAY)] if kind != "snow" else [])
    for name, fields in blocks:
        raw = r.read(BLOCK_SIZES[name], name + " block")
        for (section, key, _), v in zip(fields, struct.unpack(_fmt(fields), raw)):
            result["fields"].append((name, section, key, v))
    count = r.u32("texture count")
    result["textures"] = [texture.read_tex(r) for _ in range(count)]
    if r.read(len(END), "end marker") != END:
        raise FormatError("end marker 'PSYS_END' missing")
    result["trailing"] = r.remaining()
    return result


# Which sections describe a kind (snow reads the emitter block differently).
_SNOW_SECTIONS = {"system", "boundingbox", "directionview", "directx", "snow", "wind", "alpha",
                  "flakecolor", None}


def dump(path_or_bytes):
    p = parse(load_bytes(path_or_bytes))
    kind = p["kind"]
    lines = ["particle file: %s (%s)" % (kind, KINDS[kind].decode())]
    block = None
    for name, section, key, v in p["fields"]:
        if name != block:
            block = name
            lines.append("%s block:" % name)
        if kind == "snow" and section not in _SNOW_SECTIONS:
            section = None
        if kind != "snow" and section in ("snow", "wind", "flakecolor"):
            section = None
        if isinstance(v, bytes):
            v = v.hex()
        elif isinstance(v, float):
            v = "%g" % v
        label = "%s/%s" % (section, key) if section else "(%s)" % key
        lines.append("  %-28s %s" % (label, v))
    lines.append("textures: %d" % len(p["textures"]))
    for i, image in enumerate(p["textures"]):
        lines.append("  %d: %s" % (i, texture.describe_image(image)))
    if p["trailing"]:
        lines.append("trailing bytes: %d" % p["trailing"])
    return "\n".join(lines) + "\n"


def _cmd_particles(args):
    cfg = read_params(args.params)
    data = build(cfg, os.path.dirname(os.path.abspath(args.params)))
    write_output(args.output, gzip.compress(data, mtime=0) if args.gzip else data)
    return 0


def register(sub):
    p = sub.add_parser("particles", help="write a particle file from a parameter file")
    p.add_argument("params", help="INI-like parameter file (see the module's description)")
    p.add_argument("output", help="the particle file to write (.psb)")
    p.add_argument("--gzip", action="store_true", help="compress the file")
    p.set_defaults(func=_cmd_particles)


DUMPERS = {"SRY": dump, "EXP": dump, "SNW": dump, "psb": dump}
