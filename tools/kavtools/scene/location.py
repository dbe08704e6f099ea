"""A scene's location: everything the engine reads besides the pictures, made from the same
description the pictures were rendered from, then assembled by `kavtool location`.

- views: one per camera and time of day; the first time's views are named after their camera,
  the others CAMERA-TIME; a view's light group is its time's number;
- cameras: the CAM of each camera (a right-handed look-at with y up and the vertical field of
  view, as Blender's camera is built in blender_render.py);
- floors: the walkable polygons, triangulated with their heights; every floor's maps lie over
  the scene's bounds;
- collision map: the floor's polygons minus the footprints of the obstacles that stand on it,
  grown by their margin;
- camera-view map: each cell goes to the camera that sees it nearest to its picture's centre
  (or to the floor's `view`);
- colour, shadow-colour and shadow-alpha maps (one set per floor and time of day): the light a
  character's body gets there, from the sky and from each light the geometry does not block.
  Time t of floor f is entry number t * F + f (F floors): the first time's maps load with the
  location, the others by ChangeColorMap and its kin;
- sound-volume map: the volume of the floor's polygon under each cell;
- light groups: per time, the lights by name (suns as directional lights, at the share
  `character-light` of their colour; the others as point lights, which the engine keeps for
  the scripts), ambient 0: the rest of a character's light comes from the colour map;
- locators and areas: world points and polygons in map coordinates;
- the LOD model: the faces of every occluder in one static mesh, drawn into the depth buffer
  only, so that a character behind a pillar is hidden where the picture shows the pillar.
"""
import math
import os
import shlex
import tempfile

import numpy as np
from PIL import Image

from kavtools.formats import character, floor_camera, location as location_format, mesh, xfile
from kavtools.scene import geometry, render
from kavtools.userio import UserError

SAMPLE_HEIGHTS = (40.0, 100.0, 160.0)   # where a character's body takes its light
BODY = 0.5                              # a body's share of a light that falls on a floor
SKY_OPEN = 0.6                          # the share of the sky a body in the room sees
REFERENCE_SUN = 5.0                     # a sun of this strength is a full-colour light group
CHARACTER_HEIGHT = 180.0                # obstacles that high above a floor do not block it
STEP = 20.0                             # nor those that rise less than this above it


# --- the map rectangle ----------------------------------------------------------------------

def bounds(scene):
    if scene.bounds:
        return scene.bounds
    pts = [(p[0], p[2]) for f in scene.floors.values() for poly, _ in f.polygons for p in poly]
    xs, zs = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(zs), max(xs), max(zs)


def cell_centres(scene, size):
    """(x, z) arrays of the cell centres of a W x H map over the bounds: rows run along z."""
    x0, z0, x1, z1 = bounds(scene)
    w, h = size
    xs = x0 + (x1 - x0) * np.arange(w) / (w - 1)
    zs = z0 + (z1 - z0) * np.arange(h) / (h - 1)
    return np.meshgrid(xs, zs)


def to_map(scene, x, z):
    x0, z0, x1, z1 = bounds(scene)
    return (x - x0) / (x1 - x0), (z - z0) / (z1 - z0)


# --- floors ---------------------------------------------------------------------------------

def floor_triangles(floor):
    """(vertices, triangles) of a floor's polygons."""
    vertices, triangles = [], []
    for points, _ in floor.polygons:
        base = len(vertices)
        vertices += [tuple(p) for p in points]
        triangles += [(base + i, base + j, base + k)
                      for i, j, k in geometry.ear_clip([(p[0], p[2]) for p in points])]
    return vertices, triangles


def _in_triangles(x, z, vertices, triangles, values=None):
    """Per cell: inside any triangle (x-z), and the height there (NaN outside)."""
    inside = np.zeros(x.shape, bool)
    height = np.full(x.shape, np.nan)
    for tri in triangles:
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = (vertices[i] for i in tri)
        d = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz)
        if abs(d) < 1e-12:
            continue
        l1 = ((bz - cz) * (x - cx) + (cx - bx) * (z - cz)) / d
        l2 = ((cz - az) * (x - cx) + (ax - cx) * (z - cz)) / d
        l3 = 1 - l1 - l2
        hit = (l1 >= -1e-6) & (l2 >= -1e-6) & (l3 >= -1e-6)
        height[hit] = (l1 * ay + l2 * by + l3 * cy)[hit]
        inside |= hit
    return inside, height


def _polygon_mask(x, z, points):
    """Even-odd inside test of an x-z polygon, per cell; the edges count as inside."""
    vertices = [(p[0], 0.0, p[1]) for p in points]
    tris = geometry.ear_clip(list(points))
    return _in_triangles(x, z, vertices, tris)[0]


def _dilate(mask, radius_x, radius_z):
    if radius_x <= 0 and radius_z <= 0:
        return mask
    out = mask.copy()
    rx, rz = int(math.ceil(radius_x)), int(math.ceil(radius_z))
    h, w = mask.shape
    for dz in range(-rz, rz + 1):
        for dx in range(-rx, rx + 1):
            if (dx / max(radius_x, 1e-9)) ** 2 + (dz / max(radius_z, 1e-9)) ** 2 > 1:
                continue
            src = mask[max(0, -dz):h - max(0, dz), max(0, -dx):w - max(0, dx)]
            out[max(0, dz):h - max(0, -dz), max(0, dx):w - max(0, -dx)] |= src
    return out


def _footprint(scene, piece, x, z):
    """Cells under the piece (the x-z shadow of its faces)."""
    tris = geometry.triangles(geometry.piece_mesh(piece, scene))
    mask = np.zeros(x.shape, bool)
    for t in tris:
        mask |= _in_triangles(x, z, [tuple(v) for v in t], [(0, 1, 2)])[0]
    return mask, float(tris[:, :, 1].min()), float(tris[:, :, 1].max())


def collision(scene, floor, obstacles):
    """Walkable cells: on the floor, and not under an obstacle that stands higher than a step
    above the floor there and lower than a character's head."""
    x, z = cell_centres(scene, scene.map_size)
    vertices, tris = floor_triangles(floor)
    walkable, heights = _in_triangles(x, z, vertices, tris)
    x0, z0, x1, z1 = bounds(scene)
    w, h = scene.map_size
    for piece, (mask, bottom, top) in obstacles:
        grown = _dilate(mask, piece.obstacle * (w - 1) / (x1 - x0), piece.obstacle * (h - 1) / (z1 - z0))
        with np.errstate(invalid="ignore"):
            stands = (top > heights + STEP) & (bottom < heights + CHARACTER_HEIGHT)
        walkable &= ~(grown & stands)
    return walkable


def sound_volume(scene, floor):
    x, z = cell_centres(scene, scene.map_size)
    volume = np.ones(x.shape)
    for points, v in floor.polygons:
        inside = _polygon_mask(x, z, [(p[0], p[2]) for p in points])
        volume[inside] = v
    return volume


# --- cameras ---------------------------------------------------------------------------------

def camera_view(c):
    return floor_camera.look_at_rh(c.eye, c.target)


def project(c, points, size):
    """Pixel coordinates (x right, y down) and depth of world points (N, 3) in a camera's
    picture of `size`; the engine's projection: right-handed, vertical field of view."""
    view = np.array(camera_view(c))
    p = np.c_[np.asarray(points, float), np.ones(len(points))] @ view
    depth = -p[:, 2]
    f = 1.0 / math.tan(math.radians(c.fov) / 2)
    w, h = size
    with np.errstate(divide="ignore", invalid="ignore"):
        nx = p[:, 0] * f / (w / h) / depth
        ny = p[:, 1] * f / depth
    return np.c_[(nx + 1) / 2 * w, (1 - ny) / 2 * h], depth


def camera_map(scene, heights, floor=None):
    x, z = cell_centres(scene, scene.map_size)
    if floor is not None and floor.view is not None:
        names = [c.name for c in scene.cameras]
        return np.full(x.shape, names.index(floor.view), np.uint8)
    y = np.where(np.isnan(heights), 0.0, heights)
    points = np.c_[x.ravel(), y.ravel(), z.ravel()]
    w, h = scene.size
    best = np.full(len(points), np.inf)
    index = np.zeros(len(points), np.uint8)
    for n, c in enumerate(scene.cameras):
        pixels, depth = project(c, points, scene.size)
        off = np.maximum(np.abs(pixels[:, 0] / w * 2 - 1), np.abs(pixels[:, 1] / h * 2 - 1))
        off = np.where((depth > 0) & (off <= 1), off, 2 + off)
        better = off < best
        best[better], index[better] = off[better], n
    return index.reshape(x.shape)


# --- light ------------------------------------------------------------------------------------

def blocked(origins, directions, limits, tris, chunk=96):
    """Per ray: does a triangle lie between its origin and `limits` along it (Moller-Trumbore,
    every ray against every triangle, in chunks)."""
    hit = np.zeros(len(origins), bool)
    for start in range(0, len(tris), chunk):
        t = tris[start:start + chunk]
        v0, e1, e2 = t[:, 0], t[:, 1] - t[:, 0], t[:, 2] - t[:, 0]
        pvec = np.cross(directions[:, None, :], e2[None])
        det = np.einsum("rtk,tk->rt", pvec, e1)
        ok = np.abs(det) > 1e-9
        inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
        tvec = origins[:, None, :] - v0[None]
        u = np.einsum("rtk,rtk->rt", tvec, pvec) * inv
        qvec = np.cross(tvec, e1[None])
        v = np.einsum("rk,rtk->rt", directions, qvec) * inv
        dist = np.einsum("tk,rtk->rt", e2, qvec) * inv
        hit |= (ok & (u >= 0) & (v >= 0) & (u + v <= 1) & (dist > 1e-3)
                & (dist < limits[:, None])).any(axis=1)
    return hit


def _srgb(linear):
    linear = np.clip(linear, 0, 1)
    return np.where(linear <= 0.0031308, linear * 12.92, 1.055 * np.power(linear, 1 / 2.4) - 0.055)


def light_at(scene, t, points, tris):
    """(sky, direct) linear RGB light on a body at each point (N, 3), averaged over its height:
    what a white surface there would show."""
    n = len(points)
    sky = np.tile(np.asarray(t.ambient, float) * SKY_OPEN, (n, 1))
    direct = np.zeros((n, 3))
    samples = [points + np.array([0.0, hgt, 0.0]) for hgt in SAMPLE_HEIGHTS]
    for light in t.lights:
        v = light.values
        total = np.zeros(n)
        for p in samples:
            if light.kind == "sun":
                d = -np.asarray(v[0:3], float) / np.linalg.norm(v[0:3])
                dirs = np.tile(d, (n, 1))
                strength = np.full(n, v[6])
                limits = np.full(n, 1e6)
            else:
                pos = np.asarray(v[0:3], float)
                to = pos - p
                dist = np.linalg.norm(to, axis=1)
                dirs = to / np.maximum(dist, 1e-6)[:, None]
                power = v[6] if light.kind == "point" else v[9]
                metres = np.maximum(dist / 100.0, 0.05)
                strength = power / (4 * math.pi * metres ** 2)
                if light.kind in ("spot", "area"):
                    axis = np.subtract(v[3:6], v[0:3])
                    axis = axis / np.linalg.norm(axis)
                    cos = -(dirs @ axis)
                    if light.kind == "spot":
                        edge = math.cos(math.radians(v[10]) / 2)
                        inner = math.cos(math.radians(v[10]) / 2 * 0.8)
                        strength = strength * np.clip((cos - edge) / max(inner - edge, 1e-6), 0, 1)
                    else:
                        strength = strength * np.clip(cos, 0, 1)
                limits = dist
            total += np.where(blocked(p, dirs, limits, tris), 0.0, strength)
        colour = np.asarray(v[3:6] if light.kind in ("sun", "point") else v[6:9], float)
        direct += (total / len(samples))[:, None] * colour * BODY / math.pi
    return sky, direct


def light_maps(scene, floor, t, tris):
    """(colour RGB, shadow colour RGB, shadow alpha) byte arrays of one floor at one time."""
    x, z = cell_centres(scene, scene.lightmap_size)
    vertices, triangles = floor_triangles(floor)
    inside, heights = _in_triangles(x, z, vertices, triangles)
    y = np.where(inside, heights, min(v[1] for v in vertices))
    points = np.c_[x.ravel(), y.ravel(), z.ravel()]
    sky, direct = light_at(scene, t, points, tris)
    colour = _srgb(sky + direct) * (1 - scene.character_light)
    shade = _srgb(sky) * 0.5
    lit = direct.sum(axis=1) / np.maximum((sky + direct).sum(axis=1), 1e-6)
    alpha = 0.2 + 0.6 * lit
    shape = x.shape + (3,)
    as_bytes = lambda a: np.round(np.clip(a, 0, 1) * 255).astype(np.uint8)
    return as_bytes(colour.reshape(shape)), as_bytes(shade.reshape(shape)), as_bytes(alpha.reshape(x.shape))


def light_group(scene, t):
    lights = []
    for l in t.lights:
        v = l.values
        if l.kind == "sun":
            share = scene.character_light * min(1.0, v[6] / REFERENCE_SUN)
            d = np.asarray(v[0:3], float) / np.linalg.norm(v[0:3])
            lights.append((1, l.name, tuple(d), tuple(c * share for c in v[3:6])))
        else:
            colour = v[3:6] if l.kind == "point" else v[6:9]
            lights.append((0, l.name, tuple(v[0:3]), tuple(colour)))
    return lights


# --- the LOD model ----------------------------------------------------------------------------

def lod_model(scene):
    """A CHR of the occluders' faces (one static mesh), or None without occluders."""
    occluders = [p for p in scene.pieces if p.occluder]
    if not occluders:
        return None
    tris = np.concatenate([geometry.triangles(geometry.piece_mesh(p, scene)) for p in occluders])
    positions = [tuple(round(float(c), 4) for c in v) for t in tris for v in t]
    faces = [[3 * k, 3 * k + 1, 3 * k + 2] for k in range(len(tris))]
    normals = []
    for t in tris:
        n = np.cross(t[1] - t[0], t[2] - t[0])
        n = n / max(np.linalg.norm(n), 1e-9)
        normals += [tuple(float(c) for c in n)] * 3
    scene_json = {"frames": [{"name": "Occluders", "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
                              "meshes": [{"name": "Occluders", "positions": positions, "faces": faces,
                                          "normals": normals, "normal_faces": faces,
                                          "uvs": [(0.0, 0.0)] * len(positions),
                                          "face_materials": [0] * len(faces),
                                          "materials": [{"name": "Occluder", "color": [1, 1, 1, 1],
                                                         "power": 1, "specular": [0, 0, 0],
                                                         "emissive": [0, 0, 0]}]}]}]}
    msh = mesh.make_msh(xfile.write_x(scene_json), None, False)
    lo, hi = tris.reshape(-1, 3).min(axis=0), tris.reshape(-1, 3).max(axis=0)
    return character.make_chr(character.Character(5, [], [], msh, (0.0, 0.0), tuple(float(v) for v in hi - lo)))


# --- hotspots ---------------------------------------------------------------------------------

def _crop(picture):
    """(cropped RGBA image, left, top) of a hotspot picture; None where it shows nothing."""
    image = Image.open(picture).convert("RGBA")
    box = image.getchannel("A").point(lambda a: 255 if a >= 2 else 0).getbbox()
    if box is None:
        return None
    return image.crop(box), box[0], box[1]


def _hotspot_description(folder, piece, picture, stem):
    lines = []
    cropped = _crop(picture)
    if cropped is None:
        lines += ["image shown 0 0 1 1"]         # out of this view: an image without patches
    else:
        image, left, top = cropped
        name = stem + ".png"
        image.save(os.path.join(folder, name))
        lines += ["picture shown %s %d %d" % (shlex.quote(name), left, top)]
    lines += ["image hidden 0 0 0 0"]
    animations = piece.animations or ["animation still 1", "frame shown"]
    lines += animations
    path = os.path.join(folder, stem + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


# --- the whole location -------------------------------------------------------------------------

def _save(folder, name, array, mode):
    Image.fromarray(array, mode).save(os.path.join(folder, name))
    return name


def write_sources(scene, folder):
    """Writes the location's description and its files into `folder`; returns its path."""
    render.check_current(scene)
    renders = render.folder_of(scene)
    q = shlex.quote
    floors = [scene.floors[n] for n in sorted(scene.floors)]
    count = len(floors)
    hotspots = [p for p in scene.pieces if p.hotspot]
    lines = ["# Made by kavtool scene from %s" % os.path.basename(scene.path), "[location]"]
    if scene.sounds:
        lines.append("sound " + " ".join(q(scene.file(s)) for s in scene.sounds))
    lod = lod_model(scene)
    if lod is not None:
        with open(os.path.join(folder, "lod.chr"), "wb") as f:
            f.write(lod)
        lines.append("lod lod.chr")
    tris = np.concatenate([geometry.triangles(geometry.piece_mesh(p, scene))
                           for p in scene.pieces if not p.hotspot] or [np.zeros((0, 3, 3))])
    for tn, t in enumerate(scene.times[1:], 1):
        for f in floors:
            colour, shade, alpha = light_maps(scene, f, t, tris)
            number = tn * count + f.number
            for kind, array, mode in (("colors", colour, "RGB"), ("shadowcolor", shade, "RGB"),
                                      ("shadowalpha", alpha, "L")):
                name = _save(folder, "%s-%s-%d.png" % (kind, t.name, f.number), array, mode)
                lines.append("map %s %d %s" % (kind, number, name))
    for p in hotspots:
        vx, vz = to_map(scene, *(p.viewpoint or (0.0, 0.0)))
        lines += ["", "[object %s]" % p.name, "viewpoint %.6g %.6g" % (vx, vz),
                  "direction %g %g" % tuple(p.direction)]
    for tn, t in enumerate(scene.times):
        for c in scene.cameras:
            view = c.name if tn == 0 else "%s-%s" % (c.name, t.name)
            lines += ["", "[view %s]" % view,
                      "picture %s" % q(os.path.join(renders, render.background_name(c.name, t.name))),
                      "camera %s %s %g" % (" ".join("%.9g" % v for v in c.eye),
                                           " ".join("%.9g" % v for v in c.target), c.fov),
                      "lights %d" % tn]
            for p in hotspots:
                picture = os.path.join(renders, render.hotspot_name(c.name, t.name, p.name))
                desc = _hotspot_description(folder, p, picture, "%s-%s" % (view, p.name))
                lines.append("object %s %s" % (q(p.name), q(os.path.basename(desc))))
    obstacles = [(p, _footprint(scene, p, *cell_centres(scene, scene.map_size)))
                 for p in scene.pieces if p.obstacle is not None]
    x0, z0, x1, z1 = bounds(scene)
    for f in floors:
        vertices, triangles = floor_triangles(f)
        low, high = min(v[1] for v in vertices), max(v[1] for v in vertices)
        obj = ["v %.6g %.6g %.6g" % v for v in vertices] + ["f %d %d %d" % tuple(i + 1 for i in t) for t in triangles]
        with open(os.path.join(folder, "floor%d.obj" % f.number), "w") as out:
            out.write("\n".join(obj) + "\n")
        walk = collision(scene, f, obstacles)
        x, z = cell_centres(scene, scene.map_size)
        _, heights = _in_triangles(x, z, vertices, triangles)
        cams = camera_map(scene, heights, f)
        volume = np.round(sound_volume(scene, f) * 255).astype(np.uint8)
        colour, shade, alpha = light_maps(scene, f, scene.times[0], tris)
        n = f.number
        lines += ["", "[floor %d]" % n, "mesh floor%d.obj %g %g %g %g %g %g" % (n, x0, low, z0, x1, high, z1),
                  "collision " + _save(folder, "walk%d.png" % n, (walk * 255).astype(np.uint8), "L"),
                  "cameras %s %s" % (_save(folder, "cams%d.png" % n, cams, "L"),
                                     " ".join(q(c.name) for c in scene.cameras)),
                  "colors " + _save(folder, "colors-%s-%d.png" % (scene.times[0].name, n), colour, "RGB"),
                  "shadowcolor " + _save(folder, "shadowcolor-%s-%d.png" % (scene.times[0].name, n), shade, "RGB"),
                  "shadowalpha " + _save(folder, "shadowalpha-%s-%d.png" % (scene.times[0].name, n), alpha, "L"),
                  "soundvolume " + _save(folder, "soundvolume%d.png" % n, volume, "L")]
    for tn, t in enumerate(scene.times):
        lines += ["", "[lights %d]" % tn, "ambient 0 0 0"]
        lines += ["light %d %s %s" % (kind, q(name), " ".join("%.6g" % c for c in tuple(v) + tuple(rgb)))
                  for kind, name, v, rgb in light_group(scene, t)]
    for name, points in scene.locators:
        pts = points if len(points) == count else points * count
        lines += ["", "[locator %s]" % name,
                  "points " + " ".join("%.6g %.6g" % to_map(scene, p[0], p[2]) for p in pts)]
    x, z = cell_centres(scene, scene.map_size)
    for name, points in scene.areas:
        mask = _polygon_mask(x, z, points)
        lines += ["", "[area %s]" % name, "mask " + _save(folder, "area-%s.png" % name,
                                                          (mask * 255).astype(np.uint8), "L")]
    path = os.path.join(folder, "location.txt")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def make_location(scene, keep=None):
    """The location archive's bytes; `keep` is a folder that keeps the sources."""
    if keep:
        os.makedirs(keep, exist_ok=True)
        return location_format.make_archive(location_format.build(write_sources(scene, keep)))
    with tempfile.TemporaryDirectory(prefix="kavtool-scene-") as tmp:
        return location_format.make_archive(location_format.build(write_sources(scene, tmp)))
