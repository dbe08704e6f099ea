"""The game started in its installed folder the way a player starts it, and the damage the
tests do to its files."""
import glob
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
LAUNCHER = os.path.join(BUILD, "kavorin")
DATA = os.path.join(BUILD, "data")

_count = [0]


def _Boxes(stderr):
    """The boxes a headless run wrote to standard error: "[box icon] caption: text", the text
    going on over the following lines until the next output of another kind."""
    boxes = []
    for line in stderr.splitlines():
        if line.startswith("[box "):
            boxes.append(line)
        elif boxes and boxes[-1] is not None and not line.startswith(
                ("Traceback", "ERROR: ", "ZuRavave", "WARNING: ")):
            boxes[-1] += "\n" + line
        elif boxes:
            boxes.append(None)
    return [b for b in boxes if b is not None]


class Run(object):
    """One start of the game: its exit code, standard error, the boxes it showed (headless
    boxes are written to standard error), the driver's report and the log."""

    def __init__(self, result, report, log, title):
        self.returncode = result.returncode
        self.stderr = result.stderr
        self.title = title
        self.boxes = _Boxes(result.stderr)
        self.report = report
        self.log = log

    def reported(self, name):
        return [value for key, value in self.report if key == name]


def start_game(folder, scenario="quit", timeout=120, drop=(), prepare=None, **env):
    """Starts the launcher in `folder` with the player driver; returns a Run.  `prepare`,
    when given, is called with the game's document folder (made empty) before the start."""
    _count[0] += 1
    home = folder.parent / ("home%d" % _count[0])
    home.mkdir()
    reportfile = folder.parent / ("report%d" % _count[0])
    # A title of its own: a second start of the same game by the same user is refused.
    title = "Player%d_%d" % (os.getpid(), _count[0])
    if prepare is not None:
        documents = home / title        # no Documents folder and no XDG setting: the home
        documents.mkdir()
        prepare(documents)
    full = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
                KAVORIN_HEADLESS_BOXES="1", KAVORIN_TITLE=title, KAVORIN_GAME="player_driver",
                PYTHONPATH=HERE, PLAYER_SCENARIO=scenario, PLAYER_REPORT=str(reportfile))
    for name in ("XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "KAVORIN_INSTALL_DIR") + tuple(drop):
        full.pop(name, None)
    full.update(env)
    result = subprocess.run([str(folder / "kavorin")], cwd=str(home), env=full,
                            capture_output=True, text=True, timeout=timeout)
    report = []
    if reportfile.exists():
        for line in reportfile.read_text().splitlines():
            key, _, value = line.partition(" ")
            report.append((key, value))
    logs = glob.glob(os.path.join(str(home), "**", "kavorin.log"), recursive=True)
    logs = [p for p in logs if os.path.isfile(p)]
    log = open(logs[0], encoding="utf-8", errors="replace").read() if logs else ""
    return Run(result, report, log, title)


def damage(path, how):
    data = bytearray(path.read_bytes())
    if how == "truncated":
        data = data[:len(data) // 2]
    elif how == "bit-flipped":
        for i in range(len(data) // 3, len(data) // 3 + 64):
            data[i] ^= 0x55
    elif how == "garbage":
        data = bytearray(b"not a sound file at all " * 400)
    else:
        raise ValueError(how)
    path.write_bytes(bytes(data))


def sox_available():
    return shutil.which("sox") is not None and shutil.which("oggenc") is not None


def run_tool(*args):
    subprocess.run([str(a) for a in args], check=True, capture_output=True)
