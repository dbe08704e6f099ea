"""The showcase's location screen (L key): the room rendered from game/location/showcase.scene
(`kavtool render`, `kavtool scene`) with two views (Tab switches), a lamp that blinks and clicks, and a left click that asks the floor for the
shortest walk from the "start" locator to the pointed point and draws it as a line of dots.
The generated character (see walker) walks the path."""
import math

from Scripts.Showcase.walker import Walker

LOCATION_FILE = "Locations/Showcase.loc"
VIEWS = ("hall", "side")
# The views' cameras (eye, target, vertical field of view), as in game/location/showcase.scene:
# the engine converts the mouse to the floor but not back, so the dots are projected here.
CAMERAS = {"hall": ((0, 420, 420), (0, 0, 0), 60), "side": ((460, 380, 0), (0, 0, 0), 60)}
START = "start"
DOT = 6
DOTS_PER_UNIT = 60          # dots along each segment, per collision-map unit of its length
DOT_PRIORITY = 7            # over the background (15) and the objects (8), under the texts


def Project(camera, point, width, height):
    """A world point -> the screen pixel a right-handed camera shows it at."""
    eye, target, fov = camera
    z = _Normalize([eye[i] - target[i] for i in range(3)])
    x = _Normalize([z[2], 0.0, -z[0]])               # up (0, 1, 0) x z
    y = [z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]]
    d = [point[i] - eye[i] for i in range(3)]
    depth = -_Dot(d, z)
    if depth <= 0:
        return None
    f = 1.0 / math.tan(math.radians(fov) / 2)
    nx = _Dot(d, x) * f / (float(width) / height) / depth
    ny = _Dot(d, y) * f / depth
    return (nx + 1) / 2 * width, (1 - ny) / 2 * height


def _Dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def _Normalize(a):
    n = math.sqrt(_Dot(a, a))
    return [v / n for v in a]


def Densify(path):
    """The path's corners with points in between, so that the dots read as a line."""
    points = [tuple(path[0])] if path else []
    for a, b in zip(path, path[1:]):
        steps = max(1, int(math.hypot(b[0] - a[0], b[1] - a[1]) * DOTS_PER_UNIT))
        points += [(a[0] + (b[0] - a[0]) * k / steps, a[1] + (b[1] - a[1]) * k / steps)
                   for k in range(1, steps + 1)]
    return points


class LocationScreen(object):
    def __init__(self, engine):
        self.engine = engine
        self.location = engine.cLocation(LOCATION_FILE)
        self.view = 0
        self.path = []          # collision-map points of the last walk
        self.dots = []          # the screen positions drawn
        self.clicks = 0
        self.updates = 0        # frames drawn: a logic tick is not a frame after a long load
        self.walker = None
        self._ShowView()
        try:
            self.walker = Walker(engine, self.location, self.location.GetLocator(START))
        except (RuntimeError, AttributeError) as e:
            print("[Showcase] no walker: %s" % e)

    def _ShowView(self):
        self.location.SetView(VIEWS[self.view])
        self.lamp = self.location.GetItem("lamp")
        self.lamp.PlayAnimation("blink")
        self._PlaceDots()
        print("[Showcase] location view: %s" % VIEWS[self.view])

    def NextView(self):
        self.view = (self.view + 1) % len(VIEWS)
        self._ShowView()

    def Click(self, x, y):
        loc = self.location
        start = self.walker.cmap if self.walker else tuple(loc.GetLocator(START))
        end = tuple(loc.ConvertMouseToCMap(x, y))
        self.clicks += 1
        try:
            self.path = [tuple(p) for p in loc.ComputeMinPath(start, end)]
        except Exception as e:
            self.path = []
            print("[Showcase] no path to (%.3f, %.3f): %s" % (end[0], end[1], e))
        else:
            print("[Showcase] path: %d points to (%.3f, %.3f)" % (len(self.path), end[0], end[1]))
            if self.walker:
                self.walker.WalkTo(self.path)
        self._PlaceDots()

    def _PlaceDots(self):
        engine = self.engine
        width, height = engine.GetResX(), engine.GetResY()
        camera = CAMERAS[VIEWS[self.view]]
        self.dots = []
        rects = []
        for p in Densify(self.path):
            screen = Project(camera, self.location.ConvertCMapToWorld(p), width, height)
            if screen is None:
                continue
            sx, sy = int(round(screen[0])), int(round(screen[1]))
            if not (0 <= sx - DOT // 2 and sx + DOT // 2 < width and 0 <= sy - DOT // 2
                    and sy + DOT // 2 < height):
                continue
            rect = engine.cSolidRect()
            rect.SetPosition(sx - DOT // 2, sy - DOT // 2, DOT, DOT)
            rect.SetColor(255, 255, 255, 255)
            rect.SetPriority(DOT_PRIORITY)
            rects.append(rect)
            self.dots.append((sx, sy))
        self.rects = rects

    def Update(self, dt):
        self.updates += 1
        engine = self.engine
        if engine.MouseGetPressed() & 1:
            self.Click(engine.MouseGetX(), engine.MouseGetY())
        self.location.Update(dt)
        if self.walker:
            self.walker.Update(dt)
        for rect in self.rects:
            rect.Draw()
