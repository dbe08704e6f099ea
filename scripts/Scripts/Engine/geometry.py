"""2D point and rectangle of the script side (map coordinates, screen rectangles)."""
import math
import numbers

from Scripts.Engine.holder import Savable


def _pair(other):
    """(x, y) of a vector, a pair or a number (used for both coordinates)."""
    if isinstance(other, Vector2D):
        return other.value
    if isinstance(other, numbers.Number):
        return other, other
    x, y = other
    return x, y


class Vector2D(Savable):
    def __init__(self, v2d=(0, 0), y=None):
        if y is not None:
            self.value = (v2d, y)
        else:
            self.value = _pair(v2d)

    # -- arithmetic, component-wise with a vector, a pair or a number -----------------------

    def __add__(self, other):
        x, y = _pair(other)
        return Vector2D(self.value[0] + x, self.value[1] + y)

    __radd__ = __add__

    def __sub__(self, other):
        x, y = _pair(other)
        return Vector2D(self.value[0] - x, self.value[1] - y)

    def __rsub__(self, other):
        x, y = _pair(other)
        return Vector2D(x - self.value[0], y - self.value[1])

    def __mul__(self, other):
        x, y = _pair(other)
        return Vector2D(self.value[0] * x, self.value[1] * y)

    __rmul__ = __mul__

    def __truediv__(self, other):
        x, y = _pair(other)
        return Vector2D(self.value[0] / x, self.value[1] / y)

    def __rtruediv__(self, other):
        x, y = _pair(other)
        return Vector2D(x / self.value[0], y / self.value[1])

    def __neg__(self):
        return Vector2D(-self.value[0], -self.value[1])

    # -- measures ----------------------------------------------------------------------------

    def Dot(self, v):
        x, y = _pair(v)
        return self.value[0] * x + self.value[1] * y

    def LengthSq(self):
        return self.Dot(self)

    def Length(self):
        return math.sqrt(self.LengthSq())

    def DistanceSq(self, v):
        return (self - v).LengthSq()

    def Distance(self, v):
        return math.sqrt(self.DistanceSq(v))

    def IsAlmostEqual(self, v):
        x, y = _pair(v)
        return abs(self.value[0] - x) < 0.1 and abs(self.value[1] - y) < 0.1

    # -- in-place changes (they also return the vector, so both call styles work) -----------

    def Normalize(self):
        """Divides by the length; a zero vector raises ZeroDivisionError."""
        length = self.Length()
        self.value = (self.value[0] / length, self.value[1] / length)
        return self

    def Rotate(self, angle):
        """Rotates by `angle` radians: x' = x cos a + y sin a, y' = -x sin a + y cos a."""
        c, s = math.cos(angle), math.sin(angle)
        x, y = self.value
        self.value = (x * c + y * s, -x * s + y * c)
        return self

    def Angle(self, v):
        """Signed angle in radians from this unit vector to the unit vector `v`."""
        v = Vector2D(v)
        if abs(self.Length() - 1.0) > 0.001 or abs(v.Length() - 1.0) > 0.001:
            raise ValueError("Angle needs unit vectors, got %s and %s" % (self, v))
        angle = math.acos(max(-1.0, min(1.0, self.Dot(v))))
        if Vector2D(self).Rotate(math.pi / 2).Dot(v) < 0:
            angle = -angle
        return angle

    # -- access --------------------------------------------------------------------------------

    def __getitem__(self, i):
        return self.value[i]

    def __setitem__(self, i, val):
        v = list(self.value)
        v[i] = val
        self.value = (v[0], v[1])

    def __len__(self):
        return 2

    def __iter__(self):
        return iter(self.value)

    def __repr__(self):
        return "VECTOR2D(%s,%s)" % self.value


class Rect(Savable):
    def __init__(self, *args):
        if len(args) == 2:
            self.start, self.end = Vector2D(args[0]), Vector2D(args[1])
        elif len(args) == 4:
            self.start, self.end = Vector2D(args[0], args[1]), Vector2D(args[2], args[3])
        else:
            raise TypeError("unknown arguments for Rect constructor")

    def Width(self):
        return self.end[0] - self.start[0]

    def Height(self):
        return self.end[1] - self.start[1]

    def Area(self):
        return self.Width() * self.Height()

    def GetX(self):
        return self.start[0]

    def GetY(self):
        return self.start[1]

    def Contains(self, point):
        x, y = _pair(point)
        return self.start[0] <= x < self.end[0] and self.start[1] <= y < self.end[1]

    def __repr__(self):
        return "RECT(%s,%s,%s,%s)" % (self.start[0], self.start[1], self.end[0], self.end[1])
