"""The scene description: one text file per location, one statement per line, in sections
(# starts a comment; names and files may be quoted). World coordinates: y up, the units of the
characters (a person is about 170 tall).

    [scene]
    size W H                     picture size of the renders (default 1024 768)
    samples N                    path-tracing samples per pixel (default 48)
    denoise yes|no               denoise the renders where Blender has a denoiser (default yes)
    map W H                      cells of the collision, camera-view and sound maps (160 160)
    lightmap W H                 cells of the colour and shadow maps (64 64)
    bounds X0 Z0 X1 Z1           the floors' map rectangle (default: around every floor)
    character-light F            share of a light's strength given to the light groups: the
                                 rest of a character's light comes from the colour map (0.3)
    sound FILE ...               the location's 2D sounds, in bank order

    [material NAME]
    colour R G B                 base colour, 0..1 (default 0.8 0.8 0.8)
    roughness F                  0 mirror .. 1 matt (default 0.6)
    texture FILE [REPEAT]        a picture over each face, REPEAT times per 100 units (1)
    emission R G B STRENGTH      light given off (default none)

    [object NAME]                scene geometry; [hotspot NAME] also becomes a 2D object
    box X0 Y0 Z0 X1 Y1 Z1        two opposite corners
    plane X0 Z0 X1 Z1 Y          a horizontal rectangle at height Y, facing up
    cylinder X Z Y0 Y1 RADIUS [SEGMENTS]   upright, from Y0 to Y1 (24 segments)
    extrude Y0 Y1 X Z X Z X Z ...          an upright prism over a polygon
    mesh FILE [at X Y Z] [scale S] [turn DEGREES]   an OBJ or glTF (.gltf, .glb) mesh
    material NAME                the material of the shapes after it (and of those before the
                                 object's first material; without any, the first material)
    occluder                     hides characters behind it (part of the LOD model)
    obstacle [MARGIN]            its footprint, grown by MARGIN (default 20), is not walkable
    viewpoint X Z                hotspot: where a character stands to use it (world)
    direction X Z                hotspot: the direction the character faces there
    animation NAME FPS [loop] [sounds I ...]   hotspot: its animations; the frames name the
    frame shown|hidden [sounds I ...]          rendered picture "shown" or nothing, "hidden"

    [time NAME]                  the lights of one time of day; the first is the default
    ambient R G B                sky light (the world colour of the render)
    sun NAME DX DY DZ R G B STRENGTH [ANGLE]       light along (DX, DY, DZ); ANGLE in degrees
                                                   is the sun's width (soft shadows, 2)
    point NAME X Y Z R G B POWER [RADIUS]          POWER in watts, RADIUS of the bulb (5)
    spot NAME X Y Z TX TY TZ R G B POWER CONE [RADIUS]   CONE: full opening in degrees
    area NAME X Y Z TX TY TZ R G B POWER SIZE      a square panel facing the target

    [camera NAME]                one per view
    eye X Y Z
    target X Y Z
    fov DEGREES                  vertical field of view

    [floor N]                    floors 0, 1, ... (N is the floor's number)
    volume V                     the sound volume of the polygons that follow (1)
    view CAMERA                  the camera-view map chooses this camera everywhere on the floor
                                 (without it: the camera that sees each point best)
    polygon X Y Z X Y Z X Y Z ...   walkable polygon, each corner with its height: a sloped
                                 polygon makes stairs or a ramp between two floors

    [locator NAME]
    at X Y Z [X Y Z ...]         a world point, one per floor (or one for every floor)

    [area NAME]
    polygon X Z X Z X Z ...      an active area, the same on every floor
"""
import os
import shlex

from kavtools.userio import UserError, read_input, text_lines

SECTIONS = ("scene", "material", "object", "hotspot", "time", "camera", "floor", "locator", "area")
MESH_EXTENSIONS = (".obj", ".gltf", ".glb")


class Material:
    def __init__(self, name):
        self.name = name
        self.colour = (0.8, 0.8, 0.8)
        self.roughness = 0.6
        self.texture = None          # path
        self.repeat = 1.0
        self.emission = None         # (r, g, b, strength)


class Shape:
    def __init__(self, kind, values, line, file=None, at=(0.0, 0.0, 0.0), scale=1.0, turn=0.0):
        self.kind, self.values, self.line = kind, values, line
        self.file, self.at, self.scale, self.turn = file, at, scale, turn
        self.material = None


class Piece:
    """An [object] or a [hotspot]."""

    def __init__(self, name, hotspot, line):
        self.name, self.hotspot, self.line = name, hotspot, line
        self.shapes = []
        self.material = None
        self.occluder = False
        self.obstacle = None         # margin, or None
        self.viewpoint = None
        self.direction = (0.0, -1.0)
        self.animations = []         # the object description's lines


class Light:
    def __init__(self, kind, name, values):
        self.kind, self.name, self.values = kind, name, values


class Time:
    def __init__(self, name):
        self.name = name
        self.ambient = (0.05, 0.05, 0.05)
        self.lights = []


class Camera:
    def __init__(self, name):
        self.name = name
        self.eye = self.target = self.fov = None


class Floor:
    def __init__(self, number):
        self.number = number
        self.polygons = []           # [(points [(x, y, z)], volume)]
        self.volume = 1.0
        self.view = None


class Scene:
    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        self.size = (1024, 768)
        self.samples = 48
        self.denoise = True
        self.map_size = (160, 160)
        self.lightmap_size = (64, 64)
        self.bounds = None
        self.character_light = 0.3
        self.sounds = []
        self.materials = {}          # in file order
        self.pieces = []
        self.times = []
        self.cameras = []
        self.floors = {}
        self.locators = []           # [(name, [(x, y, z)])]
        self.areas = []              # [(name, [(x, z)])]

    @property
    def name(self):
        return os.path.splitext(os.path.basename(self.path))[0]

    def file(self, name):
        return os.path.join(self.folder, name)


def _numbers(args, count, what, at_least=False):
    if len(args) < count if at_least else len(args) != count:
        raise ValueError("%s needs %s%d number(s), not %d" % (what, "at least " if at_least else "",
                                                            count, len(args)))
    try:
        return tuple(float(v) for v in args)
    except ValueError:
        raise ValueError("%s: %r is not a number" % (what, next(v for v in args if not _is_number(v))))


def _is_number(v):
    try:
        float(v)
        return True
    except ValueError:
        return False


def _int(value, what):
    try:
        return int(value)
    except ValueError:
        raise ValueError("%s must be a whole number, not %r" % (what, value))


def _size(args, what, low, high):
    w, h = (_int(v, what) for v in args) if len(args) == 2 else (None, None)
    if w is None:
        raise ValueError("%s needs W H" % what)
    if not (low <= w <= high and low <= h <= high):
        raise ValueError("%s must lie between %d and %d, not %d x %d" % (what, low, high, w, h))
    return w, h


def _colour(args, what):
    c = _numbers(args, 3, what)
    if any(v < 0 for v in c):
        raise ValueError("%s: a colour has no negative parts" % what)
    return c


def _pairs(values, what, size):
    if len(values) % size or len(values) < 3 * size:
        raise ValueError("%s needs at least 3 points of %d numbers each" % (what, size))
    return [tuple(values[i:i + size]) for i in range(0, len(values), size)]


def _mesh_shape(args, number, scene):
    if not args:
        raise ValueError("mesh needs a FILE")
    file, rest = args[0], args[1:]
    if not file.lower().endswith(MESH_EXTENSIONS):
        raise ValueError("mesh %s: only %s files are read" % (file, ", ".join(MESH_EXTENSIONS)))
    if not os.path.isfile(scene.file(file)):
        raise ValueError("mesh %s: no such file" % file)
    at, scale, turn = (0.0, 0.0, 0.0), 1.0, 0.0
    while rest:
        word = rest.pop(0)
        if word == "at":
            at, rest = _numbers(rest[:3], 3, "mesh at"), rest[3:]
        elif word == "scale":
            (scale,), rest = _numbers(rest[:1], 1, "mesh scale"), rest[1:]
        elif word == "turn":
            (turn,), rest = _numbers(rest[:1], 1, "mesh turn"), rest[1:]
        else:
            raise ValueError("mesh: unknown option %r (at, scale, turn)" % word)
    return Shape("mesh", (), number, file, at, scale, turn)


def _shape(op, args, number, scene):
    if op == "box":
        v = _numbers(args, 6, "box")
        if v[0] == v[3] or v[1] == v[4] or v[2] == v[5]:
            raise ValueError("box: the corners must differ in x, y and z")
        return Shape("box", v, number)
    if op == "plane":
        v = _numbers(args, 5, "plane")
        if v[0] == v[2] or v[1] == v[3]:
            raise ValueError("plane: the corners must differ in x and z")
        return Shape("plane", v, number)
    if op == "cylinder":
        v = _numbers(args, 6 if len(args) == 6 else 5, "cylinder")
        if v[4] <= 0 or v[2] == v[3]:
            raise ValueError("cylinder: the radius must be positive and Y0, Y1 differ")
        segments = int(v[5]) if len(v) == 6 else 24
        if not 3 <= segments <= 256:
            raise ValueError("cylinder: 3 to 256 segments, not %d" % segments)
        return Shape("cylinder", v[:5] + (segments,), number)
    if op == "extrude":
        v = _numbers(args, 8, "extrude", at_least=True)
        if v[0] == v[1]:
            raise ValueError("extrude: Y0 and Y1 must differ")
        return Shape("extrude", (v[0], v[1], _pairs(v[2:], "extrude", 2)), number)
    return _mesh_shape(args, number, scene)


def _statement(scene, section, current, op, args, number):
    if section == "scene":
        if op == "size":
            scene.size = _size(args, "size", 16, 8192)
        elif op == "samples":
            scene.samples = _int(args[0], "samples") if len(args) == 1 else None
            if not scene.samples or scene.samples < 1:
                raise ValueError("samples needs one positive whole number")
        elif op == "denoise":
            if args not in (["yes"], ["no"]):
                raise ValueError("denoise is yes or no")
            scene.denoise = args[0] == "yes"
        elif op == "map":
            scene.map_size = _size(args, "map", 2, 4096)
        elif op == "lightmap":
            scene.lightmap_size = _size(args, "lightmap", 2, 1024)
        elif op == "bounds":
            b = _numbers(args, 4, "bounds")
            if b[0] >= b[2] or b[1] >= b[3]:
                raise ValueError("bounds needs X0 < X1 and Z0 < Z1")
            scene.bounds = b
        elif op == "character-light":
            (scene.character_light,) = _numbers(args, 1, "character-light")
            if not 0 <= scene.character_light <= 1:
                raise ValueError("character-light lies between 0 and 1")
        elif op == "sound":
            if not args:
                raise ValueError("sound needs a FILE")
            scene.sounds += args
        else:
            raise ValueError("unknown statement %r in [scene]" % op)
    elif section == "material":
        if op == "colour" or op == "color":
            current.colour = _colour(args, "colour")
        elif op == "roughness":
            (current.roughness,) = _numbers(args, 1, "roughness")
            if not 0 <= current.roughness <= 1:
                raise ValueError("roughness lies between 0 and 1")
        elif op == "texture":
            if len(args) not in (1, 2):
                raise ValueError("texture needs FILE [REPEAT]")
            if not os.path.isfile(scene.file(args[0])):
                raise ValueError("texture %s: no such file" % args[0])
            current.texture = args[0]
            current.repeat = _numbers(args[1:], 1, "texture repeat")[0] if len(args) == 2 else 1.0
            if current.repeat <= 0:
                raise ValueError("texture: REPEAT must be positive")
        elif op == "emission":
            v = _numbers(args, 4, "emission")
            current.emission = _colour(v[:3], "emission") + (v[3],)
        else:
            raise ValueError("unknown statement %r in [material]" % op)
    elif section in ("object", "hotspot"):
        if op in ("box", "plane", "cylinder", "extrude", "mesh"):
            current.shapes.append(_shape(op, list(args), number, scene))
            current.shapes[-1].material = current.material
        elif op == "material":
            if len(args) != 1:
                raise ValueError("material needs one NAME")
            current.material = args[0]
        elif op == "occluder" and not args:
            current.occluder = True
        elif op == "obstacle":
            current.obstacle = _numbers(args, 1, "obstacle")[0] if args else 20.0
        elif section == "hotspot" and op == "viewpoint":
            current.viewpoint = _numbers(args, 2, "viewpoint")
        elif section == "hotspot" and op == "direction":
            current.direction = _numbers(args, 2, "direction")
        elif section == "hotspot" and op in ("animation", "frame"):
            if op == "frame" and (not args or args[0] not in ("shown", "hidden")):
                raise ValueError("a frame shows 'shown' (the rendered picture) or 'hidden'")
            if op == "frame" and not current.animations:
                raise ValueError("frame before any animation")
            if op == "animation" and len(args) < 2:
                raise ValueError("animation needs NAME FPS")
            current.animations.append(" ".join([op] + [shlex.quote(a) for a in args]))
        else:
            raise ValueError("unknown statement %r in [%s]" % (op, section))
    elif section == "time":
        if op == "ambient":
            current.ambient = _colour(args, "ambient")
        elif op in ("sun", "point", "spot", "area"):
            if not args:
                raise ValueError("%s needs a NAME" % op)
            counts = {"sun": (7, 8), "point": (7, 8), "spot": (11, 12), "area": (11, 11)}[op]
            v = _numbers(args[1:], counts[0] if len(args) - 1 <= counts[0] else counts[1], op)
            light = Light(op, args[0], v)
            if op == "sun" and v[0] == v[1] == v[2] == 0:
                raise ValueError("sun: the direction must not be zero")
            if op in ("spot", "area") and v[0:3] == v[3:6]:
                raise ValueError("%s: the light and its target are the same point" % op)
            current.lights.append(light)
        else:
            raise ValueError("unknown statement %r in [time]" % op)
    elif section == "camera":
        if op in ("eye", "target"):
            setattr(current, op, _numbers(args, 3, op))
        elif op == "fov":
            (current.fov,) = _numbers(args, 1, "fov")
            if not 0 < current.fov < 180:
                raise ValueError("fov lies between 0 and 180 degrees")
        else:
            raise ValueError("unknown statement %r in [camera]" % op)
    elif section == "floor":
        if op == "volume":
            (current.volume,) = _numbers(args, 1, "volume")
            if not 0 <= current.volume <= 1:
                raise ValueError("volume lies between 0 and 1")
        elif op == "view":
            if len(args) != 1:
                raise ValueError("view needs one CAMERA")
            current.view = args[0]
        elif op == "polygon":
            current.polygons.append((_pairs(_numbers(args, 9, "polygon", True), "polygon", 3),
                                     current.volume))
        else:
            raise ValueError("unknown statement %r in [floor]" % op)
    elif section == "locator":
        if op != "at":
            raise ValueError("unknown statement %r in [locator]" % op)
        v = _numbers(args, 3, "at", at_least=True)
        if len(v) % 3:
            raise ValueError("at needs X Y Z per floor")
        current[1][:] = [tuple(v[i:i + 3]) for i in range(0, len(v), 3)]
    elif section == "area":
        if op != "polygon":
            raise ValueError("unknown statement %r in [area]" % op)
        current[1][:] = _pairs(_numbers(args, 6, "polygon", True), "polygon", 2)


def _open_section(scene, header):
    words = header.split(None, 1)
    section = words[0] if words else ""
    arg = words[1].strip() if len(words) > 1 else None
    if section not in SECTIONS:
        raise ValueError("unknown section [%s] (%s)" % (section, ", ".join(SECTIONS)))
    if section == "scene":
        return section, None
    if not arg:
        raise ValueError("[%s] needs a name" % section)
    if section == "material":
        if arg in scene.materials:
            raise ValueError("material %s is described twice" % arg)
        scene.materials[arg] = Material(arg)
        return section, scene.materials[arg]
    if section in ("object", "hotspot"):
        if any(p.name == arg for p in scene.pieces):
            raise ValueError("object %s is described twice" % arg)
        scene.pieces.append(Piece(arg, section == "hotspot", None))
        return section, scene.pieces[-1]
    named = {"time": (scene.times, Time), "camera": (scene.cameras, Camera)}
    if section in named:
        items, kind = named[section]
        if any(i.name == arg for i in items):
            raise ValueError("%s %s is described twice" % (section, arg))
        items.append(kind(arg))
        return section, items[-1]
    if section == "floor":
        n = _int(arg, "the floor number")
        if n in scene.floors:
            raise ValueError("floor %d is described twice" % n)
        scene.floors[n] = Floor(n)
        return section, scene.floors[n]
    target = scene.locators if section == "locator" else scene.areas
    target.append((arg, []))
    return section, target[-1]


def parse_text(text, path):
    scene = Scene(path)
    section = current = None
    for number, line in enumerate(text_lines(text), 1):
        try:
            stripped = line.strip()
            if stripped.startswith("["):
                if not stripped.endswith("]"):
                    raise ValueError("a section header ends with ]")
                section, current = _open_section(scene, stripped[1:-1].strip())
                if isinstance(current, Piece):
                    current.line = number
                continue
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if section is None:
                raise ValueError("statement before any section")
            _statement(scene, section, current, words[0], words[1:], number)
        except ValueError as e:
            raise UserError("%s:%d: %s" % (path, number, e or "missing value"))
    _check(scene)
    return scene


def parse(path):
    try:
        text = read_input(path, "scene description").decode("utf-8")
    except UnicodeDecodeError:
        raise UserError("%s: not a text file" % path)
    return parse_text(text, path)


def _check(scene):
    path = scene.path

    def fail(message, line=None):
        raise UserError("%s%s: %s" % (path, ":%d" % line if line else "", message))

    if not scene.materials:
        fail("no [material]: every object needs one")
    for p in scene.pieces:
        if not p.shapes:
            fail("[%s %s] has no shapes" % ("hotspot" if p.hotspot else "object", p.name), p.line)
        named = [s.material for s in p.shapes if s.material] + ([p.material] if p.material else [])
        for m in named:
            if m not in scene.materials:
                fail("[%s] names the material %s, which is not described" % (p.name, m), p.line)
        for s in p.shapes:
            s.material = s.material or (named[0] if named else next(iter(scene.materials)))
    if not scene.cameras:
        fail("no [camera]: a location needs at least one view")
    for c in scene.cameras:
        if c.eye is None or c.target is None or c.fov is None:
            fail("[camera %s] needs eye, target and fov" % c.name)
        if c.eye == c.target:
            fail("[camera %s]: the eye and the target are the same point" % c.name)
        if abs(c.eye[0] - c.target[0]) < 1e-9 and abs(c.eye[2] - c.target[2]) < 1e-9:
            fail("[camera %s] looks straight up or down: the picture has no up" % c.name)
    if not scene.times:
        fail("no [time]: a location needs the lights of at least one time of day")
    floors = sorted(scene.floors)
    if floors != list(range(len(floors))) or not floors:
        fail("floors must be numbered 0, 1, ... without gaps, not %s" % (floors or "none"))
    for n in floors:
        if not scene.floors[n].polygons:
            fail("[floor %d] has no polygon" % n)
        if scene.floors[n].view is not None and scene.floors[n].view not in [c.name for c in scene.cameras]:
            fail("[floor %d] names the view %s, which is no camera" % (n, scene.floors[n].view))
    for name, points in scene.locators:
        if len(points) not in (1, len(floors)):
            fail("locator %s has %d point(s) for %d floor(s)" % (name, len(points), len(floors)))
    for name, points in scene.areas:
        if not points:
            fail("[area %s] has no polygon" % name)


# --- writing ------------------------------------------------------------------------------

def _g(*values):
    return " ".join("%g" % v for v in values)


def write_text(scene):
    """The description in its plain form: the same scene, one statement per value."""
    q = shlex.quote
    out = ["[scene]", "size %d %d" % scene.size, "samples %d" % scene.samples,
           "denoise %s" % ("yes" if scene.denoise else "no"), "map %d %d" % scene.map_size,
           "lightmap %d %d" % scene.lightmap_size, "character-light %g" % scene.character_light]
    if scene.bounds:
        out.append("bounds " + _g(*scene.bounds))
    if scene.sounds:
        out.append("sound " + " ".join(q(s) for s in scene.sounds))
    for m in scene.materials.values():
        out += ["", "[material %s]" % m.name, "colour " + _g(*m.colour), "roughness %g" % m.roughness]
        if m.texture:
            out.append("texture %s %g" % (q(m.texture), m.repeat))
        if m.emission:
            out.append("emission " + _g(*m.emission))
    for p in scene.pieces:
        out += ["", "[%s %s]" % ("hotspot" if p.hotspot else "object", p.name)]
        material = None
        for s in p.shapes:
            if s.material != material:
                out.append("material " + q(s.material))
                material = s.material
            if s.kind == "mesh":
                out.append("mesh %s at %s scale %g turn %g" % (q(s.file), _g(*s.at), s.scale, s.turn))
            elif s.kind == "extrude":
                out.append("extrude %s %s" % (_g(*s.values[:2]), _g(*(v for pt in s.values[2] for v in pt))))
            else:
                out.append("%s %s" % (s.kind, _g(*s.values)))
        if p.occluder:
            out.append("occluder")
        if p.obstacle is not None:
            out.append("obstacle %g" % p.obstacle)
        if p.viewpoint:
            out.append("viewpoint " + _g(*p.viewpoint))
        if p.hotspot:
            out.append("direction " + _g(*p.direction))
        out += p.animations
    for t in scene.times:
        out += ["", "[time %s]" % t.name, "ambient " + _g(*t.ambient)]
        out += ["%s %s %s" % (l.kind, q(l.name), _g(*l.values)) for l in t.lights]
    for c in scene.cameras:
        out += ["", "[camera %s]" % c.name, "eye " + _g(*c.eye), "target " + _g(*c.target),
                "fov %g" % c.fov]
    for n in sorted(scene.floors):
        out += ["", "[floor %d]" % n]
        if scene.floors[n].view:
            out.append("view " + q(scene.floors[n].view))
        volume = 1.0
        for points, v in scene.floors[n].polygons:
            if v != volume:
                out.append("volume %g" % v)
                volume = v
            out.append("polygon " + _g(*(c for p in points for c in p)))
    for name, points in scene.locators:
        out += ["", "[locator %s]" % name, "at " + _g(*(c for p in points for c in p))]
    for name, points in scene.areas:
        out += ["", "[area %s]" % name, "polygon " + _g(*(c for p in points for c in p))]
    return "\n".join(out) + "\n"
