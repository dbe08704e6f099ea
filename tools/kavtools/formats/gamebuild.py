"""`kavtool build [SRC] [DATA]`: turns the game's asset sources into the data folder.

SRC (default: game/ of the checkout) holds `assets.ini`, a recipe with one section per output
file, named by the kind of asset and the output path inside DATA:

    [font Data/FontText.fnt]      ttf = LiberationSans-Regular, size = 22
    [fade Data/fades.gfx]         mask.NAME = shape:circle | shape:diamond | shape:star | x.png
    [translation Data/translation.dat]   source = text/lines.txt
    [voices voices/voices.vdb]    manifest = text/voices.txt, translation = text/lines.txt,
                                  language = en
                                  or: script = text/lines.txt, cast = text/cast.ini,
                                  language = en, translation = ..., cache = voices/lines
    [music Music/Theme.ogg]       render = music/theme.ogg (a committed render of a score,
                                  checked against music/renders.txt; see `kavtool music`)
                                  or a test tune: notes = C4 E4 G4, note = 0.3, repeat = 2
    [sfx Sfx/step.wav]            effect = step_wood, variant = step2 (see `kavtool sfx`)
    [movie movies/intro.wmv]      render = movies/intro.wmv (a committed render, checked
                                  against movies/renders.txt; see `kavtool movie`)
                                  or a test pattern: seconds = 3, size = 320x240, tone = 440
    [particles Data/Snow.psb]     params = particles/snow.ini (see `kavtool particles`)
    [location Locations/Hall.loc] description = location/hall.txt (see `kavtool location`)
    [scene Locations/Room.loc]    description = location/room.scene: the location of a scene
                                  and its committed renders (see `kavtool scene`; never renders)
    [item Data/mouse.itm]         description = mouse/cursor.txt (see `kavtool itm`)
    [character Characters/Hero.chr]   model = humanoid, height = 170 (see `kavtool humanoid`)
    [blob Characters/blob.png]    size = 64, softness = 0.5 (a round shadow picture)
    [items Data/icons.aoj]        NAME = play/name.txt, one per item (see `kavtool aoj`)

DATA defaults to $KAVORIN_DATA, else $KAVORIN_BUILD/data, else build/data of the checkout.
The build is incremental: an output is made again only when its recipe section, one of its
input files or the toolchain code that makes it changed (stamps in DATA/.kavtool-build).
"""
import configparser
import gzip
import hashlib
import io
import json
import math
import os
import subprocess
import tempfile

from kavtools.formats import fade, font, location, particles, translation, voices
from kavtools.userio import UserError, describe_os_error, text_lines, write_output

STAMP_FILE = ".kavtool-build"
RECIPE = "assets.ini"


class BuildError(UserError):
    """An asset cannot be made; the message names the recipe section."""


def _run(cmd):
    try:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except FileNotFoundError:
        raise BuildError("%s is not installed" % cmd[0])
    except subprocess.CalledProcessError as e:
        raise BuildError("%s failed: %s" % (cmd[0], e.stderr.decode(errors="replace").strip()))


def _number(opts, key, default, kind=float):
    try:
        return kind(opts.get(key, default))
    except ValueError:
        raise BuildError("'%s' must be a number, not %r" % (key, opts.get(key)))


# --- fonts ------------------------------------------------------------------------------

def build_font(src, opts, out):
    data = font.make_font(opts.get("ttf", "LiberationSans-Regular"),
                          _number(opts, "size", 20, int), opts.get("chars") or None)
    if opts.get("gzip", "no").lower() in ("yes", "true", "1"):
        data = gzip.compress(data, mtime=0)
    return data


def font_inputs(src, opts):
    return [font.find_font_file(opts.get("ttf", "LiberationSans-Regular"))]


# --- fade masks -------------------------------------------------------------------------

def _shape_mask(shape):
    """A 256 x 256 picture: the shape in white (seen through) on black.  The border stays black:
    the fade stretches the mask's edge texels over the rest of the screen."""
    from PIL import Image, ImageDraw
    size = fade.SIZE
    im = Image.new("L", (size, size), 0)
    d = ImageDraw.Draw(im)
    c, r = size / 2, size * 0.36
    if shape == "circle":
        d.ellipse((c - r, c - r, c + r, c + r), fill=255)
    elif shape == "diamond":
        d.polygon([(c, c - r), (c + r, c), (c, c + r), (c - r, c)], fill=255)
    elif shape == "star":
        points = []
        for i in range(10):
            radius = r if i % 2 == 0 else r * 0.45
            a = math.pi * i / 5 - math.pi / 2
            points.append((c + radius * math.cos(a), c + radius * math.sin(a)))
        d.polygon(points, fill=255)
    else:
        raise BuildError("unknown mask shape '%s' (circle, diamond, star)" % shape)
    buf = io.BytesIO()
    im.save(buf, "PNG")
    return buf.getvalue()


def _masks(opts):
    masks = [(k[len("mask."):], v) for k, v in opts.items() if k.startswith("mask.")]
    if not masks:
        raise BuildError("a fade archive needs at least one 'mask.NAME' entry")
    return masks


def build_fade(src, opts, out):
    masks = {}
    for name, spec in _masks(opts):
        if spec.startswith("shape:"):
            picture = _shape_mask(spec[len("shape:"):].strip())
        else:
            picture = os.path.join(src, spec)
        masks[name] = fade.mask_from_image(picture)
    return fade.make_archive(masks)


def fade_inputs(src, opts):
    return [os.path.join(src, spec) for _, spec in _masks(opts) if not spec.startswith("shape:")]


# --- translation and voices -------------------------------------------------------------

def _translation_entries(src, path):
    with open(os.path.join(src, path), encoding="utf-8") as f:
        try:
            return translation.parse_source(f.read(), path)
        except translation.SourceError as e:
            raise BuildError(str(e))


def build_translation(src, opts, out):
    return translation.encode(_translation_entries(src, _required(opts, "source")))


def translation_inputs(src, opts):
    return [os.path.join(src, _required(opts, "source"))]


def _manifest_lines(path):
    """[(line number, speaker, recording, text)] of a voice manifest."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(text_lines(f.read()), 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|", 2)]
            if len(parts) != 3 or not parts[0] or not parts[2]:
                raise BuildError("%s:%d: expected 'speaker | recording | text'" % (path, number))
            lines.append((number, parts[0], parts[1], parts[2]))
    return lines


def build_voices(src, opts, out):
    """The voice database; a line without a recording is synthesised in its translated form
    (what the player reads in the subtitles), keyed by its source text as the game looks it up."""
    if opts.get("script"):
        return _voices_from_script(src, opts, out)
    manifest = os.path.join(src, _required(opts, "manifest"))
    translated = {}
    if opts.get("translation"):
        translated = {key: text for key, text, _ in _translation_entries(src, opts["translation"])}
    language = opts.get("language", "en")
    base = os.path.dirname(manifest)
    recordings = []
    try:
        for _, speaker, recording, text in _manifest_lines(manifest):
            key = translation.SentenceKey(text)
            if not recording:
                data = voices.synthesise(translated.get(key, text), language)
            elif recording.lower().endswith(".wav"):
                data = voices.speex_from_wav(os.path.join(base, recording))
            else:
                with open(os.path.join(base, recording), "rb") as f:
                    data = f.read()
            recordings.append((key, speaker, data))
    except voices.ManifestError as e:
        raise BuildError(str(e))
    return voices.encode(recordings)


def _voices_from_script(src, opts, out):
    """Every line of the script spoken by the cast's voice of its speaker.  The synthesised
    lines are kept in the cache folder (`cache`, in the sources, committed, so a fresh
    checkout synthesises nothing; default: beside the data folder)."""
    translated = {}
    if opts.get("translation"):
        translated = {key: text for key, text, _ in _translation_entries(src, opts["translation"])}
    cache = (os.path.join(src, opts["cache"]) if opts.get("cache")
             else os.path.join(os.path.dirname(out), ".voice-cache"))
    recordings = voices.synthesise_script(os.path.join(src, opts["script"]),
                                          os.path.join(src, _required(opts, "cast")),
                                          opts.get("language", "en"), translated, cache,
                                          log=_synthesis_progress)
    return voices.encode(recordings)


def _synthesis_progress(line):
    # Synthesising is the slow part: say which line is spoken; lines from the cache are quiet.
    if line.startswith("["):
        print("  " + line, flush=True)


def voices_inputs(src, opts):
    if opts.get("script"):
        files = [os.path.join(src, opts["script"]), os.path.join(src, _required(opts, "cast"))]
        if opts.get("translation"):
            files.append(os.path.join(src, opts["translation"]))
        return files
    manifest = os.path.join(src, _required(opts, "manifest"))
    base = os.path.dirname(manifest)
    files = [manifest]
    if opts.get("translation"):
        files.append(os.path.join(src, opts["translation"]))
    files += [os.path.join(base, rec) for _, _, rec, _ in _manifest_lines(manifest) if rec]
    return files


# --- music ------------------------------------------------------------------------------

def _committed_render(src, opts, manifest_name):
    """The bytes of a committed render (`render = folder/NAME.ext`), checked against the SHA-256
    its folder's manifest recorded when it was rendered."""
    path = os.path.join(src, opts["render"])
    folder, name = os.path.split(path)
    manifest = os.path.join(folder, manifest_name)
    with open(path, "rb") as f:
        data = f.read()
    sha = hashlib.sha256(data).hexdigest()
    stem = os.path.splitext(name)[0]
    try:
        with open(manifest, encoding="utf-8") as f:
            recorded = {p[0]: p[-1] for p in (line.split() for line in f)
                        if p and not p[0].startswith("#")}
    except FileNotFoundError:
        raise BuildError("%s: no %s beside it (render it with kavtool)" % (path, manifest_name))
    if recorded.get(stem) != sha:
        raise BuildError("%s is not the file %s records (render it again with kavtool)"
                         % (path, manifest))
    return data


def render_inputs(src, opts):
    if not opts.get("render"):
        return []
    path = os.path.join(src, opts["render"])
    return [path, os.path.join(os.path.dirname(path), "renders.txt")]


def build_music(src, opts, out):
    """A committed render of a score (`render`), or a test tune (`notes`): each note
    synthesised by sox, joined, repeated, encoded by oggenc."""
    if opts.get("render"):
        return _committed_render(src, opts, "renders.txt")
    notes = opts.get("notes", "").split()
    if not notes:
        raise BuildError("a music track needs 'notes' (for example 'C4 E4 G4')")
    length = _number(opts, "note", 0.3)
    repeat = max(1, _number(opts, "repeat", 1, int))
    instrument = opts.get("instrument", "pluck")
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for i, note in enumerate(notes):
            part = os.path.join(tmp, "n%03d.wav" % i)
            if note in ("-", "rest"):
                _run(["sox", "-n", "-r", "44100", "-c", "2", part, "trim", "0", str(length)])
            else:
                _run(["sox", "-n", "-r", "44100", "-c", "2", part,
                      "synth", str(length), instrument, note, "fade", "0", str(length), "0.05"])
            parts.append(part)
        tune = os.path.join(tmp, "tune.wav")
        _run(["sox"] + parts * repeat + ["-b", "16", tune, "gain", "-n", "-3"])
        ogg = os.path.join(tmp, "tune.ogg")
        _run(["oggenc", "-Q", "-q", "3", "-o", ogg, tune])
        with open(ogg, "rb") as f:
            return f.read()


# --- movies -----------------------------------------------------------------------------

def build_movie(src, opts, out):
    """A committed render (`render`), or a test-pattern movie with a tone, Windows Media
    Video 8 and Audio 2 in an ASF file."""
    if opts.get("render"):
        return _committed_render(src, opts, "renders.txt")
    seconds = _number(opts, "seconds", 3.0)
    size = opts.get("size", "320x240")
    tone = _number(opts, "tone", 440, int)
    video = "testsrc2=size=%s:rate=25:duration=%s" % (size, seconds)
    caption = opts.get("caption")
    filters = []
    if caption:
        ttf = font.find_font_file(opts.get("ttf", "LiberationSans-Bold"))
        filters = ["-vf", "drawtext=fontfile=%s:text='%s':fontsize=28:fontcolor=white:"
                   "box=1:boxcolor=black@0.6:x=(w-text_w)/2:y=h-2*text_h"
                   % (ttf, caption.replace("'", "").replace(":", "\\:"))]
    with tempfile.TemporaryDirectory() as tmp:
        wmv = os.path.join(tmp, "movie.wmv")
        _run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
              "-f", "lavfi", "-i", video,
              "-f", "lavfi", "-i", "sine=frequency=%d:duration=%s:sample_rate=44100" % (tone, seconds)]
             + filters
             + ["-c:v", "wmv2", "-b:v", "600k", "-c:a", "wmav2", "-b:a", "64k", "-ac", "2",
                "-fflags", "+bitexact", "-map_metadata", "-1", wmv])
        with open(wmv, "rb") as f:
            return f.read()


# --- sound effects ----------------------------------------------------------------------

def build_sfx(src, opts, out):
    from kavtools.formats import sfx
    return sfx.make_wav(_required(opts, "effect"), opts.get("variant") or None)


def _particle_params(src, opts):
    return os.path.join(src, _required(opts, "params"))


def build_particles(src, opts, out):
    params = _particle_params(src, opts)
    return particles.build(particles.read_params(params), os.path.dirname(params))


def particles_inputs(src, opts):
    params = _particle_params(src, opts)
    cfg = particles.read_params(params)
    files = cfg.get("textures", "files", fallback="").split()
    return [params] + [os.path.join(os.path.dirname(params), f) for f in files]


# --- locations --------------------------------------------------------------------------

def build_location(src, opts, out):
    return location.make_archive(location.build(os.path.join(src, _required(opts, "description"))))


def location_inputs(src, opts):
    # Every file beside the description: its pictures, meshes, sounds and object descriptions.
    folder = os.path.dirname(os.path.join(src, _required(opts, "description")))
    return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, n)))


def build_scene(src, opts, out):
    from kavtools.scene import description, location as scene_location
    return scene_location.make_location(description.parse(os.path.join(src, _required(opts, "description"))))


def scene_inputs(src, opts):
    # The files beside the description (textures, meshes, sounds) and its renders.
    path = os.path.join(src, _required(opts, "description"))
    renders = os.path.splitext(path)[0] + ".renders"
    files = location_inputs(src, opts)
    if os.path.isdir(renders):
        files += sorted(os.path.join(renders, n) for n in os.listdir(renders))
    return files


def _scene_modules():
    from kavtools.formats import character, floor_camera, location_maps, mesh, xfile
    from kavtools.scene import description, geometry, location as scene_location, render
    return (location, character, floor_camera, location_maps, mesh, xfile, description, geometry,
            scene_location, render)


# --- standalone items (the mouse cursor, icons) ----------------------------------------

from kavtools.formats import view  # noqa: E402  (kept beside its one user)


def build_item(src, opts, out):
    obj, textures = view.parse_description(os.path.join(src, _required(opts, "description")))
    return view.make_item(obj, textures, [])


def item_inputs(src, opts):
    # The description and the pictures beside it.
    return location_inputs(src, opts)


def _description_inputs(path):
    # The description and every file beside it (its pictures).
    folder = os.path.dirname(path)
    return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, n)))


def build_items(src, opts, out):
    if not opts:
        raise BuildError("no items: give NAME = description file, one per item")
    textures, items = [], []
    for name, desc in opts.items():
        obj, own = view.parse_description(os.path.join(src, desc))
        shift = len(textures)
        textures += own
        obj.images = [(rect, [(t + shift, source, at) for t, source, at in patches])
                      for rect, patches in obj.images]
        items.append((name, obj))
    return view.make_container(items, [], textures)


def items_inputs(src, opts):
    files = set()
    for desc in opts.values():
        files.update(_description_inputs(os.path.join(src, desc)))
    return sorted(files)


# --- characters -------------------------------------------------------------------------

def build_character(src, opts, out):
    from kavtools.formats import character, mesh, xfile
    from kavtools.models import humanoid
    if opts.get("model", "humanoid") != "humanoid":
        raise BuildError("'model' must be humanoid, not %r" % opts.get("model"))
    height = _number(opts, "height", 170.0)
    if not height > 0:
        raise BuildError("'height' must be positive, not %g" % height)
    model = humanoid.build(humanoid.Options(height=height))
    msh = mesh.make_msh(xfile.write_x(model.scene), model.animations, True)
    return character.make_chr(character.Character(5, model.textures, [], msh, model.speed, model.size))


def build_blob(src, opts, out):
    """A square picture of a black disc whose alpha falls off towards its rim."""
    from PIL import Image
    import numpy as np
    size = _number(opts, "size", 64, int)
    softness = _number(opts, "softness", 0.5)
    if not 4 <= size <= 1024 or not 0 < softness <= 1:
        raise BuildError("'size' must be 4..1024 and 'softness' in (0, 1]")
    yy, xx = np.mgrid[0:size, 0:size]
    r = np.hypot(xx - (size - 1) / 2, yy - (size - 1) / 2) / (size / 2)
    alpha = np.clip((1 - r) / softness, 0, 1) * 255
    rgba = np.zeros((size, size, 4), np.uint8)
    rgba[..., 3] = alpha.astype(np.uint8)
    buffer = io.BytesIO()
    Image.fromarray(rgba, "RGBA").save(buffer, "PNG")
    return buffer.getvalue()


def _voices_modules():
    from kavtools.music import speech
    return (voices, translation, speech)


def _sfx_modules():
    from kavtools.formats import sfx
    from kavtools.music import sfx as synth
    return (sfx, synth)


def _character_modules():
    from kavtools.formats import character, mesh, xfile
    from kavtools.models import geometry, humanoid
    return (character, mesh, xfile, geometry, humanoid)


# --- the build --------------------------------------------------------------------------

BUILDERS = {
    "font": (build_font, font_inputs, (font,)),
    "fade": (build_fade, fade_inputs, (fade,)),
    "item": (build_item, item_inputs, (view,)),
    "translation": (build_translation, translation_inputs, (translation,)),
    "voices": (build_voices, voices_inputs, _voices_modules()),
    "music": (build_music, render_inputs, ()),
    "movie": (build_movie, render_inputs, ()),
    "sfx": (build_sfx, lambda src, opts: [], _sfx_modules()),
    "particles": (build_particles, particles_inputs, (particles,)),
    "location": (build_location, location_inputs, (location,)),
    "scene": (build_scene, scene_inputs, _scene_modules()),
    "items": (build_items, items_inputs, (view,)),
    "character": (build_character, lambda src, opts: [], _character_modules()),
    "blob": (build_blob, lambda src, opts: [], ()),
}


def _required(opts, key):
    if not opts.get(key):
        raise BuildError("'%s' is missing" % key)
    return opts[key]


def read_recipe(src):
    """[(section name, kind, output path, options)] of SRC/assets.ini, in file order."""
    path = os.path.join(src, RECIPE)
    if not os.path.exists(path):
        raise BuildError("%s not found" % path)
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str                     # mask names keep their case
    try:
        parser.read(path, encoding="utf-8")
    except configparser.Error as e:
        raise BuildError("%s: %s" % (path, e))
    assets = []
    for section in parser.sections():
        kind, _, output = section.partition(" ")
        output = output.strip()
        if kind not in BUILDERS:
            raise BuildError("[%s]: unknown asset kind '%s' (%s)"
                             % (section, kind, ", ".join(sorted(BUILDERS))))
        if not output or os.path.isabs(output) or ".." in output.replace("\\", "/").split("/"):
            raise BuildError("[%s]: the output must be a path inside the data folder" % section)
        assets.append((section, kind, output, dict(parser.items(section))))
    return assets


def _digest(kind, opts, inputs, modules):
    h = hashlib.sha256()
    h.update(json.dumps([kind, sorted(opts.items())]).encode())
    for path in [__file__] + [m.__file__ for m in modules] + list(inputs):
        h.update(path.encode())
        try:
            with open(path, "rb") as f:
                h.update(hashlib.sha256(f.read()).digest())
        except OSError:
            raise BuildError("input file %s not found" % path)
    return h.hexdigest()


def _load_stamps(data):
    try:
        with open(os.path.join(data, STAMP_FILE)) as f:
            stamps = json.load(f)
        return stamps if isinstance(stamps, dict) else {}
    except (OSError, ValueError):
        return {}


def _write_atomic(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    write_output(path, data)


def build(src, data, force=False, log=print):
    """Makes every asset of the recipe that is missing or out of date; returns the number made.
    Raises BuildError for the first asset that fails (the ones made before it stay)."""
    assets = read_recipe(src)
    stamps = {} if force else _load_stamps(data)
    made = 0
    for section, kind, output, opts in assets:
        make, inputs, modules = BUILDERS[kind]
        try:
            digest = _digest(kind, opts, inputs(src, opts), modules)
            target = os.path.join(data, output)
            if stamps.get(output) == digest and os.path.exists(target):
                continue
            content = make(src, opts, target)
        except OSError as e:
            raise BuildError("[%s]: %s" % (section, describe_os_error(e)))
        except (UserError, ValueError) as e:
            raise BuildError("[%s]: %s" % (section, e))
        _write_atomic(target, content)
        stamps[output] = digest
        _write_atomic(os.path.join(data, STAMP_FILE), json.dumps(stamps, indent=1).encode())
        log("%s: %d bytes" % (output, len(content)))
        made += 1
    return made


def default_source():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, "..", "..", "..", "game"))


def default_data():
    if os.environ.get("KAVORIN_DATA"):
        return os.environ["KAVORIN_DATA"]
    root = os.path.dirname(default_source())
    return os.path.join(os.environ.get("KAVORIN_BUILD", os.path.join(root, "build")), "data")


def _cmd_build(args):
    src = args.source or default_source()
    data = args.data or default_data()
    if not os.path.isdir(src):
        raise UserError("%s: no such asset source folder" % src)
    made = build(src, data, force=args.force)
    print("kavtool build: %s -> %s, %d asset(s) made" % (src, data, made))
    return 0


def dump_media(path):
    """Music and movies: their streams as ffprobe reads them."""
    try:
        out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                              "format=format_name,duration:stream=codec_type,codec_name,"
                              "width,height,sample_rate,channels", "-of", "json", path],
                             capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        return "media file: cannot be read (%s)\n" % getattr(e, "stderr", e)
    info = json.loads(out)
    fmt = info.get("format", {})
    lines = ["media file: %s, %.2f s" % (fmt.get("format_name"), float(fmt.get("duration", 0)))]
    for s in info.get("streams", []):
        if s.get("codec_type") == "video":
            lines.append("  video %s %sx%s" % (s.get("codec_name"), s.get("width"), s.get("height")))
        elif s.get("codec_type") == "audio":
            lines.append("  audio %s %s Hz, %s channel(s)"
                         % (s.get("codec_name"), s.get("sample_rate"), s.get("channels")))
    return "\n".join(lines) + "\n"


DUMPERS = {"OggS": dump_media, "ogg": dump_media, "wmv": dump_media}


def register(sub):
    p = sub.add_parser("build", help="make the data folder from the game's asset sources",
                       description="Makes DATA from the recipe SRC/assets.ini; only what changed "
                       "is made again.")
    p.add_argument("source", nargs="?", help="asset source folder (default: game/)")
    p.add_argument("data", nargs="?", help="data folder (default: $KAVORIN_DATA, "
                   "$KAVORIN_BUILD/data or build/data)")
    p.add_argument("--force", action="store_true", help="make every asset again")
    p.set_defaults(func=_cmd_build)
