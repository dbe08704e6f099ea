"""The real engine started for the tests of one module, in a per-user folder of its own."""
import contextlib
import os

import pytest


def EngineModule():
    """The engine module, or a skip when it is not built."""
    try:
        from Scripts.Engine import Kavorin
    except ImportError:
        pytest.skip("the engine module is not built (set KAVORIN_BUILD to a build tree)")
    return Kavorin


@contextlib.contextmanager
def StartedEngine(home, title, version="", folder=None, on_failure=pytest.fail):
    """The engine initialised headless with a 320 x 240 window, HOME set to `home` and the
    working folder `folder` (its search root) while it runs; shut down and the environment
    restored afterwards.  `title` names the single-instance lock: a title of the run's own,
    so another test run on the machine cannot make this one fail."""
    Kavorin = EngineModule()
    for name, value in (("SDL_VIDEODRIVER", "offscreen"), ("ALSOFT_DRIVERS", "null"),
                        ("KAVORIN_HEADLESS_BOXES", "1")):
        os.environ.setdefault(name, value)
    saved = {name: os.environ.get(name) for name in ("HOME", "XDG_CONFIG_HOME")}
    cwd = os.getcwd()
    os.environ["HOME"] = str(home)
    os.environ.pop("XDG_CONFIG_HOME", None)
    try:
        if folder is not None:
            os.chdir(str(folder))
        started = Kavorin.Init(False, title, False, version, 320, 240)
        if folder is not None:
            os.chdir(cwd)
        if not started:
            on_failure("the engine did not start: Init returned False")
        try:
            Kavorin.ClearKeyPressed()
            yield Kavorin
        finally:
            Kavorin.Quit()
    finally:
        os.chdir(cwd)
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
