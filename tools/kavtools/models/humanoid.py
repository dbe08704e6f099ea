"""The procedural humanoid: a skinned body on a skeleton of frames, a hat as a second mesh,
a generated texture, and one timeline of rotation and position keys holding every animation
one after the other (key k at time k * 150 ticks of 1/3600 s, 24 keys per second), with the
list of animations naming their key ranges.

Proportions are given for a height of 1 and scaled. The model stands on its origin, faces +z,
+x on its left; "loc_position" is a frame at the feet (identity: its third row is the forward
direction +z) and "NECK" turns the head. NECK has no animation tracks: the head's motions are
keyed on "Head" below it, so a turn given to NECK from outside (the engine's NeckLookAt sets
its local transform) is not overwritten by the next pose. Everything is computed from the
arguments alone, so the same arguments give the same bytes.

A character description (Options.look, see cast.py) reshapes the body and dresses it
(attire.py); Options.story adds the story animations (story_poses.py) after the basic ones.
Without them the model is the plain humanoid, unchanged.
"""
import io
import math

import numpy as np
from PIL import Image

from kavtools.formats import view
from kavtools.models import attire
from kavtools.models import geometry as g
from kavtools.models.geometry import MeshBuilder, Ring

KEYS_PER_SECOND = 24
TICKS_PER_KEY = 150

# name, parent, joint position (height 1). L_ is the model's left (+x).
BASIC_BONES = [
    ("Hips", None, (0, 0.53, 0)),
    ("Spine", "Hips", (0, 0.60, 0)),
    ("Chest", "Spine", (0, 0.70, 0)),
    ("NECK", "Chest", (0, 0.82, 0)),
    ("Head", "NECK", (0, 0.875, 0)),
    ("L_Shoulder", "Chest", (0.05, 0.79, 0)),
    ("L_UpperArm", "L_Shoulder", (0.205, 0.795, 0)),
    ("L_Forearm", "L_UpperArm", (0.215, 0.625, 0)),
    ("L_Hand", "L_Forearm", (0.225, 0.465, 0)),
    ("R_Shoulder", "Chest", (-0.05, 0.79, 0)),
    ("R_UpperArm", "R_Shoulder", (-0.205, 0.795, 0)),
    ("R_Forearm", "R_UpperArm", (-0.215, 0.625, 0)),
    ("R_Hand", "R_Forearm", (-0.225, 0.465, 0)),
    ("L_Thigh", "Hips", (0.09, 0.50, 0)),
    ("L_Shin", "L_Thigh", (0.09, 0.28, 0.005)),
    ("L_Foot", "L_Shin", (0.09, 0.06, 0)),
    ("R_Thigh", "Hips", (-0.09, 0.50, 0)),
    ("R_Shin", "R_Thigh", (-0.09, 0.28, 0.005)),
    ("R_Foot", "R_Shin", (-0.09, 0.06, 0)),
]
# Added by --detail: a second spine joint, jaw, eyes, toes, thumbs and two finger joints.
DETAIL_BONES = [
    ("Spine2", "Spine", (0, 0.65, 0)),
    ("Jaw", "Head", (0, 0.895, 0.02)),
    ("L_Eye", "Head", (0.03, 0.935, 0.075)),
    ("R_Eye", "Head", (-0.03, 0.935, 0.075)),
    ("L_Toe", "L_Foot", (0.09, 0.025, 0.10)),
    ("R_Toe", "R_Foot", (-0.09, 0.025, 0.10)),
    ("L_Thumb", "L_Hand", (0.215, 0.44, 0.02)),
    ("R_Thumb", "R_Hand", (-0.215, 0.44, 0.02)),
    ("L_Finger1", "L_Hand", (0.225, 0.405, 0)),
    ("L_Finger2", "L_Finger1", (0.225, 0.38, 0)),
    ("R_Finger1", "R_Hand", (-0.225, 0.405, 0)),
    ("R_Finger2", "R_Finger1", (-0.225, 0.38, 0)),
]
ROOT = "Humanoid"
LOCATOR = "loc_position"
UNANIMATED = {"NECK"}      # bones without key tracks

SKIN, SHIRT, TROUSERS, SHOES = range(4)     # the body's materials


class Options:
    def __init__(self, detail=False, height=170.0, texture_name="humanoid.png", hat=True,
                 step_sound=False, lod=False, look=None, story=False):
        self.detail = detail and not lod
        # A character description (kavtools.models.cast.Look): proportions, colours, hair,
        # clothes, hat and face. None is the plain humanoid, byte for byte as it always was.
        self.look = look
        # The story animations (pick up, use, sit, point, shrug, moods) after the basic ones.
        self.story = story
        # The light version for planar and stencil shadows: the same skeleton and timeline,
        # a coarse body, no texture.
        self.lod = lod
        self.height = float(height)
        self.texture_name = texture_name
        self.hat = hat
        self.step_sound = step_sound      # frame sounds (bank index 0) on the footfalls


class Model:
    """What the generator makes: the X scene, the animation list, the texture pictures (the
    bank, in the order the materials first name their files) and the character parameters."""

    def __init__(self):
        self.scene = None
        self.animations = []
        self.textures = []
        self.bones = []             # skin bones, in order
        self.frames = []            # every frame name, depth first
        self.speed = (0.0, 0.0)
        self.size = (0.0, 0.0, 0.0)
        self.triangles = 0
        self.vertices = 0


# ---- skeleton ----------------------------------------------------------------------------------

def skeleton(detail):
    bones = list(BASIC_BONES)
    if detail:
        bones += DETAIL_BONES
        # Spine2 sits between Spine and Chest.
        bones = [(n, "Spine2" if n == "Chest" else p, pos) for n, p, pos in bones]
    return bones


def _children(bones, parent):
    return [b for b in bones if b[1] == parent]


# ---- body --------------------------------------------------------------------------------------

def _side_weights(centre_weights, left, right, share, threshold=0.35):
    """Ring weights that lean towards `left` (+x side) or `right` (-x side) bones away from
    the middle: a function of the vertex's side position."""
    def at(side):
        if side > threshold and left:
            return g.blend_weights(centre_weights, {left: 1.0}, share)
        if side < -threshold and right:
            return g.blend_weights(centre_weights, {right: 1.0}, share)
        return centre_weights
    return at


def _limb(builder, joints, radii, weights, sides, material, uv, subdivide, seg_materials=None,
          axis_side=(1, 0, 0), caps=(True, True)):
    """A tube through `joints` with `radii` (rx, rz) and `weights` per joint, each span cut
    into `subdivide` pieces (positions, radii and weights interpolated)."""
    rings = []
    mats = []
    for i in range(len(joints) - 1):
        for s in range(subdivide):
            t = s / subdivide
            rings.append(Ring(g.lerp(joints[i], joints[i + 1], t),
                              *g.lerp(radii[i], radii[i + 1], t),
                              _lerp_w(weights[i], weights[i + 1], t)))
            if seg_materials:
                mats.append(seg_materials[i])
    rings.append(Ring(joints[-1], *radii[-1], weights[-1]))
    builder.tube(rings, sides, material, uv, axis_side=axis_side, caps=caps,
                 seg_materials=mats or None)


def _lerp_w(a, b, t):
    if t == 0:
        return a
    if callable(a) or callable(b):
        fa = a if callable(a) else (lambda side, a=a: a)
        fb = b if callable(b) else (lambda side, b=b: b)
        return lambda side: g.blend_weights(fa(side), fb(side), t)
    return g.blend_weights(a, b, t)


def build_body(o, joints):
    """The body mesh (head, neck, torso, arms, legs, feet; eyes, thumbs, fingers and toes in
    detail), in height-1 units."""
    d = o.detail
    look = o.look
    sides = 12 if d else (6 if o.lod else 8)
    sub = 2 if d else 1
    b = MeshBuilder("Body")
    J = joints
    # Texture atlas: face and hair (0..0.5, 0..0.5), shirt (0.5..1, 0..0.5), bare skin
    # (0..0.5, 0.5..1), hands (0.5..1, 0.5..1).
    face_uv, shirt_uv, skin_uv, hand_uv = (0, 0, 0.5, 0.5), (0.5, 0, 1, 0.5), (0, 0.5, 0.5, 1), \
        (0.5, 0.5, 1, 1)
    # A described character's sleeves take a strip at the shirt's back, clear of what is
    # painted on its front (buttons, an apron's bib).
    sleeve_uv = (0.5, 0, 0.52, 0.5) if look else shirt_uv

    # Head: an egg from the chin to the crown.
    head_w = {"Head": 1.0}
    jaw_w = {"Head": 0.5, "Jaw": 0.5} if d else head_w
    neck_head = {"NECK": 0.5, "Head": 0.5}
    profile = [(0.0, 0.035, 0.035, neck_head), (0.02, 0.062, 0.07, jaw_w),
               (0.05, 0.072, 0.082, head_w), (0.08, 0.078, 0.085, head_w),
               (0.105, 0.07, 0.078, head_w), (0.125, 0.05, 0.055, head_w),
               (0.14, 0.001, 0.001, head_w)]
    if d:
        profile = profile[:2] + [(0.035, 0.068, 0.077, jaw_w)] + profile[2:4] + \
            [(0.093, 0.076, 0.083, head_w)] + profile[4:]
    base = 0.86
    rings = []
    for k, (dy, rx, rz, w) in enumerate(profile):
        rings.append(Ring((0, base + dy, 0), rx, rz, w,
                          v=0.5 - 0.5 * dy / profile[-1][0]))
    b.tube(rings, sides * 2 if d else (8 if o.lod else 12), SKIN, face_uv)

    # Neck.
    chest_neck = {"Chest": 0.5, "NECK": 0.5}
    _limb(b, [(0, 0.79, 0), (0, 0.835, 0), (0, 0.875, 0)], [(0.04, 0.04)] * 3,
          [chest_neck, {"NECK": 1.0}, neck_head], sides, SKIN, skin_uv, sub)

    # Torso: hips to shoulders; the top rings lean towards the shoulder bones (three bones
    # meet there), the lowest ring towards the thighs.
    spine_top = "Spine2" if d else "Spine"
    torso = [
        (0.45, 0.125, 0.085, _side_weights({"Hips": 1.0}, "L_Thigh", "R_Thigh", 0.25), TROUSERS),
        (0.53, 0.13, 0.088, {"Hips": 0.75, "Spine": 0.25}, SHIRT),
        (0.60, 0.125, 0.085, {"Spine": 1.0}, SHIRT),
        (0.65, 0.135, 0.088,
         {"Spine": 0.5, spine_top: 0.5} if d else {"Spine": 0.75, "Chest": 0.25},
         SHIRT),
        (0.70, 0.15, 0.092, {"Chest": 0.75, spine_top: 0.25}, SHIRT),
        (0.755, 0.16, 0.09, _side_weights({"Chest": 1.0}, "L_Shoulder", "R_Shoulder", 0.25), SHIRT),
        (0.80, 0.14, 0.08, _side_weights({"Chest": 0.75, "NECK": 0.25}, "L_Shoulder", "R_Shoulder",
                                         0.25, 0.3), SHIRT),
        (0.825, 0.06, 0.045, chest_neck, SHIRT),
    ]
    if look and look.top in ("coat", "dress"):
        # The coat or dress goes on below the waist.
        torso[0] = torso[0][:4] + (SHIRT,)
    _limb(b, [(0, y, 0) for y, *_ in torso], [(rx, rz) for _, rx, rz, _, _ in torso],
          [w for *_, w, _ in torso], sides, SHIRT, shirt_uv, sub,
          seg_materials=[m for *_, m in torso][:-1])

    for side, sx in (("L", 1), ("R", -1)):
        def n(name):
            return "%s_%s" % (side, name)
        # Arm: sleeve over the upper arm, bare forearm, hand.
        shoulder = g.add(J[n("UpperArm")], (-sx * 0.01, 0.01, 0))
        _limb(b, [shoulder, J[n("Forearm")]], [(0.045, 0.045), (0.036, 0.036)],
              [{n("UpperArm"): 0.75, n("Shoulder"): 0.25}, {n("UpperArm"): 0.5, n("Forearm"): 0.5}],
              sides, SHIRT, sleeve_uv, sub * 2, axis_side=(0, 0, 1))
        wrist = J[n("Hand")]
        _limb(b, [J[n("Forearm")], g.lerp(J[n("Forearm")], wrist, 0.5), wrist],
              [(0.036, 0.036), (0.032, 0.032), (0.026, 0.026)],
              [{n("UpperArm"): 0.5, n("Forearm"): 0.5}, {n("Forearm"): 1.0},
               {n("Forearm"): 0.5, n("Hand"): 0.5}], sides, SKIN, skin_uv, sub,
              axis_side=(0, 0, 1))
        if d:
            tip = g.add(J[n("Finger2")], (0, -0.03, 0))
            _limb(b, [wrist, J[n("Finger1")], J[n("Finger2")], tip],
                  [(0.018, 0.036), (0.015, 0.034), (0.012, 0.03), (0.008, 0.02)],
                  [{n("Hand"): 1.0}, {n("Hand"): 0.5, n("Finger1"): 0.5},
                   {n("Finger1"): 0.5, n("Finger2"): 0.5}, {n("Finger2"): 1.0}],
                  sides, SKIN, hand_uv, sub)
            thumb = J[n("Thumb")]
            _limb(b, [g.add(thumb, (0, 0.015, -0.01)), thumb,
                      g.add(thumb, (-sx * 0.005, -0.035, 0.012))],
                  [(0.01, 0.01), (0.009, 0.009), (0.006, 0.006)],
                  [{n("Hand"): 0.5, n("Thumb"): 0.5}, {n("Thumb"): 1.0}, {n("Thumb"): 1.0}],
                  max(6, sides // 2), SKIN, hand_uv, 1)
        else:
            _limb(b, [wrist, g.add(wrist, (0, -0.05, 0)), g.add(wrist, (0, -0.09, 0))],
                  [(0.018, 0.036), (0.016, 0.036), (0.01, 0.025)],
                  [{n("Hand"): 1.0}] * 3, sides, SKIN, hand_uv, 1)
        # Leg: thigh and shin in trousers, the foot in a shoe.
        hip = g.add(J[n("Thigh")], (0, 0.03, 0))
        _limb(b, [hip, J[n("Thigh")], J[n("Shin")]], [(0.07, 0.072), (0.068, 0.07), (0.048, 0.05)],
              [{"Hips": 0.5, n("Thigh"): 0.5}, {n("Thigh"): 1.0},
               {n("Thigh"): 0.5, n("Shin"): 0.5}],
              sides, TROUSERS, skin_uv, sub * 2, axis_side=(0, 0, 1))
        ankle = J[n("Foot")]
        shin_radii = [(0.048, 0.05), (0.042, 0.045), (0.034, 0.036)]
        shin_mat = TROUSERS
        if look and look.feet == "boots":
            shin_radii = [(0.05, 0.052), (0.048, 0.05), (0.042, 0.044)]
            shin_mat = SHOES
        elif look and look.legs == "shorts":
            shin_mat = SKIN
        _limb(b, [J[n("Shin")], g.lerp(J[n("Shin")], ankle, 0.5), ankle],
              shin_radii,
              [{n("Thigh"): 0.5, n("Shin"): 0.5}, {n("Shin"): 1.0},
               {n("Shin"): 0.5, n("Foot"): 0.5}],
              sides, shin_mat, skin_uv, sub, axis_side=(0, 0, 1))
        x = J[n("Foot")][0]
        toe_w = {n("Foot"): 0.5, n("Toe"): 0.5} if d else {n("Foot"): 1.0}
        tip_w = {n("Toe"): 1.0} if d else {n("Foot"): 1.0}
        _limb(b, [(x, 0.045, -0.045), (x, 0.045, 0.03), (x, 0.035, 0.10), (x, 0.03, 0.145)],
              [(0.04, 0.045), (0.045, 0.045), (0.042, 0.032), (0.03, 0.02)],
              [{n("Foot"): 1.0}, {n("Foot"): 1.0}, toe_w, tip_w], sides, SHOES, skin_uv, sub)
        if d:
            eye = J[n("Eye")]
            rings = [Ring(g.add(eye, (0, 0, dz)), r, r, {n("Eye"): 1.0})
                     for dz, r in ((-0.012, 0.001), (-0.008, 0.011), (0.0, 0.014), (0.008, 0.011),
                                   (0.012, 0.001))]
            b.tube(rings, 8, SKIN, (0.21, 0.285, 0.22, 0.295), axis_side=(1, 0, 0))
    if look:
        attire.body_clothes(look, b, sides)
    return b


def build_hat(o, joints):
    sides = 24 if o.detail else (8 if o.lod else 12)
    b = MeshBuilder("Hat")
    top = 0.86 + 0.14
    w = {"Head": 1.0}
    # Brim (underside, rim, top) and crown.
    rings = [Ring((0, top - 0.035, 0.005), 0.13, 0.14, w),
             Ring((0, top - 0.025, 0.005), 0.13, 0.14, w),
             Ring((0, top - 0.025, 0.005), 0.075, 0.085, w),
             Ring((0, top + 0.06, 0.005), 0.07, 0.08, w)]
    b.tube(rings, sides, 0, (0.5, 0.5, 1, 1), axis_side=(1, 0, 0))
    return b


# ---- texture -----------------------------------------------------------------------------------

def make_texture(detail):
    """The texture atlas as PNG bytes (256 x 256; 512 x 512 in detail)."""
    size = 512 if detail else 256
    y, x = np.mgrid[0:size, 0:size].astype(np.float32) / size
    img = np.zeros((size, size, 4), np.float32)
    skin = np.array([0.93, 0.75, 0.62, 1.0])
    hair = np.array([0.30, 0.18, 0.10, 1.0])
    shirt = np.array([0.20, 0.55, 0.45, 1.0])
    stripe = np.array([0.95, 0.90, 0.70, 1.0])
    # bare skin and hands: skin with a soft gradient
    img[:] = skin * (0.9 + 0.1 * (1 - y))[..., None]
    img[..., 3] = 1
    # face: u 0..0.5 (the face in the middle, u = 0.25), v 0..0.5 (crown at the top)
    fu, fv = x / 0.5, y / 0.5
    face = (x < 0.5) & (y < 0.5)
    hair_mask = face & ((fv < 0.42) | ((np.abs(fu - 0.5) > 0.28) & (fv < 0.75)))
    img[hair_mask] = hair
    for ex in (0.43, 0.57):
        eye = face & (((fu - ex) / 0.035) ** 2 + ((fv - 0.58) / 0.025) ** 2 < 1)
        img[eye] = (0.1, 0.1, 0.15, 1)
    mouth = face & (np.abs(fu - 0.5) < 0.05) & (np.abs(fv - 0.8) < 0.012)
    img[mouth] = (0.6, 0.25, 0.25, 1)
    # shirt: u 0.5..1, v 0..0.5, horizontal stripes
    sh = (x >= 0.5) & (y < 0.5)
    bands = (np.floor(y * 24) % 3 == 0)
    img[sh] = shirt
    img[sh & bands] = stripe
    rgba = np.clip(img * 255 + 0.5, 0, 255).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(rgba, "RGBA").save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()


# ---- animations ----------------------------------------------------------------------------------

class Pose:
    """Local rotations (pitch, yaw, roll in degrees) per bone and a hips offset (height 1)."""

    def __init__(self):
        self.rot = {}
        self.hips = (0.0, 0.0, 0.0)

    def set(self, bone, pitch=0.0, yaw=0.0, roll=0.0):
        p, y, r = self.rot.get(bone, (0.0, 0.0, 0.0))
        self.rot[bone] = (p + pitch, y + yaw, r + roll)

    def mirrored(self):
        out = Pose()
        swap = {"L_": "R_", "R_": "L_"}
        for bone, (p, y, r) in self.rot.items():
            name = swap.get(bone[:2], bone[:2]) + bone[2:] if bone[:2] in swap else bone
            out.rot[name] = (p, -y, -r)
        out.hips = (-self.hips[0], self.hips[1], self.hips[2])
        return out


def _gait(pose, th, thigh, knee, arm, elbow, bob, lean, twist):
    s, c = math.sin(th), math.cos(th)
    for side, sign in (("L", 1), ("R", -1)):
        swing = sign * s
        forward = max(0.0, sign * c)       # this leg is swinging forward
        pose.set(side + "_Thigh", pitch=-thigh * swing)
        pose.set(side + "_Shin", pitch=knee * (0.1 + forward * forward))
        pose.set(side + "_Foot", pitch=thigh * 0.25 * swing - knee * 0.15 * forward)
        pose.set(side + "_UpperArm", pitch=arm * swing, roll=-sign * 4)
        pose.set(side + "_Forearm", pitch=-elbow * (0.6 + 0.4 * max(0.0, -swing)))
    pose.hips = (0.0, bob * math.cos(2 * th), 0.0)
    pose.set("Hips", yaw=twist * s, pitch=lean * 0.3)
    pose.set("Spine", pitch=lean * 0.4, yaw=-twist * 0.5 * s)
    pose.set("Chest", pitch=lean * 0.3, yaw=-twist * 0.6 * s)
    pose.set("Head", pitch=-lean * 0.6, yaw=twist * 0.4 * s)


def walk(k, n):
    p = Pose()
    _gait(p, 2 * math.pi * k / n, thigh=25, knee=40, arm=20, elbow=15, bob=0.012, lean=3, twist=6)
    return p


def run(k, n):
    p = Pose()
    _gait(p, 2 * math.pi * k / n, thigh=42, knee=80, arm=35, elbow=85, bob=0.025, lean=14,
          twist=9)
    return p


def stand(k, n):
    p = Pose()
    th = 2 * math.pi * k / n
    p.set("Chest", pitch=-1.0 * math.sin(th))
    p.set("Head", pitch=0.8 * math.sin(th))
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_UpperArm", roll=-sign * 3, pitch=0.5 * math.sin(th))
        p.set(side + "_Forearm", pitch=-8)
    return p


def idle(k, n):
    p = Pose()
    th = 2 * math.pi * k / n
    p.hips = (0.012 * math.sin(th), -0.004 * abs(math.sin(th)), 0.0)
    p.set("Hips", roll=2.5 * math.sin(th))
    p.set("Spine", roll=-1.5 * math.sin(th))
    p.set("Chest", roll=-1.0 * math.sin(th), pitch=-1.0 * math.sin(2 * th))
    p.set("Head", yaw=28 * math.sin(th), pitch=3 * math.sin(2 * th))
    p.set("Head", pitch=-2 * math.sin(2 * th))
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_Thigh", roll=-2.5 * math.sin(th))
        p.set(side + "_Foot", roll=2.5 * math.sin(th))
        p.set(side + "_UpperArm", roll=-sign * 3, pitch=2 * math.sin(th + sign))
        p.set(side + "_Forearm", pitch=-10 - 3 * math.sin(th))
    return p


def talk(k, n):
    p = stand(k, n)
    th = 2 * math.pi * k / n
    p.set("Head", yaw=6 * math.sin(th))
    p.set("Head", pitch=5 * math.sin(2 * th), roll=2 * math.sin(th))
    p.set("Jaw", pitch=10 * (0.5 - 0.5 * math.cos(4 * th)))
    p.set("R_UpperArm", pitch=-30 + 8 * math.sin(th), roll=8)
    p.set("R_Forearm", pitch=-55 + 15 * math.sin(2 * th))
    p.set("R_Hand", roll=10 * math.sin(2 * th))
    p.set("L_Forearm", pitch=-10)
    return p


def turn_left(k, n):
    """Stepping round to the left on the spot; the turn itself is the script's rotation."""
    p = Pose()
    t = k / (n - 1)
    p.set("Hips", yaw=10 * math.sin(math.pi * t))
    p.set("Chest", yaw=5 * math.sin(math.pi * t))
    for side, start in (("L", 0.0), ("R", 0.5)):
        u = (t - start) / 0.5
        lift = math.sin(math.pi * u) if 0 <= u <= 1 else 0.0
        p.set(side + "_Thigh", pitch=-25 * lift, yaw=8 * lift)
        p.set(side + "_Shin", pitch=45 * lift)
        p.set(side + "_Foot", pitch=-10 * lift)
        p.set(side + "_Forearm", pitch=-10)
    p.hips = (0.0, -0.01 * math.sin(math.pi * t), 0.0)
    return p


def turn_right(k, n):
    return turn_left(k, n).mirrored()


# name, frames, loop, pose function, footfall frames
TIMELINE = [
    ("walk", 24, True, walk, (6, 18)),
    ("run", 16, True, run, (4, 12)),
    ("stand", 12, True, stand, ()),
    ("idle", 48, True, idle, ()),
    ("talk", 24, True, talk, ()),
    ("turn_left", 12, False, turn_left, (3, 9)),
    ("turn_right", 12, False, turn_right, (3, 9)),
]
# Extra names for key ranges of the timeline (the same frames under another name).
ALIASES = [("turn", "turn_left")]


def _entries(story):
    if not story:
        return TIMELINE
    from kavtools.models import story_poses
    return TIMELINE + story_poses.TIMELINE


def timeline(story=False):
    """[(name, first key, frame count, loop, pose function, footfalls)]; with `story` the
    story animations follow the basic ones on the same timeline."""
    out, key = [], 0
    for name, frames, loop, fn, steps in _entries(story):
        out.append((name, key, frames, loop, fn, steps))
        key += frames
    return out


def poses(bone_names, story=False):
    """[Pose] for every key of the timeline, only for bones the skeleton has."""
    result = []
    for name, first, frames, loop, fn, _ in timeline(story):
        for k in range(frames):
            pose = fn(k, frames)
            pose.rot = {b: r for b, r in pose.rot.items() if b in bone_names}
            result.append(pose)
    return result


def animation_list(step_sound, story=False):
    """The basic animations, the aliases, then (with `story`) the story animations."""
    anims = {}
    for name, first, frames, loop, fn, steps in timeline(story):
        sounds = lambda k: [0] if step_sound and k in steps else []  # noqa: E731
        anims[name] = view.Animation(name, KEYS_PER_SECOND, loop,
                                     [(first + k, sounds(k)) for k in range(frames)])
    out = [anims[name] for name, *_ in TIMELINE]
    for alias, target in ALIASES:
        a = anims[target]
        out.append(view.Animation(alias, a.fps, a.loop, list(a.frames), list(a.sounds)))
    return out + [anims[name] for name, *_ in _entries(story)[len(TIMELINE):]]


# ---- the model -----------------------------------------------------------------------------------

def build(o, progress=lambda text: None):
    h = o.height
    bones = skeleton(o.detail)
    joints = {n: tuple(p) for n, _, p in bones}
    parents = {n: p for n, p, _ in bones}
    progress("skeleton: %d bones" % len(bones))

    body = build_body(o, joints)
    look = o.look
    if look:
        head = attire.head_pieces(look, o.detail, o.lod)
        meshes = [body] + ([head] if head else [])
        shape = attire.Shape(look.body, joints, parents)
        for m in meshes:
            shape.apply(m)
        joints = shape.joints
    else:
        meshes = [body] + ([build_hat(o, joints)] if o.hat else [])
    for m in meshes:
        m.positions = [g.scale(p, h) for p in m.positions]
    progress("body: %d vertices, %d triangles" % (sum(len(m.positions) for m in meshes),
                                                 sum(len(m.faces) for m in meshes)))

    def local(n):
        p = joints[n]
        parent = parents[n]
        base = joints[parent] if parent else (0.0, 0.0, 0.0)
        return g.scale(g.sub(p, base), h)

    def frame(n):
        f = {"name": n, "matrix": g.round_vec(g.translation_matrix(local(n))),
             "children": [frame(c) for c, _, _ in _children(bones, n)]}
        return f

    offsets = {n: g.round_vec(g.translation_matrix(g.scale(joints[n], -h))) for n in joints}
    texture = {} if o.lod else {"texture": o.texture_name}
    materials = _look_materials(look, texture) if look else [
        dict({"name": "Skin", "color": [1, 1, 1, 1] if texture else [0.93, 0.75, 0.62, 1],
              "power": 8, "specular": [0.1, 0.1, 0.1], "emissive": [0, 0, 0]}, **texture),
        dict({"name": "Shirt", "color": [1, 1, 1, 1] if texture else [0.2, 0.55, 0.45, 1],
              "power": 4, "specular": [0.05, 0.05, 0.05], "emissive": [0, 0, 0]}, **texture),
        {"name": "Trousers", "color": [0.16, 0.2, 0.42, 1], "power": 4,
         "specular": [0.05, 0.05, 0.05], "emissive": [0, 0, 0]},
        {"name": "Shoes", "color": [0.3, 0.17, 0.08, 1], "power": 20, "specular": [0.3, 0.3, 0.3],
         "emissive": [0, 0, 0]},
        {"name": "Hat", "color": [0.55, 0.12, 0.1, 1], "power": 10, "specular": [0.2, 0.2, 0.2],
         "emissive": [0, 0, 0]},
    ]
    root = {"name": ROOT, "matrix": g.round_vec(g.translation_matrix((0, 0, 0))),
            "children": [{"name": LOCATOR, "matrix": g.round_vec(g.translation_matrix((0, 0, 0)))}]
            + [frame(n) for n, _, _ in _children(bones, None)],
            "meshes": [body.scene_mesh(BODY_MATERIALS if look else BODY_MATERIALS[:4], offsets)]
            + ([meshes[1].scene_mesh(HEAD_MATERIALS if look else ["Hat"], offsets)]
               if len(meshes) > 1 else [])}

    names = set(joints) - UNANIMATED
    all_poses = poses(names, o.story)
    progress("animations: %d keys of %d bones" % (len(all_poses), len(names)))
    tracks = []
    for n, _, _ in bones:
        if n in UNANIMATED:
            continue
        rot_keys, pos_keys = [], []
        for k, pose in enumerate(all_poses):
            q = g.quat_euler(*pose.rot.get(n, (0.0, 0.0, 0.0)))
            t = local(n)
            if n == "Hips":
                # A described body's hips move as far as its legs are long.
                t = g.add(t, g.scale(pose.hips, h * shape.legs if look else h))
            time = k * TICKS_PER_KEY
            rot_keys.append([time, g.round_vec(g.x_rotation_key(q))])
            pos_keys.append([time, g.round_vec(t)])
        tracks.append({"name": "Anim-" + n, "frame": n, "options": [1, 0],
                       "keys": [{"type": 0, "keys": rot_keys}, {"type": 2, "keys": pos_keys}]})

    model = Model()
    model.scene = {"ticks_per_second": KEYS_PER_SECOND * TICKS_PER_KEY,
                   "materials": materials, "frames": [root],
                   "animation_sets": [{"name": "Timeline", "animations": tracks}]}
    model.animations = animation_list(o.step_sound, o.story)
    if o.lod:
        model.textures = []
    else:
        model.textures = [attire.paint(o.detail, look) if look else make_texture(o.detail)]
    model.bones = body.bones()
    model.frames = _frame_names(root)
    if look:
        # Strides as long as the legs; the box round the rest pose.
        model.speed = (round(0.75 * h * shape.legs, 3), round(2.4 * h * shape.legs, 3))
        ps = [p for m in meshes for p in m.positions]
        model.size = (round(2 * max(abs(p[0]) for p in ps), 3),
                      round(max(p[1] for p in ps), 3), round(2 * max(abs(p[2]) for p in ps), 3))
    else:
        model.speed = (round(0.75 * h, 3), round(2.4 * h, 3))
        model.size = (round(0.55 * h, 3), round(1.06 * h if o.hat else h, 3),
                      round(0.35 * h, 3))
    model.triangles = sum(len(m.faces) for m in meshes)
    model.vertices = sum(len(m.positions) for m in meshes)
    return model


BODY_MATERIALS = ["Skin", "Shirt", "Trousers", "Shoes", "Cloth", "Apron"]
HEAD_MATERIALS = ["Hat", "Hair", "Beard"]


def _material(name, colour, power, specular, texture=None):
    m = {"name": name, "color": list(colour) + [1], "power": power,
         "specular": [specular] * 3, "emissive": [0, 0, 0]}
    if texture:
        m.update(texture)
        m["color"] = [1, 1, 1, 1]
    return m


def _look_materials(look, texture):
    """The materials of a described character: the body's (Skin and Shirt take the texture)
    and the head pieces'."""
    cloth = look.top_colour if look.top in ("coat", "dress") else look.legs_colour
    legs = look.legs_colour
    if look.legs == "skirt" or look.top == "dress":
        legs = tuple(round(c * 0.45, 4) for c in look.skin) if look.legs == "skirt" \
            else look.legs_colour          # dark stockings under a skirt
    return [_material("Skin", look.skin, 8, 0.1, texture),
            _material("Shirt", look.top_colour, 4, 0.05, texture),
            _material("Trousers", legs, 4, 0.05),
            _material("Shoes", look.feet_colour, 20, 0.3),
            _material("Cloth", cloth, 4, 0.05),
            _material("Apron", look.apron or look.top_colour, 4, 0.05),
            _material("Hat", look.hat_colour, 10, 0.2),
            _material("Hair", look.hair, 6, 0.15),
            _material("Beard", look.beard_rgb, 6, 0.1)]


def _frame_names(f):
    out = [f["name"]]
    for c in f.get("children", []):
        out += _frame_names(c)
    return out
