"""The shapes of a scene as polygon meshes, in world coordinates: what Blender renders, what
the shadows of the colour maps are cast by and what the LOD model hides characters with are
the same faces.

A mesh is {"positions": [(x, y, z)], "faces": [(i, j, k, ...)], "uvs": [per face, per corner
(u, v)], "smooth": [per face bool]}; faces are wound counter-clockwise seen from outside.
"""
import base64
import json
import math
import os
import struct

import numpy as np

from kavtools.userio import UserError, read_input

UV_UNIT = 100.0       # a texture repeats REPEAT times per this many world units


def _empty():
    return {"positions": [], "faces": [], "uvs": [], "smooth": [], "materials": []}


def _add_face(mesh, points, uvs, smooth=False):
    base = len(mesh["positions"])
    mesh["positions"] += [tuple(float(c) for c in p) for p in points]
    mesh["faces"].append(tuple(range(base, base + len(points))))
    mesh["uvs"].append([tuple(uv) for uv in uvs])
    mesh["smooth"].append(smooth)


def _planar_uvs(points, normal):
    """Texture coordinates of a face: its two world axes most across the normal."""
    a, b = ((2, 1), (0, 2), (0, 1))[int(np.argmax(np.abs(normal)))]
    return [(p[a] / UV_UNIT, p[b] / UV_UNIT) for p in points]


def _quad(mesh, points):
    n = np.cross(np.subtract(points[1], points[0]), np.subtract(points[2], points[0]))
    _add_face(mesh, points, _planar_uvs(points, n))


def box(x0, y0, z0, x1, y1, z1):
    x0, x1 = sorted((x0, x1))
    y0, y1 = sorted((y0, y1))
    z0, z1 = sorted((z0, z1))
    m = _empty()
    for face in (((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)),     # +z
                 ((x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)),     # -z
                 ((x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)),     # +x
                 ((x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)),     # -x
                 ((x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)),     # +y
                 ((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1))):    # -y
        _quad(m, face)
    return m


def plane(x0, z0, x1, z1, y):
    x0, x1 = sorted((x0, x1))
    z0, z1 = sorted((z0, z1))
    m = _empty()
    _quad(m, ((x0, y, z1), (x1, y, z1), (x1, y, z0), (x0, y, z0)))
    return m


def _ccw(points):
    """The x-z polygon counter-clockwise seen from above (+y): positive area in (z, x)."""
    area = sum(a[1] * b[0] - b[1] * a[0] for a, b in zip(points, points[1:] + points[:1]))
    return list(points) if area > 0 else list(reversed(points))


def extrude(y0, y1, outline):
    y0, y1 = sorted((y0, y1))
    pts = _ccw([tuple(p) for p in outline])
    m = _empty()
    top = [(x, y1, z) for x, z in pts]
    _add_face(m, top, [(x / UV_UNIT, z / UV_UNIT) for x, z in pts])
    bottom = [(x, y0, z) for x, z in reversed(pts)]
    _add_face(m, bottom, [(p[0] / UV_UNIT, p[2] / UV_UNIT) for p in bottom])
    along = 0.0
    for (ax, az), (bx, bz) in zip(pts, pts[1:] + pts[:1]):
        length = math.hypot(bx - ax, bz - az)
        u0, u1 = along / UV_UNIT, (along + length) / UV_UNIT
        along += length
        _add_face(m, [(ax, y0, az), (bx, y0, bz), (bx, y1, bz), (ax, y1, az)],
                  [(u0, y0 / UV_UNIT), (u1, y0 / UV_UNIT), (u1, y1 / UV_UNIT), (u0, y1 / UV_UNIT)])
    return m


def cylinder(x, z, y0, y1, radius, segments):
    y0, y1 = sorted((y0, y1))
    ring = [(x + radius * math.cos(2 * math.pi * k / segments),
             z - radius * math.sin(2 * math.pi * k / segments)) for k in range(segments)]
    m = extrude(y0, y1, ring)
    m["smooth"][2:] = [True] * segments        # the sides are round, the caps flat
    return m


# --- imported meshes ----------------------------------------------------------------------

def read_obj(path):
    """Faces of a Wavefront OBJ file: v, vt and f lines (the rest is ignored)."""
    text = read_input(path, "mesh").decode("utf-8", "replace")
    positions, texcoords, m = [], [], _empty()
    for number, line in enumerate(text.splitlines(), 1):
        parts = line.split()
        try:
            if not parts:
                continue
            if parts[0] == "v":
                positions.append(tuple(float(p) for p in parts[1:4]))
                if len(positions[-1]) != 3:
                    raise ValueError("a vertex needs x, y and z")
            elif parts[0] == "vt":
                texcoords.append(tuple(float(p) for p in (parts[1:3] + ["0"])[:2]))
            elif parts[0] == "f":
                corners, uvs = [], []
                for p in parts[1:]:
                    fields = p.split("/")
                    i = int(fields[0])
                    corners.append(positions[i - 1 if i > 0 else len(positions) + i])
                    t = int(fields[1]) if len(fields) > 1 and fields[1] else None
                    uvs.append(texcoords[t - 1 if t > 0 else len(texcoords) + t] if t else None)
                if len(corners) < 3:
                    raise ValueError("a face needs three vertices")
                if any(uv is None for uv in uvs):
                    n = np.cross(np.subtract(corners[1], corners[0]), np.subtract(corners[2], corners[0]))
                    uvs = _planar_uvs(corners, n)
                _add_face(m, corners, uvs, smooth=True)
        except (ValueError, IndexError) as e:
            raise UserError("%s:%d: %s" % (path, number, e or "a face names a vertex that does not exist"))
    if not m["faces"]:
        raise UserError("%s: the mesh has no faces" % path)
    return m


_GLTF_TYPES = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
_GLTF_SIZES = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}


def _gltf_document(path):
    data = read_input(path, "mesh")
    if path.lower().endswith(".glb"):
        if data[:4] != b"glTF" or len(data) < 20:
            raise UserError("%s: not a binary glTF file" % path)
        length, kind = struct.unpack_from("<I4s", data, 12)
        document = json.loads(data[20:20 + length])
        start = 20 + length
        binary = data[start + 8:start + 8 + struct.unpack_from("<I", data, start)[0]] \
            if len(data) >= start + 8 else b""
        return document, binary
    try:
        return json.loads(data.decode("utf-8")), None
    except (UnicodeDecodeError, ValueError) as e:
        raise UserError("%s: not a glTF file (%s)" % (path, e))


def _gltf_buffer(path, document, binary, index):
    buffer = document["buffers"][index]
    uri = buffer.get("uri")
    if uri is None:
        return binary or b""
    if uri.startswith("data:"):
        return base64.b64decode(uri.split(",", 1)[1])
    return read_input(os.path.join(os.path.dirname(path), uri), "glTF buffer")


def _gltf_accessor(path, document, binary, index):
    acc = document["accessors"][index]
    view = document["bufferViews"][acc["bufferView"]]
    data = _gltf_buffer(path, document, binary, view["buffer"])
    code, size = _GLTF_TYPES[acc["componentType"]], _GLTF_SIZES[acc["type"]]
    item = struct.calcsize("<" + code) * size
    stride = view.get("byteStride") or item
    start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
    count = acc["count"]
    if start + stride * (count - 1) + item > len(data):
        raise UserError("%s: accessor %d runs past its buffer" % (path, index))
    return [struct.unpack_from("<%d%s" % (size, code), data, start + k * stride) for k in range(count)]


def _node_matrix(node):
    if "matrix" in node:
        return np.array(node["matrix"], float).reshape(4, 4).T
    t = node.get("translation", [0, 0, 0])
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    s = node.get("scale", [1, 1, 1])
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = r * np.asarray(s, float)
    m[:3, 3] = t
    return m


def read_gltf(path):
    """Triangles of every mesh a glTF scene places, with the nodes' transforms."""
    document, binary = _gltf_document(path)
    m = _empty()
    try:
        nodes = document.get("nodes", [])
        scene = document.get("scenes", [{"nodes": list(range(len(nodes)))}])[document.get("scene", 0)]
        stack = [(i, np.eye(4)) for i in scene.get("nodes", [])]
        while stack:
            index, parent = stack.pop()
            node = nodes[index]
            matrix = parent @ _node_matrix(node)
            stack += [(c, matrix) for c in node.get("children", [])]
            if "mesh" not in node:
                continue
            for prim in document["meshes"][node["mesh"]]["primitives"]:
                if prim.get("mode", 4) != 4:
                    continue
                attrs = prim["attributes"]
                pos = np.array(_gltf_accessor(path, document, binary, attrs["POSITION"]), float)
                pos = (np.c_[pos, np.ones(len(pos))] @ matrix.T)[:, :3]
                uv = _gltf_accessor(path, document, binary, attrs["TEXCOORD_0"]) \
                    if "TEXCOORD_0" in attrs else None
                idx = [i[0] for i in _gltf_accessor(path, document, binary, prim["indices"])] \
                    if "indices" in prim else list(range(len(pos)))
                for k in range(0, len(idx) - 2, 3):
                    tri = idx[k:k + 3]
                    corners = [tuple(pos[i]) for i in tri]
                    uvs = [(uv[i][0], 1 - uv[i][1]) for i in tri] if uv else _planar_uvs(
                        corners, np.cross(np.subtract(corners[1], corners[0]),
                                          np.subtract(corners[2], corners[0])))
                    _add_face(m, corners, uvs, smooth=True)
    except (KeyError, IndexError, TypeError, struct.error) as e:
        raise UserError("%s: damaged glTF file (%s)" % (path, e))
    if not m["faces"]:
        raise UserError("%s: the mesh has no triangles" % path)
    return m


def imported(shape, path):
    m = read_gltf(path) if path.lower().endswith((".gltf", ".glb")) else read_obj(path)
    c, s = math.cos(math.radians(shape.turn)), math.sin(math.radians(shape.turn))
    m["positions"] = [(shape.at[0] + shape.scale * (x * c + z * s), shape.at[1] + shape.scale * y,
                       shape.at[2] + shape.scale * (-x * s + z * c)) for x, y, z in m["positions"]]
    return m


# --- whole pieces ---------------------------------------------------------------------------

def shape_mesh(shape, scene):
    v = shape.values
    if shape.kind == "box":
        return box(*v)
    if shape.kind == "plane":
        return plane(*v)
    if shape.kind == "cylinder":
        return cylinder(*v)
    if shape.kind == "extrude":
        return extrude(*v)
    return imported(shape, scene.file(shape.file))



def merge(meshes):
    out = _empty()
    for m in meshes:
        base = len(out["positions"])
        out["positions"] += m["positions"]
        out["faces"] += [tuple(i + base for i in f) for f in m["faces"]]
        out["uvs"] += m["uvs"]
        out["smooth"] += m["smooth"]
        out["materials"] += m["materials"]
    return out


def piece_mesh(piece, scene):
    """The piece's faces; "materials" names each face's material."""
    meshes = []
    for s in piece.shapes:
        m = shape_mesh(s, scene)
        m["materials"] = [s.material] * len(m["faces"])
        meshes.append(m)
    return merge(meshes)


# --- triangles ------------------------------------------------------------------------------

def _inside(p, a, b, c):
    def side(u, v, w):
        return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0])
    d1, d2, d3 = side(a, b, p), side(b, c, p), side(c, a, p)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def ear_clip(points2d):
    """Triangles (index triples) of a simple polygon, any winding, convex or not."""
    n = len(points2d)
    area = sum(points2d[i][0] * points2d[(i + 1) % n][1] - points2d[(i + 1) % n][0] * points2d[i][1]
               for i in range(n))
    order = list(range(n)) if area >= 0 else list(reversed(range(n)))
    triangles = []
    guard = 0
    while len(order) > 3 and guard < n * n:
        guard += 1
        for k in range(len(order)):
            i, j, l = order[k - 1], order[k], order[(k + 1) % len(order)]
            a, b, c = points2d[i], points2d[j], points2d[l]
            if (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) <= 0:
                continue
            if any(_inside(points2d[m], a, b, c) for m in order if m not in (i, j, l)):
                continue
            triangles.append((i, j, l))
            order.pop(k)
            break
        else:
            break
    if len(order) == 3:
        triangles.append(tuple(order))
    elif len(order) > 3:                 # not simple: a fan keeps what is left
        triangles += [(order[0], order[k], order[k + 1]) for k in range(1, len(order) - 1)]
    # Back to the polygon's own winding.
    return triangles if area >= 0 else [(i, l, j) for i, j, l in triangles]


def triangles(mesh):
    """An (N, 3, 3) array of the mesh's triangles."""
    pos = mesh["positions"]
    out = []
    for face in mesh["faces"]:
        pts = [pos[i] for i in face]
        if len(pts) == 3:
            out.append(pts)
            continue
        n = np.cross(np.subtract(pts[1], pts[0]), np.subtract(pts[2], pts[0]))
        for k in range(2, len(pts)):        # Newell's normal of the whole face
            n = n + np.cross(np.subtract(pts[k - 1], pts[0]), np.subtract(pts[k], pts[0]))
        axis = int(np.argmax(np.abs(n)))
        a, b = [c for c in range(3) if c != axis]
        flat = [(p[a], p[b]) for p in pts]
        out += [[pts[i], pts[j], pts[k]] for i, j, k in ear_clip(flat)]
    return np.array(out, float).reshape(-1, 3, 3)
