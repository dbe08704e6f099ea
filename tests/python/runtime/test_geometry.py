"""Vector2D and Rect."""
import math
import pickle

import pytest

from Scripts.Engine import safe_pickle
from Scripts.Engine.geometry import Rect, Vector2D


@pytest.mark.parametrize("args, value", [
    ((), (0, 0)),
    (((3, 4),), (3, 4)),
    (([3, 4],), (3, 4)),
    ((Vector2D(5, 6),), (5, 6)),
    ((2.5,), (2.5, 2.5)),
    ((1, 2), (1, 2)),
])
def test_construction(args, value):
    assert Vector2D(*args).value == value


def test_copy_is_independent():
    a = Vector2D(1, 2)
    b = Vector2D(a)
    b[0] = 9
    assert a.value == (1, 2) and b.value == (9, 2)


@pytest.mark.parametrize("expr, value", [
    (lambda v: v + Vector2D(1, 1), (3, 5)),
    (lambda v: v + (1, 2), (3, 6)),
    (lambda v: (1, 2) + v, (3, 6)),
    (lambda v: v + 1, (3, 5)),
    (lambda v: v - (1, 1), (1, 3)),
    (lambda v: 10 - v, (8, 6)),
    (lambda v: (10, 10) - v, (8, 6)),
    (lambda v: v * 2, (4, 8)),
    (lambda v: 2 * v, (4, 8)),
    (lambda v: v * (3, 0.5), (6, 2)),
    (lambda v: v / 2, (1, 2)),
    (lambda v: v / (4, 8), (0.5, 0.5)),
    (lambda v: 8 / v, (4, 2)),
    (lambda v: -v, (-2, -4)),
])
def test_component_wise_arithmetic(expr, value):
    v = Vector2D(2, 4)
    assert expr(v).value == value
    assert v.value == (2, 4)                          # operands are left alone


def test_lengths_distances_and_dot():
    v = Vector2D(3, 4)
    assert v.Length() == 5 and v.LengthSq() == 25
    assert v.Distance((0, 0)) == 5 and v.DistanceSq(Vector2D(3, 0)) == 16
    assert v.Dot((2, -1)) == 2


def test_normalize_and_rotate_change_the_vector_and_return_it():
    v = Vector2D(3, 4)
    assert v.Normalize() is v and v.value == pytest.approx((0.6, 0.8))
    with pytest.raises(ZeroDivisionError):
        Vector2D(0, 0).Normalize()
    r = Vector2D(1, 0).Rotate(math.pi / 2)            # x' = x cos a + y sin a, y' = -x sin a + y cos a
    assert r.value == pytest.approx((0, -1))
    assert Vector2D(0, 1).Rotate(math.pi / 2).value == pytest.approx((1, 0))


@pytest.mark.parametrize("a, b, angle", [
    ((1, 0), (1, 0), 0.0),
    ((1, 0), (0, 1), -math.pi / 2),
    ((1, 0), (0, -1), math.pi / 2),
    ((0, 1), (1, 0), math.pi / 2),
])
def test_signed_angle_between_unit_vectors(a, b, angle):
    assert Vector2D(a).Angle(b) == pytest.approx(angle)
    assert abs(Vector2D(1, 0).Angle((-1, 0))) == pytest.approx(math.pi)   # either way round


def test_angle_leaves_the_vector_alone_and_needs_unit_vectors():
    a = Vector2D(1, 0)
    a.Angle((0, 1))
    assert a.value == (1, 0)
    with pytest.raises(ValueError):
        Vector2D(2, 0).Angle((1, 0))
    with pytest.raises(ValueError):
        Vector2D(1, 0).Angle((1.01, 0))


def test_almost_equal_indexing_and_text():
    v = Vector2D(1, 2)
    assert v.IsAlmostEqual((1.09, 1.91)) and not v.IsAlmostEqual((1.2, 2))
    v[1] = 7
    assert (v[0], v[1]) == (1, 7)
    assert str(v) == "VECTOR2D(1,7)" and repr(Vector2D(0.5, -1)) == "VECTOR2D(0.5,-1)"


def test_rect():
    r = Rect(0, 0, 10, 10)
    assert r.Contains((0, 0)) and r.Contains(Vector2D(9.9, 9.9))
    assert not r.Contains((10, 5)) and not r.Contains((5, 10)) and not r.Contains((-0.1, 5))
    s = Rect((2, 3), Vector2D(6, 11))
    assert (s.Width(), s.Height(), s.Area(), s.GetX(), s.GetY()) == (4, 8, 32, 2, 3)
    assert str(s) == "RECT(2,3,6,11)"
    for bad in ((), (1,), (1, 2, 3)):
        with pytest.raises(TypeError, match="^unknown arguments for Rect constructor$"):
            Rect(*bad)


def test_geometry_survives_the_restricted_unpickler():
    r = safe_pickle.loads(pickle.dumps({"box": Rect(1, 2, 3, 4), "pos": Vector2D(5, 6)}, 1))
    assert str(r["box"]) == "RECT(1,2,3,4)" and r["pos"].value == (5, 6)
