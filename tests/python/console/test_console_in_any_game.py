"""The console is the framework's: a game that names no command class still gets it in
development mode, and what is typed into it is never also a key of the game."""
import pytest

from console_testkit import SDLK_BACKSPACE, SDLK_ESCAPE, SDLK_F11, ConsoleDriver, DevGame, push_text
from Scripts.Engine import game as framework
from Scripts.Engine.Options import Options
from Scripts.Engine.console import ConsoleManager
from Scripts.Engine.game import QuitGameException


class PlainGame(framework.Game):
    """Names no console at all, and binds keys of its own."""
    name = "PlainGame"
    inventory = dialog = fadefile = default_shadow = default_font = mouseclass = None
    fonts = {}
    optionsclass = Options
    key_actions = dict(framework.key_actions)

    def __init__(self, bootfromexe=False):
        self.hits = []
        framework.Game.__init__(self, None)
        self.bootfromexe = bootfromexe


PlainGame.key_actions.update({
    ("m", 0): lambda game: game.hits.append("m"),
    (27, 0): lambda game: game.hits.append("Escape"),
    (122, 1): lambda game: game.hits.append("F11"),
})


class NoConsoleGame(DevGame):
    consolemanager = None


@pytest.mark.parametrize("cls, frozen, has_console", [
    (PlainGame, False, True), (PlainGame, True, False), (NoConsoleGame, False, False)])
def test_which_games_get_a_console(engine, cls, frozen, has_console):
    game = cls(frozen)
    game.CreateConsole()                # as after loading a save, once the frozen flag is set
    assert (game.console is not None) == has_console
    if has_console:
        assert type(game.consolemanager) is ConsoleManager


def test_the_shipped_program_builds_no_console_even_in_the_constructor(engine, monkeypatch):
    import sys
    import types
    monkeypatch.setitem(sys.modules, "boot", types.SimpleNamespace(BootFromExe=True))
    game = PlainGame(False)             # constructed before the frozen flag is set
    assert game.console is None and game.consolemanager is None
    monkeypatch.setitem(sys.modules, "boot", types.SimpleNamespace(BootFromExe=False))
    assert PlainGame(False).console is not None


def test_keys_typed_into_the_open_console_never_reach_the_game(engine):
    engine.ClearKeyPressed()
    game = PlainGame()
    driver = ConsoleDriver(engine, game)
    driver.press_text("m")
    assert game.hits == ["m"]           # closed: the game's key

    driver.open()
    driver.press_text("mqp")            # "q" would quit, "p" pause, "m" the game's own key
    assert driver.typed() == ">>mqp"
    assert game.hits == ["m"] and not game.pause

    for _ in range(3):
        driver.press_key(SDLK_BACKSPACE)
    driver.command("game.hits.append('by command')")
    assert game.hits == ["m", "by command"]

    driver.press_key(SDLK_ESCAPE)       # no character of the line, and not the game's either
    assert game.hits == ["m", "by command"] and driver.typed() == ">>"
    driver.press_key(SDLK_F11)          # function keys type nothing: they stay the game's
    assert game.hits == ["m", "by command", "F11"]

    push_text("\\")                     # the show/hide key still works: the console slides up
    driver.frame()
    push_text("m")                      # typed while it slides up: still the console's
    driver.frame()
    driver.frame()
    assert game.hits == ["m", "by command", "F11"]
    while game.console.TakesKeys():
        driver.frame(0.5)
    driver.press_text("m")
    assert game.hits == ["m", "by command", "F11", "m"]
    with pytest.raises(QuitGameException):
        driver.press_text("q")
