"""The engine's life cycle and frame grabs driven from Python, each run in a fresh interpreter
(Init happens once per process) on the headless display."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

PRELUDE = """
import ctypes, json, os, sys
import Scripts.Engine.Kavorin as K
out = {}

sdl = ctypes.CDLL("libSDL2-2.0.so.0")  # the library the engine already loaded
sdl.SDL_GetWindowFromID.restype = ctypes.c_void_p


def push_event(kind, window_id=0, window_event=0):
    event = (ctypes.c_uint8 * 56)()
    ctypes.c_uint32.from_buffer(event, 0).value = kind
    ctypes.c_uint32.from_buffer(event, 8).value = window_id
    event[12] = window_event
    return sdl.SDL_PushEvent(ctypes.byref(event))


def push_close(how):
    # The close request as the window system delivers it: the application's quit request, or
    # the close button / Alt+F4 on the game window.
    if how == "quit":
        return push_event(0x100)  # SDL_QUIT
    window = next(i for i in range(1, 64) if sdl.SDL_GetWindowFromID(i))
    return push_event(0x200, window, 14)  # SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE
"""


def run_engine(tmp_path, body):
    env = dict(os.environ)
    env.update(HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"),
               XDG_DOCUMENTS_DIR=str(tmp_path / "Documents"),
               SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", KAVORIN_HEADLESS_BOXES="1",
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    script = PRELUDE + textwrap.dedent(body) + "\nprint('RESULT ' + json.dumps(out))\n"
    proc = subprocess.run([sys.executable, "-c", script], env=env, cwd=str(tmp_path),
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    lines = [l for l in proc.stdout.splitlines() if l.startswith("RESULT ")]
    assert lines, proc.stdout + proc.stderr
    return json.loads(lines[-1][len("RESULT "):])


def game_name(request):
    return "KavBind%d%s" % (os.getpid(), request.node.name[-12:])


def test_lifecycle_and_frame_grabs(tmp_path, request):
    shots = tmp_path / "shots"
    shots.mkdir()
    out = run_engine(tmp_path, """
        out["res_before"] = [K.GetResX(), K.GetResY()]
        out["init"] = K.Init(False, %r, False, "dev", 1024, 768)
        out["res"] = [K.GetResX(), K.GetResY()]
        K.SetClearColor(255, 0, 0)
        out["update"] = [K.Update(), K.Update(True), K.Update(1), K.Update(False)]
        thumb = K.GetThumb()
        out["thumb_type"] = type(thumb).__name__
        out["thumb_len"] = len(thumb)
        out["thumb_first"] = list(thumb[:3])
        out["thumb_last"] = list(thumb[-3:])
        K.SaveScreenShot(%r)
        K.SaveScreenShot(%r)
        out["shots"] = sorted(os.listdir(%r))
        out["pending"] = K.GetAndClearPythonException()
        out["quit"] = K.Quit()
    """ % (game_name(request), str(shots), str(shots), str(shots)))
    assert out["res_before"] == [1024, 768]
    assert out["init"] is True
    assert out["res"] == [1024, 768]
    assert out["update"] == [True, True, True, True]
    assert out["thumb_type"] == "bytes"
    assert out["thumb_len"] == 204 * 153 * 3
    assert out["thumb_first"] == [0, 0, 255] and out["thumb_last"] == [0, 0, 255]  # blue, green, red
    assert out["shots"] == ["sshot000.bmp", "sshot001.bmp"]
    assert (shots / "sshot000.bmp").read_bytes()[:2] == b"BM"
    assert out["pending"] == ""
    assert out["quit"] is None


def test_thumbnail_follows_the_resolution(tmp_path, request):
    out = run_engine(tmp_path, """
        out["init"] = K.Init(False, %r, False, "dev", 800, 600)
        K.SetClearColor(0, 255, 0)
        K.Update()
        thumb = K.GetThumb()
        out["len"] = len(thumb)
        out["middle"] = list(thumb[len(thumb) // 2 // 3 * 3:][:3])
        K.Quit()
    """ % game_name(request))
    assert out["init"] is True
    assert out["len"] == 57600
    assert out["middle"] == [0, 255, 0]


@pytest.mark.parametrize("how", ["quit", "window"])
def test_window_close_makes_every_later_update_false(tmp_path, request, how):
    out = run_engine(tmp_path, """
        out["init"] = K.Init(False, %r, False, "dev", 1024, 768)
        out["before"] = K.Update()
        out["pushed"] = push_close(%r)
        out["after"] = [K.Update(), K.Update(), K.Update(True)]
        K.Quit()
    """ % (game_name(request), how))
    assert out["init"] is True
    assert out["before"] is True
    assert out["pushed"] == 1
    assert out["after"] == [False, False, False]
