"""PlayMovie called from the scripts: a movie plays to its end, a missing one is reported, and
both return 1. Each run is a fresh interpreter (Init happens once per process)."""
import json
import os
import subprocess
import sys
import textwrap

SCRIPT = """
import json
import Scripts.Engine.Kavorin as K
out = {}
out["init"] = K.Init(False, "KavMovie%d", False, "dev", 320, 240)
out["played"] = K.PlayMovie("movies\\\\short.wmv")
out["missing"] = K.PlayMovie("movies\\\\absent.wmv")
out["key"] = K.KeyPressed()
K.Quit()
print("RESULT " + json.dumps(out))
"""


def test_play_movie_returns_one_and_reports_a_missing_file(tmp_path):
    (tmp_path / "movies").mkdir()
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=0.6",
                    "-f", "lavfi", "-i", "sine=frequency=440:duration=0.6",
                    "-c:v", "wmv2", "-c:a", "wmav2", "-shortest", str(tmp_path / "movies" / "short.wmv")],
                   check=True)
    env = dict(os.environ)
    env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
               XDG_DOCUMENTS_DIR=str(tmp_path / "Documents"),
               SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", KAVORIN_HEADLESS_BOXES="1",
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(SCRIPT % os.getpid())], env=env,
                          cwd=str(tmp_path), capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    lines = [l for l in proc.stdout.splitlines() if l.startswith("RESULT ")]
    assert lines, proc.stdout + proc.stderr
    out = json.loads(lines[-1][len("RESULT "):])
    assert out == {"init": True, "played": 1, "missing": 1, "key": 0}
    boxes = [l for l in proc.stderr.splitlines() if l.startswith("[box ")]
    assert any("Cannot locate file movies\\absent.wmv" in b for b in boxes), boxes
    assert any("Play movie Error: Failed(0x80070002) .\\DkMovie line 127 ()!" in b for b in boxes), boxes
    assert not any("short.wmv" in b for b in boxes), boxes
