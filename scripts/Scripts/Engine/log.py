"""The scripts' lines in the engine's log.

The frozen game discards standard output, so a warning that only printed would never reach
the player's report.  Each line is printed as before and also goes to the engine's debugger
output (stderr and kavorin.log); without an engine (the toolchain reads the same modules) it
is only printed.
"""
from Scripts.Engine.binding import EngineOrNone

_said = set()


def Log(text, engine=None):
    print(text)
    engine = engine if engine is not None else EngineOrNone()
    # Stand-in engines (tests, tools) may have no log.
    output = getattr(engine, "DebugOutput", None)
    if output is not None:
        output(text + "\n")


def Warning(text, engine=None):
    """`text` starts with "WARNING: " when it does not already."""
    if not text.startswith("WARNING: "):
        text = "WARNING: " + text
    Log(text, engine)


def WarnOnce(key, text, engine=None):
    """The warning the first time `key` is seen in this process, nothing after."""
    if key in _said:
        return
    _said.add(key)
    Warning(text, engine)
