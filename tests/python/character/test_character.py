"""cCharacter through the engine module on the headless GL device: CHR versions and damaged
files, placement on a location's floor, animations, bones, parts, the blob shadow, and the
sorting of a character against a 2D object of its bucket. The character files are small box
people (chr_fixture); the location is made by `kavtool location`. Each test runs in a fresh
interpreter."""
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import chr_fixture  # noqa: E402
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine  # noqa: E402

KAVTOOL = os.path.join(chr_fixture.ROOT, "tools", "kavtool")

PRELUDE = ENGINE_PRELUDE + """
import io

K.Init(False, "KavCharacter%d" % os.getpid(), False, "dev", 320, 240)


def printed(call, *args):
    # What the engine printed through the interpreter's standard output during the call.
    saved, sys.stdout = sys.stdout, io.StringIO()
    try:
        failure = error(call, *args)
        return [sys.stdout.getvalue(), failure]
    finally:
        sys.stdout = saved


def frame(loc, *characters):
    loc.Update(0.0)
    for c in characters:
        c.Update(0.0, loc)
    return shot()
"""

# A grey floor seen from the front and above; the right half of the floor (x > 0) is a step
# 30 units up. A wall object covering the middle of the screen stands at depth WALL_Z.
DESCRIPTION = """
[object wall]
viewpoint 0.5 0.5
direction 0 -1

[view hall]
picture grey.png
camera 0 300 500 0 0 0 50
lights 0
object wall wall.txt

[floor 0]
mesh floor.obj
collision walk.png
cameras cams.png hall

[lights 0]
ambient 1 1 1
light 1 sun 0 -1 0 1 1 1

[locator start]
points 0.25 0.5
"""

WALL = """
position 0 0 %(z)s
picture wall wall.png 120 40
animation still 1
frame wall
"""

FLOOR = """
v -200 0 -200
v 0 0 -200
v 0 0 200
v -200 0 200
v 0 30 -200
v 200 30 -200
v 200 30 200
v 0 30 200
f 1 2 3
f 1 3 4
f 5 6 7
f 5 7 8
"""

GREY = (128, 128, 128)
GREEN = (20, 200, 20)


def make_scene(folder, wall_z=0.0, with_wall=True, wall_rect=(120, 40, 80, 40)):
    """The location test.loc, the box people and the blob picture in `folder`; the wall's
    picture is `wall_rect` (x, y, width, height) of the screen."""
    def png(name, array):
        Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))

    png("grey.png", np.tile(list(GREY), (240, 320, 1)))
    wx, wy, ww, wh = wall_rect
    png("wall.png", np.tile(list(GREEN) + [255], (wh, ww, 1)))
    walk = np.full((16, 16), 255)
    walk[6:10, 6:10] = 0          # a pillar in the middle of the floor
    png("walk.png", walk)
    png("cams.png", np.zeros((16, 16)))
    yy, xx = np.mgrid[0:32, 0:32]
    blob = np.clip(255 - np.hypot(xx - 15.5, yy - 15.5) * 16, 0, 255)
    png("blob.png", np.dstack([np.zeros((32, 32, 3)), blob]))
    # Without the wall it stays in the view, off the screen.
    description = DESCRIPTION if with_wall else DESCRIPTION.replace(
        "object wall wall.txt", "object wall wall.txt 2000 2000 2080 2040")
    wall = WALL % {"z": wall_z}
    wall = wall.replace("wall.png 120 40", "wall.png %d %d" % (wx, wy))
    if not with_wall:
        wall = wall.replace("wall.png 120 40", "wall.png 2000 2000")
    for name, text in (("wall.txt", wall), ("floor.obj", FLOOR),
                       ("location.txt", description)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    subprocess.run([KAVTOOL, "location", os.path.join(folder, "location.txt"),
                    os.path.join(folder, "test.loc")], check=True)
    chr_fixture.write_chr(os.path.join(folder, "box.chr"))
    chr_fixture.write_chr(os.path.join(folder, "boxgz.chr"), compress=True, version=4)
    chr_fixture.write_chr(os.path.join(folder, "old.chr"), version=3)
    chr_fixture.write_chr(os.path.join(folder, "noneck.chr"), neck=False)
    chr_fixture.write_chr(os.path.join(folder, "short.chr"), interpolation=None)
    chr_fixture.write_chr(os.path.join(folder, "offset.chr"), offset=(0.0, 60.0, 0.0))
    # A box wider than the body: its blob shadow reaches past the feet.
    chr_fixture.write_chr(os.path.join(folder, "wide.chr"), size=(140.0, 180.0, 140.0))
    data = chr_fixture.chr_bytes()
    with open(os.path.join(folder, "v6.chr"), "wb") as f:
        f.write(data[:3] + b"\x06\x00" + data[5:])
    with open(os.path.join(folder, "v2.chr"), "wb") as f:
        f.write(data[:3] + b"\x02\x00" + data[5:])
    with open(os.path.join(folder, "notchr.chr"), "wb") as f:
        f.write(b"XYZ" + data[3:])
    return folder


def run_engine(tmp_path, body):
    return run_in_engine(tmp_path, PRELUDE, body)


@pytest.fixture
def scene(tmp_path):
    return make_scene(str(tmp_path))


def close(a, b, tolerance=1e-3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def test_versions_load_and_refuse(tmp_path, scene):
    out = run_engine(tmp_path, """
        for name in ("box.chr", "boxgz.chr", "short.chr"):
            c = K.cCharacter(name)
            out[name] = list(c.GetSpeedParameters())
        out["old"] = printed(K.cCharacter, "old.chr")
        out["v6"] = error(K.cCharacter, "v6.chr")
        out["v2"] = error(K.cCharacter, "v2.chr")
        out["missing"] = error(K.cCharacter, "nowhere.chr")
        out["absolute_missing"] = error(K.cCharacter, os.path.abspath("nowhere.chr"), True)
        out["absolute"] = error(K.cCharacter, os.path.abspath("box.chr"), True)
        out["effects"] = error(K.cCharacter, "box.chr", False, "vs.fx", "ps.fx")
        out["pickle"] = error(pickle.dumps, K.cCharacter("box.chr"))
    """)
    assert out["box.chr"] == [120.0, 240.0]
    assert out["boxgz.chr"] == [120.0, 240.0]      # gzip-compressed version 4
    assert out["short.chr"] == [120.0, 240.0]
    text, failure = out["old"]
    assert failure is None
    assert text == "  \n !!WARNING Load old.chr old version export the new version characters!! \n  \n"
    assert out["v6"][0] == "RuntimeError"
    assert out["v6"][1].startswith("KAVORIN: cCharacter(")
    assert out["v6"][1].endswith("CHR version 6 is not supported: it is too new")
    assert out["v2"][1].endswith("CHR version 2 is not supported: it is too old")
    assert out["missing"][1].endswith("Cannot find character file in installation paths: nowhere.chr")
    assert out["absolute_missing"][1].endswith(
        "Cannot open character file: " + os.path.join(str(tmp_path), "nowhere.chr"))
    assert out["absolute"] is None
    assert out["effects"][1].endswith("Cannot open effect file: vs.fx")
    assert out["pickle"][1] == (
        "KAVORIN: cCharacter(68): Class cCharacter cannot be pickled (saved) to disk. You must remove "
        "it in the __getstate__ method of the object holding an instance to it.")


def test_damaged_and_invalid_files_raise_messages_naming_the_file(tmp_path, scene):
    data = chr_fixture.chr_bytes()
    spd = data.index(b"SPD")
    cuts = {"in_bank": 9, "in_mesh": spd - 40, "at_spd": spd, "in_size": spd + 14,
            "in_offset": len(data) - 10}
    for name, length in cuts.items():
        with open(os.path.join(scene, name + ".chr"), "wb") as f:
            f.write(data[:length])
    out = run_engine(tmp_path, """
        for name in %r:
            out[name] = error(K.cCharacter, name + ".chr")
        out["notchr"] = error(K.cCharacter, "notchr.chr")
        out["notchr_absolute"] = error(K.cCharacter, os.path.abspath("notchr.chr"), True)
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
    """ % (sorted(cuts),))
    assert out["in_bank"][1].endswith("Cannot load texture bank from file: in_bank.chr")
    for name in ("in_mesh",):
        assert out[name][1].endswith("Cannot create the mesh from file %s.chr" % name)
    assert out["at_spd"][1].endswith("Cannot find 'SPD' header while loading at_spd.chr")
    assert out["in_size"][1].endswith("Cannot find 'SIZE' header while loading in_size.chr")
    assert out["in_offset"][1].endswith("Cannot find 'SIZE' header while loading in_offset.chr")
    # A file that is not a character file is refused like any other damage, naming the file.
    assert out["notchr"][0] == "RuntimeError"
    assert out["notchr"][1].startswith("KAVORIN: cCharacter(")
    assert out["notchr"][1].endswith("Invalid CHR file: notchr.chr does not start with 'CHR'")
    assert out["notchr_absolute"][1].endswith(
        "Invalid CHR file: %s does not start with 'CHR'" % os.path.join(str(tmp_path), "notchr.chr"))


def test_placement_snapping_and_floor_changes(tmp_path, scene):
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        # Walkable: placed as given, at the floor's height.
        out["free"] = list(c.CalcPosition((0.25, 0.5), loc))
        out["free_world"] = list(c.GetRealPositionAndDirection())
        # Cell (6, 7) is blocked and its west neighbour walkable: snapped to that cell's corner.
        out["edge"] = list(c.CalcPosition((6.5 / 16, 7.5 / 16), loc))
        out["edge_walkable"] = loc.QueryCollisionMap(tuple(out["edge"]))
        # Deep in the pillar no neighbour is walkable: a warning, the point as given.
        text, failure = printed(c.CalcPosition, (7.5 / 16, 7.5 / 16), loc)
        out["pillar"] = [text, failure]
        # On the step the height is the upper floor's.
        c.CalcPosition((0.75, 0.5), loc)
        out["step_world"] = list(c.GetRealPositionAndDirection())
        # SetRealPosition3d moves the meshes but FloorChanged uses the stored position.
        c.SetRealPosition3d(0, 0, 0)           # the pillar's middle
        out["moved"] = list(c.GetRealPositionAndDirection())[:3]
        out["floor_changed"] = list(c.FloorChanged(loc))
        c.SetWorldPosition(0, 0, 0)
        out["floor_changed_blocked"] = error(c.FloorChanged, loc)
        c.ResetPosition()
        out["reset"] = list(c.GetRealPositionAndDirection())[:3]
    """)
    assert close(out["free"], (0.25, 0.5))
    x, y, z = out["free_world"][:3]
    assert close((x, y, z), (-100.0, 0.0, 0.0), 1e-2)
    assert close(out["free_world"][3:], (0.0, 0.0, 1.0), 1e-4)       # forward: row 3
    assert out["edge"] != [6.5 / 16, 7.5 / 16] and out["edge_walkable"]
    text, failure = out["pillar"]
    assert "Character 'box.chr' was placed outside the collision map, at position (7, 7)" in text
    assert close(out["step_world"][:3], (100.0, 30.0, 0.0), 1e-2)
    assert close(out["moved"], (0, 0, 0))
    assert close(out["floor_changed"], (0.75, 0.5))
    assert out["floor_changed_blocked"][1].endswith(
        "After having changed to floor 0, the character 'box.chr' ended up outside the collision "
        "map, at position (8, 8)")
    assert close(out["reset"], (0, 0, 0))


def test_animations_bones_and_turning(tmp_path, scene):
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.CalcPosition((0.25, 0.5), loc)
        out["play"] = error(c.PlayAnimation, "walk")
        out["play_random"] = error(c.PlayAnimation, "stand", True, 0.1, 12)
        out["unknown"] = error(c.PlayAnimation, "dance")
        info = c.GetAnimationInfo("wave")
        out["info"] = [info.name, list(info.frames), info.fps, info.bLoop]
        out["info_unknown"] = error(c.GetAnimationInfo, "dance")
        out["neck"] = list(c.GetBonePosition("NECK"))
        out["neck_cached"] = list(c.GetBonePosition("NECK"))
        out["missing_bone"] = error(c.GetBonePosition, "TAIL")
        c.PlayAnimation("wave", False, 0.0)
        for i in range(30):
            c.UpdateAnimation(0.05, loc)
        out["finished"] = c.IsAnimationFinished()
        c.Rotate(1.0)
        c.Rotate(0.5)
        out["look_after_rotate"] = list(c.GetCurrentLookAt())
        out["position_after_rotate"] = list(c.GetRealPositionAndDirection())[:3]
        c.LookAt(-100, 0, 100)
        out["dir_after_lookat"] = list(c.GetRealPositionAndDirection())[3:]
        out["neck_look"] = error(c.NeckLookAt, 0, 150, 300)
        out["neck_reset"] = error(c.NeckReset)
        n = K.cCharacter("noneck.chr")
        out["no_neck"] = error(n.NeckLookAt, 0, 150, 300)
        copy = K.cCharacter(c)
        out["copy_speed"] = list(copy.GetSpeedParameters())
        out["clone"] = error(c.Clone)
    """)
    assert out["play"] is None and out["play_random"] is None
    assert out["unknown"][1].endswith(
        "Cannot find animation named 'dance'. Character 'box.chr' contains the following animations:\n"
        "stand, walk, wave")
    assert out["info"] == ["wave", [0, 1, 2], 24.0, False]
    assert out["info_unknown"][0] == "RuntimeError"
    # NECK sits 140 above the feet (hips 90 + 50) at the placement (-100, 0, 0).
    assert close(out["neck"], (-100.0, 140.0, 0.0), 0.5)
    assert out["neck_cached"] == out["neck"]
    assert out["missing_bone"][1].endswith("Missing TAIL Bone: BODY, HEAD, Head, Hips, NECK, Root, loc_position, ") \
        or "Missing TAIL Bone: " in out["missing_bone"][1]
    assert "NECK, " in out["missing_bone"][1] and "loc_position, " in out["missing_bone"][1]
    assert out["finished"] is True
    # Rotate turns in place.
    assert close(out["position_after_rotate"], (-100.0, 0.0, 0.0), 1e-2)
    assert out["neck_look"] is None and out["neck_reset"] is None
    assert out["no_neck"][1].endswith(
        "Character noneck.chr does not have a node named 'NECK' in the hierarchy, the head cannot be moved")
    assert out["copy_speed"] == [120.0, 240.0]
    assert out["clone"][1].endswith("Cannot clone object 'box.chr'")


def colour_at(img, x, y):
    return img.getpixel((x, y))


def test_hide_and_show_parts_by_name(tmp_path):
    make_scene(str(tmp_path), with_wall=False)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.CalcPosition((0.5, 0.75), loc)
        x0, y0, x1, y1 = c.ComputeScreenRect(loc)
        out["rect"] = [x0, y0, x1, y1]
        probes = (((x0 + x1) // 2, y0 + 4), ((x0 + x1) // 2, (y0 + y1) // 2))
        img = frame(loc, c)
        out["shown"] = [list(img.getpixel((x, y))) for x, y in probes]
        c.HideObject("HEAD", "")
        img = frame(loc, c)
        out["hidden"] = [list(img.getpixel((x, y))) for x, y in probes]
        c.ShowObject("HEAD", "")
        img = frame(loc, c)
        out["again"] = [list(img.getpixel((x, y))) for x, y in probes]
        # The version-5 box offset raises the box on screen; the box setter kept it.
        o = K.cCharacter("offset.chr")
        o.CalcPosition((0.5, 0.75), loc)
        out["offset_rect"] = list(o.ComputeScreenRect(loc))
    """)
    x0, y0, x1, y1 = out["rect"]
    assert 0 < x0 < x1 < 320 and 0 < y0 < y1 < 240
    head, body = out["shown"]
    assert head[2] > 150 and head[0] < 100          # the blue head
    assert body[0] > 150 and body[2] < 100          # the red body
    assert close(out["hidden"][0], GREY, 3)         # the head hidden: the floor shows
    assert out["hidden"][1] == body
    assert out["again"] == out["shown"]
    ox0, oy0, ox1, oy1 = out["offset_rect"]
    assert oy0 < y0 - 5 and oy1 < y1 - 5 and abs(ox0 - x0) <= 1 and abs(ox1 - x1) <= 1


# The eye is 583 units in front of the floor's middle (the camera's view axis): a wall with
# that depth stands over the middle of the floor.
MIDDLE_DEPTH = 583.1


@pytest.mark.parametrize("where, expected", [("front", "character"), ("behind", "wall")])
def test_character_sorts_against_a_2d_object_of_its_bucket(tmp_path, where, expected):
    make_scene(str(tmp_path), wall_z=MIDDLE_DEPTH)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.CalcPosition((0.5, %s), loc)
        x0, y0, x1, y1 = c.ComputeScreenRect(loc)
        img = frame(loc, c)
        out["probe"] = list(img.getpixel(((x0 + x1) // 2, (y0 + y1) // 2)))
        out["rect"] = [x0, y0, x1, y1]
    """ % ("0.95" if where == "front" else "0.1"))
    probe = out["probe"]
    if expected == "wall":
        assert close(probe, GREEN, 3), out
    else:
        assert probe[0] > 150 and probe[1] < 100, out


def test_blob_shadow_follows_the_walking_character_over_the_step(tmp_path):
    make_scene(str(tmp_path), with_wall=False)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("wide.chr")
        out["missing"] = error(c.CreateShadow, "nowhere.png")
        out["create"] = error(c.CreateShadow, "blob.png")
        c.SetColor(0, 0, 0)
        samples = []
        # Walk east over the step; the blob darkens the floor around the feet each frame.
        for cx in (0.3, 0.45, 0.55, 0.7):
            c.CalcPosition((cx, 0.5), loc)
            x, y, z = c.GetRealPositionAndDirection()[:3]
            c.PlayAnimation("walk")
            img = frame(loc, c)
            samples.append([x, y, z, list(img.getpixel((0, 0)))])
            out.setdefault("shots", []).append(img.tobytes().hex())
        out["samples"] = samples
        c.DisableShadow()
        out["disabled"] = frame(loc, c).tobytes().hex()
        c.EnableShadow()
        out["enabled"] = frame(loc, c).tobytes().hex()
    """)
    assert out["missing"][1].endswith("Cannot find character file in installation paths: nowhere.png")
    assert out["create"] is None
    shots = [np.frombuffer(bytes.fromhex(s), np.uint8).reshape(240, 320, 3).astype(int) for s in out["shots"]]
    disabled = np.frombuffer(bytes.fromhex(out["disabled"]), np.uint8).reshape(240, 320, 3).astype(int)
    enabled = np.frombuffer(bytes.fromhex(out["enabled"]), np.uint8).reshape(240, 320, 3).astype(int)
    # The shadow darkens floor pixels that are grey without it.
    grey = np.all(np.abs(disabled - GREY) <= 3, axis=2)
    darker = np.all(enabled < disabled - 8, axis=2)
    assert (grey & darker).sum() > 20
    # The dark patch moves with the character: its centre's column grows as it walks east.
    centres = []
    for img in shots:
        dark = np.all(img < np.array(GREY) - 8, axis=2) & ~np.all(img < 10, axis=2)
        ys, xs = np.nonzero(dark)
        assert len(xs) > 10
        centres.append(xs.mean())
    assert all(b > a for a, b in zip(centres, centres[1:])), centres


def test_planar_shadow_is_flat_and_dark_and_a_stencil_shadow_shows_nothing(tmp_path):
    make_scene(str(tmp_path), with_wall=False)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.CalcPosition((0.25, 0.5), loc)
        c.PlayAnimation("stand")
        c.SetShadowColor(1, 0, 0)          # no shadow mesh yet: nothing happens
        plain = frame(loc, c)
        out["plain"] = plain.tobytes().hex()
        # The shadow mesh stays at the origin until the character is placed again: there it
        # shows alone, flattened onto the floor and dark, never as the red body.
        out["plane"] = c.LoadShadowPlaneFromFile("box.chr")
        c.PlayAnimation("stand")
        shots = []
        for blending in (False, True):
            c.SetVertexBlending(blending)
            shots.append(frame(loc, c).tobytes().hex())
        out["planar"] = shots
        c.RemoveShadowPlane()
        c.AddShadowPlane()
        s = K.cCharacter("box.chr")
        s.CalcPosition((0.25, 0.5), loc)
        out["stencil"] = s.LoadShadowStencil("box.chr")
        s.PlayAnimation("walk")
        s.UpdateAnimation(0.1, loc)
        out["stencil_shot"] = frame(loc, s).tobytes().hex()
        c2 = K.cCharacter("box.chr")
        c2.CalcPosition((0.25, 0.5), loc)
        c2.PlayAnimation("walk")
        c2.UpdateAnimation(0.1, loc)
        out["walk_shot"] = frame(loc, c2).tobytes().hex()
        out["bad_plane"] = error(c.LoadShadowPlaneFromFile, "v6.chr")
        out["invalid_plane"] = c.LoadShadowPlaneFromFile("notchr.chr")
    """)
    def img(hexed):
        return np.frombuffer(bytes.fromhex(hexed), np.uint8).reshape(240, 320, 3).astype(int)

    plain = img(out["plain"])
    assert out["plane"] is True and out["stencil"] is True
    for hexed in out["planar"]:
        shot = img(hexed)
        changed = np.any(np.abs(shot - plain) > 3, axis=2)
        assert changed.sum() > 50                       # the flat shadow at the origin
        red = (shot[..., 0] > 150) & (shot[..., 2] < 100)
        assert (red & changed).sum() == 0              # never a second red body
        assert np.all(shot[changed].sum(axis=1) < plain[changed].sum(axis=1))   # darker only
    # The stencil shadow mesh is never drawn: the frame is the body's alone.
    assert np.array_equal(img(out["stencil_shot"]), img(out["walk_shot"]))
    assert out["bad_plane"][1].endswith("CHR version 6 is not supported: it is too new")
    assert out["invalid_plane"] is False


def test_generated_humanoid_with_its_planar_shadow_from_the_light_version(tmp_path):
    # The toolchain's skinned humanoid and its .lod: the body draws skinned, the planar shadow
    # mesh (skinned too) only as a flat dark silhouette.
    make_scene(str(tmp_path), with_wall=False)
    subprocess.run([KAVTOOL, "humanoid", "--quiet", str(tmp_path / "hero.chr"), str(tmp_path / "hero.lod")],
                   check=True)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("hero.chr")
        c.CalcPosition((0.1, 0.5), loc)
        out["walk"] = error(c.PlayAnimation, "walk")
        out["neck"] = error(c.NeckLookAt, 0, 150, 400)
        c.UpdateAnimation(0.2, loc)
        out["plain"] = frame(loc, c).tobytes().hex()
        out["plane"] = c.LoadShadowPlaneFromFile("hero.lod")
        c.PlayAnimation("walk")
        c.UpdateAnimation(0.2, loc)
        out["planar"] = frame(loc, c).tobytes().hex()
        out["bone"] = list(c.GetBonePosition("NECK"))
    """)
    def img(hexed):
        return np.frombuffer(bytes.fromhex(hexed), np.uint8).reshape(240, 320, 3).astype(int)

    assert out["walk"] is None and out["neck"] is None and out["plane"] is True
    plain, planar = img(out["plain"]), img(out["planar"])
    body = np.any(np.abs(plain - GREY) > 3, axis=2)
    assert body.sum() > 200                                 # the humanoid is on screen
    # The shadow at the origin, right of the walking body (which moves between the frames).
    changed = np.any(np.abs(planar - plain) > 3, axis=2)
    changed[:, :135] = False
    assert not body[:, 135:].any()
    assert changed.sum() > 100
    # Only darker greys where the shadow mesh is: no colour of the body drawn a second time.
    spread = planar[changed].max(axis=1) - planar[changed].min(axis=1)
    assert np.all(spread <= 6) and np.all(planar[changed].sum(axis=1) < plain[changed].sum(axis=1))
    assert out["bone"][1] > 100                             # the neck is high above the feet


def test_script_index_forms_tuples_and_constructors(tmp_path, scene):
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.SetWorldPosition((10, 0, 20))
        out["tuple_position"] = list(c.GetRealPositionAndDirection())[:3]
        c.SetWorldPosition(-10, 0, -20)                  # separate numbers stay accepted
        out["number_position"] = list(c.GetRealPositionAndDirection())[:3]
        out["tuple_look"], out["number_look"] = [], []
        for target in ((40, 0, -20), (-10, 0, -70)):
            c.LookAt(target)
            out["tuple_look"].append(list(c.GetRealPositionAndDirection())[3:])
            c.LookAt(0, 0, 0)
            c.LookAt(*target)
            out["number_look"].append(list(c.GetRealPositionAndDirection())[3:])
        out["neck"] = [error(c.NeckLookAt, (0, 150, 300)), error(c.NeckLookAt, 0, 150, 300)]
        out["colours"] = [error(c.SetColor, (1, 0.5, 0)), error(c.SetShadowColor, (0.2, 0.2, 0.2)),
                          error(c.SetColor, 1, 0.5, 0)]
        out["bad_tuple"] = [error(c.SetWorldPosition, (1, 2)), error(c.LookAt, "x")]
        # The constructor forms of the index: a path or a character, then absolute and effects.
        out["path_vertex"] = type(K.cCharacter("box.chr", False, "vs.fx")).__name__
        copies = [K.cCharacter(c, True), K.cCharacter(c, False, "vs.fx"), K.cCharacter(c, False, "a", "b")]
        out["copies"] = [list(k.GetRealPositionAndDirection()) == list(c.GetRealPositionAndDirection())
                         for k in copies]
    """)
    assert close(out["tuple_position"], (10, 0, 20))
    assert close(out["number_position"], (-10, 0, -20))
    assert out["tuple_look"] == out["number_look"]
    assert not close(out["tuple_look"][0], out["tuple_look"][1], 0.5)
    assert out["neck"] == [None, None]
    assert out["colours"] == [None, None, None]
    assert out["bad_tuple"][0][0] == "NotImplementedError"
    assert out["bad_tuple"][0][1] == "No matching function for overloaded 'cCharacter_SetWorldPosition'"
    assert out["bad_tuple"][1][0] == "NotImplementedError"
    assert out["path_vertex"] == "cCharacter"
    assert out["copies"] == [True, True, True]


def test_body_shows_the_first_pose_of_animation_0_until_it_animates(tmp_path, scene):
    # The first frame of "stand" (animation 0) holds the hips at 130, the model has them at 90.
    chr_fixture.write_chr(os.path.join(scene, "raised.chr"), first_height=130)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("raised.chr")
        c.CalcPosition((0.25, 0.5), loc)
        out["before"] = list(c.GetBonePosition("NECK"))
        c.Update(0.5, loc)                       # not animating: the pose stays
        out["frozen"] = list(c.GetBonePosition("NECK"))
        c.PlayAnimation("walk", False, 0.0)
        c.UpdateAnimation(0.05, loc)             # past the first keyframe (24 a second)
        out["walking"] = list(c.GetBonePosition("NECK"))
    """)
    # NECK is 50 above the hips, the character stands at (-100, 0, 0).
    assert close(out["before"], (-100.0, 180.0, 0.0), 0.5), out["before"]
    assert out["frozen"] == out["before"]
    assert close(out["walking"], (-100.0, 140.0, 0.0), 0.5), out["walking"]


def test_shadow_loaders_raise_with_their_own_lines(tmp_path, scene):
    out = run_engine(tmp_path, """
        c = K.cCharacter("box.chr")
        out["errors"] = [error(K.cCharacter, "nowhere.chr"), error(c.LoadShadowPlaneFromFile, "nowhere.chr"),
                         error(c.LoadShadowStencil, "nowhere.chr"), error(c.LoadShadowPlaneFromFile, "v6.chr"),
                         error(c.LoadShadowStencil, "v6.chr")]
        out["invalid"] = [c.LoadShadowPlaneFromFile("notchr.chr"), c.LoadShadowStencil("notchr.chr")]
    """)
    import re
    lines = []
    for kind, text in out["errors"]:
        m = re.match(r"KAVORIN: cCharacter\((\d+)\): (.*)$", text, re.S)
        assert kind == "RuntimeError" and m, text
        lines.append(int(m.group(1)))
    assert out["errors"][1][1].endswith("Cannot find character file in installation paths: nowhere.chr")
    assert out["errors"][4][1].endswith("CHR version 6 is not supported: it is too new")
    constructor, plane, stencil = lines[:3]
    assert len({constructor, plane, stencil}) == 3, lines
    assert lines[3] == plane and lines[4] == stencil, lines
    # A file that is not a character file: logged, the loaders answer false.
    assert out["invalid"] == [False, False]


def test_a_character_walking_past_a_2d_object_goes_behind_then_in_front(tmp_path):
    # The wall stands over the floor's middle (v = 0.5); the character walks from the back of
    # the floor (v = 0.1) to the front (v = 0.95), at the wall's x, with its walk animation.
    # The wall's picture covers most of the screen, so the character is on it all the way.
    make_scene(str(tmp_path), wall_z=MIDDLE_DEPTH, wall_rect=(40, 10, 240, 220))
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.PlayAnimation("walk")
        out["steps"] = []
        for i in range(18):
            v = 0.1 + 0.05 * i
            c.CalcPosition((0.34, v), loc)      # left of the pillar
            c.UpdateAnimation(0.05, loc)
            x0, y0, x1, y1 = c.ComputeScreenRect(loc)
            img = frame(loc, c)
            x, y = (x0 + x1) // 2, (y0 + y1) // 2   # the middle of the (red) body
            out["steps"].append([round(v, 2), x, y, list(img.getpixel((x, y)))])
    """)
    seen = []
    for v, x, y, pixel in out["steps"]:
        assert 45 <= x <= 275 and 15 <= y <= 225, out["steps"]   # on the wall's picture
        if abs(v - 0.5) < 0.01:
            continue                    # level with the wall: either order is right
        if close(pixel, GREEN, 3):
            seen.append((v, "wall"))
        elif pixel[0] > 150 and pixel[1] < 100:
            seen.append((v, "character"))
        else:
            seen.append((v, "other %r" % (pixel,)))
    # Behind the wall's depth the wall covers the character; past it the character is drawn
    # over the wall.
    assert all(what == ("wall" if v < 0.5 else "character") for v, what in seen), seen
    assert {"wall", "character"} <= {what for _, what in seen}, seen


def test_a_lit_character_looks_the_same_after_display_switches(tmp_path):
    # The location's light group lights the red body; a display switch resets the device, which
    # forgets its lights and states: the same scene must give the same picture afterwards.
    make_scene(str(tmp_path), with_wall=False)
    # A dim ambient and a light from the camera's side, so the light makes the colour.
    text = (tmp_path / "location.txt").read_text().replace(
        "ambient 1 1 1\nlight 1 sun 0 -1 0 1 1 1", "ambient 0.3 0.3 0.3\nlight 1 sun 0 -0.5 -1 1 1 1")
    assert "light 1 sun 0 -0.5 -1" in text
    (tmp_path / "location.txt").write_text(text)
    subprocess.run([KAVTOOL, "location", str(tmp_path / "location.txt"), str(tmp_path / "test.loc")],
                   check=True)
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        c = K.cCharacter("box.chr")
        c.CalcPosition((0.25, 0.75), loc)
        x0, y0, x1, y1 = c.ComputeScreenRect(loc)
        probe = ((x0 + x1) // 2, (y0 + y1) // 2)
        out["shots"] = [list(frame(loc, c).getpixel(probe))]
        for i in range(2):
            out["switch"] = K.SwitchFullScreen()
            frame(loc, c)
            out["shots"].append(list(frame(loc, c).getpixel(probe)))
    """)
    first = out["shots"][0]
    assert first[0] > 150 and first[1] < 100, first          # the red body, lit
    assert out["shots"] == [first] * 3, out["shots"]
