"""What a save game may hold, and how script objects that hold engine objects are saved.

`Savable` classes (and every class derived from one) are registered with the restricted
unpickler when they are defined: a save may rebuild them, and nothing else of the game.

An `EngineHolder` declares the fields that hold engine objects, tasklets or other things of
this run.  A save drops them (one `__getstate__` for all) and after loading the object gets
them back in `RebuildEngineObjects`.  A game class that holds an engine object adds one line:

    class Lamp(Item):
        engine_fields = ("glow",)

The declarations add up along the class hierarchy.
"""
import copy

from Scripts.Engine import safe_pickle

_PACKAGE = "Scripts"


class Savable(object):
    """A class a save may hold; its subclasses are registered as they are defined."""

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        module = cls.__module__ or ""
        # Classes outside the script package (a test's own) are never read back from a save.
        if module == _PACKAGE or module.startswith(_PACKAGE + "."):
            safe_pickle.allow(cls)


# Subclasses in modules that are not imported yet are found when a save names them.
safe_pickle.allow_subclasses(Savable)

_DROP = object()


class EngineHolder(Savable):
    """Declarations (each class adds to its bases'):

    - `engine_fields`: names saved as None (engine objects, tasklets);
    - `run_fields`: {name: value} saved as a fresh copy of the value (lists of this run);
    - `dropped_fields`: names not saved at all (`ch`, the character of a running action).
    """
    engine_fields = ()
    run_fields = {}
    dropped_fields = ("ch",)

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        saved_as = {}
        for klass in reversed(cls.__mro__):
            own = klass.__dict__
            for name in own.get("engine_fields", ()):
                saved_as[name] = None
            saved_as.update(own.get("run_fields", {}))
            for name in own.get("dropped_fields", ()):
                saved_as[name] = _DROP
        cls._saved_as = saved_as

    def __getstate__(self):
        state = dict(self.__dict__)
        for name, value in type(self)._saved_as.items():
            if value is _DROP:
                state.pop(name, None)
            else:
                state[name] = copy.copy(value)
        return self.SavedState(state)

    def SavedState(self, state):
        """The state a save holds, after the engine fields are dropped; a class that keeps
        something of an engine object (a map edited by a script) adds it here."""
        return state

    def RebuildEngineObjects(self):
        """After loading: the engine objects this object needs at once.  Most make them again
        lazily, or when their location is entered."""


EngineHolder._saved_as = {"ch": _DROP}
