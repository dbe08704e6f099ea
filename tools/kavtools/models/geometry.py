"""Building blocks of the procedural models: small vector and quaternion helpers and a mesh
builder that makes tubes (rings along an axis, capped) and boxes with normals, texture
coordinates, materials and per-vertex bone weights.

Space: y up, the model faces +z, right-handed (+x is the model's left). Triangles are wound
counter-clockwise seen from outside (their right-hand normal points out); texture v grows
downwards from the picture's top edge.
"""
import math

WEIGHT_STEPS = 64       # weights are multiples of 1/64: exact in 32-bit floats and in 6 decimals
MAX_INFLUENCES = 3


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalize(a):
    n = math.sqrt(dot(a, a))
    return (0.0, 0.0, 0.0) if n == 0 else (a[0] / n, a[1] / n, a[2] / n)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# ---- quaternions (w, x, y, z), textbook sense: q rotates column vectors ---------------------

def quat_axis(axis, degrees):
    ax = normalize(axis)
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (math.cos(h), ax[0] * s, ax[1] * s, ax[2] * s)


def quat_mul(a, b):
    """a * b: rotate by b, then by a."""
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz,
            aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw)


def quat_euler(pitch=0.0, yaw=0.0, roll=0.0):
    """Roll about z, then pitch about x, then yaw about y (degrees). Positive pitch turns +y
    towards +z (a hanging limb swings back), positive yaw turns +z towards +x (the model turns
    to its left), positive roll turns +x towards +y."""
    return quat_mul(quat_axis((0, 1, 0), yaw),
                    quat_mul(quat_axis((1, 0, 0), pitch), quat_axis((0, 0, 1), roll)))


def quat_rotate(q, v):
    p = (0.0,) + tuple(v)
    w, x, y, z = quat_mul(quat_mul(q, p), (q[0], -q[1], -q[2], -q[3]))
    return (x, y, z)


def x_rotation_key(q):
    """The value an X file stores for a local rotation q: the row-vector matrix built from the
    stored (w, x, y, z) by the textbook formula turns by the conjugate, so the conjugate is
    stored (w first). Keeps w non-negative so equal rotations give equal keys."""
    w, x, y, z = q
    if w < 0:
        w, x, y, z = -w, -x, -y, -z
    return [w, -x, -y, -z]


def translation_matrix(t):
    return [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, t[0], t[1], t[2], 1.0]


def round_vec(v, digits=6):
    out = []
    for x in v:
        r = round(x, digits)
        out.append(0.0 if r == 0 else r)
    return out


# ---- weights ---------------------------------------------------------------------------------

def quantize_weights(weights):
    """{bone: weight} -> {bone: weight}, at most MAX_INFLUENCES bones, each weight a multiple
    of 1/64 above 0, summing to exactly 1 (largest remainders get the spare steps)."""
    items = sorted(((w, b) for b, w in weights.items() if w > 0), key=lambda e: (-e[0], e[1]))
    items = items[:MAX_INFLUENCES]
    total = sum(w for w, _ in items)
    if total <= 0:
        raise ValueError("a vertex without weights")
    raw = [(w / total * WEIGHT_STEPS, b) for w, b in items]
    steps = {b: int(math.floor(x)) for x, b in raw}
    spare = WEIGHT_STEPS - sum(steps.values())
    remainders = sorted(((x - math.floor(x), b) for x, b in raw), key=lambda e: (-e[0], e[1]))
    for _, b in remainders[:spare]:
        steps[b] += 1
    return {b: s / WEIGHT_STEPS for b, s in steps.items() if s > 0}


def blend_weights(a, b, t):
    out = {}
    for k, w in a.items():
        out[k] = out.get(k, 0.0) + w * (1 - t)
    for k, w in b.items():
        out[k] = out.get(k, 0.0) + w * t
    return out


# ---- the mesh builder ------------------------------------------------------------------------

class Ring:
    """One cross-section of a tube: centre, radii along the tube's two side axes, the bone
    weights of its vertices (a dict, or a function of the vertex's side position (-1..1 along
    the first side axis) returning one) and its texture v."""

    def __init__(self, centre, rx, rz, weights, v=None):
        self.centre = tuple(centre)
        self.rx, self.rz = rx, rz
        self.weights = weights
        self.v = v

    def weights_at(self, side):
        return self.weights(side) if callable(self.weights) else self.weights


class MeshBuilder:
    def __init__(self, name):
        self.name = name
        self.positions, self.normals, self.uvs, self.weights = [], [], [], []
        self.faces, self.face_materials = [], []

    def vertex(self, p, n, uv, weights):
        self.positions.append(tuple(p))
        self.normals.append(normalize(n))
        self.uvs.append(tuple(uv))
        self.weights.append(quantize_weights(weights))
        return len(self.positions) - 1

    def triangle(self, a, b, c, material, outward):
        """Adds a triangle wound so that its normal points along `outward`."""
        pa, pb, pc = self.positions[a], self.positions[b], self.positions[c]
        if dot(cross(sub(pb, pa), sub(pc, pa)), outward) < 0:
            b, c = c, b
        self.faces.append((a, b, c))
        self.face_materials.append(material)

    def tube(self, rings, sides, material, uv_rect, axis_side=(1, 0, 0), caps=(True, True),
             seg_materials=None, start_angle=-90.0):
        """Rings along a path; ring vertices at angle phi lie at centre + rx cos(phi) * side
        + rz sin(phi) * (side x axis). `uv_rect` = (u0, v0, u1, v1): u follows phi from
        `start_angle` once around, v follows the rings (a ring's own v if it has one, else
        evenly from v1 at the first ring to v0 at the last)."""
        u0, v0, u1, v1 = uv_rect
        count = len(rings)
        index, axes, radial = [], [], []
        for i, ring in enumerate(rings):
            prev, after = rings[max(i - 1, 0)], rings[min(i + 1, count - 1)]
            axis = normalize(sub(after.centre, prev.centre))
            side = normalize(sub(axis_side, scale(axis, dot(axis_side, axis))))
            other = cross(side, axis)
            # The profile's slope (height along the axis against the change of radius) tilts
            # the normals: a ring where the tube narrows faces partly along the axis.
            rise = dot(sub(after.centre, prev.centre), axis)
            widen = (after.rx + after.rz - prev.rx - prev.rz) / 2
            v = ring.v if ring.v is not None else v1 + (v0 - v1) * i / (count - 1)
            row, dirs = [], []
            for j in range(sides + 1):
                phi = math.radians(start_angle + 360.0 * j / sides)
                c, s = math.cos(phi), math.sin(phi)
                offset = add(scale(side, ring.rx * c), scale(other, ring.rz * s))
                flat = normalize(add(scale(side, c / max(ring.rx, 1e-6)),
                                     scale(other, s / max(ring.rz, 1e-6))))
                normal = add(scale(flat, rise), scale(axis, -widen))
                if dot(normal, normal) < 1e-12:
                    normal = flat
                p = add(ring.centre, offset)
                row.append(self.vertex(p, normal, (u0 + (u1 - u0) * j / sides, v),
                                       ring.weights_at(round(c, 6))))
                dirs.append(flat)
            index.append(row)
            axes.append(axis)
            radial.append(dirs)
        for i in range(count - 1):
            mat = seg_materials[i] if seg_materials else material
            axis = normalize(add(axes[i], axes[i + 1]))
            rise = dot(sub(rings[i + 1].centre, rings[i].centre), axis)
            widen = (rings[i + 1].rx + rings[i + 1].rz - rings[i].rx - rings[i].rz) / 2
            for j in range(sides):
                a, b = index[i][j], index[i][j + 1]
                c, d = index[i + 1][j + 1], index[i + 1][j]
                flat = normalize(add(add(radial[i][j], radial[i][j + 1]),
                                     add(radial[i + 1][j], radial[i + 1][j + 1])))
                out = add(scale(flat, rise), scale(axis, -widen))
                self.triangle(a, b, c, mat, out)
                self.triangle(a, c, d, mat, out)
        for end, ring_i in ((0, 0), (1, count - 1)):
            if not caps[end]:
                continue
            ring = rings[ring_i]
            if ring.rx <= 0 or ring.rz <= 0:
                continue
            outward = axes[ring_i] if end else scale(axes[ring_i], -1)
            mat = (seg_materials[0] if end == 0 else seg_materials[-1]) if seg_materials \
                else material
            v = self.uvs[index[ring_i][0]][1]
            centre = self.vertex(ring.centre, outward, ((u0 + u1) / 2, v), ring.weights_at(0.0))
            rim = []
            for j in range(sides):
                src = index[ring_i][j]
                rim.append(self.vertex(self.positions[src], outward, self.uvs[src],
                                       self.weights[src]))
            for j in range(sides):
                self.triangle(centre, rim[j], rim[(j + 1) % sides], mat, outward)

    def box(self, lo, hi, material, weights, uv_scale=1.0):
        """An axis-aligned box, 4 vertices per side; each side maps the texture once (or
        `uv_scale` times along its longer edge)."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        sides = [((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
                 ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
                 ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
                 ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
                 ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
                 ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)])]
        for normal, corners in sides:
            uvs = [(0, uv_scale), (0, 0), (uv_scale, 0), (uv_scale, uv_scale)]
            ids = [self.vertex(p, normal, uv, weights) for p, uv in zip(corners, uvs)]
            self.triangle(ids[0], ids[1], ids[2], material, normal)
            self.triangle(ids[0], ids[2], ids[3], material, normal)

    def bones(self):
        """Bone names in order of first use."""
        seen = []
        for w in self.weights:
            for b in sorted(w):
                if b not in seen:
                    seen.append(b)
        return seen

    def skin(self, offsets):
        """(skin header, SkinWeights records) for an xfile scene; `offsets` maps a bone to its
        offset matrix (16 floats)."""
        per_bone = {}
        for i, w in enumerate(self.weights):
            for b, value in sorted(w.items()):
                per_bone.setdefault(b, ([], []))
                per_bone[b][0].append(i)
                per_bone[b][1].append(value)
        per_vertex = max(len(w) for w in self.weights)
        per_face = max(len(set(self.weights[a]) | set(self.weights[b]) | set(self.weights[c]))
                       for a, b, c in self.faces)
        order = self.bones()
        records = [{"bone": b, "vertices": per_bone[b][0], "weights": per_bone[b][1],
                    "offset": offsets[b]} for b in order]
        return [per_vertex, per_face, len(order)], records

    def scene_mesh(self, materials, offsets=None):
        """The mesh as an xfile scene entry; skinned when `offsets` is given."""
        m = {"name": self.name,
             "positions": [round_vec(p) for p in self.positions],
             "faces": [list(f) for f in self.faces],
             "normals": [round_vec(n) for n in self.normals],
             "normal_faces": [list(f) for f in self.faces],
             "uvs": [round_vec(uv) for uv in self.uvs],
             "face_materials": list(self.face_materials),
             "materials": materials}
        if offsets is not None:
            m["skin_header"], m["skin"] = self.skin(offsets)
        return m
