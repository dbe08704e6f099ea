"""The keys a player presses and what the screen says back."""
from player_support import start_game


def test_escape_during_the_pause_quits_as_the_help_line_says(game_folder):
    run = start_game(game_folder, "pause-escape", timeout=90)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.reported("pause") == ["begins", "ends"]
    assert run.reported("escape") == ["pushed in the pause"]


def test_f11_saves_a_screenshot_and_says_so(game_folder):
    run = start_game(game_folder, "screenshot")
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.reported("message-showing") == ["True"]
    assert run.reported("screenshots") == ["sshot000.bmp"]
    assert "Screenshot saved: " in run.log and run.log.rstrip().count("sshot000.bmp") >= 1
