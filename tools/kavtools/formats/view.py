"""Location view pictures and standalone items: BKG backgrounds, OBJ 2D objects with their ANM
block, item files (.itm) and item containers (.aoj).

BKG: "BKG", u32 width W, height H, tile width TW, tile height TH, then ceil(W/TW) x ceil(H/TH)
TEX records, row 0 first, each row left to right.

OBJ: "OBJ", f32 x, y, z, u32 image count; per image u32 left, top, right, bottom, u16 patch
count, per patch u16 texture, u16 source left, top, right, bottom, i16 x, y. An ANM block
follows: "ANM", u16 count; per animation a string name (u16 length + bytes), f32 fps, u8 loop,
u16 frame count; per frame u16 key, the string "DK_SND_FRM", u8 n and n sound indices (u8,
128..255 = none); per animation the string "DK_SND_ANM", u8 m and m sound indices. The plain
form (meshes) has the keys only.

Item file: string "VER", u32 version, an SND bank, an FRM bank, OBJ + ANM.
Container: a zip with "soundbank" (SND), "textures" (FRM) and NAME.OBJ (OBJ + ANM) per item.

An object is described in a small text file, one statement per line (# starts a comment):

    position X Y Z               Z is the object's depth: its distance in front of the view's
                                 camera along the camera's view axis (world units), usually
                                 that of the floor point it stands on. Characters farther
                                 away are drawn under the object, nearer ones over it; 0
                                 (the default) puts it in front of every character
    texture NAME FILE            a texture of the bank (PNG, DDS, TEX ...), named for patches
    picture NAME FILE [X Y]      a texture and an image of one patch showing all of it at X, Y
    image NAME LEFT TOP RIGHT BOTTOM    an image; its patches follow
    patch TEXTURE LEFT TOP RIGHT BOTTOM X Y
    animation NAME FPS [loop] [sounds I ...]
    frame IMAGE [sounds I ...]   IMAGE is an image name or index; I are sound-bank indices

    kavtool bkg OUT.bkg PICTURE [--tile WxH] [--format F]
    kavtool obj OUT.obj DESCRIPTION [--frm BANK.frm] [--format F]   (OUT.obj: OBJ + ANM)
    kavtool itm OUT.itm DESCRIPTION [--sound FILE ...] [--version N] [--format F]
    kavtool aoj OUT.aoj NAME=DESCRIPTION ... [--sound FILE ...] [--format F]
"""
import io
import os
import shlex
import struct
import zipfile


from kavtools.binio import BinReader, FormatError, load_bytes, u8, u16, u32
from kavtools.formats import frm, soundbank, texture
from kavtools.userio import UserError, read_input, write_output


def f32(v):
    return struct.pack("<f", v)


def string(s):
    raw = s.encode("latin-1") if isinstance(s, str) else bytes(s)
    if len(raw) > 0xFFFF:
        raise ValueError("string too long: %r" % s[:40])
    return u16(len(raw)) + raw


def read_string(r):
    n = r.u16("string length")
    return r.read(n, "string").decode("latin-1")


def f32r(r):
    return struct.unpack("<f", r.read(4, "f32"))[0]


# --- BKG ---

def make_bkg(rgba, tile_width=256, tile_height=256, fmt="PNG"):
    """BKG bytes of an RGBA picture cut into tiles (the last column and row may be narrower)."""
    if tile_width <= 0 or tile_height <= 0:
        raise ValueError("tile size must be positive")
    h, w = rgba.shape[:2]
    out = [b"BKG", u32(w), u32(h), u32(tile_width), u32(tile_height)]
    for y in range(0, h, tile_height):
        for x in range(0, w, tile_width):
            tile = rgba[y:y + tile_height, x:x + tile_width]
            out.append(texture.tex_record(texture.encode_image(tile, fmt)))
    return b"".join(out)


def read_bkg(data):
    r = BinReader(data)
    r.tag("BKG")
    w, h, tw, th = (r.u32(n) for n in ("width", "height", "tile width", "tile height"))
    if tw == 0 or th == 0:
        raise FormatError("tile size %dx%d" % (tw, th))
    columns, rows = -(-w // tw), -(-h // th)
    tiles = [texture.read_tex(r) for _ in range(columns * rows)]
    return {"width": w, "height": h, "tile_width": tw, "tile_height": th,
            "columns": columns, "rows": rows, "tiles": tiles, "trailing": r.remaining()}


def dump_bkg(path_or_bytes):
    b = read_bkg(load_bytes(path_or_bytes))
    lines = ["BKG background %dx%d, tiles %dx%d, %d columns x %d rows"
             % (b["width"], b["height"], b["tile_width"], b["tile_height"], b["columns"], b["rows"])]
    for i, t in enumerate(b["tiles"]):
        row, column = divmod(i, b["columns"])
        lines.append("  tile (%d, %d) at (%d, %d): %s" % (column, row, column * b["tile_width"],
                                                         row * b["tile_height"], texture.describe_image(t)))
    if b["trailing"]:
        lines.append("trailing bytes: %d" % b["trailing"])
    return "\n".join(lines) + "\n"


# --- OBJ and ANM ---

class Animation:
    def __init__(self, name, fps, loop=False, frames=None, sounds=None):
        self.name, self.fps, self.loop = name, float(fps), bool(loop)
        self.frames = list(frames or [])   # [(key, [sound indices])]
        self.sounds = list(sounds or [])


class Obj:
    def __init__(self):
        self.position = (0.0, 0.0, 0.0)
        self.images = []       # [((l, t, r, b), [(texture, (l, t, r, b), (x, y))])]
        self.animations = []   # [Animation]


def make_obj(obj):
    out = [b"OBJ", struct.pack("<3f", *obj.position), u32(len(obj.images))]
    for rect, patches in obj.images:
        out.append(struct.pack("<4I", *(v & 0xFFFFFFFF for v in rect)))
        out.append(u16(len(patches)))
        for tex, src, (x, y) in patches:
            out.append(struct.pack("<5H2h", tex, *src, x, y))
    return b"".join(out)


def _sound_list(indices):
    for i in indices:
        if not 0 <= i <= 255:
            raise ValueError("sound index %d is not a byte" % i)
    return u8(len(indices)) + bytes(indices)


def make_anm(animations, with_sounds=True):
    out = [b"ANM", u16(len(animations))]
    for a in animations:
        out += [string(a.name), f32(a.fps), u8(1 if a.loop else 0), u16(len(a.frames))]
        for key, sounds in a.frames:
            out.append(u16(key))
            if with_sounds:
                out += [string("DK_SND_FRM"), _sound_list(sounds)]
        if with_sounds:
            out += [string("DK_SND_ANM"), _sound_list(a.sounds)]
    return b"".join(out)


def read_obj(r):
    r.tag("OBJ")
    obj = Obj()
    obj.position = struct.unpack("<3f", r.read(12, "position"))
    for _ in range(r.u32("image count")):
        rect = struct.unpack("<4i", r.read(16, "image rectangle"))
        patches = []
        for _ in range(r.u16("patch count")):
            tex, l, t, rr, b, x, y = struct.unpack("<5H2h", r.read(14, "patch"))
            patches.append((tex, (l, t, rr, b), (x, y)))
        obj.images.append((rect, patches))
    return obj


def read_anm(r, with_sounds=True):
    r.tag("ANM")
    animations = []
    for _ in range(r.u16("animation count")):
        name = read_string(r)
        fps = f32r(r)
        loop = r.u8("loop") != 0
        frames = []
        for _ in range(r.u16("frame count")):
            key = r.u16("key")
            sounds = []
            if with_sounds:
                slot = read_string(r)
                if slot != "DK_SND_FRM":
                    raise FormatError("frame slot name %r" % slot)
                sounds = list(r.read(r.u8("sound count"), "sounds"))
            frames.append((key, sounds))
        own = []
        if with_sounds:
            read_string(r)
            own = list(r.read(r.u8("sound count"), "sounds"))
        animations.append(Animation(name, fps, loop, frames, own))
    return animations


def describe_obj(obj, animations):
    lines = ["OBJ at (%g, %g, %g), %d image(s)" % (*obj.position, len(obj.images))]
    for i, (rect, patches) in enumerate(obj.images):
        lines.append("  image %d: (%d, %d, %d, %d), %d patch(es)" % (i, *rect, len(patches)))
        for tex, src, (x, y) in patches:
            lines.append("    texture %d (%d, %d, %d, %d) at (%d, %d)" % (tex, *src, x, y))
    lines.append("ANM: %d animation(s)" % len(animations))
    for a in animations:
        lines.append("  %s: %g fps%s, %d frame(s)%s" % (a.name, a.fps, ", loop" if a.loop else "",
                                                       len(a.frames), _sounds_text(a.sounds)))
        for key, sounds in a.frames:
            lines.append("    frame key %d%s" % (key, _sounds_text(sounds)))
    return lines


def _sounds_text(sounds):
    shown = [str(s) for s in sounds if s < 128]
    return ", sounds " + " ".join(shown) if shown else ""


def dump_obj(path_or_bytes):
    r = BinReader(load_bytes(path_or_bytes))
    lines = describe_obj(read_obj(r), read_anm(r))
    if r.remaining():
        lines.append("trailing bytes: %d" % r.remaining())
    return "\n".join(lines) + "\n"


# --- descriptions ---

def parse_description(path, fmt=None):
    """(Obj, [texture image-file bytes]) from a description file; UserError on a mistake."""
    base = os.path.dirname(os.path.abspath(path))
    try:
        text = read_input(path, "object description").decode("utf-8")
    except UnicodeDecodeError:
        raise UserError("%s: not a text file" % path)
    obj = Obj()
    textures, texture_names, image_names = [], {}, {}

    def add_texture(name, file):
        data = read_input(os.path.join(base, file), "picture")
        if data[:3] == b"TEX":
            data = texture.read_tex(BinReader(data))
        else:
            data = texture.convert_image(data, fmt)
        texture_names[name] = len(textures)
        textures.append(data)
        return data

    def sounds_after(words):
        if not words:
            return []
        if words[0] != "sounds":
            raise ValueError("expected 'sounds', found %r" % words[0])
        return [int(v) for v in words[1:]]

    for number, line in enumerate(text.splitlines(), 1):
        words = shlex.split(line, comments=True)
        if not words:
            continue
        op, args = words[0], words[1:]
        try:
            if op == "position":
                obj.position = tuple(float(v) for v in args[:3])
                if len(args) != 3:
                    raise ValueError("position needs X Y Z")
            elif op == "texture":
                add_texture(args[0], args[1])
            elif op == "picture":
                data = add_texture(args[0], args[1])
                h, w = texture.load_rgba(data).shape[:2]
                x, y = (int(args[2]), int(args[3])) if len(args) >= 4 else (0, 0)
                image_names[args[0]] = len(obj.images)
                obj.images.append(((x, y, x + w, y + h), [(texture_names[args[0]], (0, 0, w, h), (x, y))]))
            elif op == "image":
                image_names[args[0]] = len(obj.images)
                obj.images.append((tuple(int(v) for v in args[1:5]), []))
                if len(args) != 5:
                    raise ValueError("image needs NAME LEFT TOP RIGHT BOTTOM")
            elif op == "patch":
                if not obj.images:
                    raise ValueError("patch before any image")
                tex = texture_names[args[0]] if args[0] in texture_names else int(args[0])
                vals = [int(v) for v in args[1:7]]
                if len(vals) != 6:
                    raise ValueError("patch needs TEXTURE LEFT TOP RIGHT BOTTOM X Y")
                obj.images[-1][1].append((tex, tuple(vals[:4]), tuple(vals[4:])))
            elif op == "animation":
                loop = len(args) > 2 and args[2] == "loop"
                rest = args[3:] if loop else args[2:]
                obj.animations.append(Animation(args[0], float(args[1]), loop, sounds=sounds_after(rest)))
            elif op == "frame":
                if not obj.animations:
                    raise ValueError("frame before any animation")
                key = image_names[args[0]] if args[0] in image_names else int(args[0])
                obj.animations[-1].frames.append((key, sounds_after(args[1:])))
            else:
                raise ValueError("unknown statement %r" % op)
        except (IndexError, KeyError, ValueError, UserError) as e:
            raise UserError("%s:%d: %s" % (path, number, e or "missing value"))
    return obj, textures


# --- item files and containers ---

def make_item(obj, textures, sounds, version=1):
    bank = soundbank.write_bank(sounds)
    return string("VER") + u32(version) + bank + frm.make_frm(textures) + make_obj(obj) + make_anm(obj.animations)


def read_item(data):
    r = BinReader(data)
    if read_string(r) != "VER":
        raise FormatError("no VER tag")
    version = r.u32("version")
    # The SND bank: u16, "SND", i32 count, entries.
    start = r.pos
    r.read(2, "bank")
    r.tag("SND")
    for _ in range(struct.unpack("<i", r.read(4, "count"))[0]):
        r.read(r.u16("name length"), "name")
        r.read(r.u32("data length"), "sound")
    _, sounds = soundbank.read_bank(data[start:r.pos])
    textures = frm.read_frm(r)
    obj = read_obj(r)
    return version, sounds, textures, obj, read_anm(r), r.remaining()


def dump_item(path_or_bytes):
    version, sounds, textures, obj, animations, trailing = read_item(load_bytes(path_or_bytes))
    lines = ["item file, version %d, %d sound(s), %d texture(s)" % (version, len(sounds), len(textures))]
    lines += ["  sound %d: %s" % (i, s.name) for i, s in enumerate(sounds)]
    lines += ["  texture %d: %s" % (i, texture.describe_image(t)) for i, t in enumerate(textures)]
    lines += describe_obj(obj, animations)
    if trailing:
        lines.append("trailing bytes: %d" % trailing)
    return "\n".join(lines) + "\n"


def make_container(items, sounds, textures):
    """Zip bytes: items is [(name, Obj)] whose texture indexes refer to `textures`."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("soundbank", soundbank.write_bank(sounds))
        z.writestr("textures", frm.make_frm(textures))
        for name, obj in items:
            z.writestr(name + ".OBJ", make_obj(obj) + make_anm(obj.animations))
    return out.getvalue()


def dump_container(path_or_bytes):
    with zipfile.ZipFile(io.BytesIO(load_bytes(path_or_bytes))) as z:
        names = z.namelist()
        lines = ["item container: %s" % ", ".join(names)]
        for name in names:
            data = z.read(name)
            if name.lower() == "soundbank":
                lines.append(soundbank.dump_bank(data).rstrip("\n"))
            elif name.lower() == "textures":
                lines.append(frm.dump(data).rstrip("\n"))
            elif name.lower().endswith(".obj"):
                lines.append("%s:" % name)
                r = BinReader(data)
                lines += ["  " + l for l in describe_obj(read_obj(r), read_anm(r))]
    return "\n".join(lines) + "\n"


# --- commands ---

def _as_user_errors(run):
    """Values the formats cannot hold (a sound name without its extension, a number past its
    field) are the user's to fix."""
    def wrapped(args):
        try:
            return run(args)
        except (ValueError, struct.error) as e:
            raise UserError(str(e))
    return wrapped


def _load_sounds(paths):
    return [soundbank.Entry(os.path.basename(p), read_input(p, "sound file")) for p in paths or []]


def _check_sounds(obj, count):
    for a in obj.animations:
        for i in a.sounds + [s for _, fs in a.frames for s in fs]:
            if i < 128 and i >= count:
                raise UserError("animation %s names sound %d, the bank has %d" % (a.name, i, count))


def _cmd_bkg(args):
    try:
        tw, th = (int(v) for v in args.tile.lower().split("x"))
    except ValueError:
        raise UserError("--tile must be WxH, e.g. 256x256")
    if tw <= 0 or th <= 0:
        raise UserError("--tile must be positive, e.g. 256x256")
    rgba = texture.load_rgba(read_input(args.picture, "picture"))
    write_output(args.output, make_bkg(rgba, tw, th, args.format or "PNG"))
    return 0


def _cmd_obj(args):
    obj, textures = parse_description(args.description, args.format)
    data = make_obj(obj) + make_anm(obj.animations)
    if args.frm:
        write_output(args.frm, frm.make_frm(textures))
    write_output(args.output, data)
    return 0


def _cmd_itm(args):
    obj, textures = parse_description(args.description, args.format)
    sounds = _load_sounds(args.sound)
    _check_sounds(obj, len(sounds))
    write_output(args.output, make_item(obj, textures, sounds, args.version))
    return 0


def _cmd_aoj(args):
    sounds = _load_sounds(args.sound)
    textures, items = [], []
    for spec in args.items:
        name, sep, desc = spec.partition("=")
        if not sep or not name:
            raise UserError("items are NAME=DESCRIPTION, got %r" % spec)
        obj, own = parse_description(desc, args.format)
        _check_sounds(obj, len(sounds))
        shift = len(textures)
        textures += own
        obj.images = [(rect, [(t + shift, src, at) for t, src, at in patches]) for rect, patches in obj.images]
        items.append((name, obj))
    write_output(args.output, make_container(items, sounds, textures))
    return 0


def register(sub):
    p = sub.add_parser("bkg", help="write a BKG background cut into TEX tiles")
    p.add_argument("output", help="the BKG file to write")
    p.add_argument("picture", help="the whole background picture (PNG, JPEG, BMP, TGA, DDS)")
    p.add_argument("--tile", default="256x256", help="tile size WxH (default 256x256)")
    texture.add_format_option(p)
    p.set_defaults(func=_as_user_errors(_cmd_bkg))

    p = sub.add_parser("obj", help="write OBJ + ANM data of a 2D object from a description")
    p.add_argument("output", help="the OBJ file to write (OBJ data followed by its ANM block)")
    p.add_argument("description", help="the object's text description (see kavtools/formats/view.py)")
    p.add_argument("--frm", help="also write the texture bank the patches refer to")
    texture.add_format_option(p)
    p.set_defaults(func=_as_user_errors(_cmd_obj))

    p = sub.add_parser("itm", help="write a standalone item file from a description")
    p.add_argument("output", help="the item file to write")
    p.add_argument("description", help="the item's text description (see kavtools/formats/view.py)")
    p.add_argument("--sound", action="append", help="a sound of the item's bank, in index order")
    p.add_argument("--version", type=int, default=1, help="the file's version number (default 1)")
    texture.add_format_option(p)
    p.set_defaults(func=_as_user_errors(_cmd_itm))

    p = sub.add_parser("aoj", help="write a standalone item container (zip)")
    p.add_argument("output", help="the container to write")
    p.add_argument("items", nargs="+", help="NAME=DESCRIPTION")
    p.add_argument("--sound", action="append", help="a sound of the shared bank, in index order")
    texture.add_format_option(p)
    p.set_defaults(func=_as_user_errors(_cmd_aoj))


DUMPERS = {"BKG": dump_bkg, "bkg": dump_bkg, "OBJ": dump_obj, "obj": dump_obj,
           "itm": dump_item, "aoj": dump_container}
