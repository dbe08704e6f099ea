"""The showcase's playable scene, played headless by a script on the real engine with data made
by `kavtool build` from game/: the pointer and the buttons are SDL events, and screenshots show
what the player sees."""
import os
import shutil
import subprocess

import pytest

from testkit.engine_child import ENGINE_PRELUDE, run_in_engine
from world_fixture import KAVTOOL, ROOT

RECIPE = """
[font Data/FontTitle.fnt]
ttf = LiberationSans-Bold
size = 40

[font Data/FontText.fnt]
ttf = LiberationSans-Regular
size = 22

[fade Data/fades.gfx]
mask.Circle = shape:circle

[translation Data/translation.dat]
source = text/showcase.txt

[location Locations/SceneHall.loc]
description = scene/hall.txt

[location Locations/SceneCellar.loc]
description = scene/cellar.txt

[item Data/mouse.itm]
description = scene/cursor.txt
"""


@pytest.fixture(scope="module")
def scene_data(tmp_path_factory):
    """The scene's part of the showcase data."""
    src = tmp_path_factory.mktemp("scenesrc")
    for sub in ("scene", "text"):
        os.symlink(os.path.join(ROOT, "game", sub), str(src / sub))
    (src / "assets.ini").write_text(RECIPE)
    data = tmp_path_factory.mktemp("scenedata")
    subprocess.run([KAVTOOL, "build", str(src), str(data)], check=True, capture_output=True)
    return data


PRELUDE = ENGINE_PRELUDE + """
K.Init(False, "KavScene%d" % os.getpid(), False, "dev", 1024, 768)
from world_child import Clock, SteppedEngine, click, next_frame, point, until, pause_clicks, RIGHT
from Scripts.Engine.game import Timer
from Scripts.Showcase.showcasegame import ShowcaseGame
from Scripts.Engine.translation import Translation


class Driven(ShowcaseGame):
    def __init__(self):
        ShowcaseGame.__init__(self, None, boot=False, name="KavScene",
                              translation=Translation("Data/translation.dat"))
        self.clock = Clock()
        self._engine = SteppedEngine(self.clock)
        self.timer = Timer(self.clock)

    def run(self):
        self.WaitFrameEnd()
        try:
            scenario(self)
        finally:
            self.run = False


def act(game, x, y, rights=0):
    \"\"\"Right clicks to choose the verb, then a left click; waits for the action's end.\"\"\"
    pause_clicks(game)
    point(game, x, y)
    for _ in range(rights):
        click(game, x, y, RIGHT)
        pause_clicks(game)
    verb = game.mouse.CurVerb()
    click(game, x, y)
    until(game, lambda: not game.IsInteractionEnabled(), "the action")
    until(game, game.IsInteractionEnabled, "the end of the action", 2000)
    return verb


def pixel(x, y):
    # The pixel at (x, y) of the last frame the game presented.
    game = GAME[0]
    for name in os.listdir("shots"):
        os.remove(os.path.join("shots", name))
    next_frame(game, 2)
    game.engine.at(game.engine.frames, lambda: K.SaveScreenShot("shots"))
    next_frame(game, 2)
    image = Image.open(os.path.join("shots", os.listdir("shots")[0])).convert("RGB")
    return list(image.getpixel((x, y)))


GAME = []
"""

CABINET, KEY, DOOR, STAIRS = (400, 200), (512, 447), (620, 200), (512, 200)


def test_walk_examine_take_use_and_the_door(scene_data):
    folder = scene_data
    out = run_in_engine(folder, PRELUDE, """
def scenario(game):
    game.scene.Enter()
    out["player"] = type(game.main_character).__name__
    out["hall"] = [game.CurrentLocationName(), pixel(*CABINET), pixel(*KEY)]
    point(game, *CABINET)
    name = game.mouse.SelectedItem().name
    out["name"] = [name, game.translation.translate(name)[0], game.mouse.item_text is not None]
    out["verbs"] = [act(game, *CABINET), act(game, *CABINET, rights=2), act(game, *KEY, rights=1),
                    act(game, *CABINET, rights=2)]
    out["after_take"] = [pixel(*KEY), game.current_location.cabinet_open]
    out["door"] = act(game, *DOOR)
    until(game, lambda: game.fade is None, "the fade")
    out["cellar"] = [game.CurrentLocationName(), pixel(*STAIRS)]
    act(game, *STAIRS)
    until(game, lambda: game.fade is None, "the fade")
    out["back"] = [game.CurrentLocationName(), game.current_location.key_taken]
    out["log"] = game.scene_log

CABINET, KEY, DOOR, STAIRS = %r, %r, %r, %r
game = Driven()
GAME.append(game)
game.start()
game.main()
""" % (CABINET, KEY, DOOR, STAIRS), timeout=300)
    cabinet, key = (120, 80, 40), (250, 210, 40)
    near = lambda a, b: all(abs(x - y) <= 12 for x, y in zip(a, b))
    assert out["hall"][0] == "SceneHall"
    assert near(out["hall"][1], cabinet) and near(out["hall"][2], key)
    assert out["name"] == ["Armadio", "Cabinet", True]     # shown translated
    assert out["verbs"] == ["Examine", "Use", "Take", "Use"]
    assert not near(out["after_take"][0], key) and out["after_take"][1] is True
    assert out["door"] == "Exit"
    assert out["cellar"][0] == "SceneCellar" and near(out["cellar"][1], (150, 150, 150))
    assert out["back"] == ["SceneHall", True]
    assert out["log"] == ["examine cabinet", "use cabinet", "take key", "use cabinet",
                          "exit hall", "exit cellar"]
