"""A game made as the guide teaches, a game folder outside the Scripts package, saved and loaded
through the boot script: its 3D main character walks in the hall, the game saves, goes back to
its menu, the menu loads the save, and the loaded game finds its own classes and the hero where
he stood.  No title is set, so the game's name comes from its class."""
import json
import os
import subprocess
import sys

from world_fixture import ROOT

BOOT = os.path.join(ROOT, "scripts", "boot.py")

GAME = '''
"""Quest: a hero walks in the hall; the game saves and the menu loads it back."""
import os

import stackless

from Scripts.Engine.character import Character
from Scripts.Engine.location import Location
from Scripts.Engine.mouse import Mouse
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import (MenuGameBase, PlayingGame, END_OF_GAME, LEAVE,
                                        LOAD_GAME, MAIN_MENU, NEW_GAME)

SLOT = os.environ["QUEST_SLOT"]
REPORT = os.environ["QUEST_REPORT"]


def report(**fields):
    with open(REPORT, "a") as f:
        f.write(__import__("json").dumps(fields) + "\\n")


class Hero(Character):
    name = "Hero"
    filename = "Hero"


class Hall(Location):
    pass


class QuestMouse(Mouse):
    filename = "Data/mouse.itm"


class Settings(object):
    optionsclass = Options
    fonts = {"TEXT": "Data/text.fnt"}
    default_font = "TEXT"
    fadefile = None
    default_shadow = None
    consolemanager = None
    inventory = None
    dialog = None


class QuestGame(Settings, PlayingGame):
    name = "Quest"
    mouseclass = QuestMouse

    def run(self):
        self.visits = 1
        hero = Hero(self)
        self.SetMainCharacter(hero)
        self.LoadLocation(Hall, entrance=("locator_start", None))
        hero.MoveTo((0.6, 0.6))
        del hero
        self.EnableInteraction()
        saved = self.Save(SLOT, "quest")
        ch = self.main_character
        report(step="saved", saved=saved, position=[round(v, 2) for v in ch.curpos])
        del ch
        stackless.tasklet(self.ExitToMenu)(MAIN_MENU)

    def OnGameLoaded(self):
        PlayingGame.OnGameLoaded(self)
        stackless.tasklet(self.Report)()

    def Report(self):
        for _ in range(5):
            self.WaitFrameEnd()
        ch = self.main_character
        report(step="loaded", game=type(self).__module__ + "." + type(self).__name__,
               hero=type(ch).__module__ + "." + type(ch).__name__,
               drawn=ch.cchar is not None, position=[round(v, 2) for v in ch.curpos],
               location=type(self.current_location).__name__, visits=self.visits,
               folder=os.path.basename(self.GetDocumentPath()))
        del ch
        self.returnvalue = END_OF_GAME
        self.run = False


class QuestMenu(Settings, MenuGameBase):
    mouseclass = None

    def __init__(self, music, **kwargs):
        MenuGameBase.__init__(self, music, **kwargs)
        self.next_code = NEW_GAME
        self.loaded = False

    def run(self):
        while True:
            self.WaitFrameEnd()
            if self.next_code is not None:
                code, self.next_code = self.next_code, None
                self.ExitMenu(code)

    def OnInitialize(self, menu):
        if self.loaded or not os.path.exists(SLOT):
            self.next_code = LEAVE
        else:
            self.loaded = True
            self.file = SLOT
            self.next_code = LOAD_GAME


Game = QuestGame
MenuGame = QuestMenu
'''


def test_a_game_folder_game_with_a_3d_hero_saves_and_loads(world, tmp_path):
    game = tmp_path / "quest"
    game.mkdir()
    (game / "__init__.py").write_text(GAME)
    home = tmp_path / "home"
    home.mkdir()
    report = tmp_path / "report.jsonl"
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
               KAVORIN_HEADLESS_BOXES="1", KAVORIN_GAME=str(game), KAVORIN_DATA=str(world),
               KAVORIN_BUILD_ASSETS="true", QUEST_SLOT=str(tmp_path / "Save.001"),
               QUEST_REPORT=str(report))
    for name in ("KAVORIN_TITLE", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "PYTHONPATH"):
        env.pop(name, None)
    proc = subprocess.run([sys.executable, BOOT], cwd=str(tmp_path), env=env,
                          capture_output=True, text=True, timeout=240)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    steps = [json.loads(line) for line in report.read_text().splitlines()] \
        if report.exists() else []
    assert [s["step"] for s in steps] == ["saved", "loaded"], proc.stdout[-3000:]
    saved, loaded = steps
    assert saved["saved"] is True, proc.stdout[-3000:]
    assert loaded == dict(step="loaded", game="quest.QuestGame", hero="quest.Hero", drawn=True,
                          position=saved["position"], location="Hall", visits=1,
                          folder="Quest")
    assert abs(saved["position"][0] - 0.6) < 0.05 and abs(saved["position"][1] - 0.6) < 0.05
    assert "EXCEPTION WHILE LOADING" not in proc.stdout
