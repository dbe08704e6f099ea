"""The boot script end to end: a real engine window (headless), the menu/game loop of a small
pair of test games (boot_showcase.py), shut-down on every way out, and the traceback of an
escaping error on the clipboard."""
import os
import subprocess
import sys

import pytest

from framework_support import real_engine

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
BOOT = os.path.join(ROOT, "scripts", "boot.py")

pytestmark = pytest.mark.skipif(real_engine() is None,
                                reason="the engine module is not built (set KAVORIN_BUILD)")


def run(tmp_path, args, scenario, **env):
    home = tmp_path / "home"
    home.mkdir(exist_ok=True)
    full = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
                KAVORIN_HEADLESS_BOXES="1", KAVORIN_BUILD=BUILD, KAVORIN_BUILD_ASSETS="true",
                KAVORIN_GAME="boot_showcase", BOOT_SCENARIO=scenario, PYTHONPATH=HERE,
                KAVORIN_TITLE="BootTest%d" % os.getpid())
    full.pop("XDG_CONFIG_HOME", None)
    full.update(env)
    result = subprocess.run([sys.executable] + args, cwd=str(tmp_path), env=full,
                            capture_output=True, timeout=120)
    # Decoded without newline translation: the clipboard text's CR LF must stay visible.
    result.stdout = result.stdout.decode("utf-8", "replace")
    result.stderr = result.stderr.decode("utf-8", "replace")
    return result


def in_order(lines, expected):
    """`expected` appear in `lines` in this order (other lines may come between)."""
    at = 0
    for want in expected:
        while at < len(lines) and not lines[at].startswith(want):
            at += 1
        assert at < len(lines), "%r missing or out of order in:\n%s" % (want, "\n".join(lines))
        at += 1


SHUTDOWN = ["music.MusicStop", "PlayingGame.KillContext", "MenuGame.KillContext", "Collect:"]


def test_new_game_then_back_to_the_menu_then_leave(tmp_path):
    result = run(tmp_path, [BOOT], "1,4")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    in_order(lines, ["Python 3.", "PATH:", "music.GetOptions", "music.OpenVoiceDatabase",
                     "PlayingGame constructed (boot=False", "MenuGame constructed (boot=False",
                     "menu answers 1", "music.GetOptions",
                     "[bMuse] New Game - Fading Music Out", "music.OnMusicFadeOut",
                     "PlayingGame.KillContext", "PlayingGame constructed",
                     "music.OnMusicFadeIn", "Tasklets of PlayingGame resumed:",
                     "Tasklets of PlayingGame set aside:", "menu Initialize(1)",
                     "music.UnPauseSfx", "music.OnMusicFadeIn", "menu answers 4"] + SHUTDOWN)
    assert "version=r" in result.stdout


def test_closing_the_window_frees_the_menu_and_shuts_down(tmp_path):
    result = run(tmp_path, [BOOT], "close")
    assert result.returncode == 0, result.stderr
    in_order(result.stdout.splitlines(), ["menu FreeAll"] + SHUTDOWN)


def test_an_error_shuts_down_then_ends_the_program(tmp_path):
    result = run(tmp_path, [BOOT], "crash")
    assert result.returncode == 1
    assert result.stderr.rstrip().endswith("RuntimeError: boom in the start script")
    in_order(result.stdout.splitlines(), ["menu answers 1"] + SHUTDOWN)


FROZEN = r"""
import ctypes, sys
sys.path[:0] = [%r, %r]
import boot
assert boot.BootFromExe
try:
    boot.main()
except RuntimeError as e:
    sdl = ctypes.CDLL("libSDL2-2.0.so.0")
    sdl.SDL_GetClipboardText.restype = ctypes.c_char_p
    sys.__stdout__.write("CLIPBOARD:" + sdl.SDL_GetClipboardText().decode())
else:
    sys.__stdout__.write("NO ERROR")
"""


def test_frozen_game_discards_output_and_puts_the_traceback_on_the_clipboard(tmp_path):
    code = FROZEN % (os.path.join(BUILD, "python"), os.path.join(ROOT, "scripts"))
    result = run(tmp_path, ["-c", code], "crash")
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert out.startswith("CLIPBOARD:Traceback (most recent call last):\r\n")
    assert out.endswith("RuntimeError: boom in the start script\r\n")
    assert "\n" not in out.replace("\r\n", "")          # every line end is CR LF
    assert "PATH:" not in out                            # standard output went nowhere


# A running instance of a game: the engine started under a title, waiting for its stdin to end.
INSTANCE = """
import sys
sys.path.insert(0, %r)
import _Kavorin as K
print("started" if K.Init(False, %r, False, "", 320, 240) else "failed", flush=True)
sys.stdin.read()
K.Quit()
"""


def test_engine_that_cannot_start_is_an_error(tmp_path):
    # Another instance of the game holds its single-instance lock: this one cannot start.
    title = "RunningTest%d" % os.getpid()
    other = subprocess.Popen([sys.executable, "-c", INSTANCE % (os.path.join(BUILD, "python"),
                                                                title)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert other.stdout.readline().strip() == "started"
        result = run(tmp_path, [BOOT], "4", KAVORIN_TITLE=title)
    finally:
        other.communicate("", timeout=60)
    assert result.returncode == 1
    assert result.stderr.rstrip().endswith("RuntimeError: Cannot initialize Kavorin engine")
    assert "Collect:" not in result.stdout              # nothing was started to shut down


UNTITLED = '''
"""An untitled game: it says it runs, then waits for the file "stop" beside it (or not)."""
import os

from Scripts.Engine import game as framework

HERE = os.path.dirname(os.path.abspath(__file__))


class {name}Game(framework.Game):
    optionsclass = None
    fonts = {{}}
    default_font = fadefile = default_shadow = mouseclass = consolemanager = None
    inventory = dialog = None

    def __init__(self, music, boot=True, name=None, version=None, translation=None,
                 options=None):
        self.name = name
        from Scripts.Engine.Options import Options
        self.optionsclass = Options
        framework.Game.__init__(self, music)

    def run(self):
        self.WaitFrameEnd()             # in the frame loop
        with open(os.path.join(HERE, "running"), "w") as f:
            f.write(self.name)
        while {wait} and not os.path.exists(os.path.join(HERE, "stop")):
            self.WaitFrameEnd()
        raise framework.QuitGameException()


Game = {name}Game
'''


def _untitled(tmp_path, name, wait):
    folder = tmp_path / name.lower()
    (folder / "data").mkdir(parents=True)
    (folder / "__init__.py").write_text(UNTITLED.format(name=name, wait=wait))
    env = dict(os.environ, HOME=str(tmp_path / "home"), SDL_VIDEODRIVER="offscreen",
               ALSOFT_DRIVERS="null", KAVORIN_HEADLESS_BOXES="1", KAVORIN_BUILD=BUILD,
               KAVORIN_BUILD_ASSETS="true", KAVORIN_GAME=str(folder))
    for unset in ("KAVORIN_TITLE", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "PYTHONPATH",
                  "KAVORIN_DATA"):
        env.pop(unset, None)
    return folder, env


def test_two_untitled_games_run_side_by_side_each_under_its_class_name(tmp_path):
    import time
    (tmp_path / "home").mkdir()
    alpha, env = _untitled(tmp_path, "Alpha", True)
    first = subprocess.Popen([sys.executable, BOOT], cwd=str(tmp_path), env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for _ in range(600):
            if (alpha / "running").exists() or first.poll() is not None:
                break
            time.sleep(0.1)
        assert (alpha / "running").read_text() == "AlphaGame"
        beta, env = _untitled(tmp_path, "Beta", False)
        second = subprocess.run([sys.executable, BOOT], cwd=str(tmp_path), env=env,
                                capture_output=True, text=True, timeout=120)
        assert second.returncode == 0, second.stderr[-3000:]
        assert "already executing" not in second.stderr
        assert (beta / "running").read_text() == "BetaGame"
    finally:
        (alpha / "stop").write_text("")
        out, err = first.communicate(timeout=120)
    assert first.returncode == 0, err[-3000:]
    # Each has its own per-user folder (the home folder holds them: it has no Documents).
    folders = sorted(os.listdir(str(tmp_path / "home")))
    assert "AlphaGame" in folders and "BetaGame" in folders, folders
