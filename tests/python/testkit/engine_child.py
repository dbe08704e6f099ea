"""Runs a piece of script against the real engine in a fresh interpreter (Init happens once per
process) on the headless display, in a scratch home, and returns what it put into `out`.

The piece runs after `prelude`, which starts from ENGINE_PRELUDE: `K` is the engine module,
`out` the dict sent back as JSON, `error(call, *args)` gives [exception type, text] or None, and
`shot()` renders a frame and returns it as an RGB picture (from the working folder's "shots")."""
import json
import os
import subprocess
import sys
import textwrap

ENGINE_PRELUDE = """
import json, os, pickle, sys
from PIL import Image
import Scripts.Engine.Kavorin as K
out = {}


def error(call, *args):
    try:
        call(*args)
    except Exception as e:
        return [type(e).__name__, str(e)]
    return None


def shot():
    K.Update()
    for name in os.listdir("shots"):
        os.remove(os.path.join("shots", name))
    K.SaveScreenShot("shots")
    return Image.open(os.path.join("shots", os.listdir("shots")[0])).convert("RGB")
"""


def run_in_engine(folder, prelude, body, timeout=120):
    """The `out` dict of `prelude` + `body` run in a child interpreter in `folder`."""
    (folder / "shots").mkdir(exist_ok=True)
    env = dict(os.environ)
    env.update(HOME=str(folder), XDG_CONFIG_HOME=str(folder / "config"),
               XDG_DOCUMENTS_DIR=str(folder / "Documents"),
               SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", KAVORIN_HEADLESS_BOXES="1",
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    script = prelude + textwrap.dedent(body) + "\nK.Quit()\nprint('RESULT ' + json.dumps(out))\n"
    proc = subprocess.run([sys.executable, "-c", script], env=env, cwd=str(folder),
                          capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, proc.stderr
    lines = [l for l in proc.stdout.splitlines() if l.startswith("RESULT ")]
    assert lines, proc.stdout + proc.stderr
    return json.loads(lines[-1][len("RESULT "):])
