"""Paths of the showcase's tests and the toolchain run as the player's build runs it."""
import os
import subprocess

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
GAME = os.path.join(ROOT, "game")


def kavtool(*args, check=True):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True,
                            timeout=300)
    if check:
        assert result.returncode == 0, result.stderr
    return result
