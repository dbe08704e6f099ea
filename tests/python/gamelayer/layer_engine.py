"""Runs a scenario of the game-layer tests in a child interpreter on the real engine, in a
1024 x 768 window (the game's own size: the menu's and the credits' positions are in it)."""
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

PRELUDE = ENGINE_PRELUDE + """
K.Init(False, "KavLayer%d" % os.getpid(), False, "r123", 1024, 768)
from layer_child import *
"""


def run_layer(folder, body, timeout=180):
    return run_in_engine(folder, PRELUDE, body, timeout)
