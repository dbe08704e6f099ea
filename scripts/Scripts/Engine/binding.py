"""The one way the framework reaches the engine: the generated proxy module of the binding.

`Engine()` is the module (None where it is not built in: the toolchain reads the same modules);
a game holds the engine it was given (tests give a stand-in) and asks here only when it was
given none.  `FrozenProgram()` tells whether the shipped program is running."""
import importlib
import sys

ENGINE_MODULE = "Scripts.Engine.Kavorin"


def Engine():
    """The engine module; raises ImportError when it is not built."""
    return importlib.import_module(ENGINE_MODULE)


def EngineOrNone():
    """The engine module, or None where it is not built (tools, tests of the script side)."""
    try:
        return Engine()
    except ModuleNotFoundError as e:
        if e.name in (ENGINE_MODULE, "_Kavorin"):
            return None
        raise


def FrozenProgram():
    """The shipped program is running: its games learn it only after their constructor, which
    already builds the console."""
    return bool(getattr(sys.modules.get("boot"), "BootFromExe", False))
