"""The framework is imported from the source tree, the engine module from the build tree
($KAVORIN_BUILD/python, default build/)."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
for path in (os.path.join(BUILD, "python"), os.path.join(ROOT, "tools"),
             os.path.join(ROOT, "scripts")):
    if path not in sys.path:
        sys.path.insert(0, path)

import pytest  # noqa: E402

import stackless  # noqa: E402

from framework_support import ManualClock, real_engine  # noqa: E402


@pytest.fixture(autouse=True)
def clean_queue():
    """Every test starts and ends with the main tasklet alone in the run queue."""
    assert stackless.getcurrent() is stackless.getmain()
    assert stackless.getruncount() == 1
    yield
    main = stackless.getmain()
    while stackless.getruncount() > 1:
        main.next.kill()


@pytest.fixture(scope="module")
def content():
    """The small game of playcontent (classes, engine stand-in), installed once per module."""
    import playcontent
    return playcontent.install()


@pytest.fixture
def play_game(tmp_path, content):
    """A playing game of that content on a manual clock, with its hero as main character."""
    game = content.PlayGame(engine=content.Engine(str(tmp_path)), clock=ManualClock())
    game.main_character = content.Hero(game)
    return game


@pytest.fixture(scope="module")
def engine_window(tmp_path_factory):
    """The real engine with a small window (320 x 240) for the tests of one module; its
    per-user folder is a fresh HOME."""
    Kavorin = real_engine()
    if Kavorin is None:
        pytest.skip("the engine module is not built (set KAVORIN_BUILD to a build tree)")
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("ALSOFT_DRIVERS", "null")
    os.environ.setdefault("KAVORIN_HEADLESS_BOXES", "1")
    saved = {name: os.environ.get(name) for name in ("HOME", "XDG_CONFIG_HOME")}
    os.environ["HOME"] = str(tmp_path_factory.mktemp("home"))
    os.environ.pop("XDG_CONFIG_HOME", None)
    try:
        # A title of this run's own: the single-instance lock is named after it, and another
        # test run on the machine must not make this one fail.
        if not Kavorin.Init(False, "FrameworkTest-%d" % os.getpid(), False, "r0", 320, 240):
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
