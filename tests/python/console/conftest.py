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

from testkit.engine_start import StartedEngine  # noqa: E402


@pytest.fixture(scope="module")
def engine(tmp_path_factory):
    with StartedEngine(tmp_path_factory.mktemp("home"),
                       "FrameworkTest-%d" % os.getpid()) as Kavorin:
        yield Kavorin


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
