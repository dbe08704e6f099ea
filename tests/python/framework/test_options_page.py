"""The menu's options page: toggles and bars edit a working copy that is heard at once,
confirming keeps and saves it (the playing game sees it, a new start reads it), cancelling puts
the stored options back, a reset stores the defaults but keeps progress.  On the real engine:
effect volume, antialiasing modes and the display mode."""
import os

import pytest

from Scripts.Engine import Options as options_module
from Scripts.Engine.bMuse import bMuse
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import MenuGameBase, OptionsPage

from framework_support import ManualClock


class Menu(MenuGameBase):
    name = "OptionsTest"
    inventory = dialog = None
    fonts = {}
    fadefile = default_shadow = default_font = None
    mouseclass = None
    optionsclass = Options


class MusicRecorder(object):
    def __init__(self):
        self.applied = []

    def GetOptions(self, values):
        self.applied.append(dict(values))


@pytest.fixture
def menu(tmp_path, content):
    engine = content.Engine(str(tmp_path))
    game = content.PlayGame(engine=engine, clock=ManualClock())
    menu = Menu(MusicRecorder(), realgame=game, engine=engine, clock=ManualClock())
    assert menu.options is game.options
    return menu


@pytest.mark.parametrize("key, x, value", [
    ("musicvol", 169, 0.0), ("musicvol", 169 + 653, 1.0), ("musicvol", 0, 0.0),
    ("musicvol", 2000, 1.0), ("sfxvol", 169 + 653 // 2, 0.5), ("dubbingvol", 169 + 65, 0.1),
    ("speechspeed", 169, 1), ("speechspeed", 169 + 653, 100), ("speechspeed", -5, 1),
    ("speechspeed", 169 + 653 // 2, 50),
])
def test_bar_values_follow_the_pointer_along_the_bar(menu, key, x, value):
    page = menu.optionspage
    page.Open()
    assert page.BarValue(key, x) == value
    page.SetBar(key, page.BarValue(key, x))
    assert abs(page.BarPosition(key) - min(max(x, 169), 169 + 653)) <= 7


def test_editing_is_heard_at_once_and_bars_stay_in_range(menu):
    page = menu.optionspage
    music = menu.bMuse
    page.Open()
    assert page.Step("musicvol", +1) == 0.81 and music.applied[-1]["musicvol"] == 0.81
    for _ in range(30):
        page.Step("musicvol", +1)
    assert page.values["musicvol"] == 1.0 and page.Percent("musicvol") == "100%"
    page.SetBar("sfxvol", 0.004)
    assert page.values["sfxvol"] == 0.0 and page.Step("sfxvol", -1) == 0.0
    page.SetBar("speechspeed", 0)
    assert page.values["speechspeed"] == 1 and page.Step("speechspeed", +1) == 2
    assert page.Percent("speechspeed") == "2%"
    assert page.Toggle("sfx") is False and music.applied[-1]["sfx"] is False
    assert page.Toggle("inventorypos") == 0 and page.Toggle("inventorypos") == 1
    with pytest.raises(KeyError):
        page.Toggle("musicvol")
    # Nothing is stored while the page is open.
    assert menu.options.values["musicvol"] == 0.8 and menu.options.values["sfx"] is True
    assert not os.path.exists(os.path.join(menu.GetDocumentPath(), "options"))


def test_confirming_keeps_and_saves_the_options(menu, tmp_path):
    page = menu.optionspage
    page.Open()
    page.SetBar("musicvol", 0.25)
    page.Toggle("subtitles")
    page.Toggle("inventorylock")
    page.Confirm()
    assert not page.IsOpen()
    assert menu.realgame.options.values["musicvol"] == 0.25
    assert menu.realgame.options.values["inventorylock"] is True
    assert menu.bMuse.applied[-1]["musicvol"] == 0.25
    again = Options(str(tmp_path))
    assert again.values["musicvol"] == 0.25 and again.values["subtitles"] is True
    with open(os.path.join(str(tmp_path), "options"), "rb") as f:
        assert f.read(3) == b"OPT"


def test_cancelling_puts_the_stored_options_back(menu, tmp_path):
    page = menu.optionspage
    page.Open()
    page.SetBar("sfxvol", 0.1)
    page.Toggle("music")
    page.Cancel()
    assert not page.IsOpen()
    assert menu.options.values["sfxvol"] == 0.7 and menu.options.values["music"] is True
    assert menu.bMuse.applied[-1]["sfxvol"] == 0.7 and menu.bMuse.applied[-1]["music"] is True
    assert not os.path.exists(os.path.join(str(tmp_path), "options"))
    # The next opening starts from the stored values, not the dropped edits.
    page.Open()
    assert page.values["sfxvol"] == 0.7


def test_a_reset_stores_the_defaults_but_keeps_the_greeting_progress(menu, tmp_path):
    menu.options.values.update(musicvol=0.3, dubbing=False, entrance_dialog=2)
    page = menu.optionspage
    page.Open()
    page.Reset()
    assert page.IsOpen() and page.values["musicvol"] == 0.8 and page.values["dubbing"] is True
    stored = Options(str(tmp_path)).values
    assert stored["musicvol"] == 0.8 and stored["dubbing"] is True
    assert stored["entrance_dialog"] == 2


# -- on the engine -------------------------------------------------------------------------

class EngineMenu(Menu):
    """The menu on the real engine, its options in a folder of the test."""

    def __init__(self, music, folder, engine):
        self.folder = folder
        Menu.__init__(self, music, engine=engine, clock=ManualClock())

    def GetDocumentPath(self):
        return self.folder


def test_volumes_antialiasing_and_display_mode_on_the_engine(engine_window, tmp_path):
    K = engine_window
    menu = EngineMenu(bMuse(K), str(tmp_path), K)
    page = menu.optionspage
    assert menu.options.values["viewmode"] is True      # the stored default: full screen
    page.Open()
    # The page shows the mode the screen has (a window here), not the stored flag.
    assert page.values["viewmode"] is False and not K.IsFullScreen()
    page.SetBar("sfxvol", 0.5)
    assert K.GetGlobalVolumeSfx() == 31
    page.Toggle("sfx")
    assert K.GetGlobalVolumeSfx() == 0
    # Antialiasing walks through "none" and every mode of the display, then back to "none".
    modes = page.AntialiasModes()
    assert modes[0] == "none" and modes.count("none") == 1
    seen = [page.CycleAntialias() for _ in modes]
    assert seen == modes[1:] + ["none"]
    # The stored flag follows what the display really did.
    windowed = K.IsFullScreen()
    assert page.SwitchFullScreen() == bool(K.IsFullScreen())
    page.Cancel()
    assert K.IsFullScreen() == windowed
    assert K.GetGlobalVolumeSfx() == int(63 * 0.7)
    assert menu.options.values["sfxvol"] == 0.7
    options_module.Options(str(tmp_path))   # nothing was written: the defaults load quietly
    assert not os.path.exists(os.path.join(str(tmp_path), "options"))
