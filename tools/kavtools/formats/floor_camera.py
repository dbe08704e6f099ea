"""Floors (FLO) and cameras (CAM) of a location.

FLO: "FLO", u16 V, u16 T, V x (x, y, z) f32, T x (u16 v0, v1, v2), "LOC" + corner (x, y, z),
"LOC" + the opposite corner. World space is right-handed with y up; the corners' x-z rectangle
carries the floor's maps.
CAM: "CAM", the view matrix as 16 f32 (rows in order, row-vector layout), the vertical field
of view in degrees (f32).

`kavtool flo OUT.flo MESH.obj [--corners X0 Y0 Z0 X1 Y1 Z1]` takes the vertices and faces of a
Wavefront OBJ file (polygons are split into fans) and turns every triangle so that its normal
points up (+y): the engine's height queries only find points on triangles wound that way.
Without --corners the rectangle is the mesh's bounding box.
`kavtool cam OUT.cam --eye X Y Z --target X Y Z --fov DEGREES [--up X Y Z]` writes a
right-handed look-at camera.
"""
import math
import struct

from kavtools.binio import BinReader, FormatError, load_bytes, u16
from kavtools.userio import UserError, read_input, write_output


def _f32s(*values):
    return struct.pack("<%df" % len(values), *values)


def _f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


# ---- FLO ---------------------------------------------------------------------------------

def upward(vertices, tri):
    """The triangle with v1 and v2 swapped when its normal points down, as the engine's
    height and ray queries want it: (v2.x - v0.x)(v1.z - v0.z) - (v1.x - v0.x)(v2.z - v0.z)
    positive. Triangles standing upright (zero in x-z) are kept as they are."""
    a, b, c = (vertices[i] for i in tri)
    d = (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2])
    return (tri[0], tri[2], tri[1]) if d < 0 else tuple(tri)


def make_flo(vertices, triangles, corner1=None, corner2=None):
    """FLO data; triangles are turned upward, the corners default to the bounding box."""
    if len(vertices) > 65535 or len(triangles) > 65535:
        raise UserError("a floor holds at most 65535 vertices and 65535 triangles, not %d and %d"
                        % (len(vertices), len(triangles)))
    for n, tri in enumerate(triangles):
        if len(tri) != 3 or any(not 0 <= i < len(vertices) for i in tri):
            raise UserError("triangle %d names a vertex that does not exist: %r" % (n, tri))
    if corner1 is None or corner2 is None:
        if not vertices:
            raise UserError("a floor without vertices needs --corners")
        corner1 = tuple(min(v[k] for v in vertices) for k in range(3))
        corner2 = tuple(max(v[k] for v in vertices) for k in range(3))
    out = [b"FLO", u16(len(vertices)), u16(len(triangles))]
    out += [_f32s(*v) for v in vertices]
    out += [struct.pack("<3H", *upward(vertices, t)) for t in triangles]
    out += [b"LOC" + _f32s(*corner1), b"LOC" + _f32s(*corner2)]
    return b"".join(out)


def read_flo(reader):
    """-> (vertices, triangles, corner1, corner2)."""
    reader.tag("FLO")
    nv = reader.u16("FLO vertex count")
    nt = reader.u16("FLO triangle count")
    vertices = [struct.unpack("<3f", reader.read(12, "FLO vertex %d" % i)) for i in range(nv)]
    triangles = [struct.unpack("<3H", reader.read(6, "FLO triangle %d" % i)) for i in range(nt)]
    for n, tri in enumerate(triangles):
        if any(i >= nv for i in tri):
            raise FormatError("triangle %d uses a vertex of %d: %r" % (n, nv, tri))
    corners = []
    for _ in range(2):
        reader.tag("LOC")
        corners.append(struct.unpack("<3f", reader.read(12, "FLO corner")))
    return vertices, triangles, corners[0], corners[1]


def parse_obj(text, name="mesh"):
    """Vertices and triangles of a Wavefront OBJ text (v and f lines; the rest is ignored)."""
    vertices, triangles = [], []
    for number, line in enumerate(text.splitlines(), 1):
        parts = line.split()
        if not parts:
            continue
        try:
            if parts[0] == "v":
                vertices.append(tuple(float(p) for p in parts[1:4]))
                if len(vertices[-1]) != 3:
                    raise ValueError("a vertex needs x, y and z")
            elif parts[0] == "f":
                idx = []
                for p in parts[1:]:
                    i = int(p.split("/")[0])
                    idx.append(i - 1 if i > 0 else len(vertices) + i)
                if len(idx) < 3:
                    raise ValueError("a face needs three vertices")
                triangles += [(idx[0], idx[k], idx[k + 1]) for k in range(1, len(idx) - 1)]
        except ValueError as e:
            raise UserError("%s line %d: %s" % (name, number, e))
    return vertices, triangles


def dump_flo(path_or_bytes):
    vertices, triangles, c1, c2 = read_flo(BinReader(load_bytes(path_or_bytes)))
    lo = [min(a, b) for a, b in zip(c1, c2)]
    hi = [max(a, b) for a, b in zip(c1, c2)]
    down = sum(1 for t in triangles if upward(vertices, t) != tuple(t))
    lines = ["FLO floor: %d vertices, %d triangles (%d wound downwards)"
             % (len(vertices), len(triangles), down),
             "  rectangle x %g..%g, z %g..%g (y %g..%g)" % (lo[0], hi[0], lo[2], hi[2], lo[1], hi[1])]
    for i, v in enumerate(vertices[:32]):
        lines.append("  v%d (%g, %g, %g)" % (i, *v))
    for i, t in enumerate(triangles[:32]):
        lines.append("  t%d %d %d %d" % (i, *t))
    return "\n".join(lines) + "\n"


# ---- CAM ---------------------------------------------------------------------------------

def _sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def _dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def _norm(a, what):
    length = math.sqrt(_dot(a, a))
    if length < 1e-9:
        raise UserError(what)
    return [x / length for x in a]


def look_at_rh(eye, target, up=(0.0, 1.0, 0.0)):
    """The right-handed view matrix (rows, row-vector layout) of a camera at `eye`."""
    z = _norm(_sub(eye, target), "the eye and the target are the same point")
    x = _norm(_cross(up, z), "the up direction runs along the line of sight")
    y = _cross(z, x)
    return [[x[0], y[0], z[0], 0.0], [x[1], y[1], z[1], 0.0], [x[2], y[2], z[2], 0.0],
            [-_dot(x, eye), -_dot(y, eye), -_dot(z, eye), 1.0]]


def make_cam(view, fov):
    if not 0 < fov < 180:
        raise UserError("the field of view must lie between 0 and 180 degrees, not %g" % fov)
    return b"CAM" + _f32s(*(v for row in view for v in row)) + _f32s(fov)


def read_cam(reader):
    """-> (view matrix rows, field of view)."""
    reader.tag("CAM")
    values = struct.unpack("<17f", reader.read(68, "CAM matrix and field of view"))
    return [list(values[r * 4:r * 4 + 4]) for r in range(4)], values[16]


def eye_of(view):
    """The eye of a rigid view matrix: -t R^T, with R the upper 3 x 3 and t row 3."""
    t = view[3][:3]
    return [-_dot(t, view[i][:3]) for i in range(3)]


def dump_cam(path_or_bytes):
    view, fov = read_cam(BinReader(load_bytes(path_or_bytes)))
    eye = eye_of(view)
    forward = [-view[i][2] for i in range(3)]
    lines = ["CAM camera: field of view %g degrees" % fov,
             "  eye (%.4g, %.4g, %.4g), looking along (%.4g, %.4g, %.4g)" % (*eye, *forward)]
    lines += ["  [%s]" % " ".join("%10.5g" % v for v in row) for row in view]
    return "\n".join(lines) + "\n"


# ---- commands ----------------------------------------------------------------------------

def _cmd_flo(args):
    text = read_input(args.mesh, "mesh").decode("utf-8", "replace")
    vertices, triangles = parse_obj(text, args.mesh)
    corners = (args.corners[:3], args.corners[3:]) if args.corners else (None, None)
    write_output(args.output, make_flo(vertices, triangles, *corners))
    return 0


def _cmd_cam(args):
    write_output(args.output, make_cam(look_at_rh(args.eye, args.target, args.up), args.fov))
    return 0


def register(sub):
    p = sub.add_parser("flo", help="write an FLO floor from a Wavefront OBJ mesh")
    p.add_argument("output", help="the FLO file to write")
    p.add_argument("mesh", help="OBJ file: its v and f lines make the floor's triangles")
    p.add_argument("--corners", type=float, nargs=6, metavar=("X0", "Y0", "Z0", "X1", "Y1", "Z1"),
                   help="two opposite corners of the maps' rectangle (default: bounding box)")
    p.set_defaults(func=_cmd_flo)
    p = sub.add_parser("cam", help="write a CAM camera looking from an eye at a target")
    p.add_argument("output", help="the CAM file to write")
    p.add_argument("--eye", type=float, nargs=3, required=True, metavar=("X", "Y", "Z"),
                   help="camera position in world space")
    p.add_argument("--target", type=float, nargs=3, required=True, metavar=("X", "Y", "Z"),
                   help="point the camera looks at")
    p.add_argument("--fov", type=float, required=True, help="vertical field of view, degrees")
    p.add_argument("--up", type=float, nargs=3, default=[0.0, 1.0, 0.0], metavar=("X", "Y", "Z"),
                   help="up direction (default 0 1 0)")
    p.set_defaults(func=_cmd_cam)


DUMPERS = {"FLO": dump_flo, "CAM": dump_cam, "flo": dump_flo, "cam": dump_cam}
