"""Engine stand-ins for the tests of the script side, made from the binding's own name table
(`_Kavorin._kavorin_table()`, the table the proxy module Kavorin.py is generated from).

A stand-in has every function, class and constant the engine module has and no other name, so
the framework never needs to ask whether a name exists, and a name the engine lacks fails in
the test as it would in the game.  Every call is recorded in `calls` as (name, args); a class
gives a recording engine object (its method calls are recorded as "class.method"); a function
returns None unless the stand-in defines it (as a method) or `results` names a value."""
import importlib

_NAMES = {}


def Names():
    """{name: ("function" | "class" | "constant", value)} of the engine module."""
    if not _NAMES:
        table = importlib.import_module("_Kavorin")._kavorin_table()
        for flat, kind, _owner, _attr, _ in table["functions"]:
            if kind == "function":
                _NAMES[flat] = ("function", None)
        for cls in table["classes"]:
            _NAMES[cls[0]] = ("class", None)
        for name, value in table["constants"]:
            _NAMES[name] = ("constant", value)
    return _NAMES


class EngineObject(object):
    """An object of an engine class: any method call is recorded and returns what the
    stand-in's `results` give for "class.method" (None when they name nothing)."""

    def __init__(self, standin, kind, args=()):
        self._standin = standin
        self._kind = kind
        self.args = args

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        key = "%s.%s" % (self._kind, name)

        def call(*args):
            self._standin.calls.append((key, args))
            return self._standin.results.get(key)
        return call


# What the functions the framework reads give when a test says nothing else: a 1024 x 768
# screen, no key, no button, a window, no multisampling, every character drawable.
DEFAULT_RESULTS = {"GetResX": 1024, "GetResY": 768, "Update": True, "KeyPressed": 0,
                   "IsFKey": False, "MouseGetX": 0, "MouseGetY": 0, "MouseGetState": 0,
                   "MouseGetPressed": 0, "MouseGetReleased": 0, "IsFullScreen": False,
                   "GetMultiSamplesList": [], "IsCharacterSupported": True, "PlayMovie": 1,
                   # texts and pictures of no size, with no animation playing
                   "cText.GetWidth": 0, "cText.GetHeight": 0,
                   "cStandaloneItem.GetWidth": 0, "cStandaloneItem.GetHeight": 0,
                   "cStandaloneItem.IsAnimationFinished": True,
                   "cStandaloneItem.DoesAnimationExists": False,
                   "cStandaloneItem.GetCurrentAnimation": ""}


class EngineStandIn(object):
    """The engine module's names, recorded.  Subclasses define the functions whose results
    matter as methods; `results` gives plain return values by name."""

    def __init__(self, results=None):
        self.calls = []
        self.results = dict(DEFAULT_RESULTS)
        self.results.update(results or {})

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        kind, value = Names().get(name, (None, None))
        if kind is None:
            raise AttributeError("the engine module has no '%s'" % name)
        if kind == "constant":
            return value
        if kind == "class":
            def make(*args):
                self.calls.append((name, args))
                return EngineObject(self, name, args)
            return make

        def call(*args):
            self.calls.append((name, args))
            return self.results.get(name)
        return call

    # Functions whose result is an engine object.
    def WriteText(self, *args):
        self.calls.append(("WriteText", args))
        return EngineObject(self, "cText", args)
