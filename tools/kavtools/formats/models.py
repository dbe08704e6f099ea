"""Procedural models: `kavtool humanoid` (a skinned, animated character) and `kavtool prop`
(rigid props as static meshes).

    kavtool humanoid OUTPUT... [--character FILE] [--story-animations] [--detail] [--height H]
                     [--form F] [--chr-version 3|4|5] ...
    kavtool prop crate|table|lamp OUTPUT... [--height H] [--form F] ...

Each OUTPUT's extension says what is written there:

    .x      the X file (--form text, binary, tzip or bzip)
    .msh    the MSH mesh (the X data; for the humanoid also its animations)
    .chr    a CHR character: texture bank, sound bank (versions 4, 5), mesh, speeds, box
    .lod    (humanoid) a CHR of the light version for planar and stencil shadows: the same
            skeleton and animations on a coarse, untextured body, without sounds
    .png    the texture picture;  .frm  the texture bank
    .json   the X scene (for `kavtool x`)
    .anims  the animation description (for `kavtool msh --animations`; humanoid only)

The humanoid's animations are walk, run, stand, idle, talk, turn_left, turn_right and turn (the
frames of turn_left), all at 24 fps, on one timeline of keys 150 ticks apart. A character
description (--character, see kavtools/models/cast.py) gives it proportions, colours, hair,
clothes, a hat and a face, and the story animations after those: pick_up, use, sit_down, sit,
stand_up, point, shrug, talk_happy, talk_angry and talk_sad (--story-animations adds them to the
plain humanoid). Everything is made before the first file is written; the same arguments and
description give the same bytes.
"""
import json
import os
import sys

from kavtools.formats import character, frm, mesh, soundbank, xfile
from kavtools.models import cast, humanoid, props
from kavtools.userio import UserError, write_output

HUMANOID_KINDS = (".x", ".msh", ".chr", ".lod", ".png", ".frm", ".json", ".anims")
PROP_KINDS = (".x", ".msh", ".chr", ".png", ".frm", ".json")


def _check_outputs(outputs, kinds, what):
    for path in outputs:
        ext = os.path.splitext(path)[1].lower()
        if ext not in kinds:
            raise UserError("%s: cannot tell what to write there (a %s output ends in %s)"
                            % (path, what, ", ".join(kinds)))
    seen = set()
    for path in outputs:
        # Every target is checked before anything is made, so no output is written when
        # another one cannot be.
        folder = os.path.dirname(os.path.abspath(path))
        if os.path.isdir(path):
            raise UserError("%s: is a folder, not an output file" % path)
        if not os.path.isdir(folder):
            raise UserError("%s: the folder %s does not exist" % (path, folder))
        key = os.path.abspath(path)
        if key in seen:
            raise UserError("%s is named twice" % path)
        seen.add(key)


def _check_common(args):
    args.height_given = args.height is not None
    if args.height is None:
        args.height = args.default_height
    if not args.height > 0 or args.height == float("inf"):
        raise UserError("--height must be a positive number, not %g" % args.height)


def _progress(args, name):
    if args.quiet:
        return lambda text: None
    return lambda text: print("kavtool %s: %s" % (name, text), file=sys.stderr, flush=True)


def _files(outputs, x_data, msh_data, chr_args, scene, textures, anims_text=None, lod=None):
    """{path: bytes} for every output."""
    out = {}
    for path in outputs:
        ext = os.path.splitext(path)[1].lower()
        if ext == ".x":
            out[path] = x_data
        elif ext == ".msh":
            out[path] = msh_data
        elif ext == ".chr":
            out[path] = chr_args()
        elif ext == ".png":
            out[path] = textures[0]
        elif ext == ".frm":
            out[path] = frm.make_frm(textures)
        elif ext == ".json":
            out[path] = (json.dumps(scene, indent=1, sort_keys=True) + "\n").encode("utf-8")
        elif ext == ".anims":
            out[path] = anims_text.encode("utf-8")
        elif ext == ".lod":
            out[path] = lod()
    return out


def _write_all(files, progress):
    for path, data in files.items():
        progress("writing %s (%d bytes)" % (path, len(data)))
        write_output(path, data)


def _cmd_humanoid(args):
    _check_outputs(args.outputs, HUMANOID_KINDS, "humanoid")
    _check_common(args)
    sounds = []
    if args.step_sound:
        sounds = [soundbank.parse_entry_argument(args.step_sound, False)]
        if args.chr_version == 3 and any(p.lower().endswith(".chr") for p in args.outputs):
            raise UserError("--step-sound needs a CHR version 4 or 5 (version 3 has no sound bank)")
    blend = character.parse_blend(args.blend)
    progress = _progress(args, "humanoid")
    look, height = None, args.height
    if args.character:
        look = cast.load(args.character)
        if args.no_hat:
            look.hat = "none"
        height = args.height if args.height_given else look.height
    story = args.story_animations or look is not None
    o = humanoid.Options(detail=args.detail, height=height, texture_name=args.texture_name,
                         hat=not args.no_hat, step_sound=bool(sounds), look=look, story=story)
    model = humanoid.build(o, progress)
    progress("writing the X data (%s)" % args.form)
    x_data = xfile.write_x(model.scene, args.form, args.float)
    msh_data = mesh.make_msh(x_data, model.animations, True, not args.plain_animations)

    def chr_bytes():
        c = character.Character(args.chr_version, model.textures, sounds, msh_data, model.speed,
                                model.size, (0.0, 0.0, 0.0), blend)
        return character.make_chr(c, args.gzip)

    def lod_bytes():
        progress("the light version for shadows")
        light = humanoid.build(humanoid.Options(height=height, hat=not args.no_hat, lod=True,
                                                look=look, story=story))
        light_msh = mesh.make_msh(xfile.write_x(light.scene, args.form, args.float),
                                  light.animations, True, not args.plain_animations)
        c = character.Character(args.chr_version, [], [], light_msh, light.speed, light.size,
                                (0.0, 0.0, 0.0), blend)
        return character.make_chr(c, args.gzip)

    files = _files(args.outputs, x_data, msh_data, chr_bytes, model.scene, model.textures,
                   mesh.describe_animations(model.animations), lod_bytes)
    _write_all(files, progress)
    return 0


def _cmd_prop(args):
    _check_outputs(args.outputs, PROP_KINDS, "prop")
    _check_common(args)
    blend = character.parse_blend(args.blend)
    progress = _progress(args, "prop")
    p = props.build(args.kind, args.height)
    if not p.textures:
        for path in args.outputs:
            if path.lower().endswith(".png"):
                raise UserError("%s: the %s has no texture" % (path, args.kind))
    progress("%s: %d triangles" % (args.kind, p.triangles))
    x_data = xfile.write_x(p.scene, args.form, args.float)
    msh_data = mesh.make_msh(x_data, None, False)

    def chr_bytes():
        c = character.Character(args.chr_version, p.textures, [], msh_data, (0.0, 0.0), p.size,
                                (0.0, 0.0, 0.0), blend)
        return character.make_chr(c, args.gzip)

    _write_all(_files(args.outputs, x_data, msh_data, chr_bytes, p.scene, p.textures), progress)
    return 0


def _common(p, default_height):
    p.add_argument("--height", type=float, default=None,
                   help="the model's height in world units (default %g, or the character "
                   "description's)" % default_height)
    p.set_defaults(default_height=default_height)
    p.add_argument("--form", choices=sorted(xfile.FORMS), default="text",
                   help="the X data's form: text, binary, tzip or bzip (compressed)")
    p.add_argument("--float", type=int, choices=(32, 64), default=32,
                   help="bits per float in binary X float lists")
    p.add_argument("--chr-version", type=int, choices=character.VERSIONS, default=5,
                   help="the version of a .chr output (default 5)")
    p.add_argument("--blend", default=str(character.DEFAULT_BLEND),
                   help="a .chr output's default blend time in seconds, or 'none'")
    p.add_argument("--gzip", action="store_true", help="gzip-compress a .chr output")
    p.add_argument("--quiet", action="store_true", help="print no progress")


def register(sub):
    p = sub.add_parser("humanoid", help="make a skinned, animated humanoid (X, MSH, CHR, "
                       "texture)", description="Makes a skinned humanoid (frames NECK and "
                       "loc_position, a hat as a second mesh) with the animations walk, run, "
                       "stand, idle, talk, turn_left, turn_right and turn at 24 fps, keyed on one "
                       "timeline 150 ticks apart. Outputs by extension: .x the X file, .msh the "
                       "mesh, .chr the character, .lod its light version for shadows, .png the "
                       "texture, .frm the texture bank, .json the X scene, .anims the animation "
                       "description. --character FILE dresses and shapes it from a character "
                       "description and adds the story animations pick_up, use, sit_down, sit, "
                       "stand_up, point, shrug, talk_happy, talk_angry and talk_sad.")
    p.add_argument("outputs", nargs="+", metavar="OUTPUT",
                   help="files to write, each of a kind its extension names: %s"
                   % " ".join(HUMANOID_KINDS))
    p.add_argument("--character", metavar="FILE",
                   help="a character description (JSON): proportions, skin, hair, clothes, hat "
                   "and face; also adds the story animations")
    p.add_argument("--story-animations", action="store_true",
                   help="add pick_up, use, sit_down, sit, stand_up, point, shrug, talk_happy, "
                   "talk_angry and talk_sad after the basic animations")
    p.add_argument("--detail", action="store_true",
                   help="the benchmark's model: about 3,000 triangles and 31 bones")
    p.add_argument("--texture-name", default="humanoid.png",
                   help="the texture file name the materials name (default humanoid.png)")
    p.add_argument("--no-hat", action="store_true", help="leave out the hat (a second mesh)")
    p.add_argument("--step-sound", help="a sound (WAV, Ogg Vorbis or Ogg Speex) for the "
                   "footfalls of walk, run and the turns: entry 0 of the CHR's sound bank")
    p.add_argument("--plain-animations", action="store_true",
                   help="write the MSH's ANM block in its plain form (frame keys only)")
    _common(p, 170.0)
    p.set_defaults(func=_cmd_humanoid)

    p = sub.add_parser("prop", help="make a rigid prop as a static mesh (X, MSH, CHR, texture)",
                       description="Makes a crate, a table or a lamp as one static mesh. Outputs "
                       "by extension: .x, .msh, .chr, .png (the texture; the lamp has none), "
                       ".frm, .json.")
    p.add_argument("kind", choices=props.KINDS, help="the prop: %s" % ", ".join(props.KINDS))
    p.add_argument("outputs", nargs="+", metavar="OUTPUT",
                   help="files to write, each of a kind its extension names: %s"
                   % " ".join(PROP_KINDS))
    _common(p, 60.0)
    p.set_defaults(func=_cmd_prop)
