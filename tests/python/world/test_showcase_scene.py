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

[character Characters/Hero.chr]
model = humanoid
height = 170

[character Characters/HarbourMaster.chr]
description = characters/harbourmaster.json
"""


@pytest.fixture(scope="module")
def scene_data(tmp_path_factory):
    """The scene's part of the showcase data."""
    src = tmp_path_factory.mktemp("scenesrc")
    for sub in ("scene", "text", "characters"):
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
import time
T0 = time.time()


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
    sys.stderr.write("act %s on %s at frame %d, %.1f s" % (verb, game.mouse.SelectedItem(),
                                                          game.engine.frames, time.time() - T0)
                     + chr(10))
    click(game, x, y)
    hero = game.main_character
    try:
        until(game, lambda: not game.IsInteractionEnabled(), "the action", 300)
    except AssertionError:
        sys.stderr.write("hero %s state %s moving %s path %s action %s mouse %s %s" % (
            hero.curpos, hero.state, hero.IsMoving(), hero.curpath,
            hero.action_thread is not None and hero.action_thread.alive,
            game.mouse.button_pressed, game.mouse.button_double_pressed) + chr(10))
        raise
    until(game, game.IsInteractionEnabled, "the end of the action", 1200)
    return verb


def floor_click(game, target):
    # A pixel over no item whose floor point is nearest to `target`, clicked.
    cloc = game.current_location.cloc
    avoid = [i.GetBox() for i in game.GetActiveItems() if i.GetBox() is not None]
    best = None
    for y in range(0, 768, 8):
        for x in range(0, 1024, 8):
            if any(b.Contains((x, y)) for b in avoid):
                continue
            p = cloc.ConvertMouseToCMap(x, y)
            d = (p[0] - target[0]) ** 2 + (p[1] - target[1]) ** 2
            if best is None or d < best[0]:
                best = (d, x, y)
    pause_clicks(game)
    click(game, best[1], best[2])
    hero = game.main_character
    until(game, hero.IsMoving, "the walk")
    until(game, lambda: not hero.IsMoving(), "the end of the walk", 4000)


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


def test_walk_examine_take_use_talk_and_the_door(scene_data):
    folder = scene_data
    out = run_in_engine(folder, PRELUDE, """
def scenario(game):
    game.scene.Enter()
    out["player"] = type(game.main_character).__name__
    hero = game.main_character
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
    out["back"] = [game.CurrentLocationName(), game.current_location.key_taken,
                   [round(v, 2) for v in hero.curpos]]
    floor_click(game, (0.14, 0.75))
    until(game, lambda: "rug" in game.scene_log, "the rug's action")
    out["walked"] = [round(v, 2) for v in hero.curpos]
    guard = game.current_location.GetItem("Guardia")
    box = guard.GetBox()
    out["talk"] = act(game, int((box.start[0] + box.end[0]) / 2),
                      int((box.start[1] + box.end[1]) / 2))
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
    # The hero arrives in front of the stairs and is drawn over them (walk-behinds by depth).
    assert out["cellar"][0] == "SceneCellar" and not near(out["cellar"][1], (150, 150, 150))
    assert out["player"] == "Hero"
    assert out["back"][:2] == ["SceneHall", True]
    assert abs(out["back"][2][0] - 0.8) < 0.05 and abs(out["back"][2][1] - 0.14) < 0.05
    assert abs(out["walked"][0] - 0.14) < 0.05 and abs(out["walked"][1] - 0.75) < 0.05
    assert out["talk"] == "Talk"
    assert out["log"] == ["examine cabinet", "use cabinet", "take key", "use cabinet",
                          "exit hall", "exit cellar", "rug", "talk guard"]
