"""The 2D classes and functions through the engine module: fonts and text, window fonts, fades
and solid rectangles, their errors and pickling refusals. Each test runs in a fresh interpreter
(Init happens once per process) on the headless display, with fixtures made by the toolchain."""
import os
import subprocess

import pytest
from testkit.engine_child import ENGINE_PRELUDE, run_in_engine

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

PRELUDE = ENGINE_PRELUDE + """

def lit(image, box, threshold=60):
    region = image.crop(box)
    return sum(1 for p in region.getdata() if max(p) > threshold)


K.Init(False, "KavTwoD%d" % os.getpid(), False, "dev", 320, 240)
"""


def run_engine(tmp_path, body):
    return run_in_engine(tmp_path, PRELUDE, body)


@pytest.fixture(scope="module")
def data(tmp_path_factory):
    """A font and a fade archive written by the toolchain."""
    d = tmp_path_factory.mktemp("twod_data")
    subprocess.run([KAVTOOL, "fnt", "LiberationSans-Regular", "16", str(d / "sans.fnt"), "--gzip"],
                   check=True)
    from PIL import Image
    square = Image.new("L", (256, 256), 0)
    square.paste(255, (96, 96, 160, 160))
    square.save(str(d / "square.png"))
    subprocess.run([KAVTOOL, "fade", str(d / "masks.gfx"), str(d / "square.png")], check=True)
    return d


@pytest.fixture
def workdir(tmp_path, data):
    for name in ("sans.fnt", "masks.gfx"):
        (tmp_path / name).write_bytes((data / name).read_bytes())
    return tmp_path


REFUSAL = ("Class %s cannot be pickled (saved) to disk. You must remove it in the __getstate__ "
           "method of the object holding an instance to it.")


def test_fonts_and_text_blocks(workdir):
    out = run_engine(workdir, """
        out["load"] = K.LoadFont("sans", "sans.fnt")
        text = K.WriteText("sans", "Quarlo trova la barca", 110, K.FORMAT_LEFT)
        out["size"] = [text.GetWidth(), text.GetHeight()]
        out["empty"] = [K.WriteText("sans", "").GetWidth(), K.WriteText("sans", "").GetHeight()]
        out["default_width"] = K.WriteText("sans", "word " * 60).GetHeight()
        out["three_args"] = K.WriteText("sans", "word " * 60, 200).GetHeight()
        out["supported"] = [K.IsCharacterSupported("sans", ord("A")),
                            K.IsCharacterSupported("sans", 0xFFE8),
                            K.IsCharacterSupported("sans", 0x1234)]
        out["check"] = [K.CheckString("the river", "riv"), K.CheckString("x", ""),
                        K.CheckString("riv", "river")]
        text.SetPosition(40, 50)
        text.SetKeepInside(False)
        text.SetColor(255, 255, 255)
        text.SetPriority(3)
        text.SetHotspot(K.cText_HOTSPOT_LEFT, K.cText_HOTSPOT_TOP)
        text.Draw()
        image = shot()
        w, h = out["size"]
        out["inside"] = lit(image, (40, 50, 40 + w, 50 + h))
        out["outside"] = lit(image, (0, 0, 320, 240)) - out["inside"]
        text.SetColor(255, 0, 0, 0)
        text.Draw()
        out["transparent"] = lit(shot(), (0, 0, 320, 240))
        out["nothing_queued"] = lit(shot(), (0, 0, 320, 240))
        out["own_ctor"] = [K.cText().GetWidth(), K.cText().GetHeight()]
    """)
    assert out["load"] is None
    assert out["size"][1] == 60
    assert 0 < out["size"][0] <= 110
    assert out["empty"] == [0, 40]
    assert out["three_args"] > out["default_width"]
    assert out["supported"] == [True, True, False]
    assert out["check"] == [True, True, False]
    assert out["inside"] > 100
    assert out["outside"] == 0
    assert out["transparent"] == 0
    assert out["nothing_queued"] == 0
    assert out["own_ctor"] == [0, 0]


def test_font_errors(workdir):
    out = run_engine(workdir, """
        out["write"] = error(K.WriteText, "nosuch", "text")
        out["supported"] = error(K.IsCharacterSupported, "nosuch", 65)
        out["load"] = error(K.LoadFont, "x", "missing.fnt")
        out["overload"] = error(K.WriteText, "sans")
        out["range"] = error(K.IsCharacterSupported, "sans", 70000)
        K.LoadFont("sans", "sans.fnt")
        out["colour"] = error(K.cText().SetColor, 300, 0, 0)
        out["pending"] = K.GetAndClearPythonException()
    """)
    assert out["write"] == ["RuntimeError", "KAVORIN: cfontmanager(89): Cannot find font named 'nosuch'"]
    assert out["supported"] == out["write"]
    assert out["load"] == ["RuntimeError", "KAVORIN: Kavorin(441): Cannot load font missing.fnt"]
    assert out["overload"] == ["NotImplementedError", "No matching function for overloaded 'WriteText'"]
    assert out["range"][0] == "OverflowError"
    assert "argument 2 of type 'unsigned short'" in out["range"][1]
    assert out["colour"] == ["NotImplementedError", "No matching function for overloaded 'cText_SetColor'"]
    assert out["pending"] == ""


def test_solid_rectangles(workdir):
    out = run_engine(workdir, """
        K.SetClearColor(255, 255, 255)
        veil = K.cSolidRect()
        veil.SetColor(0, 0, 0, 100)
        veil.SetPosition(0, 0, 320, 240)
        red = K.cSolidRect()
        red.SetColor(256 + 255, 0, 0, 255)
        red.SetPosition(10, 20, 30, 40, 0.0)
        red.SetPriority(2)
        veil.Draw()
        red.Draw()
        image = shot()
        out["veil"] = list(image.getpixel((200, 200)))
        out["red"] = list(image.getpixel((10, 20))) + list(image.getpixel((39, 59)))
        out["beside"] = list(image.getpixel((40, 20)))
        out["negative"] = error(red.SetPosition, -1, 0, 1, 1)
    """)
    assert all(abs(c - 155) <= 2 for c in out["veil"])
    assert out["red"] == [255, 0, 0, 255, 0, 0]
    assert all(abs(c - 155) <= 2 for c in out["beside"])
    assert out["negative"] == ["NotImplementedError",
                               "No matching function for overloaded 'cSolidRect_SetPosition'"]


def test_fades(workdir):
    out = run_engine(workdir, """
        K.SetClearColor(255, 255, 255)
        out["missing_mask"] = error(K.cFade, "masks.gfx", "circle")
        out["missing_file"] = error(K.cFade, "nothere.gfx", "square")
        fade = K.cFade("masks.gfx", "square")
        fade.SetPriority(1)
        states = {}
        for s in (0.00005, 1.0, 0.3):
            fade.SetState(s)
            fade.Draw()
            image = shot()
            states[str(s)] = [max(image.getpixel((2, 2))), max(image.getpixel((318, 238)))]
        out["states"] = states
        out["pending"] = K.GetAndClearPythonException()
    """)
    assert out["missing_mask"] == [
        "RuntimeError", "KAVORIN: cFade(28): Mask 'circle' does not exist in fade resource file masks.gfx"]
    assert out["missing_file"] == ["RuntimeError", "KAVORIN: cFade(20): File 'nothere.gfx' does not exist"]
    assert out["states"] == {"5e-05": [0, 0], "1.0": [255, 255], "0.3": [0, 0]}
    assert out["pending"] == ""


def test_pickling_refusals(workdir):
    out = run_engine(workdir, """
        K.LoadFont("sans", "sans.fnt")
        objects = {"cText": K.WriteText("sans", "x"), "cSolidRect": K.cSolidRect(),
                   "cFade": K.cFade("masks.gfx", "square")}
        out["refusals"] = {name: error(pickle.dumps, o) for name, o in objects.items()}
        out["own_hook"] = "__getstate__" in K.cWindowsFont.__dict__
    """)
    assert out["refusals"] == {
        "cText": ["RuntimeError", "KAVORIN: cFontManager(38): " + REFUSAL % "cText"],
        "cSolidRect": ["RuntimeError", "KAVORIN: cSolidRect(20): " + REFUSAL % "cSolidRect"],
        "cFade": ["RuntimeError", "KAVORIN: cFade(29): " + REFUSAL % "cFade"],
    }
    assert out["own_hook"] is False


def test_window_fonts(workdir):
    out = run_engine(workdir, """
        font = K.cWindowsFont("Courier New", 10, 15)
        font.SetColor(255, 255, 255, 255)
        font.SetPriority(2)
        font.AddString("Console ready", 10, 100)
        font.Draw()
        image = shot()
        out["line"] = lit(image, (10, 100, 320, 118))
        out["elsewhere"] = lit(image, (0, 0, 320, 240)) - out["line"]
        font.Draw()
        out["after"] = lit(shot(), (0, 0, 320, 240))
        out["range"] = error(font.SetPriority, 40000)
    """)
    assert out["line"] > 50
    assert out["elsewhere"] == 0
    assert out["after"] == 0
    assert out["range"][0] == "OverflowError"
