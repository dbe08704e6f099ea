"""The framework from the source tree, the engine module from $KAVORIN_BUILD/python (default
build/).  One engine window for the module; it is shut down before other folders open theirs."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
HERE = os.path.dirname(os.path.abspath(__file__))
for path in (HERE, os.path.join(BUILD, "python"), os.path.join(ROOT, "scripts")):
    if path not in sys.path:
        sys.path.insert(0, path)

os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
os.environ.setdefault("ALSOFT_DRIVERS", "null")
os.environ.setdefault("KAVORIN_HEADLESS_BOXES", "1")

import pytest  # noqa: E402

import stackless  # noqa: E402


@pytest.fixture(autouse=True)
def lone_main_tasklet():
    """Every test starts and ends with the main tasklet alone in the run queue."""
    assert stackless.getcurrent() is stackless.getmain()
    main = stackless.getmain()
    while stackless.getruncount() > 1:
        main.next.kill()
    yield
    while stackless.getruncount() > 1:
        main.next.kill()


@pytest.fixture(scope="module")
def engine(tmp_path_factory):
    try:
        from Scripts.Engine import Kavorin
    except ImportError:
        pytest.skip("the engine module is not built (set KAVORIN_BUILD to a build tree)")
    saved = {name: os.environ.get(name) for name in ("HOME", "XDG_CONFIG_HOME")}
    os.environ["HOME"] = str(tmp_path_factory.mktemp("home"))
    os.environ.pop("XDG_CONFIG_HOME", None)
    try:
        # A title of this run's own: the single-instance lock is named after it, and another
        # test run on the machine must not make this one fail.
        if not Kavorin.Init(False, "FrameworkTest-%d" % os.getpid(), False, "", 320, 240):
            pytest.fail("the engine did not start: Init returned False")
        Kavorin.ClearKeyPressed()
        yield Kavorin
        Kavorin.Quit()
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


@pytest.fixture
def console_game(engine):
    """A development-mode game on the real engine with its console open and enabled."""
    from console_testkit import ConsoleDriver, DevGame
    engine.ClearKeyPressed()
    game = DevGame()
    driver = ConsoleDriver(engine, game)
    driver.open()
    yield driver
    engine.ClearKeyPressed()
