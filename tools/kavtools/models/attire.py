"""What a character description changes on the generated humanoid: its proportions (joints
moved and the skin around each bone scaled, before the model is scaled to its height), the
clothes modelled on the body (coat tails, dress, skirt, apron, boots), the pieces on the head
(hats, long hair, bun, ponytail, beard, moustache) and the texture (skin, hair, face, shirt).

Units are the humanoid's: a body about 1 tall, y up, facing +z, +x on its left. The same
description always gives the same geometry and the same picture.
"""
import io
import math

import numpy as np
from PIL import Image

from kavtools.models import geometry as g
from kavtools.models.geometry import MeshBuilder, Ring

CROWN = 1.0                 # the top of the plain head
LEG_BONES = ("Thigh", "Shin")
FOOT_BONES = ("Foot", "Toe")
ARM_BONES = ("UpperArm", "Forearm")
HAND_BONES = ("Hand", "Thumb", "Finger1", "Finger2")
HEAD_BONES = ("Head", "Jaw", "L_Eye", "R_Eye")
HIPS_Y, ANKLE_Y = 0.53, 0.06


def _side(name):
    return name[2:] if name[:2] in ("L_", "R_") else name


# ---- proportions ---------------------------------------------------------------------------

class Shape:
    """Where each joint goes and how the skin around each bone is scaled for a description's
    body factors: legs stretch above the ankle (feet stay on the floor), the torso above the
    hips, arms from the shoulder; the head scales as a whole; build thickens the body.
    Then everything is divided by the new crown height, so `height` is the top of the head."""

    def __init__(self, body, joints, parents):
        self.f = body
        self.old = joints
        L, T, S, W, A, Hd = (body[k] for k in ("legs", "torso", "shoulders", "hips", "arms",
                                                "head"))
        hips_y = ANKLE_Y + (HIPS_Y - ANKLE_Y) * L
        new = {}

        def torso_y(y):
            return hips_y + (y - HIPS_Y) * T

        # Parents come before their children in the skeleton's order.
        for name, (x, y, z) in joints.items():
            part = _side(name)
            if name == "Hips":
                new[name] = (x, hips_y, z)
            elif part in LEG_BONES:
                new[name] = (x * W, ANKLE_Y + (y - ANKLE_Y) * L, z)
            elif part in FOOT_BONES:
                new[name] = (x * W, y, z)
            elif name in ("Spine", "Spine2", "Chest", "NECK"):
                new[name] = (x, torso_y(y), z)
            elif part in ("Shoulder", "UpperArm"):
                new[name] = (x * S, torso_y(y), z)
            elif name == "Head":
                new[name] = g.add(new["NECK"], g.sub(joints[name], joints["NECK"]))
            elif name in HEAD_BONES:
                new[name] = g.add(new["Head"], g.scale(g.sub(joints[name], joints["Head"]), Hd))
            else:   # forearm, hand, thumb, fingers: along the arm from the parent
                p = parents[name]
                k = A if part in ("Forearm", "Hand") else 1.0
                new[name] = g.add(new[p], g.scale(g.sub(joints[name], joints[p]), k))
        self.crown = new["Head"][1] + (CROWN - joints["Head"][1]) * Hd
        self.joints = {n: g.scale(p, 1.0 / self.crown) for n, p in new.items()}
        self.legs = (hips_y - ANKLE_Y) / self.crown / (HIPS_Y - ANKLE_Y)

    def _scale(self, bone):
        f = self.f
        B = f["build"]
        part = _side(bone)
        limb = math.sqrt(B)
        if bone == "Hips":
            return (B * f["hips"], 1.0, B)
        if bone in ("Spine", "Spine2"):
            return (B, f["torso"], B)
        if bone == "Chest":
            return (B * f["shoulders"], f["torso"], B)
        if bone == "NECK":
            return (limb, 1.0, limb)
        if bone in HEAD_BONES:
            return (f["head"],) * 3
        if part == "Shoulder":
            return (B, f["torso"], B)
        if part in ARM_BONES:
            return (limb, f["arms"], limb)
        if part in LEG_BONES:
            return (B ** 0.75 * f["hips"] ** 0.5, f["legs"], B ** 0.75)
        return (1.0, 1.0, 1.0)     # hands and feet

    def vertex(self, p, weights):
        """A rest-pose vertex moved with the bones it is bound to, in final units."""
        out = (0.0, 0.0, 0.0)
        for bone, w in weights.items():
            s = self._scale(bone)
            d = g.sub(p, self.old[bone])
            moved = g.add(g.scale(self.joints[bone], self.crown),
                          (d[0] * s[0], d[1] * s[1], d[2] * s[2]))
            out = g.add(out, g.scale(moved, w))
        return g.scale(out, 1.0 / self.crown)

    def apply(self, builder):
        builder.positions = [self.vertex(p, w) for p, w in zip(builder.positions,
                                                                builder.weights)]


# ---- clothes on the body -------------------------------------------------------------------

CLOTH, APRON = 4, 5         # body materials after the plain four


def _tails(look):
    """(top y, hem y, hem radius x, hem radius z, material) of what hangs below the waist."""
    if look.top == "dress":
        return (0.47, 0.10, 0.20, 0.17, CLOTH)
    if look.top == "coat":
        return (0.47, 0.24, 0.15, 0.115, CLOTH)
    if look.legs == "skirt":
        return (0.47, 0.17, 0.19, 0.16, CLOTH)
    return None


def body_clothes(look, b, sides):
    """Coat tails, a dress or a skirt, and an apron, added to the body builder `b`."""
    tails = _tails(look)
    if tails:
        top, hem, rx, rz, mat = tails
        mid = (top + hem) / 2
        # Wide enough at the top to cover the tops of the thighs.
        rings = [Ring((0, top + 0.03, 0), 0.13, 0.09, {"Hips": 1.0}),
                 Ring((0, top, 0), 0.175, 0.1, {"Hips": 1.0}),
                 Ring((0, mid, 0), (0.175 + rx) / 2 + 0.01, (0.1 + rz) / 2 + 0.005,
                      _side_share(0.35)),
                 Ring((0, hem, 0), rx, rz, _side_share(0.6))]
        b.tube(rings, sides * 2, mat, (0, 0, 1, 1), caps=(False, True))
    if look.apron:
        lo = tails[1] + 0.03 if tails and tails[1] > 0.22 else 0.28
        front = 0.1
        rings = [Ring((0, 0.72, front - 0.005), 0.075, 0.006, {"Chest": 1.0}),
                 Ring((0, 0.60, front - 0.01), 0.11, 0.006, {"Spine": 1.0}),
                 Ring((0, 0.47, front), 0.12, 0.006, {"Hips": 1.0}),
                 Ring((0, lo, front + 0.01 if not tails else _rz_at(tails, lo) + 0.01), 0.13,
                      0.006, _side_share(0.5))]
        b.tube(rings, 8, APRON, (0, 0, 1, 1))


def _rz_at(tails, y):
    top, hem, rx, rz, _ = tails
    t = (top - y) / (top - hem)
    return 0.1 + (rz - 0.1) * t


def _side_share(share):
    def at(side):
        if side > 0.2:
            return {"Hips": 1 - share, "L_Thigh": share}
        if side < -0.2:
            return {"Hips": 1 - share, "R_Thigh": share}
        return {"Hips": 1.0}
    return at


# ---- pieces on the head --------------------------------------------------------------------

HAT, HAIR, BEARD = range(3)         # materials of the head pieces' mesh


def _round(b, centre, r, weights, material, sides, squash=(1.0, 1.0, 1.0)):
    """A ball of rings (a bun, a knot)."""
    rings = []
    for k in range(7):
        a = math.pi * k / 6
        rings.append(Ring(g.add(centre, (0, -math.cos(a) * r * squash[1], 0)),
                          max(math.sin(a) * r * squash[0], 0.0005),
                          max(math.sin(a) * r * squash[2], 0.0005), weights))
    b.tube(rings, sides, material, (0, 0, 1, 1))


def head_pieces(look, detail, lod):
    """The mesh of the hat, modelled hair and beard, or None when the description has none."""
    sides = 24 if detail else (8 if lod else 12)
    b = MeshBuilder("Hat")
    w = {"Head": 1.0}
    jaw = {"Jaw": 1.0} if detail else w
    top = CROWN
    hat = look.hat
    if hat == "bowler":
        rings = [Ring((0, top - 0.035, 0.005), 0.13, 0.14, w),
                 Ring((0, top - 0.025, 0.005), 0.13, 0.14, w),
                 Ring((0, top - 0.025, 0.005), 0.075, 0.085, w),
                 Ring((0, top + 0.06, 0.005), 0.07, 0.08, w)]
        b.tube(rings, sides, HAT, (0, 0, 1, 1))
    elif hat == "top_hat":
        rings = [Ring((0, top - 0.035, 0.005), 0.12, 0.13, w),
                 Ring((0, top - 0.027, 0.005), 0.12, 0.13, w),
                 Ring((0, top - 0.027, 0.005), 0.074, 0.083, w),
                 Ring((0, top + 0.14, 0.005), 0.08, 0.089, w)]
        b.tube(rings, sides, HAT, (0, 0, 1, 1))
    elif hat == "cap":
        rings = [Ring((0, top - 0.05, 0.0), 0.084, 0.091, w),
                 Ring((0, top - 0.01, 0.0), 0.082, 0.089, w),
                 Ring((0, top + 0.02, -0.005), 0.06, 0.066, w),
                 Ring((0, top + 0.028, -0.005), 0.001, 0.001, w)]
        b.tube(rings, sides, HAT, (0, 0, 1, 1), caps=(True, False))
        visor = [Ring((0, top - 0.05, 0.085), 0.07, 0.045, w),
                 Ring((0, top - 0.042, 0.085), 0.07, 0.045, w)]
        b.tube(visor, sides, HAT, (0, 0, 1, 1))
    elif hat == "sou'wester":
        # Rings stack along y (a tube turns each ring across the line between its
        # neighbours); the longer brim at the back comes from its depth radius.
        rings = [Ring((0, top - 0.055, -0.02), 0.14, 0.17, w),
                 Ring((0, top - 0.045, -0.02), 0.14, 0.17, w),
                 Ring((0, top - 0.04, -0.02), 0.085, 0.11, w),
                 Ring((0, top + 0.01, -0.01), 0.08, 0.094, w),
                 Ring((0, top + 0.04, -0.005), 0.05, 0.057, w),
                 Ring((0, top + 0.05, -0.005), 0.001, 0.001, w)]
        b.tube(rings, sides, HAT, (0, 0, 1, 1), caps=(True, False))
    elif hat == "bonnet":
        # A hood from the back of the head forwards, open around the face.
        rings = [Ring((0, 0.945, -0.095), 0.06, 0.07, w),
                 Ring((0, 0.945, -0.06), 0.092, 0.1, w),
                 Ring((0, 0.945, 0.0), 0.098, 0.106, w),
                 Ring((0, 0.945, 0.075), 0.1, 0.108, w)]
        b.tube(rings, sides, HAT, (0, 0, 1, 1), axis_side=(1, 0, 0), caps=(True, False))
    style = look.hair_style
    neck = {"Head": 0.5, "NECK": 0.5}
    shoulders = {"NECK": 0.5, "Chest": 0.5}
    if style == "long":
        rings = [Ring((0, 0.985, -0.012), 0.079, 0.083, w),
                 Ring((0, 0.94, -0.022), 0.088, 0.088, w),
                 Ring((0, 0.88, -0.045), 0.085, 0.062, neck),
                 Ring((0, 0.78, -0.07), 0.095, 0.04, shoulders)]
        b.tube(rings, sides, HAIR, (0, 0, 1, 1))
    elif style == "bun":
        _round(b, (0, 0.985, -0.07), 0.038, w, HAIR, max(6, sides // 2))
    elif style == "ponytail":
        _round(b, (0, 0.965, -0.085), 0.022, w, HAIR, max(6, sides // 2))
        tail = [Ring((0, 0.965, -0.095), 0.02, 0.02, w),
                Ring((0, 0.90, -0.115), 0.024, 0.022, w),
                Ring((0, 0.83, -0.11), 0.012, 0.012, neck)]
        b.tube(tail, max(6, sides // 2), HAIR, (0, 0, 1, 1))
    beard = look.beard
    if beard == "full":
        rings = [Ring((0, 0.884, 0.03), 0.066, 0.052, w),
                 Ring((0, 0.86, 0.035), 0.06, 0.05, jaw),
                 Ring((0, 0.83, 0.045), 0.045, 0.035, jaw),
                 Ring((0, 0.80, 0.055), 0.02, 0.016, jaw)]
        b.tube(rings, sides, BEARD, (0, 0, 1, 1))
    elif beard == "goatee":
        rings = [Ring((0, 0.875, 0.06), 0.022, 0.018, jaw),
                 Ring((0, 0.85, 0.065), 0.016, 0.014, jaw),
                 Ring((0, 0.83, 0.068), 0.004, 0.004, jaw)]
        b.tube(rings, max(6, sides // 2), BEARD, (0, 0, 1, 1))
    if beard in ("full", "moustache", "goatee"):
        rings = [Ring((x, 0.896 - 0.15 * abs(x), 0.073 - 0.3 * x * x), r, r, w)
                 for x, r in ((-0.04, 0.004), (-0.02, 0.008), (0.0, 0.009), (0.02, 0.008),
                              (0.04, 0.004))]
        b.tube(rings, max(6, sides // 2), BEARD, (0, 0, 1, 1), axis_side=(0, 1, 0))
    return b if b.positions else None


# ---- the texture ---------------------------------------------------------------------------

def _ellipse(fu, fv, cu, cv, ru, rv):
    return ((fu - cu) / ru) ** 2 + ((fv - cv) / rv) ** 2 < 1


def paint(detail, look):
    """The texture atlas of a description, as PNG bytes, in the plain humanoid's layout: face
    and hair (0..0.5, 0..0.5), shirt (0.5..1, 0..0.5), bare skin (0..0.5, 0.5..1), hands."""
    size = 512 if detail else 256
    y, x = np.mgrid[0:size, 0:size].astype(np.float32) / size
    img = np.zeros((size, size, 4), np.float32)
    skin = np.array(look.skin + (1.0,))
    hair = np.array(look.hair + (1.0,))
    img[:] = skin * (0.9 + 0.1 * (1 - y))[..., None]
    img[..., 3] = 1
    fu, fv = x / 0.5, y / 0.5
    face = (x < 0.5) & (y < 0.5)
    off = np.abs(fu - 0.5)          # 0 at the middle of the face, 0.5 at the back of the head
    style = look.hair_style
    if style in ("short", "bun", "ponytail"):
        mask = (fv < 0.42) | ((off > 0.28) & (fv < 0.75))
    elif style == "long":
        mask = (fv < 0.40) | ((off > 0.27) & (fv < 1.0))
    elif style == "balding":
        mask = (off > 0.29) & (fv > 0.30) & (fv < 0.74)
    else:
        mask = np.zeros_like(face)
    img[face & mask] = hair
    # Face: cheeks, nose shade, eyes with an iris, brows, mouth, beard, glasses.
    if look.cheeks:
        for cu in (0.40, 0.60):
            img[face & _ellipse(fu, fv, cu, 0.72, 0.04, 0.035)] = look.cheeks + (1.0,)
    img[face & _ellipse(fu, fv, 0.5, 0.69, 0.015, 0.05)] = skin * 0.85
    for cu in (0.43, 0.57):
        img[face & _ellipse(fu, fv, cu, 0.58, 0.04, 0.028)] = (0.97, 0.97, 0.95, 1)
        img[face & _ellipse(fu, fv, cu, 0.58, 0.02, 0.026)] = look.eyes + (1.0,)
        img[face & _ellipse(fu, fv, cu, 0.58, 0.009, 0.012)] = (0.02, 0.02, 0.03, 1)
    brow = {"thin": 0.008, "normal": 0.014, "bushy": 0.024, "none": 0.0}[look.brows]
    if brow:
        for cu, tilt in ((0.43, 1), (0.57, -1)):
            du = fu - cu
            # Arched; a frown pulls the inner ends down.
            cv = 0.51 - 0.6 * du * du + (0.15 * tilt * du if look.mouth == "frown" else 0.0)
            colour = look.beard_rgb if look.brows == "bushy" else look.hair
            img[face & (np.abs(du) < 0.05) & (np.abs(fv - cv) < brow)] = colour + (1.0,)
    lips = (0.62, 0.28, 0.28, 1)
    du = fu - 0.5
    curve = {"flat": 0.0, "smile": -8.0, "frown": 8.0, "open": 0.0}[look.mouth]
    mouth = face & (np.abs(du) < 0.055) & (np.abs(fv - (0.8 + curve * du * du)) < 0.012)
    if look.mouth == "open":
        mouth = face & _ellipse(fu, fv, 0.5, 0.8, 0.04, 0.03)
        lips = (0.35, 0.1, 0.1, 1)
    img[mouth] = lips
    beard = np.array(look.beard_rgb + (1.0,))
    if look.beard in ("full", "stubble"):
        region = face & (off < 0.27) & (fv > 0.74) & ~mouth
        region |= face & (off > 0.2) & (off < 0.28) & (fv > 0.55)     # sideburns
        if look.beard == "full":
            img[region] = beard
        else:
            img[region] = img[region] * 0.6 + beard * 0.4
    if look.beard in ("full", "moustache"):
        img[face & (np.abs(du) < 0.075) & (np.abs(fv - 0.765) < 0.018)] = beard
    if look.beard == "goatee":
        img[face & (np.abs(du) < 0.04) & (fv > 0.84)] = beard
    if look.glasses:
        for cu in (0.43, 0.57):
            r = ((fu - cu) / 0.055) ** 2 + ((fv - 0.58) / 0.045) ** 2
            img[face & (r > 0.75) & (r < 1.1)] = (0.15, 0.12, 0.08, 1)
        img[face & (np.abs(du) < 0.02) & (np.abs(fv - 0.575) < 0.006)] = (0.15, 0.12, 0.08, 1)
    # Shirt: u 0.5..1 (the front at 0.75), v 0..0.5 (the neck at the top).
    su, sv = (x - 0.5) / 0.5, y / 0.5
    sh = (x >= 0.5) & (y < 0.5)
    top = np.array(look.top_colour + (1.0,))
    img[sh] = top
    pattern = np.array(look.pattern_colour + (1.0,))
    if look.pattern == "stripes":
        img[sh & (np.floor(y * 24) % 3 == 0)] = pattern
    elif look.pattern == "checks":
        check = (np.floor(su * 16) + np.floor(sv * 16)) % 2 == 0
        img[sh & check] = img[sh & check] * 0.5 + pattern * 0.5
    front = np.abs(su - 0.5)
    if look.top == "coat":
        img[sh & (front < 0.012)] = top * 0.55                                  # the opening
        for k in range(5):
            img[sh & _ellipse(su, sv, 0.5 + 0.03, 0.2 + 0.15 * k, 0.01, 0.02)] = \
                (0.85, 0.78, 0.35, 1)                                           # buttons
        img[sh & (front < 0.09 - 0.1 * sv) & (sv < 0.3)] = top * 0.75           # lapels
    elif look.top == "dress":
        img[sh & (np.abs(sv - 0.82) < 0.04)] = top * 0.6                        # the waist
    if look.apron:
        img[sh & (front < 0.085) & (sv > 0.35)] = look.apron + (1.0,)
        # The apron's string round the waist.
        img[sh & (np.abs(sv - 0.35) < 0.02)] = np.array(look.apron + (1.0,)) * (0.7, 0.7, 0.7, 1)
    rgba = np.clip(img * 255 + 0.5, 0, 255).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(rgba, "RGBA").save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()
