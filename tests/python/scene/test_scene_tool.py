"""The scene description and what the toolchain makes from it without rendering: the format read
and written back, the mistakes a user makes answered with file:line, the shapes' faces and
imported meshes, the render hashes (what makes a picture stale and what does not), and the
maps of the tiny scene."""
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from kavtools.scene import description, geometry, location, render
from kavtools.userio import UserError

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
SHOWCASE = os.path.join(ROOT, "game", "location", "showcase.scene")


@pytest.fixture
def tiny(tmp_path):
    folder = tmp_path / "tiny"
    shutil.copytree(DATA, folder)
    return folder


def test_the_plain_form_reads_back_as_the_same_scene(tiny):
    for path in (str(tiny / "tiny.scene"), SHOWCASE):
        scene = description.parse(path)
        text = description.write_text(scene)
        again = description.parse_text(text, path)
        assert description.write_text(again) == text
        # The plain form renders the same pictures: the hashes do not change.
        assert render.Plan(again).expected() == render.Plan(scene).expected()
    scene = description.parse(str(tiny / "tiny.scene"))
    assert [c.name for c in scene.cameras] == ["front", "corner"]
    assert [t.name for t in scene.times] == ["day", "evening"]
    assert [l.kind for l in scene.times[1].lights] == ["point", "spot", "area"]
    assert sorted(scene.floors) == [0, 1]
    assert [v for _, v in scene.floors[1].polygons] == [1.0, 0.5]
    assert [p.name for p in scene.pieces if p.hotspot] == ["gem"]
    # Shapes before an object's first material take it; without any, the scene's first.
    pillar = next(p for p in scene.pieces if p.name == "pillar")
    assert pillar.shapes[0].material == "ground"


MISTAKES = [
    ("[scene]\nsize 10\n", 2, "size needs W H"),
    ("[scene]\nsamples 0\n", 2, "samples needs one positive whole number"),
    ("[stage]\n", 1, "unknown section [stage]"),
    ("[material m]\ncolour 1 0\n", 2, "colour needs 3 number(s), not 2"),
    ("[material m]\nroughness 2\n", 2, "roughness lies between 0 and 1"),
    ("[material m]\ntexture nowhere.png\n", 2, "texture nowhere.png: no such file"),
    ("[material m]\n[object o]\nbox 0 0 0 1 1\n", 3, "box needs 6 number(s), not 5"),
    ("[material m]\n[object o]\nbox 0 0 0 0 1 1\n", 3, "box: the corners must differ"),
    ("[material m]\n[object o]\ncylinder 0 0 0 10 -1\n", 3, "the radius must be positive"),
    ("[material m]\n[object o]\nextrude 0 10 0 0 1 1\n", 3, "extrude needs at least 8 number(s)"),
    ("[material m]\n[object o]\nmesh chair.fbx\n", 3, "only .obj, .gltf, .glb files are read"),
    ("[material m]\n[object o]\nmesh wedge.obj spin 3\n", 3, "unknown option 'spin'"),
    ("[material m]\n[object o]\nbox 0 0 0 1 1 1\nwobble\n", 4, "unknown statement 'wobble' in [object]"),
    ("[material m]\n[object o]\nviewpoint 1 2\n", 3, "unknown statement 'viewpoint' in [object]"),
    ("[material m]\n[hotspot h]\nframe shown\n", 3, "frame before any animation"),
    ("[material m]\n[hotspot h]\nanimation a 1\nframe lit\n", 4, "a frame shows 'shown'"),
    ("[time t]\nsun s 0 0 0 1 1 1 3\n", 2, "sun: the direction must not be zero"),
    ("[time t]\nspot s 0 1 0 0 1 0 1 1 1 10 30\n", 2, "the light and its target are the same point"),
    ("[time t]\nlaser l 0 0 0\n", 2, "unknown statement 'laser' in [time]"),
    ("[camera c]\nfov 180\n", 2, "fov lies between 0 and 180 degrees"),
    ("[floor x]\n", 1, "the floor number must be a whole number"),
    ("[floor 0]\npolygon 0 0 0 1 0 0\n", 2, "polygon needs at least 9 number(s)"),
    ("[floor 0]\npolygon 0 0 0 1 0 0 1 0 1 2\n", 2, "at least 3 points of 3 numbers each"),
    ("[locator l]\nat 1 2 3 4\n", 2, "at needs X Y Z per floor"),
    ("[camera c]\n[camera c]\n", 2, "camera c is described twice"),
    ("[floor 0]\nview\n", 2, "view needs one CAMERA"),
    ("[material m\n", 1, "a section header ends with ]"),
    ("size 1 1\n", 1, "statement before any section"),
]


@pytest.mark.parametrize("text,line,message", MISTAKES)
def test_a_mistake_names_its_file_and_line(tiny, text, line, message):
    path = str(tiny / "bad.scene")
    with pytest.raises(UserError) as e:
        description.parse_text(text, path)
    assert str(e.value).startswith("%s:%d: " % (path, line)), str(e.value)
    assert message in str(e.value)
    assert "\n" not in str(e.value)


WHOLE = """[material m]
[object o]
box 0 0 0 10 10 10
[time t]
[camera c]
eye 0 100 100
target 0 0 0
fov 50
[floor 0]
polygon 0 0 0 10 0 0 10 0 10
"""


@pytest.mark.parametrize("change,message", [
    (("[material m]\n", ""), "no [material]"),
    (("[camera c]\neye 0 100 100\n", "[camera c]\n"), "[camera c] needs eye, target and fov"),
    (("eye 0 100 100", "eye 0 100 0"), "looks straight up or down"),
    (("[floor 0]", "[floor 1]"), "floors must be numbered 0, 1, ..."),
    (("[floor 0]\n", "[floor 0]\nview top\n"), "[floor 0] names the view top, which is no camera"),
    (("[time t]\n", ""), "no [time]"),
    (("box 0 0 0 10 10 10\n", "material other\nbox 0 0 0 10 10 10\n"), "names the material other"),
    (("[floor 0]", "[locator l]\nat 1 2 3 4 5 6\n[floor 0]"), "locator l has 2 point(s) for 1 floor(s)"),
])
def test_a_scene_that_does_not_hold_together_is_refused(tiny, change, message):
    path = str(tiny / "bad.scene")
    description.parse_text(WHOLE, path)          # the whole scene is fine
    with pytest.raises(UserError) as e:
        description.parse_text(WHOLE.replace(*change), path)
    assert message in str(e.value) and str(e.value).startswith(path + ":")


def test_the_command_line_answers_a_mistake_in_one_line(tiny, tmp_path):
    (tiny / "bad.scene").write_text("[scene]\nsamples lots\n")
    out = tmp_path / "out.loc"
    for cmd in (["render", str(tiny / "bad.scene")], ["scene", str(tiny / "bad.scene"), str(out)]):
        proc = subprocess.run([KAVTOOL] + cmd, capture_output=True, text=True)
        assert proc.returncode == 2
        assert proc.stderr.strip().count("\n") == 0
        assert "bad.scene:2: samples must be a whole number, not 'lots'" in proc.stderr
    assert not out.exists()
    # Pictures that are not rendered: the location is refused, naming the command to run.
    proc = subprocess.run([KAVTOOL, "scene", str(tiny / "tiny.scene"), str(out)],
                          capture_output=True, text=True)
    assert proc.returncode == 2 and "run kavtool render" in proc.stderr and not out.exists()
    proc = subprocess.run([KAVTOOL, "render", "--check", str(tiny / "tiny.scene")],
                          capture_output=True, text=True)
    assert proc.returncode == 2 and "8 render(s) out of date or missing" in proc.stderr
    proc = subprocess.run([KAVTOOL, "dump", str(tiny / "tiny.scene")],
                          capture_output=True, text=True)
    assert proc.returncode == 0 and "[hotspot gem]" in proc.stdout and "spot lamp 0 150 60" in proc.stdout


def _outward(mesh):
    """Every face's normal points away from the mesh's centre."""
    tris = geometry.triangles(mesh)
    centre = tris.reshape(-1, 3).mean(axis=0)
    normals = np.cross(tris[:, 1] - tris[:, 0], tris[:, 2] - tris[:, 0])
    return bool(np.all(np.einsum("tk,tk->t", normals, tris.mean(axis=1) - centre) > 0))


def _volume(mesh):
    tris = geometry.triangles(mesh)
    return float(np.einsum("tk,tk->t", tris[:, 0], np.cross(tris[:, 1], tris[:, 2])).sum() / 6)


def test_shapes_are_closed_and_wound_outwards():
    assert _outward(geometry.box(0, 0, 0, 10, 20, 30))
    assert abs(_volume(geometry.box(10, 0, 0, 0, 20, 30)) - 6000) < 1e-6
    cyl = geometry.cylinder(5, 5, 0, 10, 2, 64)
    assert _outward(cyl) and abs(_volume(cyl) - math_pi() * 4 * 10) < 1.0
    # A concave outline (an L), given clockwise: the prism's volume is the L's area times height.
    ell = [(0, 0), (0, 20), (10, 20), (10, 10), (20, 10), (20, 0)]
    prism = geometry.extrude(0, 5, ell)
    assert abs(_volume(prism) - 300 * 5) < 1e-6
    plane = geometry.plane(0, 0, 10, 10, 3)
    n = np.cross(*(geometry.triangles(plane)[0][1:] - geometry.triangles(plane)[0][0]))
    assert n[1] > 0


def math_pi():
    import math
    return math.pi


def test_imported_meshes_keep_their_shape_and_take_the_transform(tiny):
    scene = description.parse(str(tiny / "tiny.scene"))
    ramp = geometry.piece_mesh(next(p for p in scene.pieces if p.name == "ramp"), scene)
    assert len(ramp["faces"]) == 5 and abs(_volume(ramp) - 40 * 20 * 30 / 2) < 1e-6
    pyramid = geometry.piece_mesh(next(p for p in scene.pieces if p.name == "pyramid"), scene)
    tris = geometry.triangles(pyramid)
    assert len(tris) == 6 and abs(abs(_volume(pyramid)) - 30 * 30 * 40 / 3) < 1e-3
    points = tris.reshape(-1, 3)
    # Turned by 45 degrees about y and placed at (-60, 0, -60): the square's corners on the axes.
    assert np.allclose(points[:, 1].max(), 40) and np.allclose(points[:, 0].min(), -60 - 15 * 2 ** 0.5)
    (tiny / "broken.gltf").write_text('{"asset": {}, "meshes": [{"primitives": [{"attributes": {}}]}],'
                                      ' "nodes": [{"mesh": 0}]}')
    with pytest.raises(UserError) as e:
        geometry.read_gltf(str(tiny / "broken.gltf"))
    assert "damaged glTF file" in str(e.value)


def test_a_pictures_hash_follows_what_it_is_rendered_from(tiny):
    path = tiny / "tiny.scene"
    text = path.read_text()
    base = render.Plan(description.parse(str(path))).expected()
    assert len(base) == 8 and len(set(base.values())) == 8

    def changed(old, new):
        path.write_text(text.replace(old, new))
        after = render.Plan(description.parse(str(path))).expected()
        path.write_text(text)
        return sorted(k for k in base if after[k] != base[k])

    # Floors, locators and areas are not in the pictures.
    assert changed("polygon 60 60 100 60", "polygon 50 60 100 60") == []
    assert changed("at -80 0 80 0 30 -40", "at -70 0 80 0 30 -40") == []
    assert changed("obstacle 10\n", "obstacle 30\n") == []
    # A light of one time of day: that time's pictures only.
    assert changed("point candle -50 20 45", "point candle -50 25 45") == [
        "corner.evening.gem.png", "corner.evening.png", "front.evening.gem.png", "front.evening.png"]
    # A camera: its pictures only.
    assert changed("eye 220 180 220", "eye 220 181 220") == [
        "corner.day.gem.png", "corner.day.png", "corner.evening.gem.png", "corner.evening.png"]
    # Geometry, a material, the render settings: everything.
    assert len(changed("box -20 0 -60 20 30 -10", "box -20 0 -60 20 31 -10")) == 8
    assert len(changed("colour 0.8 0.2 0.1", "colour 0.8 0.2 0.2")) == 8
    assert len(changed("samples 4", "samples 5")) == 8
    # The files it reads: a texture picture's bytes, an imported mesh's faces (not its layout).
    for name, old, new, stale in (("checker.png", b"IEND", b"IEND\0", True),
                                  ("wedge.obj", b"v 20 30 -10", b"v 20 31 -10", True),
                                  ("wedge.obj", b"v 20 30 -10", b"v  20 30 -10.0", False)):
        original = (tiny / name).read_bytes()
        (tiny / name).write_bytes(original.replace(old, new))
        assert (render.Plan(description.parse(str(path))).expected() != base) == stale, name
        (tiny / name).write_bytes(original)


def test_maps_of_the_tiny_scene(tiny):
    scene = description.parse(str(tiny / "tiny.scene"))
    obstacles = [(p, location._footprint(scene, p, *location.cell_centres(scene, scene.map_size)))
                 for p in scene.pieces if p.obstacle is not None]
    x, z = location.cell_centres(scene, scene.map_size)

    def cell(wx, wz):
        u, v = location.to_map(scene, wx, wz)
        return int(round(v * (scene.map_size[1] - 1))), int(round(u * (scene.map_size[0] - 1)))

    ground = location.collision(scene, scene.floors[0], obstacles)
    upper = location.collision(scene, scene.floors[1], obstacles)
    # The ground is walkable but under the platform and around the pillar (radius 12 + 10).
    assert ground[cell(-80, 80)] and ground[cell(80, -80)]
    assert not ground[cell(0, -35)] and not ground[cell(50, 20)] and not ground[cell(50, 40)]
    assert ground[cell(50, 45)]
    # The platform and its ramp are the upper floor; the platform's box does not block its top.
    assert upper[cell(0, -35)] and upper[cell(0, 5)] and not upper[cell(-80, 80)]
    # The sound map: the ramp at full volume, the platform at half.
    volume = location.sound_volume(scene, scene.floors[1])
    assert volume[cell(0, 5)] == 1.0 and volume[cell(0, -40)] == 0.5
    # Each cell goes to the camera that sees it best: the front camera the front, the corner
    # camera (at +x +z) the far corner it looks across... every cell has a camera.
    cams = location.camera_map(scene, np.zeros(x.shape), scene.floors[0])
    assert set(np.unique(cams)) == {0, 1}
    # A floor that names its view keeps it everywhere.
    scene.floors[0].view = "corner"
    assert set(np.unique(location.camera_map(scene, np.zeros(x.shape), scene.floors[0]))) == {1}
    # Day: the pillar's shadow (the sun travels along +x, -y, +z) falls on the ground beyond it.
    tris = np.concatenate([geometry.triangles(geometry.piece_mesh(p, scene)) for p in scene.pieces if not p.hotspot])
    lit, shade = np.array([[50.0, 0.0, -40.0]]), np.array([[80.0, 0.0, 40.0]])
    sky_lit, direct_lit = location.light_at(scene, scene.times[0], lit, tris)
    sky_shade, direct_shade = location.light_at(scene, scene.times[0], shade, tris)
    assert direct_lit.sum() > 0.5 and direct_shade.sum() < 0.5 * direct_lit.sum()
    assert np.allclose(sky_lit, sky_shade)
