"""MSH meshes: "MSH", u32 flags (bit 0: animated), u32 length N, N bytes of X data, then for an
animated mesh the ANM block of its animations (the form with sound slots: each frame's sounds
are indices into the sound bank of the character file that carries the mesh; the plain form,
keys only, on request). A static mesh ends after its X data.

    kavtool msh OUT.msh MESH.x [--animations DESCRIPTION] [--animated] [--plain-animations]

An animation description is a small text file, one statement per line (# starts a comment):

    animation NAME FPS [loop] [sounds I ...]   a new animation; its own sounds (bank indices)
    frames FIRST LAST                          one frame per key FIRST..LAST (either direction)
    frame KEY [sounds I ...]                   one frame; the sounds fire when it is reached

A frame key is a keyframe number of the X data's animation tracks: key k is the pose at
k / 24 s, which is time k * 150 in the tracks' ticks of 1/3600 s.
"""
import shlex
import struct

from kavtools.binio import BinReader, FormatError, load_bytes, u32
from kavtools.formats import view, xfile
from kavtools.userio import UserError, read_input, write_output

TAG = "MSH"
FLAG_ANIMATED = 1
TICKS_PER_KEY = 150     # 3600 ticks per second, 24 keys per second
KEYS_PER_SECOND = 24


def make_msh(x_data, animations=None, animated=None, with_sounds=True):
    """The bytes of an MSH stream. `animations` is a list of view.Animation; a mesh is animated
    when it has animations or `animated` says so (then an empty ANM block is written)."""
    if animated is None:
        animated = animations is not None
    if not animated and animations:
        raise ValueError("a static mesh cannot carry animations")
    x_data = bytes(x_data)
    out = [TAG.encode("ascii"), u32(FLAG_ANIMATED if animated else 0), u32(len(x_data)), x_data]
    if animated:
        for a in animations or []:
            for key, _ in a.frames:
                if not 0 <= key <= 0xFFFF:
                    raise ValueError("animation %s: frame key %d does not fit 16 bits"
                                     % (a.name, key))
        out.append(view.make_anm(list(animations or []), with_sounds))
    return b"".join(out)


def read_anm_any(r):
    """(animations, with_sounds) of an ANM block in either form: the form with sound slots is
    tried first (its slot names make it unambiguous), then the plain one."""
    start = r.pos
    try:
        return view.read_anm(r, True), True
    except FormatError:
        r.pos = start
        return view.read_anm(r, False), False


class Mesh:
    def __init__(self, flags, x_data, animations=None, with_sounds=True):
        self.flags = flags
        self.x_data = x_data
        self.animations = animations      # None for a static mesh
        self.with_sounds = with_sounds

    @property
    def animated(self):
        return bool(self.flags & FLAG_ANIMATED)


def read_msh(r):
    """Reads an MSH stream from a BinReader (the reader stops right after it)."""
    r.tag(TAG)
    flags = r.u32("MSH flags")
    n = r.u32("X data length")
    x_data = r.read(n, "X data")
    if not flags & FLAG_ANIMATED:
        return Mesh(flags, x_data)
    animations, with_sounds = read_anm_any(r)
    return Mesh(flags, x_data, animations, with_sounds)


def _x_form(x_data):
    forms = {v: k for k, v in xfile.FORMS.items()}
    if len(x_data) >= 16 and x_data[:4] == b"xof ":
        return "%s, %s-bit floats" % (forms.get(x_data[8:12], repr(x_data[8:12])),
                                      x_data[12:16].decode("latin-1").lstrip("0"))
    return "not X data"


def describe_msh(mesh, indent=""):
    lines = ["%sMSH mesh, %s (flags %d), X data %d bytes (%s)"
             % (indent, "animated" if mesh.animated else "static", mesh.flags, len(mesh.x_data),
                _x_form(mesh.x_data))]
    try:
        x_text = xfile.dump(mesh.x_data)
    except FormatError as e:
        x_text = "X data damaged: %s\n" % e
    lines += [indent + "  " + line for line in x_text.rstrip("\n").split("\n")]
    if mesh.animated:
        form = "with sound slots" if mesh.with_sounds else "plain"
        lines.append("%sANM (%s): %d animation(s)" % (indent, form, len(mesh.animations)))
        for a in mesh.animations:
            keys = [k for k, _ in a.frames]
            lines.append("%s  %s: %g fps%s, %d frame(s)%s%s" % (
                indent, a.name, a.fps, ", loop" if a.loop else "", len(keys), _key_span(keys),
                view._sounds_text(a.sounds)))
            for key, sounds in a.frames:
                if any(s < 128 for s in sounds):
                    lines.append("%s    frame key %d%s" % (indent, key, view._sounds_text(sounds)))
    return lines


def _key_span(keys):
    """"keys 0..23" for a run of consecutive keys, else the keys themselves."""
    if not keys:
        return ""
    step = 1 if len(keys) < 2 or keys[1] >= keys[0] else -1
    if all(b - a == step for a, b in zip(keys, keys[1:])):
        return ", keys %d..%d (ticks %d..%d)" % (keys[0], keys[-1], keys[0] * TICKS_PER_KEY,
                                                 keys[-1] * TICKS_PER_KEY)
    return ", keys " + " ".join(str(k) for k in keys)


def dump(path_or_bytes):
    r = BinReader(load_bytes(path_or_bytes))
    lines = describe_msh(read_msh(r))
    if r.remaining():
        lines.append("trailing bytes: %d" % r.remaining())
    return "\n".join(lines) + "\n"


# ---- animation descriptions ------------------------------------------------------------------

def parse_animations(text, source="animations"):
    """[view.Animation] from the text of an animation description; UserError on a mistake."""
    animations = []

    def sounds_after(words):
        if not words:
            return []
        if words[0] != "sounds":
            raise ValueError("expected 'sounds', found %r" % words[0])
        out = [int(v) for v in words[1:]]
        for i in out:
            if not 0 <= i <= 255:
                raise ValueError("sound index %d is not 0..255" % i)
        return out

    def key(word):
        k = int(word)
        if not 0 <= k <= 0xFFFF:
            raise ValueError("key %d is not 0..65535" % k)
        return k

    for number, line in enumerate(text.split("\n"), 1):
        try:
            words = shlex.split(line, comments=True)
            if not words:
                continue
            op, args = words[0], words[1:]
            if op == "animation":
                if len(args) < 2:
                    raise ValueError("animation needs NAME FPS")
                fps = float(args[1])
                if not fps >= 0 or fps == float("inf"):
                    raise ValueError("fps must be a number of 0 or more, not %s" % args[1])
                loop = len(args) > 2 and args[2] == "loop"
                rest = args[3:] if loop else args[2:]
                animations.append(view.Animation(args[0], fps, loop, sounds=sounds_after(rest)))
            elif op in ("frames", "frame"):
                if not animations:
                    raise ValueError("%s before any animation" % op)
                if op == "frames":
                    if len(args) != 2:
                        raise ValueError("frames needs FIRST LAST")
                    first, last = key(args[0]), key(args[1])
                    step = 1 if last >= first else -1
                    animations[-1].frames += [(k, []) for k in range(first, last + step, step)]
                else:
                    if not args:
                        raise ValueError("frame needs KEY")
                    animations[-1].frames.append((key(args[0]), sounds_after(args[1:])))
            else:
                raise ValueError("unknown statement %r" % op)
        except ValueError as e:
            raise UserError("%s:%d: %s" % (source, number, e or "missing value"))
    for a in animations:
        if len(a.frames) >= 2 and abs(a.fps) < 0.0001:
            raise UserError("%s: animation %s has %d frames but fps 0 (the engine refuses it)"
                            % (source, a.name, len(a.frames)))
    return animations


def describe_animations(animations):
    """The text of an animation description (what parse_animations reads back)."""
    lines = []
    for a in animations:
        head = "animation %s %s" % (a.name, repr(float(a.fps)).rstrip("0").rstrip("."))
        if a.loop:
            head += " loop"
        if a.sounds:
            head += " sounds " + " ".join(str(s) for s in a.sounds)
        lines.append(head)
        i = 0
        frames = a.frames
        while i < len(frames):
            j = i
            while (j + 1 < len(frames) and not frames[j][1] and not frames[j + 1][1]
                   and frames[j + 1][0] == frames[j][0] + 1):
                j += 1
            if j > i:
                lines.append("frames %d %d" % (frames[i][0], frames[j][0]))
            else:
                key, sounds = frames[i]
                lines.append("frame %d" % key + (" sounds " + " ".join(map(str, sounds))
                                                  if sounds else ""))
            i = j + 1
    return "\n".join(lines) + "\n"


def check_x(data, path):
    """Refuses input that is not X data the toolchain can read."""
    try:
        xfile.read_x(data)
    except (FormatError, ValueError, struct.error) as e:
        raise UserError("%s is not a readable X file (%s)" % (path, e))


def _cmd_msh(args):
    x_data = read_input(args.xfile, "X file")
    check_x(x_data, args.xfile)
    animations = None
    if args.animations:
        raw = read_input(args.animations, "animation description")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise UserError("%s: not a text file" % args.animations)
        animations = parse_animations(text, args.animations)
    animated = bool(args.animated or animations is not None)
    try:
        data = make_msh(x_data, animations, animated, not args.plain_animations)
    except (ValueError, struct.error) as e:
        raise UserError(str(e))
    write_output(args.output, data)
    return 0


def register(sub):
    p = sub.add_parser("msh", help="write an MSH mesh: X data, and the animations of an "
                       "animated mesh")
    p.add_argument("output", help="the MSH file to write")
    p.add_argument("xfile", help="the mesh as an X file (any form: text, binary, compressed)")
    p.add_argument("--animations", help="an animation description (see "
                   "kavtools/formats/mesh.py): makes the mesh animated")
    p.add_argument("--animated", action="store_true",
                   help="write an animated mesh even without animations (an empty ANM block)")
    p.add_argument("--plain-animations", action="store_true",
                   help="write the ANM block in its plain form (frame keys only, no sound slots)")
    p.set_defaults(func=_cmd_msh)


DUMPERS = {"MSH": dump, "msh": dump}
