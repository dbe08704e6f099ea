"""Every Python test runs headless, with the built engine module tree on the path, and with a
home folder of its own.

The build folder comes from KAVORIN_BUILD (default: <repository>/build); its python/ folder
holds _Kavorin and the generated Scripts.Engine.Kavorin, python-test/ the binding toolkit's test
module. The script sources (scripts/) and the toolchain (tools/) are importable too.
"""
import atexit
import os
import shutil
import sys
import tempfile

import pytest

os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
os.environ.setdefault("ALSOFT_DRIVERS", "null")
os.environ.setdefault("KAVORIN_HEADLESS_BOXES", "1")

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
PYTHON_TREE = os.path.join(BUILD, "python")
PYTHON_TEST_TREE = os.path.join(BUILD, "python-test")

for path in reversed((PYTHON_TREE, PYTHON_TEST_TREE, os.path.join(ROOT, "scripts"),
                      os.path.join(ROOT, "tools"))):
    if path not in sys.path:
        sys.path.insert(0, path)


def _scratch_home():
    """The game writes its per-user files (options, saves, logs, screenshots) under the home
    folder: the tests, and the processes they start, get a scratch one instead of the user's."""
    home = tempfile.mkdtemp(prefix="kavorin-test-home-")
    atexit.register(shutil.rmtree, home, True)
    os.environ["HOME"] = home
    os.environ["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
    os.environ["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
    return home


TEST_HOME = _scratch_home()


@pytest.fixture(autouse=True)
def clean_queue():
    """Every test starts and ends with the main tasklet alone in the run queue: what a test
    left running is killed."""
    import stackless
    assert stackless.getcurrent() is stackless.getmain()
    assert stackless.getruncount() == 1
    yield
    main = stackless.getmain()
    assert stackless.getcurrent() is main
    while stackless.getruncount() > 1:
        main.next.kill()
    assert stackless.getruncount() == 1


@pytest.fixture(autouse=True)
def engine_module_state():
    """The engine module keeps some state from one Init to the next and across tests (the
    clear colour, the global effects volume, the key queue, a pending error; render offset
    and fill mode while one engine lives) and SetDirectory changes the working folder: every
    test leaves them as a fresh process has them, so the folders pass in any order."""
    cwd = os.getcwd()
    yield
    os.chdir(cwd)
    engine = sys.modules.get("_Kavorin")
    if engine is None:
        return
    engine.GetAndClearPythonException()
    engine.SetClearColor(0, 0, 0)
    engine.SetGlobalVolumeSfx(63)
    engine.SetRenderOffset(0, 0)
    engine.SolidMode()
    engine.ClearKeyPressed()
    engine.GetAndClearPythonException()
