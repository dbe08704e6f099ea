"""X files (.x): frame hierarchies, meshes, skins and animations in text, binary or
MSZIP-compressed form.

    kavtool x SCENE.json OUT.x [--form text|binary|tzip|bzip] [--float 32|64]
    kavtool dump FILE.x

The writer emits the canonical form (exact counts, `;` after every item, `,` between array
elements; binary numbers merged into lists across members, strings ended by a `;` token;
compressed blocks of at most 32768 bytes, each an independent raw deflate stream). The
non-core templates it uses are declared in the file. Values are written as given: no axis,
winding or v change.

A scene (JSON, or the classes below) holds frames, top-level meshes, materials and animation
sets:

    {"ticks_per_second": 4800,
     "materials": [{"name": "Red", "color": [1, 0, 0, 1], "power": 20,
                    "specular": [1, 1, 1], "emissive": [0, 0, 0], "texture": "red.png"}],
     "frames": [{"name": "Root", "matrix": [16 floats], "children": [...],
                 "meshes": [{"name": "Body", "positions": [[x, y, z], ...],
                             "faces": [[0, 1, 2], [0, 2, 3, 4], ...],
                             "normals": [[x, y, z], ...], "normal_faces": [[...], ...],
                             "uvs": [[u, v], ...], "colors": [[vertex, [r, g, b, a]], ...],
                             "face_materials": [0, 1, ...],
                             "materials": ["Red", {material}, ...],
                             "skin_header": [max per vertex, max per face, bones],
                             "skin": [{"bone": "Root", "vertices": [...], "weights": [...],
                                       "offset": [16 floats]}]}]}],
     "animation_sets": [{"name": "Walk", "animations": [
         {"name": "A", "frame": "Root", "options": [openclosed, positionquality],
          "keys": [{"type": 0, "keys": [[time, [w, x, y, z]], ...]}]}]}]}

A mesh's "materials" entries are material records or names of top-level materials (written
as references `{ Red }`).
"""
import json
import struct
import zlib

from kavtools.binio import FormatError
from kavtools.userio import UserError, read_input, write_output

FORMS = {"text": b"txt ", "binary": b"bin ", "tzip": b"tzip", "bzip": b"bzip"}

# Template name -> (GUID, members); a member is (type, name, dims), dims a list of sizes
# (int) or earlier member names (str), empty for a single value.
TEMPLATES = {
    "Header": ("3D82AB43-62DA-11CF-AB39-0020AF71E433",
               [("WORD", "major", []), ("WORD", "minor", []), ("DWORD", "flags", [])]),
    "Vector": ("3D82AB5E-62DA-11CF-AB39-0020AF71E433",
               [("FLOAT", "x", []), ("FLOAT", "y", []), ("FLOAT", "z", [])]),
    "Coords2d": ("F6F23F44-7686-11CF-8F52-0040333594A3", [("FLOAT", "u", []), ("FLOAT", "v", [])]),
    "Matrix4x4": ("F6F23F45-7686-11CF-8F52-0040333594A3", [("FLOAT", "matrix", [16])]),
    "ColorRGBA": ("35FF44E0-6C7C-11CF-8F52-0040333594A3",
                  [("FLOAT", "red", []), ("FLOAT", "green", []), ("FLOAT", "blue", []),
                   ("FLOAT", "alpha", [])]),
    "ColorRGB": ("D3E16E81-7835-11CF-8F52-0040333594A3",
                 [("FLOAT", "red", []), ("FLOAT", "green", []), ("FLOAT", "blue", [])]),
    "IndexedColor": ("1630B820-7842-11CF-8F52-0040333594A3",
                     [("DWORD", "index", []), ("ColorRGBA", "indexColor", [])]),
    "Boolean": ("537DA6A0-CA37-11D0-941C-0080C80CFA7B", [("DWORD", "truefalse", [])]),
    "Boolean2d": ("4885AE63-78E8-11CF-8F52-0040333594A3", [("Boolean", "u", []), ("Boolean", "v", [])]),
    "MaterialWrap": ("4885AE60-78E8-11CF-8F52-0040333594A3",
                     [("Boolean", "u", []), ("Boolean", "v", [])]),
    "TextureFilename": ("A42790E1-7810-11CF-8F52-0040333594A3", [("STRING", "filename", [])]),
    "Material": ("3D82AB4D-62DA-11CF-AB39-0020AF71E433",
                 [("ColorRGBA", "faceColor", []), ("FLOAT", "power", []),
                  ("ColorRGB", "specularColor", []), ("ColorRGB", "emissiveColor", [])]),
    "MeshFace": ("3D82AB5F-62DA-11CF-AB39-0020AF71E433",
                 [("DWORD", "nFaceVertexIndices", []),
                  ("DWORD", "faceVertexIndices", ["nFaceVertexIndices"])]),
    "MeshFaceWraps": ("ED1EC5C0-C0A8-11D0-941C-0080C80CFA7B",
                      [("DWORD", "nFaceWrapValues", []),
                       ("Boolean2d", "faceWrapValues", ["nFaceWrapValues"])]),
    "MeshTextureCoords": ("F6F23F40-7686-11CF-8F52-0040333594A3",
                          [("DWORD", "nTextureCoords", []),
                           ("Coords2d", "textureCoords", ["nTextureCoords"])]),
    "MeshMaterialList": ("F6F23F42-7686-11CF-8F52-0040333594A3",
                         [("DWORD", "nMaterials", []), ("DWORD", "nFaceIndexes", []),
                          ("DWORD", "faceIndexes", ["nFaceIndexes"])]),
    "MeshNormals": ("F6F23F43-7686-11CF-8F52-0040333594A3",
                    [("DWORD", "nNormals", []), ("Vector", "normals", ["nNormals"]),
                     ("DWORD", "nFaceNormals", []), ("MeshFace", "faceNormals", ["nFaceNormals"])]),
    "MeshVertexColors": ("1630B821-7842-11CF-8F52-0040333594A3",
                         [("DWORD", "nVertexColors", []),
                          ("IndexedColor", "vertexColors", ["nVertexColors"])]),
    "Mesh": ("3D82AB44-62DA-11CF-AB39-0020AF71E433",
             [("DWORD", "nVertices", []), ("Vector", "vertices", ["nVertices"]),
              ("DWORD", "nFaces", []), ("MeshFace", "faces", ["nFaces"])]),
    "FrameTransformMatrix": ("F6F23F41-7686-11CF-8F52-0040333594A3",
                             [("Matrix4x4", "frameMatrix", [])]),
    "Frame": ("3D82AB46-62DA-11CF-AB39-0020AF71E433", []),
    "FloatKeys": ("10DD46A9-775B-11CF-8F52-0040333594A3",
                  [("DWORD", "nValues", []), ("FLOAT", "values", ["nValues"])]),
    "TimedFloatKeys": ("F406B180-7B3B-11CF-8F52-0040333594A3",
                       [("DWORD", "time", []), ("FloatKeys", "tfkeys", [])]),
    "AnimationKey": ("10DD46A8-775B-11CF-8F52-0040333594A3",
                     [("DWORD", "keyType", []), ("DWORD", "nKeys", []),
                      ("TimedFloatKeys", "keys", ["nKeys"])]),
    "AnimationOptions": ("E2BF56C0-840F-11CF-8F52-0040333594A3",
                         [("DWORD", "openclosed", []), ("DWORD", "positionquality", [])]),
    "Animation": ("3D82AB4F-62DA-11CF-AB39-0020AF71E433", []),
    "AnimationSet": ("3D82AB50-62DA-11CF-AB39-0020AF71E433", []),
    "AnimTicksPerSecond": ("9E415A43-7BA6-4A73-8743-B73D47E88476",
                           [("DWORD", "AnimTicksPerSecond", [])]),
    "XSkinMeshHeader": ("3CF169CE-FF7C-44AB-93C0-F78F62D172E2",
                        [("WORD", "nMaxSkinWeightsPerVertex", []),
                         ("WORD", "nMaxSkinWeightsPerFace", []), ("WORD", "nBones", [])]),
    "SkinWeights": ("6F0D123B-BAD2-4167-A0D0-80224F25FABB",
                    [("STRING", "transformNodeName", []), ("DWORD", "nWeights", []),
                     ("DWORD", "vertexIndices", ["nWeights"]), ("FLOAT", "weights", ["nWeights"]),
                     ("Matrix4x4", "matrixOffset", [])]),
    "VertexDuplicationIndices": ("B8D65549-D7C9-4995-89CF-53A9A8B031E3",
                                 [("DWORD", "nIndices", []), ("DWORD", "nOriginalVertices", []),
                                  ("DWORD", "indices", ["nIndices"])]),
}
# Templates the writer declares in every file (the others are built into readers).
DECLARED = ["XSkinMeshHeader", "SkinWeights", "AnimTicksPerSecond"]
OPEN = {"Material", "Mesh", "Frame", "Animation"}
RESTRICTED = {"MeshMaterialList": ["Material"], "AnimationSet": ["Animation"]}
INTEGER_TYPES = {"WORD", "DWORD", "CHAR", "UCHAR", "SWORD", "SDWORD"}
FLOAT_TYPES = {"FLOAT", "DOUBLE"}
BINARY_TYPES = {"WORD": 40, "DWORD": 41, "FLOAT": 42, "DOUBLE": 43, "CHAR": 44, "UCHAR": 45,
                "SWORD": 46, "SDWORD": 47, "STRING": 49}
KEY_VALUES = {0: 4, 1: 3, 2: 3, 3: 16, 4: 16}
IDENTITY = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]

TOKEN_NAME, TOKEN_STRING, TOKEN_INTEGER, TOKEN_GUID = 1, 2, 3, 5
TOKEN_INTEGER_LIST, TOKEN_FLOAT_LIST = 6, 7
TOKEN_OBRACE, TOKEN_CBRACE, TOKEN_OBRACKET, TOKEN_CBRACKET = 10, 11, 14, 15
TOKEN_DOT, TOKEN_COMMA, TOKEN_SEMICOLON, TOKEN_TEMPLATE, TOKEN_ARRAY = 18, 19, 20, 31, 52


class XObject:
    """A data object: its template, optional name, member values in template order (a scalar,
    a list for an array, a list of member values for a nested template) and children (objects,
    or Reference)."""

    def __init__(self, type, name="", values=(), children=()):
        self.type = type
        self.name = name
        self.values = list(values)
        self.children = list(children)


class Reference:
    def __init__(self, name):
        self.name = name


# ---- the scene as data objects ----------------------------------------------------------------

def _material(m):
    obj = XObject("Material", m.get("name", ""),
                  [list(m.get("color", [1, 1, 1, 1])), m.get("power", 0.0),
                   list(m.get("specular", [0, 0, 0])), list(m.get("emissive", [0, 0, 0]))])
    if m.get("texture"):
        obj.children.append(XObject("TextureFilename", "", [m["texture"]]))
    return obj


def _faces(faces):
    return [[len(f), list(f)] for f in faces]


def _mesh(m):
    positions = [list(p) for p in m["positions"]]
    obj = XObject("Mesh", m.get("name", ""),
                  [len(positions), positions, len(m["faces"]), _faces(m["faces"])])
    if m.get("normals") is not None:
        nf = m.get("normal_faces", m["faces"])
        obj.children.append(XObject("MeshNormals", "", [
            len(m["normals"]), [list(n) for n in m["normals"]], len(nf), _faces(nf)]))
    if m.get("uvs") is not None:
        obj.children.append(XObject("MeshTextureCoords", "",
                                    [len(m["uvs"]), [list(uv) for uv in m["uvs"]]]))
    if m.get("colors") is not None:
        obj.children.append(XObject("MeshVertexColors", "", [
            len(m["colors"]), [[i, list(c)] for i, c in m["colors"]]]))
    if m.get("materials") is not None:
        fm = list(m.get("face_materials", [0] * len(m["faces"])))
        mats = [Reference(x) if isinstance(x, str) else _material(x) for x in m["materials"]]
        obj.children.append(XObject("MeshMaterialList", "", [len(mats), len(fm), fm], mats))
    if m.get("skin_header") is not None:
        obj.children.append(XObject("XSkinMeshHeader", "", list(m["skin_header"])))
    for w in m.get("skin", []):
        obj.children.append(XObject("SkinWeights", "", [
            w["bone"], len(w["vertices"]), list(w["vertices"]), list(w["weights"]),
            [list(w.get("offset", IDENTITY))]]))
    return obj


def _frame(f):
    obj = XObject("Frame", f.get("name", ""))
    if f.get("matrix") is not None:
        obj.children.append(XObject("FrameTransformMatrix", "", [[list(f["matrix"])]]))
    obj.children += [_frame(c) for c in f.get("children", [])]
    obj.children += [_mesh(m) for m in f.get("meshes", [])]
    return obj


def _animation(a):
    obj = XObject("Animation", a.get("name", ""), [], [Reference(a["frame"])])
    if a.get("options") is not None:
        obj.children.append(XObject("AnimationOptions", "", list(a["options"])))
    for track in a.get("keys", []):
        kind = track["type"]
        keys = []
        for time, values in track["keys"]:
            if kind in KEY_VALUES and len(values) != KEY_VALUES[kind]:
                raise UserError("a key of type %d takes %d values, not %d"
                                % (kind, KEY_VALUES[kind], len(values)))
            keys.append([time, [len(values), list(values)]])
        obj.children.append(XObject("AnimationKey", "", [kind, len(keys), keys]))
    return obj


def scene_objects(scene):
    """The top-level data objects of a scene (a dict as in the module's help)."""
    objects = []
    if scene.get("ticks_per_second") is not None:
        objects.append(XObject("AnimTicksPerSecond", "", [scene["ticks_per_second"]]))
    objects += [_material(m) for m in scene.get("materials", [])]
    objects += [_frame(f) for f in scene.get("frames", [])]
    objects += [_mesh(m) for m in scene.get("meshes", [])]
    for s in scene.get("animation_sets", []):
        objects.append(XObject("AnimationSet", s.get("name", ""), [],
                               [_animation(a) for a in s.get("animations", [])]))
    return objects


# ---- text --------------------------------------------------------------------------------------

def _number(v):
    text = "%.6f" % v
    return "0.000000" if text == "-0.000000" else text


def _text_scalar(kind, v):
    if kind == "STRING":
        if '"' in v:
            raise UserError("a string of an X file cannot hold a quote: %r" % v)
        return '"%s"' % v
    if kind in FLOAT_TYPES:
        return _number(v)
    return "%d" % v


def _text_struct(template, values):
    """Member values of one struct, each item ended by ';' (arrays: ',' between elements)."""
    out = []
    for (kind, _, dims), v in zip(TEMPLATES[template][1], values):
        if kind in TEMPLATES:
            one = lambda e: _text_struct(kind, e)  # noqa: E731
        else:
            one = lambda e: _text_scalar(kind, e)  # noqa: E731
        out.append((",".join(one(e) for e in v) if dims else one(v)) + ";")
    return "".join(out)


def _text_template(name):
    guid, members = TEMPLATES[name]
    lines = ["template %s {" % name, " <%s>" % guid]
    for kind, member, dims in members:
        prefix = "array " if dims else ""
        lines.append(" %s%s %s%s;" % (prefix, kind, member, "".join("[%s]" % d for d in dims)))
    if name in OPEN:
        lines.append(" [...]")
    lines.append("}")
    return "\n".join(lines) + "\n"


def _text_object(obj, indent):
    pad = " " * indent
    head = obj.type + (" " + obj.name if obj.name else "")
    lines = [pad + head + " {"]
    if obj.values:
        lines.append(pad + " " + _text_struct(obj.type, obj.values))
    for c in obj.children:
        if isinstance(c, Reference):
            lines.append(pad + " { %s }" % c.name)
        else:
            lines.append(_text_object(c, indent + 1))
    lines.append(pad + "}")
    return "\n".join(lines)


def write_text_body(objects):
    parts = [_text_template(t) for t in DECLARED]
    parts += [_text_object(o, 0) + "\n" for o in objects]
    return ("\n" + "\n".join(parts)).encode("latin-1")


# ---- binary ------------------------------------------------------------------------------------

def _b_name(text):
    raw = text.encode("latin-1")
    return struct.pack("<HI", TOKEN_NAME, len(raw)) + raw


def _b_guid(text):
    h = text.replace("-", "")
    return struct.pack("<HIHH", TOKEN_GUID, int(h[0:8], 16), int(h[8:12], 16),
                       int(h[12:16], 16)) + bytes.fromhex(h[16:32])


class _Numbers:
    """Consecutive numbers of one kind, written as one list token."""

    def __init__(self, out, double):
        self.out, self.double, self.kind, self.items = out, double, None, []

    def add(self, kind, v):
        if kind != self.kind:
            self.flush()
            self.kind = kind
        self.items.append(v)

    def flush(self):
        if self.kind == "i":
            self.out.append(struct.pack("<HI", TOKEN_INTEGER_LIST, len(self.items)) +
                            struct.pack("<%dI" % len(self.items), *[v & 0xFFFFFFFF for v in self.items]))
        elif self.kind == "f":
            fmt = "<%dd" if self.double else "<%df"
            self.out.append(struct.pack("<HI", TOKEN_FLOAT_LIST, len(self.items)) +
                            struct.pack(fmt % len(self.items), *self.items))
        self.kind, self.items = None, []


def _b_values(template, values, nums):
    for (kind, _, dims), v in zip(TEMPLATES[template][1], values):
        for e in (v if dims else [v]):
            if kind in TEMPLATES:
                _b_values(kind, e, nums)
            elif kind == "STRING":
                nums.flush()
                raw = e.encode("latin-1")
                nums.out.append(struct.pack("<HI", TOKEN_STRING, len(raw)) + raw +
                                struct.pack("<H", TOKEN_SEMICOLON))
            else:
                nums.add("f" if kind in FLOAT_TYPES else "i", e)


def _b_template(name):
    guid, members = TEMPLATES[name]
    out = [struct.pack("<H", TOKEN_TEMPLATE), _b_name(name), struct.pack("<H", TOKEN_OBRACE),
           _b_guid(guid)]
    for kind, member, dims in members:
        if dims:
            out.append(struct.pack("<H", TOKEN_ARRAY))
        out.append(struct.pack("<H", BINARY_TYPES[kind]) if kind in BINARY_TYPES else _b_name(kind))
        out.append(_b_name(member))
        for d in dims:
            out.append(struct.pack("<H", TOKEN_OBRACKET))
            out.append(struct.pack("<HI", TOKEN_INTEGER, d) if isinstance(d, int) else _b_name(d))
            out.append(struct.pack("<H", TOKEN_CBRACKET))
        out.append(struct.pack("<H", TOKEN_SEMICOLON))
    if name in OPEN:
        out.append(struct.pack("<5H", TOKEN_OBRACKET, TOKEN_DOT, TOKEN_DOT, TOKEN_DOT,
                               TOKEN_CBRACKET))
    out.append(struct.pack("<H", TOKEN_CBRACE))
    return b"".join(out)


def _b_object(obj, out, double):
    out.append(_b_name(obj.type))
    if obj.name:
        out.append(_b_name(obj.name))
    out.append(struct.pack("<H", TOKEN_OBRACE))
    nums = _Numbers(out, double)
    _b_values(obj.type, obj.values, nums)
    nums.flush()
    for c in obj.children:
        if isinstance(c, Reference):
            out.append(struct.pack("<H", TOKEN_OBRACE) + _b_name(c.name) +
                       struct.pack("<H", TOKEN_CBRACE))
        else:
            _b_object(c, out, double)
    out.append(struct.pack("<H", TOKEN_CBRACE))


def write_binary_body(objects, double=False):
    out = [_b_template(t) for t in DECLARED]
    for o in objects:
        _b_object(o, out, double)
    return b"".join(out)


# ---- compressed --------------------------------------------------------------------------------

def mszip(body, dictionary=False, block=32768):
    """The MSZIP payload of `body`: total size (with the header), then blocks. With
    `dictionary` each block may refer back into the previous one's output (as MSZIP allows);
    by default every block stands alone."""
    out = [struct.pack("<I", len(body) + 16)]
    prev = b""
    for at in range(0, len(body), block):
        chunk = body[at:at + block]
        if dictionary and prev:
            c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=prev)
        else:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = c.compress(chunk) + c.flush(zlib.Z_FINISH)
        out.append(struct.pack("<HH", len(chunk), len(packed) + 2) + b"CK" + packed)
        prev = chunk
    return b"".join(out)


def write_x(scene_or_objects, form="text", float_bits=32, dictionary=False):
    """The bytes of an X file: `form` is text, binary, tzip or bzip; `float_bits` 32 or 64
    (binary float lists)."""
    if form not in FORMS:
        raise UserError("unknown X form %r (text, binary, tzip or bzip)" % form)
    if float_bits not in (32, 64):
        raise UserError("float size must be 32 or 64, not %r" % float_bits)
    objects = (scene_objects(scene_or_objects) if isinstance(scene_or_objects, dict)
               else scene_or_objects)
    header = b"xof 0303" + FORMS[form] + b"%04d" % float_bits
    if form in ("text", "tzip"):
        body = write_text_body(objects)
    else:
        body = write_binary_body(objects, float_bits == 64)
    if form in ("tzip", "bzip"):
        body = mszip(body, dictionary)
    return header + body


# ---- reading (for dump) ------------------------------------------------------------------------

class XFileError(FormatError, ValueError):
    """A damaged or foreign file read as an X file."""


def inflate_mszip(payload):
    if len(payload) < 4:
        raise XFileError("compressed X data without its size")
    total = struct.unpack_from("<I", payload)[0]
    out = bytearray()
    p = 4
    while p < len(payload):
        if len(payload) - p < 6 or payload[p + 4:p + 6] != b"CK":
            raise XFileError("MSZIP block at byte %d is damaged" % (p + 16))
        raw, packed = struct.unpack_from("<HH", payload, p)
        data = payload[p + 6:p + 4 + packed]
        d = zlib.decompressobj(-15, zdict=bytes(out[-32768:])) if out else zlib.decompressobj(-15)
        try:
            chunk = d.decompress(data) + d.flush()
        except zlib.error as e:
            raise XFileError("MSZIP block at byte %d: %s" % (p + 16, e))
        if len(chunk) != raw:
            raise XFileError("MSZIP block at byte %d inflates to %d bytes, not %d"
                             % (p + 16, len(chunk), raw))
        out += chunk
        p += 4 + packed
    if len(out) != total - 16:
        raise XFileError("compressed X data inflates to %d bytes, not %d" % (len(out), total - 16))
    return bytes(out)


def _text_tokens(body):
    """(kind, value) tokens of the text form; kinds: name, string, number, guid, or the
    punctuation itself."""
    text = body.decode("latin-1")
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "#" or text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c in "{}[](),;":
            yield c, c
            i += 1
        elif c == '"':
            j = text.find('"', i + 1)
            if j < 0:
                raise XFileError("string without its closing quote")
            yield "string", text[i + 1:j]
            i = j + 1
        elif c == "<":
            j = text.find(">", i)
            if j < 0:
                raise XFileError("'<' that starts no GUID")
            yield "guid", text[i + 1:j].strip()
            i = j + 1
        else:
            j = i
            while j < n and not text[j].isspace() and text[j] not in '{}[](),;"<' \
                    and not text.startswith("//", j):
                j += 1
            word = text[i:j]
            i = j
            try:
                yield "number", float(word) if any(ch in word for ch in ".eE") else int(word)
            except ValueError:
                if "#" in word and word[0] in "-0123456789":
                    yield "number", 0.0
                else:
                    yield "name", word


def _binary_tokens(body, double):
    p, n = 0, len(body)
    punct = {10: "{", 11: "}", 12: "(", 13: ")", 14: "[", 15: "]", 16: "<", 17: ">", 18: ".",
             19: ",", 20: ";"}
    keywords = {v: k for k, v in BINARY_TYPES.items()}
    keywords.update({48: "VOID", 50: "UNICODE", 51: "CSTRING", 52: "array"})
    try:
        while p < n:
            tok = struct.unpack_from("<H", body, p)[0]
            p += 2
            if tok in (TOKEN_NAME, TOKEN_STRING):
                size = struct.unpack_from("<I", body, p)[0]
                p += 4
                if size > n - p:
                    raise XFileError("name or string past the end of the data")
                text = body[p:p + size].decode("latin-1")
                p += size
                if tok == TOKEN_STRING and body[p:p + 2] in (b"\x14\x00", b"\x13\x00"):
                    p += 2
                yield ("name" if tok == TOKEN_NAME else "string"), text
            elif tok == TOKEN_INTEGER:
                yield "number", struct.unpack_from("<I", body, p)[0]
                p += 4
            elif tok == TOKEN_GUID:
                p += 16
                yield "guid", ""
            elif tok in (TOKEN_INTEGER_LIST, TOKEN_FLOAT_LIST):
                count = struct.unpack_from("<I", body, p)[0]
                p += 4
                size = 8 if tok == TOKEN_FLOAT_LIST and double else 4
                fmt = "I" if tok == TOKEN_INTEGER_LIST else ("d" if double else "f")
                if count > (n - p) // size:
                    raise XFileError("number list past the end of the data")
                for v in struct.unpack_from("<%d%s" % (count, fmt), body, p):
                    yield "number", v
                p += count * size
            elif tok in punct:
                yield punct[tok], punct[tok]
            elif tok == TOKEN_TEMPLATE:
                yield "name", "template"
            elif tok in keywords:
                yield "name", keywords[tok]
            else:
                raise XFileError("unknown token %d at byte %d" % (tok, p + 14))
    except struct.error:
        raise XFileError("a token cut short by the end of the data")


class _Parser:
    def __init__(self, tokens):
        self.tokens = iter(tokens)
        self.peeked = None
        self.templates = {k.lower(): (k, v[1]) for k, v in TEMPLATES.items()}

    def next(self):
        if self.peeked is not None:
            t, self.peeked = self.peeked, None
            return t
        return next(self.tokens, ("end", None))

    def peek(self):
        if self.peeked is None:
            self.peeked = self.next()
        return self.peeked

    def skip_separators(self):
        while self.peek()[0] in (",", ";"):
            self.next()

    def template(self):
        kind, name = self.next()
        members = []
        self.next()     # {
        self.next()     # GUID
        while True:
            kind, v = self.next()
            if kind == "end":
                raise XFileError("template %s without its end" % name)
            if kind == "}":
                break
            if kind == "[":
                while self.next()[0] not in ("]", "end"):
                    pass
                continue
            if kind == "name" and v.lower() == "array":
                kind, v = self.next()
            mtype = v
            mname = self.next()[1] if self.peek()[0] == "name" else ""
            dims = []
            while self.peek()[0] == "[":
                self.next()
                dims.append(self.next()[1])
                self.next()
            self.skip_separators()
            members.append((mtype, mname, dims))
        self.templates[name.lower()] = (name, members)

    def scalar(self, mtype):
        self.skip_separators()
        kind, v = self.next()
        if mtype.upper() == "STRING":
            if kind != "string":
                raise XFileError("expected a string, found %s" % kind)
        elif kind != "number":
            raise XFileError("expected a number, found %r" % (v,))
        return v

    def struct(self, members):
        values, sizes = [], {}
        for mtype, mname, dims in members:
            count = 1
            for d in dims:
                count *= d if isinstance(d, int) else sizes.get(d, 0)
            sub = self.templates.get(mtype.lower())
            one = (lambda: self.struct(sub[1])) if sub else (lambda: self.scalar(mtype))
            if dims:
                values.append([one() for _ in range(count)])
            else:
                values.append(one())
                if not sub:
                    sizes[mname] = values[-1]
        return values

    def obj(self, type):
        if type.lower() not in self.templates:
            raise XFileError("unknown template %r" % type)
        tname, members = self.templates[type.lower()]
        o = XObject(tname)
        kind, v = self.next()
        if kind == "name":
            o.name = v
            kind, v = self.next()
        if kind != "{":
            raise XFileError("expected '{' to open %s" % type)
        if self.peek()[0] == "guid":
            self.next()
        o.values = self.struct(members)
        while True:
            kind, v = self.next()
            if kind in (",", ";"):
                continue
            if kind == "}":
                return o
            if kind == "{":
                ref = ""
                while True:
                    kind, v = self.next()
                    if kind in ("}", "end"):
                        break
                    if kind == "name":
                        ref = v
                o.children.append(Reference(ref))
            elif kind == "name":
                o.children.append(self.obj(v))
            else:
                raise XFileError("%s: expected a child object or '}'" % type)

    def file(self):
        objects = []
        while True:
            kind, v = self.next()
            if kind == "end":
                return objects
            if kind in (",", ";"):
                continue
            if kind == "name" and v.lower() == "template":
                self.template()
            elif kind == "name":
                objects.append(self.obj(v))
            else:
                raise XFileError("expected a template or a data object, found %r" % (v,))


def read_x(data):
    """(header text, [XObject]) of an X file."""
    if len(data) < 16 or data[:4] != b"xof ":
        raise XFileError("not an X file (no \"xof \" header)")
    form, bits = data[8:12], data[12:16]
    if form not in FORMS.values() or bits not in (b"0032", b"0064"):
        raise XFileError("unknown X file format %r %r" % (form, bits))
    body = data[16:]
    if form in (b"tzip", b"bzip"):
        body = inflate_mszip(body)
    tokens = _text_tokens(body) if form in (b"txt ", b"tzip") else \
        _binary_tokens(body, bits == b"0064")
    return data[:16].decode("latin-1"), _Parser(tokens).file()


def _summary(o):
    v = o.values
    if o.type == "Mesh":
        return "%d vertices, %d faces" % (v[0], v[2])
    if o.type == "MeshMaterialList":
        return "%d materials, %d face indexes" % (v[0], v[1])
    if o.type in ("MeshNormals",):
        return "%d normals, %d faces" % (v[0], v[2])
    if o.type in ("MeshTextureCoords", "MeshVertexColors"):
        return "%d" % v[0]
    if o.type == "SkinWeights":
        return "bone %s, %d weights" % (v[0], v[1])
    if o.type == "AnimationKey":
        kinds = {0: "rotation", 1: "scale", 2: "position", 3: "matrix", 4: "matrix"}
        times = [k[0] for k in v[2]]
        span = " ticks %d..%d" % (times[0], times[-1]) if times else ""
        return "%s, %d keys%s" % (kinds.get(v[0], "type %d" % v[0]), v[1], span)
    if o.type == "FrameTransformMatrix":
        m = v[0][0]
        return "translation %s" % " ".join(_number(x) for x in m[12:15])
    if o.type in ("TextureFilename", "AnimTicksPerSecond"):
        return str(v[0])
    if o.type == "Material":
        return "colour %s" % " ".join(_number(x) for x in v[0])
    return ""


def dump(path_or_bytes):
    data = path_or_bytes if isinstance(path_or_bytes, bytes) else read_input(path_or_bytes, "X file")
    header, objects = read_x(data)
    lines = ["X file: %s" % header.strip()]

    def walk(o, depth):
        text = "  " * depth + o.type + (" " + o.name if o.name else "")
        s = _summary(o)
        lines.append(text + (": " + s if s else ""))
        for c in o.children:
            if isinstance(c, Reference):
                lines.append("  " * (depth + 1) + "{ %s }" % c.name)
            else:
                walk(c, depth + 1)

    for o in objects:
        walk(o, 1)
    return "\n".join(lines) + "\n"


# ---- command line ------------------------------------------------------------------------------

def _cmd_x(args):
    try:
        scene = json.loads(read_input(args.scene, "scene description").decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        raise UserError("%s is not a JSON scene: %s" % (args.scene, e))
    if not isinstance(scene, dict):
        raise UserError("%s is not a JSON scene: it holds no object" % args.scene)
    try:
        data = write_x(scene, args.form, args.float)
    except (KeyError, IndexError, TypeError, ValueError, AttributeError, struct.error) as e:
        raise UserError("%s: bad scene (%s: %s)" % (args.scene, type(e).__name__, e))
    write_output(args.output, data)
    return 0


def register(sub):
    p = sub.add_parser("x", help="write an X file (.x) from a JSON scene")
    p.add_argument("scene", help="the scene: frames, meshes, materials, skin and animation "
                   "sets as JSON (see kavtools/formats/xfile.py)")
    p.add_argument("output", help="the X file to write")
    p.add_argument("--form", choices=sorted(FORMS), default="text",
                   help="text, binary, tzip (compressed text) or bzip (compressed binary)")
    p.add_argument("--float", type=int, choices=(32, 64), default=32,
                   help="bits per float in binary float lists")
    p.set_defaults(func=_cmd_x)


DUMPERS = {"xof ": dump, "x": dump}
