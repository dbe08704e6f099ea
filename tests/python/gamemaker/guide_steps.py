"""The steps of docs/making-a-game.md that the guide marks for its test, in the guide's order:
each is a fenced block after a comment "<!-- guide-test: run -->" (shell commands),
"<!-- guide-test: file PATH -->" (a file to write) or "<!-- guide-test: play -->" (the command
that starts the game)."""
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
GUIDE = os.path.join(ROOT, "docs", "making-a-game.md")

_STEP = re.compile(r"<!-- guide-test: (run|play|file (\S+)) -->\n```[^\n]*\n(.*?)\n```\n", re.S)
_MARKER = re.compile(r"<!-- guide-test:")


class Step(object):
    def __init__(self, kind, path, text):
        self.kind, self.path, self.text = kind, path, text

    def __repr__(self):
        return "Step(%s %s)" % (self.kind, self.path or self.text.splitlines()[0])


def read_steps(path=GUIDE):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    steps = [Step(m.group(1).split()[0], m.group(2), m.group(3) + "\n")
             for m in _STEP.finditer(text)]
    # A marker whose block does not follow it would silently drop a step.
    assert len(steps) == len(_MARKER.findall(text)), "a guide-test marker without its block"
    return steps
