"""The particle classes through the engine module: items and systems loaded from files made
by `kavtool particles`, their behaviour before and after a load, errors, clones and pickling
refusals. Each test runs in a fresh interpreter (Init happens once per process) on the
headless display."""
import os
import subprocess
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

PRELUDE = ENGINE_PRELUDE + """

def lit(image, threshold=40):
    return sum(1 for p in image.getdata() if max(p) > threshold)


K.Init(False, "KavParticles%d" % os.getpid(), False, "dev", 320, 240)
"""

SPRAY = """[system]
kind = spray
maxSprite = 200
spriteForSec = 100
loop = 1
fix_size = 1
fix_size_value = 40
[boundingbox]
sizeX = 2
sizeY = 2
sizeZ = 2
[directionview]
x = -2
[position]
x = 0.25
y = 0.5
z = 0.5
[speed]
value = 0.2
theta = 20
[life]
max = 1
[alpha]
start = 1
end = 1
[srccolor]
red = 1
green = 0.5
[dstcolor]
red = 1
green = 0.5
"""

EXPLOSION = """[system]
kind = explosion
maxSprite = 20
fix_size = 1
fix_size_value = 30
[position]
x = 0
[speed]
x = 0.1
[life]
max = 0.5
[alpha]
start = 1
end = 1
[srccolor]
red = 1
[dstcolor]
red = 1
"""

SNOW = """[system]
kind = snow
maxSprite = 100
fix_size = 1
fix_size_value = 30
[snow]
minx = -1
miny = -1
minz = -1
maxx = 1
maxy = 1
maxz = 1
alpha = 1
[wind]
y = -0.5
[alpha]
start = 1
[flakecolor]
red = 1
green = 1
blue = 1
alpha = 1
"""


def make(tmp_path, name, text):
    (tmp_path / "Data").mkdir(exist_ok=True)
    (tmp_path / (name + ".ini")).write_text(text)
    subprocess.run([KAVTOOL, "particles", str(tmp_path / (name + ".ini")),
                    str(tmp_path / "Data" / (name + ".psb"))], check=True)


def run_engine(tmp_path, body):
    make(tmp_path, "spray", SPRAY)
    make(tmp_path, "explosion", EXPLOSION)
    make(tmp_path, "snow", SNOW)
    return run_in_engine(tmp_path, PRELUDE, body)


def test_spray_item_loads_emits_and_reports(tmp_path):
    out = run_engine(tmp_path, """
        item = K.cItemSpray()
        out["before"] = [item.Update(0.1), list(item.GetRealPosition()), list(item.GetRealDirection()),
                         list(item.ComputeScreenRect(None))]
        out["load"] = item.Load("Data/spray.psb")
        out["position"] = list(item.GetRealPosition())
        out["direction"] = list(item.GetRealDirection())
        out["dark_before_start"] = lit(shot())
        item.Start()
        for i in range(20):
            out["update"] = item.Update(1.0 / 32)
        out["lit"] = lit(shot())
        item.SetPosition(4, 5, 6)
        item.SetRotation(1, 2, 3)
        item.SetScale(2, 2, 2)
        out["moved"] = list(item.GetRealPosition())
        item.Stop()
        clone = item.Clone()
        out["clone"] = [type(clone).__name__, list(clone.GetRealPosition()), clone.thisown]
        # No camera yet (no location): the rectangle is empty. (Without one the transforms
        # are identities, so the emitter sits inside the picture.)
        out["rect"] = list(item.ComputeScreenRect(None))
    """)
    assert out["before"] == [True, [0, 0, 0], [0, 0, 0], [0, 0, 0, 0]]
    assert out["load"] is True
    assert out["position"] == [0.25, 0.5, 0.5]
    assert out["direction"] == [-1, 0, 0]
    assert out["dark_before_start"] == 0
    assert out["update"] is False
    assert out["lit"] > 0  # drawn; the pictures themselves are checked by the C++ device tests
    assert out["moved"] == [4, 5, 6]
    assert out["clone"] == ["cItemSpray", [4, 5, 6], True]
    assert out["rect"] == [0, 0, 0, 0]


LOCATION = """
[view front]
picture grey.png
camera 0 300 500 0 0 0 50
lights 0

[view side]
picture grey.png
camera 500 300 0 0 0 0 50
lights 0

[floor 0]
mesh floor.obj
collision walk.png
cameras cams.png front side

[lights 0]
ambient 1 1 1
"""

FLOOR = """
v -200 0 -200
v 200 0 -200
v 200 0 200
v -200 0 200
f 1 2 3
f 1 3 4
"""


def make_location(tmp_path):
    """test.loc: one floor seen by the views "front" and "side"."""
    from PIL import Image
    Image.new("RGB", (320, 240), (128, 128, 128)).save(str(tmp_path / "grey.png"))
    Image.new("L", (16, 16), 255).save(str(tmp_path / "walk.png"))
    Image.new("L", (16, 16), 0).save(str(tmp_path / "cams.png"))
    (tmp_path / "floor.obj").write_text(FLOOR)
    (tmp_path / "location.txt").write_text(LOCATION)
    subprocess.run([KAVTOOL, "location", str(tmp_path / "location.txt"), str(tmp_path / "test.loc")],
                   check=True)


def test_screen_rect_uses_the_given_locations_view_camera(tmp_path):
    make_location(tmp_path)
    out = run_engine(tmp_path, """
        front = K.cLocation("test.loc")
        front.SetView("front")
        side = K.cLocation("test.loc")
        side.SetView("side")
        side.Update(0.0)                  # the engine's camera is now the side view's
        unviewed = K.cLocation("test.loc")
        for cls, path in ((K.cItemSpray, "Data/spray.psb"), (K.cItemExplosion, "Data/explosion.psb")):
            item = cls()
            item.Load(path)
            item.SetPosition(100, 20, 0)
            item.Start()
            item.Update(0.1)
            out[cls.__name__] = [list(item.ComputeScreenRect(front)), list(item.ComputeScreenRect(side)),
                                 list(item.ComputeScreenRect(None)), list(item.ComputeScreenRect(unviewed)),
                                 error(item.ComputeScreenRect, 42), error(item.ComputeScreenRect, "front")]
    """)
    for name in ("cItemSpray", "cItemExplosion"):
        front, side, engine, unviewed, number, text = out[name]
        # Seen from the front the emitter is right of the middle; from the side, in the middle.
        assert front[0] > 170 and 130 < side[0] < 190 and front != side, out[name]
        assert engine == side                          # None: the engine's camera
        assert unviewed == [0, 0, 0, 0]                # no view loaded: no camera to project with
        for refused in (number, text):
            assert refused[0] == "TypeError", refused
            assert refused[1] == ("in method '%s_ComputeScreenRect', argument 2 of type 'cLocation *'"
                                  % name), refused


def test_explosion_item_reports_its_end(tmp_path):
    out = run_engine(tmp_path, """
        item = K.cItemExplosion()
        out["load"] = item.Load("Data/explosion.psb")
        item.Start()
        results = [item.Update(0.05) for i in range(15)]
        out["results"] = results
    """)
    assert out["load"] is True
    # Lives of 0.4..0.5 s: running for the first updates, finished from the eleventh on.
    assert out["results"][:8] == [False] * 8
    assert out["results"][11:] == [True] * 4


def test_snow_item_runs_without_start_and_ignores_start_and_stop(tmp_path):
    out = run_engine(tmp_path, """
        item = K.cItemSnow()
        out["before"] = item.Update(0.1)
        out["load"] = item.Load("Data/snow.psb")
        item.Update(0.1)
        out["lit"] = lit(shot())
        item.Stop()
        item.Update(0.1)
        out["lit_after_stop"] = lit(shot())
        item.Start()
        out["attrs"] = [hasattr(item, n) for n in ("SetPosition", "GetRealPosition", "ComputeScreenRect")]
        out["clone"] = type(item.Clone()).__name__
    """)
    assert out["before"] is True and out["load"] is True
    assert out["lit"] > 0
    assert out["lit_after_stop"] > 0
    assert out["attrs"] == [False, False, False]
    assert out["clone"] == "cItemSnow"


def test_damaged_and_unknown_files_leave_the_objects_unusable(tmp_path):
    (tmp_path / "Data").mkdir()
    (tmp_path / "Data" / "unknown.psb").write_bytes(b"XYZPSYS_START" + bytes(300))
    (tmp_path / "Data" / "cut.psb").write_bytes(b"SRYPSYS_START" + bytes(50))
    out = run_engine(tmp_path, """
        for name in ("unknown", "cut", "missing", "snow"):
            item = K.cItemSpray()
            ps = K.cParticleSystem("Data/%s.psb" % name)
            out[name] = [item.Load("Data/%s.psb" % name), item.Update(0.1), ps.IsEnable()]
            item.Start(); item.Stop(); item.SetPosition(1, 2, 3)
        out["clone"] = list(K.cItemSpray().Clone().GetRealPosition())
    """)
    assert out["unknown"] == [False, True, False]
    assert out["cut"] == [False, True, True]
    assert out["missing"] == [False, True, False]
    assert out["snow"] == [False, True, True]  # a snow file is not a spray
    assert out["clone"] == [0, 0, 0]


def test_systems_with_device_and_file_arguments(tmp_path):
    out = run_engine(tmp_path, """
        ps = K.PS_Spray(None, "Data/spray.psb")
        out["enable"] = ps.IsEnable()
        out["position"] = list(ps.GetPosition())
        out["direction"] = list(ps.GetDirection())
        out["rect"] = list(ps.GetObjectRectangle2D(None))
        data = ps._data
        other = K.PS_Spray()
        out["empty"] = [other.IsEnable(), other._data, other.Update(0.1)]
        other._data = data  # the same drawable in two objects
        other.SetPosition(7, 8, 9)
        out["shared"] = list(ps.GetPosition())
        out["reload"] = ps.Load(None, "Data/spray.psb")
        out["wrong_kind"] = K.PS_Snow().Load(None, "Data/spray.psb")
        out["snow"] = K.PS_Snow(None, "Data/snow.psb").Update(0.1)
        ex = K.PS_Explosion(None, "Data/explosion.psb")
        ex.Start()
        out["explosion"] = ex.Update(0.01)
        out["errors"] = [
            error(ps.Load, None, 5),
            error(ps.Load, 3, "Data/spray.psb"),
            error(ps.GetObjectRectangle2D, 1),
            error(setattr, ps, "_data", 5),
            error(K.PS_Spray, 1, "x"),
        ]
    """)
    assert out["enable"] is True
    assert out["position"] == [0.25, 0.5, 0.5]
    assert out["direction"] == [-1, 0, 0]
    assert out["rect"] == [0, 0, 0, 0]
    assert out["empty"] == [False, None, True]
    assert out["shared"] == [7, 8, 9]
    assert out["reload"] is True
    assert out["wrong_kind"] is False
    assert out["snow"] is False
    assert out["explosion"] is False
    assert out["errors"] == [
        ["TypeError", "in method 'PS_Spray_Load', argument 3 of type 'kav::FileGZip *'"],
        ["TypeError", "in method 'PS_Spray_Load', argument 2 of type 'gfx::Device *'"],
        ["TypeError", "in method 'PS_Spray_GetObjectRectangle2D', argument 2 of type 'DkCamera *'"],
        ["TypeError", "in method 'PS_Spray__data_set', argument 2 of type 'DkPS_SprayPtr'"],
        ["NotImplementedError", "No matching function for overloaded 'new_PS_Spray'"],
    ]


def test_particle_classes_refuse_pickling(tmp_path):
    out = run_engine(tmp_path, """
        objects = [("cParticleSystem", K.cParticleSystem()), ("PS_Snow", K.PS_Snow()),
                   ("PS_Spray", K.PS_Spray()), ("PS_Explosion", K.PS_Explosion()),
                   ("cItemSpray", K.cItemSpray()), ("cItemExplosion", K.cItemExplosion()),
                   ("cItemSnow", K.cItemSnow())]
        for name, o in objects:
            out[name] = error(pickle.dumps, o)
    """)
    where = {"cParticleSystem": "cParticleSystem(36)", "PS_Snow": "cParticleSystem(47)",
             "PS_Spray": "cParticleSystem(65)", "PS_Explosion": "cParticleSystem(88)",
             "cItemSpray": "cParticleSystemItem(31)", "cItemExplosion": "cParticleSystemItem(54)",
             "cItemSnow": "cParticleSystemItem(71)"}
    for name, source in where.items():
        assert out[name] == ["RuntimeError", "KAVORIN: %s: Class %s cannot be pickled (saved) to disk. "
                             "You must remove it in the __getstate__ method of the object holding "
                             "an instance to it." % (source, name)], name
