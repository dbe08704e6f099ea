"""The story animations of a described character, keyed after the basic ones on the same
timeline (24 keys a second): pick_up, use, sit_down, sit, stand_up, point, shrug and the talk
moods talk_happy, talk_angry, talk_sad.

A one-shot gesture rises, holds and settles back to standing, so its middle key is the
gesture itself (pick_up: the right hand at the floor; point: the right arm stretched
forward). sit_down ends seated, sit is seated, stand_up is sit_down backwards: the hips go
back and down onto a seat behind the character, about a quarter of its height high.
Angles are degrees in the humanoid's Pose convention; offsets are in body heights.
"""
import math

from kavtools.models.humanoid import Pose, stand, talk


def _ease(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def _envelope(k, n, rise=0.35, fall=0.7):
    """0 at both ends, 1 from `rise` to `fall` of the way through."""
    t = k / (n - 1)
    if t < rise:
        return _ease(t / rise)
    if t > fall:
        return _ease((1 - t) / (1 - fall))
    return 1.0


def _blend(a, b, t):
    """The pose between a and b (t from 0 to 1)."""
    out = Pose()
    for bone in set(a.rot) | set(b.rot):
        ra, rb = a.rot.get(bone, (0.0, 0.0, 0.0)), b.rot.get(bone, (0.0, 0.0, 0.0))
        out.rot[bone] = tuple(x + (y - x) * t for x, y in zip(ra, rb))
    out.hips = tuple(x + (y - x) * t for x, y in zip(a.hips, b.hips))
    return out


def _crouch():
    """Down on bent knees, leaning over, the right hand at the floor in front of the feet."""
    p = Pose()
    p.hips = (0.0, -0.295, -0.065)
    for side in ("L", "R"):
        p.set(side + "_Thigh", pitch=-90)
        p.set(side + "_Shin", pitch=135)
        p.set(side + "_Foot", pitch=-45)
    p.set("L_Thigh", yaw=8)
    p.set("R_Thigh", yaw=-8)
    p.set("Spine", pitch=45)
    p.set("Chest", pitch=35)
    p.set("Head", pitch=-45)
    p.set("R_UpperArm", pitch=-80, roll=6)
    p.set("R_Forearm", pitch=-5)
    p.set("R_Hand", pitch=20)
    p.set("L_UpperArm", pitch=-25, roll=-15)
    p.set("L_Forearm", pitch=-60)
    return p


def pick_up(k, n):
    t = k / (n - 1)
    p = _blend(stand(k, n), _crouch(), _envelope(k, n, 0.4, 0.6))
    # The hand closes round what it picks up once it is down.
    p.set("R_Hand", roll=-25 * _ease((t - 0.4) / 0.2))
    return p


def use(k, n):
    """Both hands forward at chest height, working at something."""
    b = _envelope(k, n, 0.25, 0.75)
    th = 2 * math.pi * k / n
    p = stand(k, n)
    p.set("Spine", pitch=6 * b)
    p.set("Head", pitch=12 * b)
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_UpperArm", pitch=-55 * b, roll=sign * 10 * b, yaw=-sign * 10 * b)
        p.set(side + "_Forearm", pitch=-45 * b + 8 * b * math.sin(3 * th + sign))
        p.set(side + "_Hand", roll=sign * 20 * b * math.sin(4 * th))
    return p


def _seated(k=0, n=1):
    p = Pose()
    p.hips = (0.0, -0.215, -0.21)
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_Thigh", pitch=-88, yaw=sign * 6)
        p.set(side + "_Shin", pitch=90)
        p.set(side + "_Foot", pitch=-2)
        p.set(side + "_UpperArm", pitch=-28, roll=-sign * 6)
        p.set(side + "_Forearm", pitch=-50)
    p.set("Spine", pitch=-3)
    p.set("Chest", pitch=2)
    return p


def sit_down(k, n):
    return _blend(stand(0, 12), _seated(), _ease(k / (n - 1)))


def sit(k, n):
    """Seated, breathing, the head looking about."""
    th = 2 * math.pi * k / n
    p = _seated()
    p.set("Chest", pitch=-1.0 * math.sin(th))
    p.set("Head", yaw=12 * math.sin(th), pitch=2 * math.sin(2 * th))
    return p


def stand_up(k, n):
    return sit_down(n - 1 - k, n)


def point(k, n):
    """The right arm stretched forward at shoulder height, the head looking along it."""
    b = _envelope(k, n, 0.3, 0.75)
    p = stand(k, n)
    p.set("R_UpperArm", pitch=-88 * b, roll=4 * b, yaw=-6 * b)
    p.set("R_Forearm", pitch=8 * b)          # undoes the stand's bent elbow
    p.set("R_Hand", pitch=-5 * b)
    p.set("Chest", yaw=-6 * b)
    p.set("Head", yaw=-4 * b, pitch=-4 * b)
    return p


def shrug(k, n):
    """Shoulders up, forearms out, palms up, the head tilted."""
    b = _envelope(k, n, 0.35, 0.65)
    p = stand(k, n)
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_Shoulder", roll=sign * 14 * b)
        p.set(side + "_UpperArm", roll=-sign * 12 * b, pitch=-8 * b)
        p.set(side + "_Forearm", pitch=-70 * b, yaw=sign * 20 * b)
        p.set(side + "_Hand", roll=sign * 50 * b)
    p.set("Head", roll=8 * b, pitch=-4 * b)
    p.set("Chest", pitch=-3 * b)
    return p


def talk_happy(k, n):
    """Upright, a bounce in the knees, both hands open."""
    th = 2 * math.pi * k / n
    p = talk(k, n)
    p.hips = (0.0, -0.006 * (0.5 - 0.5 * math.cos(2 * th)), 0.0)
    for side in ("L", "R"):
        p.set(side + "_Shin", pitch=5 * (0.5 - 0.5 * math.cos(2 * th)))
        p.set(side + "_Thigh", pitch=-2.5 * (0.5 - 0.5 * math.cos(2 * th)))
    p.set("Chest", pitch=-4)
    p.set("Head", pitch=-8, roll=4 * math.sin(th))
    p.set("L_UpperArm", pitch=-25 + 6 * math.sin(th + 1), roll=-8)
    p.set("L_Forearm", pitch=-45 + 10 * math.sin(2 * th))
    p.set("L_Hand", roll=-30)
    p.set("R_Hand", roll=20)
    return p


def talk_angry(k, n):
    """Leaning in, the head forward, the right fist shaken above the shoulder."""
    th = 2 * math.pi * k / n
    p = stand(k, n)
    p.set("Spine", pitch=8)
    p.set("Chest", pitch=4, yaw=-5)
    p.set("Head", pitch=4 + 3 * math.sin(4 * th), yaw=4 * math.sin(2 * th))
    p.set("Jaw", pitch=12 * (0.5 - 0.5 * math.cos(4 * th)))
    p.set("R_UpperArm", pitch=-110 + 15 * math.sin(2 * th), roll=-10)
    p.set("R_Forearm", pitch=-70 + 25 * math.sin(2 * th))
    p.set("L_UpperArm", roll=6, pitch=10)
    p.set("L_Forearm", pitch=-35)
    return p


def talk_sad(k, n):
    """Slumped, the head hanging, a small slow gesture of the right hand."""
    th = 2 * math.pi * k / n
    p = stand(k, n)
    p.set("Spine", pitch=8)
    p.set("Chest", pitch=10)
    p.set("Head", pitch=26 + 3 * math.sin(th), yaw=5 * math.sin(th))
    p.set("Jaw", pitch=5 * (0.5 - 0.5 * math.cos(2 * th)))
    for side, sign in (("L", 1), ("R", -1)):
        p.set(side + "_Shoulder", roll=-sign * 6)
    p.set("R_UpperArm", pitch=-15 + 4 * math.sin(th))
    p.set("R_Forearm", pitch=-35 + 8 * math.sin(th))
    return p


# name, frames, loop, pose function, footfalls
TIMELINE = [
    ("pick_up", 36, False, pick_up, ()),
    ("use", 36, False, use, ()),
    ("sit_down", 24, False, sit_down, ()),
    ("sit", 48, True, sit, ()),
    ("stand_up", 24, False, stand_up, ()),
    ("point", 36, False, point, ()),
    ("shrug", 24, False, shrug, ()),
    ("talk_happy", 24, True, talk_happy, ()),
    ("talk_angry", 24, True, talk_angry, ()),
    ("talk_sad", 48, True, talk_sad, ()),
]
