"""cLocation through the engine module, on a location made by the toolchain: loading, both
views on screen, items, locators, floors, maps, paths, conversions, active areas, and the
messages of damaged archives. Each test runs in a fresh interpreter (Init happens once per
process) on the headless display."""
import io
import os
import sys
import zipfile

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture import make_location  # noqa: E402
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

PRELUDE = ENGINE_PRELUDE + """

K.Init(False, "KavLocation%d" % os.getpid(), False, "dev", 320, 240)
"""


def run_engine(tmp_path, body):
    return run_in_engine(tmp_path, PRELUDE, body)


@pytest.fixture
def location(tmp_path):
    return make_location(str(tmp_path))


def close(a, b, tolerance=1e-4):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def test_views_draw_and_switch(tmp_path, location):
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        out["floors"] = loc.GetNumFloors()
        out["before"] = error(loc.GetCameraPosition)
        out["item_before"] = error(loc.GetItem("door").GetBoxX0)
        loc.SetView("hall")
        loc.Update(0.0)
        img = shot()
        out["hall"] = [img.getpixel((10, 10)), img.getpixel((110, 80))]
        door = loc.GetItem("door")
        out["box"] = [door.GetBoxX0(), door.GetBoxY0(), door.GetBoxX1(), door.GetBoxY1()]
        out["viewpoint"] = [door.GetViewpointX(), door.GetViewpointY()]
        out["camera_hall"] = list(loc.GetCameraPosition())
        loc.SetView("hall")          # the same view: nothing happens
        loc.SetView("side")
        loc.Update(0.0)
        img = shot()
        out["side"] = [img.getpixel((10, 10)), img.getpixel((110, 80))]
        out["camera_side"] = list(loc.GetCameraPosition())
        out["unknown_view"] = error(loc.SetView, "cellar")
        out["unknown_item"] = error(loc.GetItem, "window")
        del loc                      # an item kept after its location is gone
        out["orphan"] = error(door.GetBoxX0)
    """)
    assert out["floors"] == 2
    assert out["before"][0] == "RuntimeError"
    assert out["before"][1].startswith("KAVORIN: cLocation(")
    assert out["before"][1].removesuffix(" (test.loc)").endswith("): GetCameraPosition called before setting a view!")
    assert "no view has been loaded yet" in out["item_before"][1]
    red, green, blue = (200, 20, 20), (20, 200, 20), (20, 20, 200)
    assert close(out["hall"][0], red, 3) and close(out["hall"][1], green, 3)
    assert close(out["side"][0], blue, 3) and close(out["side"][1], green, 3)
    assert out["box"] == [100, 50, 132, 114]
    assert close(out["viewpoint"], (0.25, 0.75))
    # The floor spans -200..200 in x and z; the hall camera stands at z = 400, the side camera
    # at x = 400: converted without clamping they lie past the map's edge.
    assert close(out["camera_hall"], (0.5, 1.5)) and close(out["camera_side"], (1.5, 0.5))
    assert out["unknown_view"][1].removesuffix(" (test.loc)").endswith(
        "There is no view named cellar in the location.\nThe views have the following names: hall, porch, side")
    assert out["orphan"][0] == "RuntimeError"
    assert out["unknown_item"][1].removesuffix(" (test.loc)").endswith(
        "Cannot find an object with name 'window'\nThe objects defined in the editor are: door")


def test_maps_paths_areas_and_conversions(tmp_path, location):
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        out["locators"] = loc.GetLocators()
        out["start"] = list(loc.GetLocator("start"))
        out["no_locator"] = error(loc.GetLocator, "exit")
        out["walk"] = [loc.QueryCollisionMap((0.1, 0.1)), loc.QueryCollisionMap((0.5, 0.5))]
        out["cams"] = [loc.QueryCameraViewMap((0.1, 0.5)), loc.QueryCameraViewMap((0.9, 0.5))]
        out["path"] = [list(p) for p in loc.ComputeMinPath((0.1, 0.5), (0.9, 0.5))]
        out["path_error"] = error(loc.ComputeMinPath, (1.5, 0.5), (0.5, 0.5))
        def areas(*a):
            return [(x.name, x.enter) for x in loc.QueryActiveAreas(*a)]
        out["leave"] = areas(0.8, 0.5, 0.2, 0.5)
        out["enter"] = areas(0.2, 0.5, 0.8, 0.5)
        out["same"] = areas(0.2, 0.5, 0.21, 0.5)
        out["world"] = list(loc.ConvertCMapToWorld((0.25, 0.75)))
        out["back"] = list(loc.ConvertWorldToCMap(tuple(out["world"])))
        out["cell"] = list(loc.ConvertCMapCoordinates((1.0, 0.0)))
        loc.SetCurrentFloor(1)
        out["upper"] = [loc.GetCurrentFloor(), list(loc.GetLocator("start")),
                        list(loc.ConvertCMapToWorld((0.5, 0.5))), loc.QueryCollisionMap((0.5, 0.5))]
        out["floor_error"] = error(loc.SetCurrentFloor, 2)
        out["current"] = loc.GetCurrentFloor()
        loc.SetCurrentFloor(0)
        out["lights_error"] = error(loc.SetLights, 2)
        loc.SetLights(1)
        out["restore"] = loc.RestoreParameters()
        loc.SetView("hall")
        out["mouse"] = list(loc.ConvertMouseToCMap(160, 120))
    """)
    assert out["locators"] == "start"
    assert close(out["start"], (0.5, 0.25))
    assert out["no_locator"][1].removesuffix(" (test.loc)").endswith("Locator exit not found in the scene.\nThe exported locators are: start")
    assert out["walk"] == [True, False]
    assert out["cams"] == ["hall", "side"]
    path = out["path"]
    assert close(path[0], (0.1, 0.5), 1e-3) and close(path[-1], (0.9, 0.5), 1e-3)
    assert len(path) > 2    # the pillar in the middle is walked around
    assert out["path_error"][1].removesuffix(" (test.loc)").endswith(
        "Trying to compute a path starting from a point outside the collision map: (1.500000, 0.500000)")
    assert out["leave"] == [["left", False]]
    assert out["enter"] == [["left", True]]
    assert out["same"] == []
    assert close(out["back"], (0.25, 0.75), 1e-3)
    assert abs(out["world"][1]) < 1e-3
    assert out["cell"] == [15, 0]
    # The second floor: the locator's second point, the floor's own height and maps.
    assert out["upper"][0] == 1
    assert close(out["upper"][1], (0.75, 0.5))
    assert abs(out["upper"][2][1] - 100) < 1e-3
    assert out["upper"][3] is True
    assert out["floor_error"][1].removesuffix(" (test.loc)").endswith("Invalid floor number specified: 2")
    assert out["current"] == 1
    assert out["lights_error"][1].removesuffix(" (test.loc)").endswith("Cannot set lights group 2")
    assert out["restore"] is True
    assert all(0.0 <= v <= 1.0 for v in out["mouse"])


def rewrite(path, drop=(), add=()):
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i)) for i in z.infolist() if i.filename not in drop]
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries + list(add):
            z.writestr(name, data)


@pytest.mark.parametrize("drop, add, message", [
    (("version.8",), (("version.7", b"7"),), "was exported by an old editor - please export it again with a new editor"),
    (("soundbank",), (), "Cannot load sound bank names from file "),
    (("soundbank3d",), (), "[Sound Bank 3d] Missing in "),
    (("viewnames",), (), "Cannot load view names from file "),
    (("objects",), (), "Cannot load object infos from file "),
    (("objects",), (("objects", b"\x01\x00\x00\x00XYZ"),), "Cannot load object #00"),
    (("cameramap00",), (), "Cannot open Cameramap #00"),
    (("activeareas",), (("activeareas", b"BAD"),), "Cannot find 'ACT' header for activeareas"),
])
def test_damaged_archives_are_refused_with_their_message(tmp_path, location, drop, add, message):
    rewrite(location, drop, add)
    out = run_engine(tmp_path, """
        out["error"] = error(K.cLocation, "test.loc")
        out["missing"] = error(K.cLocation, "nothing.loc")
    """)
    assert out["error"][0] == "RuntimeError"
    assert message in out["error"][1]
    assert "Cannot open " in out["missing"][1]


def test_a_view_that_fails_to_build_leaves_no_view(tmp_path, location):
    rewrite(location, drop=("view01",), add=[("view01", b"BKG")])
    out = run_engine(tmp_path, """
        loc = K.cLocation("test.loc")
        loc.SetView("hall")
        out["bad"] = error(loc.SetView, "side")
        out["after"] = error(loc.GetCameraPosition)
        loc.SetView("hall")
        out["again"] = error(loc.GetCameraPosition)
    """)
    assert out["bad"][1].removesuffix(" (test.loc)").endswith("Cannot load background for view #01")
    assert out["after"][1].removesuffix(" (test.loc)").endswith("GetCameraPosition called before setting a view!")
    assert out["again"] is None
