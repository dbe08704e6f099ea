"""Runs a scenario of the world tests in a child interpreter on the real engine."""
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

PRELUDE = ENGINE_PRELUDE + """
K.Init(False, "KavWorld%d" % os.getpid(), False, "dev", 320, 240)
from world_child import *
from Scripts.Engine.location import Location
from Scripts.Engine.item import Item
"""


def run_world(folder, body, timeout=90):
    return run_in_engine(folder, PRELUDE, body, timeout)
