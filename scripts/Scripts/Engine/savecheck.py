"""Checks a game read from a save before it may replace the game being played.

The restricted unpickler guarantees that reading a save runs no code, but the objects it
rebuilds hold whatever values the file gave them.  A well-formed save with a tick rate of 0,
a location list that is a number or an allowed class where a method was would be accepted and
then break the game (or call that class) once the running game has been given up.  `CheckGame`
refuses such a state first, with the reason:

- the framework's own fields of the game and of the objects reachable from it must have the
  types and ranges the framework gives them (fields that are absent keep their class default,
  except those every game has);
- an instance attribute never replaces a method, property or other callable of its class;
- a class (the only callable a save can hold) may stand only in an attribute that the object's
  class itself defines (`items` of a location, `mouseclass`, ...), or in the game's record of its
  mouse class, which must be a mouse class.
"""
import inspect
import math
import types

from Scripts.Engine.safe_pickle import is_game_module
from Scripts.Engine.savegame import SaveGameError

# Reachable objects looked at, at most (the unpickler already bounds what a save can hold).
MAX_VISITED = 1 << 21


class _Bad(Exception):
    pass


# -- field checks: each returns nothing or raises _Bad with what is wrong -------------------

def _Show(value):
    text = repr(value)
    return text if len(text) <= 60 else text[:57] + "..."


def Bool(value):
    if type(value) is not bool and not (type(value) is int and value in (0, 1)):
        raise _Bad("is %s, not true or false" % _Show(value))


def Int(lo, hi):
    def check(value):
        if type(value) is not int:
            raise _Bad("is %s, not a whole number" % _Show(value))
        if not lo <= value <= hi:
            raise _Bad("is %d, outside %d to %d" % (value, lo, hi))
    return check


def Number(lo, hi):
    def check(value):
        if type(value) not in (int, float) or not math.isfinite(value):
            raise _Bad("is %s, not a number" % _Show(value))
        if not lo <= value <= hi:
            raise _Bad("is %s, outside %s to %s" % (value, lo, hi))
    return check


def Text(value):
    if type(value) is not str:
        raise _Bad("is %s, not a text" % _Show(value))


def Optional(check):
    def optional(value):
        if value is not None:
            check(value)
    return optional


def Point(n):
    """A tuple, list or Vector2D of `n` finite numbers."""
    def check(value):
        raw = value.__dict__.get("value") if _IsInstance(value, "geometry", "Vector2D") else value
        if type(raw) not in (tuple, list) or len(raw) != n:
            raise _Bad("is %s, not a point of %d numbers" % (_Show(value), n))
        for v in raw:
            if type(v) not in (int, float) or not math.isfinite(v):
                raise _Bad("is %s, not a point of %d numbers" % (_Show(value), n))
    return check


def Instance(module, name):
    def check(value):
        if not _IsInstance(value, module, name):
            raise _Bad("is %s, not a %s" % (_Show(value), name))
    return check


def ListOf(check=None):
    def listof(value):
        if type(value) is not list:
            raise _Bad("is %s, not a list" % _Show(value))
        if check is not None:
            for i, v in enumerate(value):
                try:
                    check(v)
                except _Bad as e:
                    raise _Bad("[%d] %s" % (i, e))
    return listof


def DictOf(value):
    if type(value) is not dict:
        raise _Bad("is %s, not a dictionary" % _Show(value))


def _StackRecord(value):
    if type(value) is not dict:
        raise _Bad("is %s, not a location record" % _Show(value))
    loc = value.get("loc")
    if loc is not None:
        try:
            Object(loc)
        except _Bad:
            raise _Bad("names %s as its location" % _Show(loc))


def Object(value):
    """An instance of one of the game's or the framework's classes (not plain data)."""
    module = getattr(type(value), "__module__", "") or ""
    if isinstance(value, type) or not is_game_module(module) \
            or not isinstance(getattr(value, "__dict__", None), dict):
        raise _Bad("is %s, not an object of the game" % _Show(value))


def MouseClass(value, game):
    """None, the game's own mouse class or a framework mouse class."""
    if value is None or value is getattr(type(game), "mouseclass", None):
        return
    mouse = _Framework("mouse", "Mouse")
    if not isinstance(value, type) or mouse is None or not issubclass(value, mouse):
        raise _Bad("is %s, not a mouse class" % _Show(value))


def _Framework(module, name):
    import importlib
    try:
        return getattr(importlib.import_module("Scripts.Engine." + module), name, None)
    except ImportError:
        return None


def _IsInstance(value, module, name):
    cls = _Framework(module, name)
    return cls is not None and isinstance(value, cls)


# -- what the framework expects of its classes ----------------------------------------------

# (module, class): ({field: check}, fields every saved object of the class has)
_NUMBER = Number(-1e9, 1e9)
FIELDS = {
    ("game", "Game"): ({
        "timer": Instance("game", "Timer"),
        "num_ticks_per_second": Int(1, 1000),
        "main_character": Optional(Object),
        "all_locations": ListOf(Object),
        "all_global_items": ListOf(Object),
        "all_dialogs": ListOf(Object),
        "current_location": Optional(Object),
        "saved_loc_and_pos": ListOf(_StackRecord),
        "bootfromexe": Bool,
        "collect": Bool,
        "keypressed": Int(-(1 << 31), 1 << 31),
        "pause": Bool,
        "pause_enabled": Bool,
        "indialog": Bool,
        "ininventory": Bool,
        "ProcessKeyEnabled": Bool,
        "dialogchoice": Optional(Object),
        "name": Text,
        "SAVESTATE_mouse_class": MouseClass,
        "SAVESTATE_format": Int(0, 1 << 31),
    }, ("timer", "num_ticks_per_second", "all_locations", "all_global_items", "all_dialogs",
        "current_location", "main_character", "saved_loc_and_pos", "SAVESTATE_format")),
    ("location", "Location"): ({
        "curfloor": Int(0, 255),
        "all_items": ListOf(),
        "first_set_view": Bool,
    }, ()),
    ("item", "Item"): ({
        "enabled": Bool,
        "curanim": Optional(Text),
        "loc": Optional(Instance("location", "Location")),
    }, ()),
    ("character", "Item3D"): ({
        "loc": Optional(Instance("location", "Location")),
        "enabled": Bool,
        "show": Bool,
        "curpos": Optional(Point(2)),
        "lookatw": Optional(Point(3)),
        "nextanimation": Optional(Text),
        "nextanimation_fps": _NUMBER,
        "nextanimation_loopcounter": Int(-(1 << 31), 1 << 31),
        "hideobjs": ListOf(Text),
        "filename": Text,
    }, ()),
    ("character", "Character"): ({
        "location": Optional(Instance("location", "Location")),
        "speed": Number(0, 1e6),
        "walk_speed": Number(0, 1e6),
        "run_speed": Number(0, 1e6),
        "curpath": ListOf(),
        "walking": Bool,
        "can_move": Bool,
    }, ()),
    ("inventory", "Inventory"): ({
        "items": ListOf(Instance("inventory", "InventoryItem")),
        "firstpos": Int(0, 1 << 20),
        "nlines": Int(1, 1 << 10),
        "params": DictOf,
    }, ()),
    ("dialog", "Dialog"): ({
        "disabled_sentences": ListOf(),
        "conditions": ListOf(),
    }, ()),
    ("particles", "Particle"): ({
        "loc": Optional(Instance("location", "Location")),
        "filename": Optional(Text),
    }, ()),
    ("geometry", "Vector2D"): ({"value": Point(2)}, ("value",)),
}


# -- the walk ------------------------------------------------------------------------------

def _Callables(cls, key):
    """True when `cls` defines `key` as something that runs code (method, property, ...)."""
    attr = inspect.getattr_static(cls, key, None)
    if attr is None:
        return False
    if isinstance(attr, (types.FunctionType, staticmethod, classmethod, property,
                         types.BuiltinFunctionType, types.MethodDescriptorType,
                         types.WrapperDescriptorType, types.MemberDescriptorType,
                         types.GetSetDescriptorType)):
        return True
    return hasattr(type(attr), "__get__") and not isinstance(attr, type)


def _HoldsClass(value, limit=4096):
    """The first class found in `value` (containers looked into), or None."""
    todo, seen = [value], 0
    while todo and seen < limit:
        v = todo.pop()
        seen += 1
        if isinstance(v, type):
            return v
        if type(v) in (list, tuple, set, frozenset):
            todo.extend(v)
        elif type(v) is dict:
            todo.extend(v.keys())
            todo.extend(v.values())
    return None


def _Where(obj, key=None):
    name = type(obj).__name__
    return "%s.%s" % (name, key) if key is not None else name


def _CheckAttributes(obj):
    cls = type(obj)
    for key, value in obj.__dict__.items():
        if type(key) is not str:
            raise SaveGameError("%s has an attribute named %s" % (_Where(obj), _Show(key)))
        if _Callables(cls, key) and not _FlagOverMethod(obj, key, value):
            raise SaveGameError("%s replaces a method of the class" % _Where(obj, key))
        found = _HoldsClass(value)
        if found is None:
            continue
        if key in _ClassFields(obj):
            continue
        if not hasattr(cls, key):
            raise SaveGameError("%s holds the class %s where the class has none"
                                % (_Where(obj, key), found.__name__))


# Plain values the framework itself keeps under the name of a method: a game's `run` is the
# frame loop's flag on the instance and the start script on the class (always called through
# the class); an `OnInit` that has run is cleared to None on the instance, and that cleared
# state is what a save stores.
FLAGS_OVER_METHODS = {
    ("game", "Game"): ("run",),
}
CLEARED_METHODS = ("OnInit",)


def _FlagOverMethod(obj, key, value):
    if value is None:
        return key in CLEARED_METHODS
    if type(value) is not bool:
        return False
    return any(key in keys and _IsInstance(obj, module, name)
               for (module, name), keys in FLAGS_OVER_METHODS.items())


# Attributes that hold classes although their class need not define them.
CLASS_FIELDS = {
    ("game", "Game"): ("SAVESTATE_mouse_class",),
    ("location", "Location"): ("items",),       # found by DiscoverItems when not declared
}


def _ClassFields(obj):
    out = ()
    for (module, name), keys in CLASS_FIELDS.items():
        if _IsInstance(obj, module, name):
            out += keys
    return out


def _CheckFields(obj):
    for (module, name), (fields, must) in FIELDS.items():
        base = _Framework(module, name)
        if base is None or not isinstance(obj, base):
            continue
        d = obj.__dict__
        for key in must:
            if key not in d:
                raise SaveGameError("%s is missing" % _Where(obj, key))
        for key, check in fields.items():
            if key in d:
                try:
                    if check is MouseClass:
                        check(d[key], obj)
                    else:
                        check(d[key])
                except _Bad as e:
                    raise SaveGameError("%s %s" % (_Where(obj, key), e))


def CheckGame(game):
    """Raises SaveGameError naming the first field of the loaded `game` (or of an object it
    reaches) that the framework could not work with."""
    todo, seen = [game], set()
    while todo:
        obj = todo.pop()
        if id(obj) in seen:
            continue
        seen.add(id(obj))
        if len(seen) > MAX_VISITED:
            raise SaveGameError("the save holds more than %d objects" % MAX_VISITED)
        t = type(obj)
        if t in (list, tuple, set, frozenset):
            todo.extend(obj)
        elif t is dict:
            todo.extend(obj.keys())
            todo.extend(obj.values())
        elif isinstance(obj, type) or t in (str, bytes, bytearray, int, float, bool, complex,
                                            type(None)):
            continue
        elif isinstance(getattr(obj, "__dict__", None), dict):
            _CheckAttributes(obj)
            _CheckFields(obj)
            todo.extend(obj.__dict__.values())
