"""The save protocol of script objects that hold engine objects (module holder): what a class
declares is what a save leaves out, along the whole class hierarchy, and a class of the script
package is readable from a save from the moment it is defined."""
import sys
import types

import pytest

from Scripts.Engine import safe_pickle, savegame
from Scripts.Engine.holder import EngineHolder


class EngineObject(object):
    """Stands for an engine object: the pickler cannot store it."""

    def __reduce__(self):
        raise TypeError("an engine object cannot be saved")


class Outsider(EngineHolder):
    """A holder defined outside the script package."""


@pytest.fixture(autouse=True)
def game_module(monkeypatch):
    """A module of the script package for the classes the tests define."""
    module = types.ModuleType("Scripts.HolderTest")
    monkeypatch.setitem(sys.modules, "Scripts.HolderTest", module)
    return module


def _ScriptClass(name, bases, fields):
    """A class of the script package, as a game module would define it."""
    cls = type(name, bases, dict(fields, __module__="Scripts.HolderTest"))
    setattr(sys.modules["Scripts.HolderTest"], name, cls)
    return cls


def test_declared_fields_are_left_out_and_the_rest_is_saved():
    Base = _ScriptClass("Base", (EngineHolder,), {"engine_fields": ("model",)})
    # The one line a game class needs for an engine object of its own.
    Lamp = _ScriptClass("Lamp", (Base,), {"engine_fields": ("glow",),
                                          "run_fields": {"fading": []}})
    lamp = Lamp()
    lamp.model, lamp.glow, lamp.ch = EngineObject(), EngineObject(), EngineObject()
    lamp.fading = [EngineObject()]
    lamp.lit, lamp.colour = True, (255, 200, 0)
    state = lamp.__getstate__()
    assert state == {"model": None, "glow": None, "fading": [], "lit": True,
                     "colour": (255, 200, 0)}
    assert state["fading"] is not Lamp.run_fields["fading"]     # a fresh list each save
    back = safe_pickle.loads(savegame.Dump(lamp))
    assert type(back) is Lamp and back.lit and back.glow is None and back.model is None


def test_an_undeclared_engine_object_fails_the_save_not_the_load():
    Torch = _ScriptClass("Torch", (EngineHolder,), {"engine_fields": ("flame",)})
    torch = Torch()
    torch.flame, torch.smoke = EngineObject(), EngineObject()
    with pytest.raises(savegame.SaveGameError, match="engine object cannot be saved"):
        savegame.Dump(torch)


def test_a_class_outside_the_script_package_is_never_readable():
    with pytest.raises(savegame.SaveGameError, match="refused"):
        savegame.Dump(Outsider())


def test_the_saved_state_hook_adds_what_an_engine_object_held():
    Map = _ScriptClass("Map", (EngineHolder,), {
        "engine_fields": ("cmap",),
        "SavedState": lambda self, state: dict(state, STATE_cmap=self.cmap.upper())})
    m = Map()
    m.cmap = "edited"
    assert m.__getstate__() == {"cmap": None, "STATE_cmap": "EDITED"}
