"""Truth tests: the engine, playing the location made from a scene, agrees with the picture
rendered from the same scene.

- Projection: the floor's corners, measured in the render (edges fitted to the antialiased
  pixels), and the engine's camera (its own mouse-to-floor conversion around each corner,
  inverted) put the corners on the same pixels, within 1 px.
- Light: a character standing where the render shows the pillar's shadow is drawn darker than
  one standing where the render shows sunlit floor.
- Occlusion: a character behind the pillar is hidden exactly where the render shows the pillar
  (the LOD model in the depth buffer) and seen beside it.

Each is also run on the same location with its camera turned by 2 degrees (the pictures stay as
rendered): there every one of them must fail, which shows that they measure the agreement."""
import math
import os
import re
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

from kavtools.formats import location as location_format
from kavtools.scene import description, location
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
SCENE = os.path.join(HERE, "truth", "truth.scene")
PICTURE = os.path.join(HERE, "truth", "truth.renders", "front.day.png")
WIDTH, HEIGHT = 320, 240
TURN = 2.0                     # degrees the camera of the broken location is turned by
WORLD_CORNERS = [(-100, -100), (100, -100), (100, 100), (-100, 100)]   # x, z: far left first
BEHIND = (0.0, 0.0, -40.0)     # behind the pillar, seen from the camera


# --- what the render shows -----------------------------------------------------------------

def _luminance(picture):
    return np.asarray(picture.convert("L"), float)


def _linear(picture):
    """Luminance as light (not as the picture's sRGB code values): coverage adds up in light."""
    v = _luminance(picture) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def pillar_mask(picture):
    rgb = np.asarray(picture.convert("RGB"), int)
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    return (g > r + 25) & (g > b + 25)


def _erode(mask):
    inner = mask.copy()
    inner[1:] &= mask[:-1]
    inner[:-1] &= mask[1:]
    inner[:, 1:] &= mask[:, :-1]
    inner[:, :-1] &= mask[:, 1:]
    return inner


def _fit(points):
    """Least-squares line v = a u + b through (u, v) points."""
    u, v = np.asarray(points, float).T
    a, b = np.polyfit(u, v, 1)
    return a, b


def floor_corners(picture):
    """The floor's four corners in the render, in continuous pixel coordinates (pixel (i, j)
    covers [i, i + 1] x [j, j + 1]): each edge is fitted through the sub-pixel boundary that
    the antialiased coverage of each row or column gives, and the edges are intersected."""
    lum = _linear(picture)
    background = np.median(lum[:10, :40])
    full = np.median(lum[lum > 0.5 * lum.max()])
    cov = np.maximum(0.0, (lum - background) / (full - background))     # noise is not clipped
    pillar = pillar_mask(picture)
    columns = np.where(pillar.any(axis=0))[0]
    away = np.ones(lum.shape[1], bool)
    away[max(0, columns.min() - 25):columns.max() + 26] = False      # the pillar and its shadow
    solid = cov >= 0.9
    rows = np.where(solid.sum(axis=1) > 10)[0]
    top, bottom = rows.min() + 4, rows.max() - 4
    left, right = [], []
    for y in range(top, bottom + 1):
        xs = np.where(solid[y])[0]
        a, b = xs.min() + 3, xs.max() - 3           # inside: what lies outward adds up the edge
        left.append((y + 0.5, a - cov[y, :a].sum()))
        right.append((y + 0.5, b + 1 + cov[y, b + 1:].sum()))
    cols = np.where(solid[rows.min()])[0]        # the far edge's columns, inside its corners
    upper, lower = [], []
    for x in range(cols.min() + 4, cols.max() - 3):
        if not away[x]:
            continue
        ys = np.where(solid[:, x])[0]
        a, b = ys.min() + 3, ys.max() - 3
        upper.append((x + 0.5, a - cov[:a, x].sum()))
        lower.append((x + 0.5, b + 1 + cov[b + 1:, x].sum()))
    lx, rx = _fit(left), _fit(right)           # x = a y + b
    ty, by = _fit(upper), _fit(lower)          # y = a x + b

    def meet(side, edge):
        # x = s0 y + s1 and y = e0 x + e1
        y = (edge[0] * side[1] + edge[1]) / (1 - edge[0] * side[0])
        return side[0] * y + side[1], y

    return [meet(lx, ty), meet(rx, ty), meet(rx, by), meet(lx, by)]


def shade_and_light_pixels(picture):
    """A pixel of floor in the pillar's shadow (the middle of the dark run across a row below
    the pillar) and one of sunlit floor on the same row."""
    lum = _luminance(picture)
    corners = floor_corners(picture)
    y = int(corners[3][1] - 0.3 * (corners[3][1] - corners[0][1]))
    row = lum[y]
    lit = np.percentile(row, 95)
    x0, x1 = int(corners[3][0]) + 4, int(corners[2][0]) - 4
    dark = [x for x in range(x0, x1) if row[x] < 0.5 * lit]
    runs, run = [], []
    for x in dark:
        if run and x != run[-1] + 1:
            runs.append(run)
            run = []
        run.append(x)
    runs.append(run)
    shade = max(runs, key=len)
    s = (shade[len(shade) // 2], y)
    light = (s[0] + 30, y)
    assert row[light[0]] > 0.8 * lit and len(shade) >= 3, (shade, row[light[0]], lit)
    return s, light


# --- the locations -------------------------------------------------------------------------

def _turn_cameras(description_path, degrees):
    """Turns every camera of a location description about the vertical through its eye."""
    text = open(description_path).read()

    def turned(match):
        v = [float(x) for x in match.group(1).split()]
        eye, target = v[0:3], v[3:6]
        dx, dz = target[0] - eye[0], target[2] - eye[2]
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        target = [eye[0] + c * dx + s * dz, target[1], eye[2] - s * dx + c * dz]
        return "camera %s %s %g" % (" ".join("%.9g" % x for x in eye),
                                    " ".join("%.9g" % x for x in target), v[6])

    with open(description_path, "w") as f:
        f.write(re.sub(r"^camera (.*)$", turned, text, flags=re.M))


def make_locations(folder):
    scene = description.parse(SCENE)
    out = {}
    for name, degrees in (("true", 0.0), ("turned", TURN)):
        sources = os.path.join(folder, name)
        os.makedirs(sources)
        path = location.write_sources(scene, sources)
        if degrees:
            _turn_cameras(path, degrees)
        with open(os.path.join(folder, name + ".loc"), "wb") as f:
            f.write(location_format.make_archive(location_format.build(path)))
        out[name] = name + ".loc"
    subprocess.run([KAVTOOL, "humanoid", os.path.join(folder, "Hero.chr")], check=True,
                   capture_output=True)
    return out


ENGINE = """
loc = K.cLocation(LOCATION)
loc.SetView("front")
loc.Update(0.0)
shot().save("base.png")
grids = []
for (cx, cy), (sx, sy) in CORNERS:
    grid = []
    for i in range(6, 19, 3):
        for j in range(6, 19, 3):
            px, py = cx + sx * i, cy + sy * j
            w = loc.ConvertCMapToWorld(tuple(loc.ConvertMouseToCMap(px, py)))
            grid.append([px, py, w[0], w[2]])
    grids.append(grid)
out["grids"] = grids
hero = K.cCharacter("Hero.chr")


def stand(p, name):
    q = tuple(hero.CalcPosition(tuple(p), loc))
    hero.SetColor(*loc.QueryColorMap(q))
    loc.Update(0.0)
    hero.Update(0.0, loc)
    shot().save(name + ".png")
    return list(q)


out["shade"] = stand(loc.ConvertMouseToCMap(*SHADE), "shade")
out["light"] = stand(loc.ConvertMouseToCMap(*LIGHT), "light")
out["behind"] = stand(loc.ConvertWorldToCMap(BEHIND), "behind")
"""


@pytest.fixture(scope="module")
def measured(tmp_path_factory):
    """The render's measurements and the engine's, for the true and the turned camera."""
    picture = Image.open(PICTURE)
    corners = floor_corners(picture)
    shade, light = shade_and_light_pixels(picture)
    folder = tmp_path_factory.mktemp("truth")
    locations = make_locations(str(folder))
    # Grid points on the floor inside each corner (far enough in to stay on the floor when the
    # camera is turned), where the mouse meets the floor.
    inward = [(1, 1), (-1, 1), (-1, -1), (1, -1)]
    start = [((int(round(x)), int(round(y))), d) for (x, y), d in zip(corners, inward)]
    results = {}
    for name, loc_file in locations.items():
        run = folder / name
        shutil.copy(str(folder / loc_file), str(run))
        shutil.copy(str(folder / "Hero.chr"), str(run))
        prelude = ENGINE_PRELUDE + 'K.Init(False, "KavTruth%%d" %% os.getpid(), False, "dev", %d, %d)\n' % (
            WIDTH, HEIGHT)
        body = ("LOCATION = %r\nCORNERS = %r\nSHADE = %r\nLIGHT = %r\nBEHIND = %r\n"
                % (loc_file, start, tuple(int(v) for v in shade), tuple(int(v) for v in light), BEHIND)) + ENGINE
        out = run_in_engine(run, prelude, body)
        shots = {n: Image.open(str(run / (n + ".png"))).convert("RGB") for n in ("base", "shade", "light", "behind")}
        results[name] = (out, shots)
    return picture, corners, results


def engine_corners(grids):
    """Where the engine's camera puts the world corners: the engine's mouse-to-floor conversion
    on a grid of pixels inside each corner, fitted as the plane-to-picture homography it is,
    and inverted at the corner."""
    found = []
    for grid, (wx, wz) in zip(grids, WORLD_CORNERS):
        rows = []
        for px, py, x, z in grid:
            rows.append([px, py, 1, 0, 0, 0, -x * px, -x * py, -x])
            rows.append([0, 0, 0, px, py, 1, -z * px, -z * py, -z])
        h = np.linalg.svd(np.asarray(rows, float))[2][-1].reshape(3, 3)   # pixels -> x, z
        p = np.linalg.solve(h, np.array([wx, wz, 1.0]))
        found.append((p[0] / p[2], p[1] / p[2]))
    return found


def projection_error(measured, name):
    _, corners, results = measured
    return max(math.hypot(a[0] - b[0], a[1] - b[1])
               for a, b in zip(corners, engine_corners(results[name][0]["grids"])))


def character_pixels(shot, base):
    a, b = np.asarray(shot, int), np.asarray(base, int)
    return np.abs(a - b).max(axis=2) > 20


def brightness(shot, base):
    mask = character_pixels(shot, base)
    assert mask.sum() > 50, "the character is not on the screen"
    return float(np.asarray(shot.convert("L"), float)[mask].mean())


def shade_ratio(measured, name):
    _, _, results = measured
    shots = results[name][1]
    return brightness(shots["shade"], shots["base"]) / brightness(shots["light"], shots["base"])


def occlusion(measured, name):
    """(character pixels over the render's pillar, character pixels elsewhere)."""
    picture, _, results = measured
    shots = results[name][1]
    seen = character_pixels(shots["behind"], shots["base"])
    pillar = pillar_mask(picture)
    return int((seen & _erode(pillar)).sum()), int((seen & ~pillar).sum())


def test_the_render_is_measured_where_the_scene_puts_it(measured):
    # The measurement is of the picture; the scene's own projection (the toolchain's, the
    # same formulas as the engine's) agrees with it to a fraction of a pixel.
    _, corners, _ = measured
    scene = description.parse(SCENE)
    expected, _ = location.project(scene.cameras[0], [(x, 0, z) for x, z in WORLD_CORNERS], (WIDTH, HEIGHT))
    for got, want in zip(corners, expected):
        assert math.hypot(got[0] - want[0], got[1] - want[1]) < 0.5, (got, want)


def test_the_engine_projects_the_floor_corners_onto_the_rendered_corners(measured):
    error = projection_error(measured, "true")
    assert error < 1.0, error
    turned = projection_error(measured, "turned")
    assert not turned < 1.0, turned


def test_a_character_in_the_rendered_shade_is_darker_than_one_in_the_sun(measured):
    ratio = shade_ratio(measured, "true")
    assert ratio < 0.8, ratio
    turned = shade_ratio(measured, "turned")
    assert not turned < 0.8, turned


def test_a_character_behind_the_pillar_is_hidden_where_the_render_shows_it(measured):
    over, beside = occlusion(measured, "true")
    assert over <= 3 and beside > 50, (over, beside)
    over, beside = occlusion(measured, "turned")
    assert not (over <= 3 and beside > 50), (over, beside)
