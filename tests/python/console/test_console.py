"""The developer console on the real engine: keys arrive as SDL events through the engine's key
queue, commands run in the console tasklet, the console is drawn with the engine's window
fonts and solid rectangles."""
import os
import pickle

import pytest

import stackless

from console_testkit import (SDLK_BACKSPACE, SDLK_RETURN, SDLK_TAB, ConsoleDriver, DevGame,
                             DevManager, push_text)
from Scripts.Engine.console import Console, ConsoleManager, QuitConsole


# --- opening and closing -------------------------------------------------------------------

def test_backslash_slides_the_console_down_then_up_and_toggles_the_pause_key(engine):
    engine.ClearKeyPressed()
    game = DevGame()
    driver = ConsoleDriver(engine, game)
    console = game.console
    assert (console.state, console.h, console.IsShow(), console.IsEnable()) == (0, 0, False, False)

    push_text("\\")
    driver.frame(0.1)                   # the key toggles the console in ProcessKeys
    assert console.state == 1 and console.IsShow() and not console.IsEnable()
    heights = []
    for _ in range(3):
        driver.frame(0.25)
        heights.append(console.h)
    assert heights == [75.0, 150.0, 200]            # 300 px/s, stopping at 200
    assert console.state == 2 and console.IsEnable()
    assert not game.pause_enabled
    game.KeyPause()
    assert not game.pause                           # "p" does nothing while the console is open

    push_text("\\")
    driver.frame(0.1)
    assert console.state == 3 and not console.IsShow()
    driver.frame(0.5)
    assert console.h == 50.0 and console.state == 3 and not game.pause_enabled
    driver.frame(0.5)
    assert (console.state, console.h, console.IsEnable()) == (0, 0, False)
    assert game.pause_enabled


def test_keys_typed_while_the_console_is_closed_do_not_reach_its_input_line(engine):
    engine.ClearKeyPressed()
    game = DevGame()
    driver = ConsoleDriver(engine, game)
    driver.press_text("ab")
    assert game.console.cur_line in (">>", ">>|")
    push_text("\\")
    driver.frame(0.1)
    push_text("z")                      # reaches the console while it is still sliding down
    driver.frame(0.1)
    driver.frame(0.1)
    assert game.console.state == 1
    while not game.console.IsEnable():
        driver.frame(0.1)
    driver.press_text("c")
    assert driver.typed() == ">>c"


# --- typing and editing ---------------------------------------------------------------------

def test_typed_characters_backspace_and_the_prompt(console_game):
    console_game.press_text("ab1+")
    assert console_game.typed() == ">>ab1+"
    console_game.press_key(SDLK_BACKSPACE)
    assert console_game.typed() == ">>ab1"
    for _ in range(5):
        console_game.press_key(SDLK_BACKSPACE)
    assert console_game.typed() == ">>"                 # the prompt stays
    console_game.press_text("é€")                      # Windows-1252 codes 233 and 128
    assert console_game.typed() == ">>é€"


def test_cursor_blinks_every_half_second_and_tab_removes_it(console_game):
    console = console_game.console
    console_game.press_text("x")
    console.blink_time = 0.0
    console.flag_cursor = False
    console.cur_line = ">>x"
    seen = []
    for _ in range(4):
        console_game.frame(0.25)
        seen.append(console.cur_line)
    assert seen == [">>x", ">>x|", ">>x|", ">>x"]
    console_game.frame(0.5)
    assert console.cur_line == ">>x|"
    console_game.press_key(SDLK_TAB)
    assert console.cur_line == ">>x" and not console.flag_cursor


def test_a_typed_bar_is_kept_when_the_cursor_mark_goes(console_game):
    console = console_game.console
    console_game.press_text("a|")
    console_game.press_key(SDLK_TAB)
    assert console.cur_line == ">>a|"


# --- commands ---------------------------------------------------------------------------------

def test_enter_prints_the_line_and_the_expression_result_becomes_a_row(console_game, capsys):
    console = console_game.console
    console_game.command("6*7")
    assert console.rows[-2:] == [">>6*7", "42"]
    assert ">>6*7" in capsys.readouterr().out
    assert console_game.typed() == ">>"
    assert (console.str_command, console.last_command, console.return_command) == ("6*7", "6*7",
                                                                                  False)


@pytest.mark.parametrize("command, rows", [
    ("toconsole('hello')", ["hello"]),
    ("toconsole(cloc)", ["the harbour"]),
    ("toconsole(ch.name)", ["hero"]),
    ("toconsole(game.name)", ["ConsoleTest"]),
    ("toconsole(Inv.__name__)", ["console_testkit"]),
    ("1/0", ["ZeroDivisionError: division by zero"]),
    ("nosuchname", ["NameError: name 'nosuchname' is not defined"]),
    ("a = 1", ["SyntaxError: invalid syntax"]),
    ("exit()", ["SystemExit: None"]),
    ("print('x', cloc, GetItem('key'))", ["x the harbour None"]),
    ("print(inv.__name__)", ["console_testkit"]),
])
def test_command_output_and_errors_become_rows(console_game, command, rows):
    console_game.command(command)
    shown = console_game.console.rows
    assert shown[0] == ">>" + command and shown[-len(rows):] == rows
    # Only a syntax error has more lines: where it is
    assert len(shown) == 1 + len(rows) or shown[1] == '  File "<console>", line 1'
    assert console_game.game.main_character is not None        # the game is still there


def test_an_empty_line_runs_nothing(console_game):
    console_game.press_key(SDLK_RETURN)
    console_game.frame()
    assert console_game.console.rows == [">>"]


def test_give_adds_to_the_main_characters_inventory(console_game):
    console_game.command("give('key')")
    assert console_game.game.main_character.inventory == ["key"]
    console_game.command("print(GetItem('key'))")
    assert console_game.console.rows[-1] == "key"


def test_help_lists_the_names(console_game):
    console_game.command("help")
    assert console_game.console.rows == [
        ">>help", "ch   : Main character", "cloc : Current location", "game : game class",
        "Inv : inventory class", "give : add inventory item", "-------------------------"]


def test_cls_clears_and_rows_keep_the_newest_ten(console_game):
    console = console_game.console
    for i in range(12):
        console.SendString("line %d" % i)
    assert console.rows == ["line %d" % i for i in range(2, 12)]
    console_game.command("cls")
    assert console.rows == []


def test_caret_recalls_the_last_command(console_game):
    console_game.command("toconsole(1)")
    console_game.press_text("zz^")
    assert console_game.typed() == ">>toconsole(1)"
    console_game.press_key(SDLK_RETURN)
    console_game.frame()
    assert console_game.console.rows == [">>toconsole(1)", "1", ">>toconsole(1)", "1"]


def test_begin_collects_lines_and_end_runs_them_as_one_block(console_game):
    manager = console_game.game.consolemanager
    for line in ("begin", "x = 2", "for i in range(x): print(i)", "print('done', x)"):
        console_game.command(line)
    assert manager.collecting
    assert console_game.console.rows[-1] == ">>print('done', x)"     # nothing ran yet
    console_game.command("end")
    assert console_game.console.rows[-3:] == ["0", "1", "done 2"]
    assert not manager.collecting


def test_a_failing_block_ends_collecting(console_game):
    manager = console_game.game.consolemanager
    for line in ("begin", "x = 1/0", "end"):
        console_game.command(line)
    assert console_game.console.rows[-1] == "ZeroDivisionError: division by zero"
    assert not manager.collecting
    console_game.command("toconsole('after')")
    assert console_game.console.rows[-1] == "after"


def test_exit_closes_the_console(console_game):
    console_game.command("exit")
    assert console_game.console.state == 3
    for _ in range(8):
        console_game.frame()
    assert console_game.console.state == 0 and console_game.game.pause_enabled


def test_a_command_may_wait_in_game_ticks(console_game):
    console_game.command("game.Sleep(0.3) or toconsole('woke')")
    assert console_game.console.rows[-1] == ">>game.Sleep(0.3) or toconsole('woke')"
    for _ in range(3):
        stackless.schedule()
    assert console_game.console.rows[-1] == "woke"


def test_prints_of_other_tasklets_while_a_command_waits_stay_on_standard_output(console_game,
                                                                               capsys):
    console_game.command("print('before'); game.Sleep(0.5); print('after')")
    assert console_game.console.rows[-1] == "before"
    stackless.tasklet(lambda: print("elsewhere"))()     # runs while the command sleeps
    for _ in range(5):
        stackless.schedule()
    assert console_game.console.rows[-2:] == ["before", "after"]
    assert "elsewhere" in capsys.readouterr().out


def test_is_console_enable_follows_the_console(console_game):
    manager = console_game.game.consolemanager
    assert manager.IsConsoleEnable()
    console_game.console.Hide()
    for _ in range(8):
        console_game.frame()
    assert not manager.IsConsoleEnable()


# --- drawing ------------------------------------------------------------------------------------

def _shot(engine, folder):
    from PIL import Image
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    engine.SaveScreenShot(folder)
    names = os.listdir(folder)
    assert len(names) == 1
    return Image.open(os.path.join(folder, names[0])).convert("RGB")


def _count(image, box, test):
    return sum(1 for p in image.crop(box).getdata() if test(p))


def test_the_console_is_drawn_over_the_top_of_the_screen(console_game, tmp_path):
    engine = console_game.engine
    console = console_game.console
    console.SendString("WWWWWWWWWWWW")
    console.cur_line = ">>MMMMMMMMMM"
    console.flag_cursor = False
    console.Update(0.0, 0)
    engine.Update()
    image = _shot(engine, str(tmp_path))
    assert image.size == (320, 240)
    # Border: translucent yellow over the black screen; inside: darker; below: untouched.
    r, g, b = image.getpixel((1, 100))
    assert r > 60 and g > 60 and b < 20 and abs(r - g) < 10
    r2, g2, b2 = image.getpixel((150, 100))
    assert r2 < r and b2 < 20
    assert image.getpixel((150, 220)) == (0, 0, 0)
    # The row (yellow) at the top, the input line (255, 100, 100) 15 pixels above the bottom.
    yellow = _count(image, (8, 8, 200, 30), lambda p: p[0] > 200 and p[1] > 200 and p[2] < 80)
    pink = _count(image, (8, 185, 200, 200), lambda p: p[0] > 200 and 60 < p[1] < 150)
    assert yellow > 30 and pink > 30


def test_nothing_is_drawn_while_hidden(engine, tmp_path):
    engine.ClearKeyPressed()
    game = DevGame()
    game.console.SendString("WWWWWWWW")
    game.console.Update(0.1, 0)
    engine.Update()
    image = _shot(engine, str(tmp_path))
    assert _count(image, (0, 0, 320, 240), lambda p: max(p) > 10) == 0


# --- frozen game ----------------------------------------------------------------------------------

def test_the_frozen_game_never_opens_its_console(engine, tmp_path):
    """The constructor builds the console before the game learns it is frozen."""
    engine.ClearKeyPressed()
    game = DevGame(bootfromexe=True)
    console = game.console
    driver = ConsoleDriver(engine, game)
    push_text("\\")
    for _ in range(5):
        driver.frame(0.5)
    assert (console.state, console.h, console.IsEnable()) == (0, 0, False)
    console.Show()
    console.Update(0.5, 0)
    assert console.state == 0 and game.pause_enabled
    assert not console.consolethread.alive      # its command tasklet has ended
    console.str_command = "toconsole('ran')"
    console.return_command = True
    stackless.schedule()
    assert console.rows == []
    engine.Update()
    image = _shot(engine, str(tmp_path))
    assert _count(image, (0, 0, 320, 240), lambda p: max(p) > 10) == 0
    # After loading a save the frozen game builds none at all.
    game.CreateConsole()
    assert game.console is None and game.consolemanager is None
    with pytest.raises(RuntimeError):
        Console(game, ConsoleManager())


def test_exit_raises_quit_console(engine):
    engine.ClearKeyPressed()
    game = DevGame()
    with pytest.raises(QuitConsole):
        game.consolemanager.CheckParameter(" exit ")
    assert isinstance(game.consolemanager, DevManager)


def test_the_command_object_saves_nothing(console_game):
    manager = console_game.game.consolemanager
    console_game.command("begin")
    loaded = pickle.loads(pickle.dumps(manager, 1))
    assert type(loaded) is DevManager
    assert (loaded.game, loaded.console, loaded.collecting) == (None, None, False)
    assert pickle.dumps(manager, 1) == pickle.dumps(DevManager(), 1)
