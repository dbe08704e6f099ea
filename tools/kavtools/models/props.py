"""Rigid props for static meshes: a crate, a table and a lamp. Each is one mesh (a static mesh
keeps only the last mesh of its X data) in one frame, standing on its origin, sized for a
height of 1 and scaled.

    crate  one textured material (crate.png)
    table  a textured top (table.png) and plain legs
    lamp   plain metal, an emissive bulb and a translucent shade (alpha 0.75), no texture
"""
import io

import numpy as np
from PIL import Image

from kavtools.models import geometry as g
from kavtools.models.geometry import MeshBuilder, Ring

KINDS = ("crate", "table", "lamp")
RIGID = {"Prop": 1.0}


class Prop:
    def __init__(self, kind):
        self.kind = kind
        self.scene = None
        self.textures = []      # PNG bytes, in the order the materials first name them
        self.size = (1.0, 1.0, 1.0)
        self.triangles = 0


def _png(rgba):
    out = io.BytesIO()
    Image.fromarray(np.clip(rgba * 255 + 0.5, 0, 255).astype(np.uint8), "RGBA").save(
        out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()


def _planks(size, vertical, base, dark):
    """Wooden planks with a little grain, as a float RGBA array."""
    y, x = np.mgrid[0:size, 0:size].astype(np.float32) / size
    along, across = (y, x) if vertical else (x, y)
    grain = 0.5 + 0.5 * np.sin(along * 60 + np.sin(across * 13) * 3)
    seam = (np.mod(across * 5, 1.0) < 0.04)
    img = np.ones((size, size, 4), np.float32)
    img[..., :3] = np.asarray(base) * (0.85 + 0.15 * grain)[..., None]
    img[seam, :3] = dark
    return img


def crate_texture():
    img = _planks(128, False, (0.72, 0.52, 0.3), (0.3, 0.2, 0.1))
    border = np.zeros((128, 128), bool)
    border[:10], border[-10:], border[:, :10], border[:, -10:] = True, True, True, True
    img[border, :3] = (0.5, 0.34, 0.18)
    return _png(img)


def table_texture():
    return _png(_planks(128, True, (0.6, 0.36, 0.2), (0.25, 0.14, 0.07)))


def _material(name, color, texture=None, power=8, emissive=(0, 0, 0)):
    m = {"name": name, "color": list(color), "power": power, "specular": [0.1, 0.1, 0.1],
         "emissive": list(emissive)}
    if texture:
        m["texture"] = texture
    return m


def build(kind, height=60.0):
    """The prop as an X scene, scaled to `height` units."""
    if kind not in KINDS:
        raise ValueError("unknown prop %r (%s)" % (kind, ", ".join(KINDS)))
    p = Prop(kind)
    b = MeshBuilder(kind.capitalize())
    if kind == "crate":
        b.box((-0.5, 0, -0.5), (0.5, 1, 0.5), 0, RIGID)
        materials = [_material("Wood", (1, 1, 1, 1), "crate.png")]
        p.textures = [crate_texture()]
        p.size = (1.0, 1.0, 1.0)
    elif kind == "table":
        b.box((-0.8, 0.92, -0.5), (0.8, 1.0, 0.5), 0, RIGID)
        for x in (-0.7, 0.7):
            for z in (-0.4, 0.4):
                b.box((x - 0.05, 0, z - 0.05), (x + 0.05, 0.92, z + 0.05), 1, RIGID)
        materials = [_material("Tabletop", (1, 1, 1, 1), "table.png"),
                     _material("Legs", (0.25, 0.15, 0.08, 1))]
        p.textures = [table_texture()]
        p.size = (1.6, 1.0, 1.0)
    else:
        metal, bulb, shade = 0, 1, 2
        b.tube([Ring((0, 0, 0), 0.2, 0.2, RIGID), Ring((0, 0.04, 0), 0.2, 0.2, RIGID),
                Ring((0, 0.06, 0), 0.05, 0.05, RIGID)], 16, metal, (0, 0, 1, 1))
        b.tube([Ring((0, 0.06, 0), 0.025, 0.025, RIGID), Ring((0, 0.75, 0), 0.025, 0.025, RIGID)],
               10, metal, (0, 0, 1, 1))
        b.tube([Ring((0, 0.7, 0), 0.001, 0.001, RIGID), Ring((0, 0.72, 0), 0.06, 0.06, RIGID),
                Ring((0, 0.8, 0), 0.07, 0.07, RIGID), Ring((0, 0.86, 0), 0.001, 0.001, RIGID)],
               12, bulb, (0, 0, 1, 1))
        b.tube([Ring((0, 0.68, 0), 0.3, 0.3, RIGID), Ring((0, 1.0, 0), 0.14, 0.14, RIGID)],
               20, shade, (0, 0, 1, 1), caps=(False, False))
        materials = [_material("Metal", (0.35, 0.35, 0.38, 1), power=30),
                     _material("Bulb", (1, 0.95, 0.7, 1), emissive=(1, 0.9, 0.6)),
                     _material("Shade", (0.95, 0.85, 0.6, 0.75))]
        p.size = (0.6, 1.0, 0.6)
    b.positions = [g.scale(v, height) for v in b.positions]
    p.size = tuple(round(s * height, 3) for s in p.size)
    p.triangles = len(b.faces)
    p.scene = {"frames": [{"name": b.name, "matrix": g.translation_matrix((0, 0, 0)),
                           "meshes": [b.scene_mesh(materials)]}]}
    return p
