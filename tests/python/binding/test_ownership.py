"""Handles, ownership, destruction, wrapped-class arguments and data members."""
import gc
import weakref

import pytest

import _Kavorin
import _kavbind_test
import kavbind_test as T
import Scripts.Engine.Kavorin as K


def test_constructor_returns_an_owned_bare_handle():
    h = _Kavorin.new_Area()
    assert type(h) is _Kavorin.Handle
    assert h.own is True
    a = K.Area()
    assert type(a.this) is _Kavorin.Handle
    assert a.thisown is True


def test_owned_object_is_destroyed_with_its_proxy():
    alive = T.Alive()
    s = T.Shape(1)
    assert T.Alive() == alive + 1
    del s
    gc.collect()
    assert T.Alive() == alive


def test_disowned_object_outlives_its_proxy():
    alive = T.Alive()
    s = T.Shape(2)
    handle = s.this
    s.thisown = False
    assert handle.own is False
    del s
    assert T.Alive() == alive + 1
    handle.own = True  # hand it back so that it is destroyed
    del handle
    assert T.Alive() == alive


def test_engine_held_objects_are_borrowed():
    held = T.EngineHeld()
    assert isinstance(held, T.Shape)
    assert held.thisown is False and held.Id() == 99
    destroyed = T.Destroyed()
    del held
    assert T.Destroyed() == destroyed
    assert T.EngineHeld().Id() == 99


def test_handed_over_objects_are_owned():
    destroyed = T.Destroyed()
    s = T.Create(3)
    assert isinstance(s, T.Shape) and s.thisown is True and s.Id() == 3
    del s
    assert T.Destroyed() == destroyed + 1
    assert T.Nothing() is None


def test_delete_entry_destroys_once():
    alive = T.Alive()
    s = T.Shape(4)
    _kavbind_test.delete_Shape(s)
    assert T.Alive() == alive and s.thisown is False
    with pytest.raises(ValueError) as info:
        s.Id()
    assert str(info.value) == "invalid null reference in method 'Shape_Id', argument 1 of type 'Shape *'"
    _kavbind_test.delete_Shape(s)  # nothing left to destroy
    del s
    assert T.Alive() == alive
    with pytest.raises(TypeError):
        _kavbind_test.delete_Shape(T.Unrelated())


def test_delete_entry_leaves_borrowed_objects_alone():
    held = T.EngineHeld()
    _kavbind_test.delete_Shape(held)
    assert T.EngineHeld().Id() == 99


def test_class_arguments():
    s, c = T.Shape(5), T.Circle(6)
    assert T.IdOf(s) == 5 and T.IdOf(s.this) == 5
    assert T.IdOf(c) == 6  # a derived class where the base is declared
    assert c.Kind() == "circle" and isinstance(c, T.Shape)
    assert T.IdOf(None) == -1
    assert T.IdOfRef(s) == 5
    with pytest.raises(ValueError) as info:
        T.IdOfRef(None)
    assert str(info.value) == "invalid null reference in method 'IdOfRef', argument 1 of type 'Shape &'"
    for bad in (T.Unrelated(), 5, "shape", K.Area()):
        with pytest.raises(TypeError) as info:
            T.IdOf(bad)
        assert str(info.value) == "in method 'IdOf', argument 1 of type 'Shape *'"


def test_returned_object_has_the_declared_class():
    c = T.CreateCircle(8)
    assert type(c) is T.Shape and c.Kind() == "circle"


def test_method_on_the_wrong_object():
    with pytest.raises(TypeError) as info:
        _kavbind_test.Shape_Id(T.Unrelated())
    assert str(info.value) == "in method 'Shape_Id', argument 1 of type 'Shape *'"


def test_class_without_constructor():
    with pytest.raises(AttributeError, match="No constructor defined"):
        K.PySwigIterator()


def test_iterator_keeps_its_vector_alive_until_destroyed():
    v = K.StringVector(["a"])
    ref = weakref.ref(v)
    it = v.begin()
    del v
    gc.collect()
    assert ref() is not None and it.value() == "a"
    del it
    gc.collect()
    assert ref() is None


def test_disowned_iterator_is_not_destroyed():
    v = K.StringVector(["a"])
    ref = weakref.ref(v)
    it = v.begin()
    handle = it.this
    it.thisown = False
    del v, it
    gc.collect()
    assert ref() is not None  # the iterator was not destroyed, so it still holds the vector
    handle.own = True
    del handle
    gc.collect()
    assert ref() is None


def test_data_members():
    a = K.Area()
    assert a.name == "" and a.enter is False
    a.name = "door"
    a.enter = 1
    assert a.name == "door" and a.enter is True
    assert _Kavorin.Area_name_get(a) == "door"
    assert "name" not in a.__dict__
    a.note = "script side"
    assert a.__dict__["note"] == "script side"
    with pytest.raises(TypeError) as info:
        a.enter = "x"
    assert str(info.value) == "in method 'Area_enter_set', argument 2 of type 'bool'"
    with pytest.raises(ValueError):
        a.name = None
    with pytest.raises(AttributeError):
        a.missing


def test_handles_compare_by_object():
    held1, held2 = T.EngineHeld(), T.EngineHeld()
    assert held1 is not held2 and held1.this == held2.this
    assert hash(held1.this) == hash(held2.this)
    assert T.Shape(1).this != T.Shape(1).this


def test_shared_objects_live_while_the_script_or_the_engine_holds_them():
    alive = T.Alive()
    s = T.CreateShared(5)
    assert isinstance(s, T.Shape) and s.thisown is True and s.Id() == 5
    assert T.IdOf(s) == 5  # usable where a plain pointer is declared
    T.Keep(s)
    del s
    assert T.Alive() == alive + 1  # the engine's reference keeps it
    T.ReleaseKept()
    assert T.Alive() == alive
    c = T.CreateSharedCircle(6)
    assert c.Kind() == "circle"
    del c
    assert T.Alive() == alive


def test_shared_object_released_through_delete_entry():
    alive = T.Alive()
    s = T.CreateShared(7)
    _kavbind_test.delete_Shape(s)
    assert T.Alive() == alive and s.thisown is False


def test_only_shared_objects_pass_as_shared_pointers():
    T.Keep(None)
    with pytest.raises(TypeError) as info:
        T.Keep(T.Shape(1))
    assert str(info.value) == "in method 'Keep', argument 1 of type 'std::shared_ptr< Shape >'"
    T.ReleaseKept()
