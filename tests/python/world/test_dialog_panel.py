"""The dialogue panel in text mode on the engine: lines measured in the real font, the header
drawn above the panel, the background pattern tiled behind the lines, the selection bar over
the hovered line, and a click on a line answering the selection."""
import subprocess

import numpy as np
from PIL import Image

from world_engine import run_world
from world_fixture import KAVTOOL

HEADER = (20, 200, 20)
TILE = (200, 200, 40)


def _item(folder, name, colour, width, height):
    Image.fromarray(np.tile(np.array(list(colour) + [255], np.uint8), (height, width, 1))).save(
        str(folder / (name + ".png")))
    desc = folder / (name + ".txt")
    desc.write_text("picture %s %s.png\nanimation Idle 1\nframe %s\n" % (name, name, name))
    return desc


def _panel_data(world):
    folder = world / "Panel"
    folder.mkdir()
    for name, colour, height in (("header", HEADER, 20), ("tile", TILE, 30)):
        desc = _item(folder, name, colour, 320, height)
        subprocess.run([KAVTOOL, "itm", str(folder / (name + ".itm")), str(desc)], check=True,
                       capture_output=True)
    desc = _item(folder, "dot", (255, 255, 255), 4, 4)
    subprocess.run([KAVTOOL, "aoj", str(folder / "panel.aoj"), "Dot=%s" % desc], check=True,
                   capture_output=True)


def test_text_panel_with_header_and_pattern(world):
    _panel_data(world)
    out = run_world(world, """
import stackless
from Scripts.Engine.dialog import DialogChoice, DialogItem


class Header(DialogItem):
    file = "Panel/header.itm"
    size = 20


class Tile(DialogItem):
    file = "Panel/tile.itm"
    size = 30


def pixel(image, x, y):
    return list(image.getpixel((int(x), int(y))))


def grab(game):
    # The last frame the game presented.
    for name in os.listdir("shots"):
        os.remove(os.path.join("shots", name))
    next_frame(game, 2)
    game.engine.at(game.engine.frames, lambda: K.SaveScreenShot("shots"))
    next_frame(game, 2)
    return Image.open(os.path.join("shots", os.listdir("shots")[0])).convert("RGB")


def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.SetClearColor(0, 0, 80)
    panel = game.dialogchoice = DialogChoice(game, {
        "file": "Panel/panel.aoj", "mode": 0, "font": "TEXT", "space": 10, "addnumber": True,
        "top": Header, "pattern": Tile})
    result = []
    stackless.tasklet(lambda: result.append(panel.DoDialogChoice(
        game.main_character, ("Prima", None), ("Seconda", None))))()
    point(game, 5, 5)
    until(game, lambda: panel.active, "the panel")
    next_frame(game, 2)
    boxes = [c.GetBox() for c in panel.choices]
    out["boxes"] = [[b.GetX(), b.GetY(), b.Width(), b.Height()] for b in boxes]
    out["posy"], out["tiles"] = panel.posy, len(panel.bkg)
    image = grab(game)
    y = panel.posy
    out["header"] = pixel(image, 310, y - 10)
    out["tile"] = pixel(image, 310, y + 5)
    out["above"] = pixel(image, 310, y - 30)
    # The pointer over the first line lights it with the selection bar.
    first, second = boxes
    point(game, int(first.GetX() + 2), int(first.GetY() + first.Height() / 2))
    next_frame(game, 2)
    lit = grab(game)
    out["bar"] = pixel(lit, first.end[0] - 2, first.GetY() + 2)
    out["unlit"] = pixel(lit, second.end[0] - 2, second.GetY() + 2)
    click(game, int(second.GetX() + 2), int(second.GetY() + second.Height() / 2))
    until(game, lambda: result, "the answer")
    out["result"] = result[0]
    out["after"] = [panel.show, game.indialog]

play(scenario)
""")
    header, tile, above = out["header"], out["tile"], out["above"]
    assert out["tiles"] == 2
    assert all(abs(a - b) <= 2 for a, b in zip(header, HEADER)), header
    assert all(abs(a - b) <= 2 for a, b in zip(tile, TILE)), tile
    assert all(abs(a - b) <= 2 for a, b in zip(above, (0, 0, 80))), above
    # Two lines, one under the other, measured in the font, resting at the bottom.
    (x0, y0, w0, h0), (x1, y1, w1, h1) = out["boxes"]
    assert 10 <= h0 <= 60 and h0 == h1 and y1 == y0 + h0 + 10 and x0 == x1 == 0
    assert out["posy"] + 10 == y0 and y1 + h1 == 240
    # The bar (white at half strength) over the pattern; the other line is not lit (below the
    # two 30-pixel tiles: the background shows there).
    assert all(b > t + 20 for b, t in zip(out["bar"], TILE)), out["bar"]
    assert all(abs(a - b) <= 2 for a, b in zip(out["unlit"], (0, 0, 80))), out["unlit"]
    # The answer is the index of the clicked line, from 0.
    assert out["result"] == 1 and out["after"] == [False, False]
