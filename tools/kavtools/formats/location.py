"""Location files: a zip archive of named entries (names compared without case).

    version.8            presence marks the current export format
    soundbank            SND bank of the location's 2D sounds
    soundbank3d          S3D bank of its 3D sounds
    locationlod          the scene's LOD model (a character file), may be left out
    viewnames            i32 count; per view a string name and a u16 light group
    objects              i32 count; per object "ITM", string name, f32 viewpoint x, y, view
                         direction x, y
    parameters           u16 floor count F; i32 locator count, per locator "L2D", string name,
                         F points (f32 x, y); i32 light-group count, per group i32 light count,
                         the LIG records, f32 ambient red, green, blue
    activeareas          "ACT", u16 count, per area a string name and a COL map
    view%02d             BKG, FRM of the objects' textures, u32 object count, per object OBJ +
                         ANM, "ITV" and i32 x0, y0, x1, y1; CAM
    cmap%02d floor%02d colmap%02d shadowcol%02d shadowalpha%02d cameramap%02d soundvolume%02d
                         the maps of floor %02d

`kavtool location DESCRIPTION OUT.loc` builds one from a text description (paths are relative
to it; # starts a comment):

    [location]
    sound FILE ...               2D sounds (the bank's entries, in order)
    sound3d FILE X Y Z MIN MAX [loop]
    lod FILE                     a character file stored as "locationlod"
    map KIND N PICTURE           one more map entry of KIND (colors, shadowcolor, shadowalpha,
                                 soundvolume) numbered N, for the map-changing calls

    [object NAME]                one per object, in item order
    viewpoint X Y
    direction X Y

    [view NAME]                  one per view, numbered in this order
    picture FILE                 the background
    camera EX EY EZ TX TY TZ FOV eye, target, vertical field of view in degrees
    lights N                     the light group applied with the view
    object NAME DESCRIPTION [X0 Y0 X1 Y1]   the object's OBJ description (`kavtool obj`);
                                 the rectangle defaults to its first image at its position

    [floor N]                    floors 0, 1, ...
    mesh FILE.obj [X0 Y0 Z0 X1 Y1 Z1]   the floor mesh; the maps' rectangle (default: the
                                 mesh's bounding box)
    collision MASK.png           light pixels are walkable
    cameras INDEX.png NAME ...   camera view map
    colors | shadowcolor | shadowalpha | soundvolume PICTURE

    [lights N]                   light groups 0, 1, ...
    ambient R G B
    light KIND NAME X Y Z R G B  (KIND 0 point, else directional)

    [locator NAME]
    points X Y [X Y ...]         one point per floor

    [area NAME]
    mask PICTURE
"""
import io
import os
import shlex
import struct
import zipfile

import numpy as np

from kavtools.binio import BinReader, load_bytes, u16, u32
from kavtools.formats import floor_camera, frm, location_maps, soundbank, view
from kavtools.userio import UserError, read_input, write_output

MAP_ENTRIES = ("cmap", "floor", "colmap", "shadowcol", "shadowalpha", "cameramap", "soundvolume")
_PICTURE_MAPS = {"colors": "colmap", "shadowcolor": "shadowcol", "shadowalpha": "shadowalpha",
                 "soundvolume": "soundvolume"}


def i32(v):
    return struct.pack("<i", v)


def f32s(*values):
    return struct.pack("<%df" % len(values), *values)


def light_record(kind, name, vector, rgb):
    return (b"LIG" + u16(kind) + view.string(name) + f32s(*vector) + f32s(*rgb) + f32s(0.0)
            + u16(0) + bytes([0]) + u16(0))


def make_viewnames(views):
    return i32(len(views)) + b"".join(view.string(n) + u16(g) for n, g in views)


def make_objects(objects):
    return i32(len(objects)) + b"".join(b"ITM" + view.string(n) + f32s(*vp, *vd) for n, vp, vd in objects)


def make_parameters(floor_count, locators, groups):
    out = [u16(floor_count), i32(len(locators))]
    for name, points in locators:
        out.append(b"L2D" + view.string(name) + b"".join(f32s(x, y) for x, y in points))
    out.append(i32(len(groups)))
    for lights, ambient in groups:
        out.append(i32(len(lights)) + b"".join(light_record(*l) for l in lights) + f32s(*ambient))
    return b"".join(out)


def make_activeareas(areas):
    return b"ACT" + u16(len(areas)) + b"".join(view.string(n) + location_maps.make_col(c) for n, c in areas)


def make_view(bkg, textures, objects, cam):
    """objects: [(Obj, rect)] with texture indexes into `textures`."""
    out = [bkg, frm.make_frm(textures), u32(len(objects))]
    for obj, rect in objects:
        out += [view.make_obj(obj), view.make_anm(obj.animations), b"ITV", struct.pack("<4i", *rect)]
    out.append(cam)
    return b"".join(out)


class _Description:
    def __init__(self):
        self.sounds, self.sounds3d, self.lod = [], [], None
        self.maps = []         # [(entry name, bytes)] beyond the floors' own
        self.objects = []      # [name, viewpoint, direction]
        self.views = []        # dicts
        self.floors = {}       # n -> {entry: bytes}
        self.groups = {}       # n -> [lights, ambient]
        self.locators = []     # [name, points]
        self.areas = []        # [name, cells]
        self.camera_names = {}  # floor n -> the view names its camera map gives


def _floats(args, n, what):
    if len(args) != n:
        raise ValueError("%s needs %d numbers" % (what, n))
    return tuple(float(v) for v in args)


def _parse(path):
    base = os.path.dirname(os.path.abspath(path))
    try:
        text = read_input(path, "location description").decode("utf-8")
    except UnicodeDecodeError:
        raise UserError("%s: not a text file" % path)
    d = _Description()
    section, current = None, None

    def file(name):
        return os.path.join(base, name)

    def grey(name):
        return np.asarray(location_maps._open_image(file(name)).convert("L"))

    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        try:
            if stripped.startswith("["):
                if not stripped.endswith("]"):
                    raise ValueError("a section header ends with ]")
                words = stripped[1:-1].split(None, 1)
                section = words[0]
                arg = words[1].strip() if len(words) > 1 else None
                if section in ("object", "view", "floor", "lights", "locator", "area") and not arg:
                    raise ValueError("[%s] needs a name or number" % section)
                if section == "location":
                    current = None
                elif section == "object":
                    current = [arg, (0.0, 0.0), (0.0, 0.0)]
                    d.objects.append(current)
                elif section == "view":
                    current = {"name": arg, "picture": None, "camera": None, "lights": 0, "objects": []}
                    d.views.append(current)
                elif section == "floor":
                    number_of_floor = int(arg)
                    current = d.floors.setdefault(number_of_floor, {})
                elif section == "lights":
                    current = d.groups.setdefault(int(arg), [[], (0.0, 0.0, 0.0)])
                elif section == "locator":
                    current = [arg, []]
                    d.locators.append(current)
                elif section == "area":
                    current = [arg, None]
                    d.areas.append(current)
                else:
                    raise ValueError("unknown section [%s]" % section)
                continue
            words = shlex.split(line, comments=True)
            if not words:
                continue
            if section is None:
                raise ValueError("statement before any section")
            op, args = words[0], words[1:]
            if section == "location" and op == "sound":
                for name in args:
                    data = read_input(file(name), "sound")
                    soundbank.check_sound(data, name)
                    d.sounds.append(soundbank.Entry(os.path.basename(name), data))
            elif section == "location" and op == "sound3d":
                data = read_input(file(args[0]), "sound")
                soundbank.check_sound(data, args[0])
                x, y, z, lo, hi = _floats(args[1:6], 5, "sound3d")
                d.sounds3d.append(soundbank.Entry(os.path.basename(args[0]), data, (x, y, z), lo, hi,
                                                  len(args) > 6 and args[6] == "loop"))
            elif section == "location" and op == "lod":
                d.lod = read_input(file(args[0]), "LOD model")
            elif section == "location" and op == "map":
                if len(args) != 3 or args[0] not in _PICTURE_MAPS:
                    raise ValueError("map needs KIND N PICTURE, KIND one of %s" % ", ".join(_PICTURE_MAPS))
                number = int(args[1])
                if not 0 <= number <= 99:
                    raise ValueError("map numbers run from 0 to 99, not %d" % number)
                d.maps.append(("%s%02d" % (_PICTURE_MAPS[args[0]], number), location_maps.make_clr(
                    *location_maps.image_to_clr(location_maps._open_image(file(args[2]))))))
            elif section == "object" and op in ("viewpoint", "direction"):
                current[1 if op == "viewpoint" else 2] = _floats(args, 2, op)
            elif section == "view" and op == "picture":
                current["picture"] = file(args[0])
            elif section == "view" and op == "camera":
                v = _floats(args, 7, "camera")
                current["camera"] = floor_camera.make_cam(floor_camera.look_at_rh(v[0:3], v[3:6]), v[6])
            elif section == "view" and op == "lights":
                current["lights"] = int(args[0])
            elif section == "view" and op == "object":
                rect = tuple(int(v) for v in args[2:6]) if len(args) > 2 else None
                if rect is not None and len(rect) != 4:
                    raise ValueError("object rectangle needs X0 Y0 X1 Y1")
                obj, textures = view.parse_description(file(args[1]))
                current["objects"].append((args[0], obj, textures, rect))
            elif section == "floor" and op == "mesh":
                vertices, triangles = floor_camera.parse_obj(read_input(file(args[0]), "mesh").decode("utf-8"), args[0])
                corners = _floats(args[1:], 6, "the mesh's rectangle") if len(args) > 1 else None
                current["floor"] = floor_camera.make_flo(vertices, triangles, *(
                    (corners[:3], corners[3:]) if corners else (None, None)))
            elif section == "floor" and op == "collision":
                current["cmap"] = location_maps.make_col(grey(args[0]) >= 128)
            elif section == "floor" and op == "cameras":
                image = location_maps._open_image(file(args[0]))
                indices = np.asarray(image if image.mode == "P" else image.convert("L"))
                if indices.size and int(indices.max()) >= len(args) - 1:
                    raise ValueError("the camera map uses index %d, but only %d name(s) were given"
                                     % (int(indices.max()), len(args) - 1))
                current["cameramap"] = location_maps.make_cvm(indices, args[1:])
                d.camera_names[number_of_floor] = args[1:]
            elif section == "floor" and op in _PICTURE_MAPS:
                current[_PICTURE_MAPS[op]] = location_maps.make_clr(
                    *location_maps.image_to_clr(location_maps._open_image(file(args[0]))))
            elif section == "lights" and op == "ambient":
                current[1] = _floats(args, 3, "ambient")
            elif section == "lights" and op == "light":
                v = _floats(args[2:], 6, "light")
                current[0].append((int(args[0]), args[1], v[0:3], v[3:6]))
            elif section == "locator" and op == "points":
                values = [float(v) for v in args]
                if not values or len(values) % 2:
                    raise ValueError("points needs X Y pairs")
                current[1] = list(zip(values[0::2], values[1::2]))
            elif section == "area" and op == "mask":
                current[1] = grey(args[0]) >= 128
            else:
                raise ValueError("unknown statement %r in [%s]" % (op, section))
        except (IndexError, ValueError) as e:
            raise UserError("%s:%d: %s" % (path, number, e or "missing value"))
    return d


def _check(d, path):
    floors = sorted(d.floors)
    if floors != list(range(len(floors))):
        raise UserError("%s: floors must be numbered 0, 1, ... without gaps, not %s" % (path, floors))
    for n in floors:
        for entry in ("cmap", "floor", "cameramap"):
            if entry not in d.floors[n]:
                raise UserError("%s: [floor %d] has no %s" % (path, n, {"cmap": "collision", "floor": "mesh",
                                                                         "cameramap": "cameras"}[entry]))
    groups = sorted(d.groups)
    if groups != list(range(len(groups))):
        raise UserError("%s: light groups must be numbered 0, 1, ... without gaps, not %s" % (path, groups))
    names = [o[0] for o in d.objects]
    for v in d.views:
        if v["picture"] is None or v["camera"] is None:
            raise UserError("%s: [view %s] needs a picture and a camera" % (path, v["name"]))
        _check_view_objects(path, v, names)
    views = [v["name"] for v in d.views]
    for n in floors:
        for name in d.camera_names.get(n, ()):
            if name not in views:
                raise UserError("%s: [floor %d] cameras names the view %s, but there is no [view %s]; "
                                "the views are %s" % (path, n, name, name, ", ".join(views) or "(none)"))
    for name, points in d.locators:
        if len(points) != len(floors):
            raise UserError("%s: locator %s has %d point(s) for %d floor(s)" % (path, name, len(points), len(floors)))
        for n, (x, y) in enumerate(points):
            if not (0.0 <= x <= 1.0 and 0.0 <= y <= 1.0):
                raise UserError("%s: locator %s: point (%g, %g) is outside floor %d; write X and Y "
                                "between 0 and 1 (0 0 is one corner of the floor, 1 1 the other)"
                                % (path, name, x, y, n))
    for name, cells in d.areas:
        if cells is None:
            raise UserError("%s: [area %s] has no mask" % (path, name))


def _check_view_objects(path, v, names):
    """A view places every [object] section's object, once each, in the sections' order."""
    placed = [o[0] for o in v["objects"]]
    if placed == names:
        return
    where = "%s: [view %s]" % (path, v["name"])
    for name in placed:
        if name not in names:
            raise UserError("%s places the object %s, but there is no [object %s]; add one before "
                            "the views (with its viewpoint and direction)" % (where, name, name))
    for name in names:
        if placed.count(name) != 1:
            what = "does not place" if name not in placed else "places more than once"
            raise UserError("%s %s the object %s; every view has one 'object %s DESCRIPTION' line"
                            % (where, what, name, name))
    raise UserError("%s places the objects in the order %s; write them in the order of the [object] "
                    "sections: %s" % (where, ", ".join(placed), ", ".join(names)))


def _view_entry(v):
    from kavtools.formats import texture
    rgba = texture.load_rgba(read_input(v["picture"], "picture"))
    textures, placed = [], []
    for _, obj, obj_textures, rect in v["objects"]:
        offset = len(textures)
        textures += obj_textures
        obj.images = [(r, [(t + offset, s, p) for t, s, p in patches]) for r, patches in obj.images]
        if rect is None:
            x, y = int(obj.position[0]), int(obj.position[1])
            r = obj.images[0][0] if obj.images else (0, 0, 0, 0)
            rect = (r[0] + x, r[1] + y, r[2] + x, r[3] + y)
        placed.append((obj, rect))
    return make_view(view.make_bkg(rgba), textures, placed, v["camera"])


def build(path):
    """The entries of the location described in `path`: [(name, bytes)]."""
    d = _parse(path)
    _check(d, path)
    entries = [("version.8", b"8"), ("soundbank", soundbank.write_bank(d.sounds)),
               ("soundbank3d", soundbank.write_bank(d.sounds3d, three_d=True))]
    if d.lod is not None:
        entries.append(("locationlod", d.lod))
    entries.append(("viewnames", make_viewnames([(v["name"], v["lights"]) for v in d.views])))
    entries.append(("objects", make_objects(d.objects)))
    groups = [d.groups[n] for n in sorted(d.groups)]
    entries.append(("parameters", make_parameters(len(d.floors), d.locators, groups)))
    if d.areas:
        entries.append(("activeareas", make_activeareas(d.areas)))
    for n, v in enumerate(d.views):
        entries.append(("view%02d" % n, _view_entry(v)))
    for n in sorted(d.floors):
        for entry in MAP_ENTRIES:
            if entry in d.floors[n]:
                entries.append(("%s%02d" % (entry, n), d.floors[n][entry]))
    taken = {name for name, _ in entries}
    for name, data in d.maps:
        if name in taken:
            raise UserError("%s: map %s is given twice" % (path, name))
        taken.add(name)
        entries.append((name, data))
    return entries


def make_archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


# --- dump ---

def _dump_entry(name, data):
    r = BinReader(data)
    low = name.lower()
    if low.startswith("version.") or low == "locationlod":
        return ["  %d byte(s)" % len(data)]
    if low in ("soundbank", "soundbank3d"):
        return ["  " + l for l in soundbank.dump_bank(data).splitlines()]
    if low == "viewnames":
        lines = []
        for _ in range(r.i32("count") if hasattr(r, "i32") else struct.unpack("<i", r.read(4, "count"))[0]):
            n = view.read_string(r)
            lines.append("  %s: light group %d" % (n, r.u16("light group")))
        return lines
    if low == "objects":
        lines = []
        for i in range(struct.unpack("<i", r.read(4, "count"))[0]):
            r.tag("ITM")
            n = view.read_string(r)
            vx, vy, dx, dy = struct.unpack("<4f", r.read(16, "object"))
            lines.append("  #%02d %s: viewpoint (%g, %g), direction (%g, %g)" % (i, n, vx, vy, dx, dy))
        return lines
    if low == "parameters":
        floors = r.u16("floor count")
        lines = ["  floors: %d" % floors]
        for _ in range(struct.unpack("<i", r.read(4, "locator count"))[0]):
            r.tag("L2D")
            n = view.read_string(r)
            pts = struct.unpack("<%df" % (2 * floors), r.read(8 * floors, "locator points"))
            lines.append("  locator %s: %s" % (n, " ".join("(%g, %g)" % pts[k:k + 2] for k in range(0, len(pts), 2))))
        for g in range(struct.unpack("<i", r.read(4, "light-group count"))[0]):
            count = struct.unpack("<i", r.read(4, "light count"))[0]
            lights = []
            for _ in range(count):
                r.tag("LIG")
                kind = r.u16("kind")
                n = view.read_string(r)
                v = struct.unpack("<7f", r.read(28, "light"))
                r.read(5, "light values")
                lights.append("%s %s at (%g, %g, %g) colour (%g, %g, %g)" % (
                    n, "point" if kind == 0 else "directional", *v[:6]))
            amb = struct.unpack("<3f", r.read(12, "ambient"))
            lines.append("  light group %d: ambient (%g, %g, %g)" % (g, *amb))
            lines += ["    " + l for l in lights]
        return lines
    if low == "activeareas":
        r.tag("ACT")
        lines = []
        for _ in range(r.u16("area count")):
            n = view.read_string(r)
            cells = location_maps.read_col(r)
            lines.append("  area %s: %dx%d, %d cell(s) set" % (n, cells.shape[1], cells.shape[0], int(cells.sum())))
        return lines
    if low.startswith("view"):
        b = view.read_bkg(data)
        r = BinReader(data)
        r.read(len(data) - b["trailing"], "background")
        textures = frm.read_frm(r)
        lines = ["  background %dx%d, %d texture(s)" % (b["width"], b["height"], len(textures))]
        for i in range(r.u32("object count")):
            obj = view.read_obj(r)
            anims = view.read_anm(r)
            r.tag("ITV")
            rect = struct.unpack("<4i", r.read(16, "rectangle"))
            lines.append("  object #%02d (%d, %d, %d, %d): %d image(s), %d animation(s)"
                         % (i, *rect, len(obj.images), len(anims)))
        m, fov = floor_camera.read_cam(r)
        lines.append("  camera eye (%g, %g, %g), fov %g" % (*floor_camera.eye_of(m), fov))
        return lines
    for entry, dumper in (("cmap", location_maps.dump_col), ("floor", floor_camera.dump_flo),
                          ("cameramap", location_maps.dump_cvm), ("colmap", location_maps.dump_clr),
                          ("shadowcol", location_maps.dump_clr), ("shadowalpha", location_maps.dump_clr),
                          ("soundvolume", location_maps.dump_clr)):
        if low.startswith(entry) and low[len(entry):].isdigit():
            return ["  " + l for l in dumper(data).splitlines()]
    return ["  %d byte(s), unknown entry" % len(data)]


def dump(path_or_bytes):
    data = load_bytes(path_or_bytes)
    lines = []
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for info in z.infolist():
            lines.append("%s (%d bytes)" % (info.filename, info.file_size))
            lines += _dump_entry(info.filename, z.read(info))
    return "\n".join(lines) + "\n"


def _cmd_location(args):
    write_output(args.output, make_archive(build(args.description)))
    return 0


def register(sub):
    p = sub.add_parser("location", help="write a location file (zip archive) from a text description")
    p.add_argument("description", help="the location description (sections [location], [object], "
                   "[view], [floor], [lights], [locator], [area])")
    p.add_argument("output", help="the location file to write")
    p.set_defaults(func=_cmd_location)


DUMPERS = {"loc": dump}
