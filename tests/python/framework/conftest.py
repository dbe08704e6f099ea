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

from framework_support import ManualClock  # noqa: E402
from testkit.engine_start import StartedEngine  # noqa: E402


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
    with StartedEngine(tmp_path_factory.mktemp("home"), "FrameworkTest-%d" % os.getpid(),
                       "r0") as Kavorin:
        yield Kavorin
