"""The keys a player presses and what the screen says back."""
import os

from player_support import start_game


def test_escape_during_the_pause_asks_then_quits_as_the_help_line_says(game_folder):
    run = start_game(game_folder, "pause-escape", timeout=90)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.reported("pause") == ["begins", "ends"]
    assert run.reported("escape") == ["pushed in the pause"]
    assert run.reported("asked") == ["True"]


def test_leaving_the_showcase_asks_first_and_no_goes_on(game_folder):
    run = start_game(game_folder, "asked", timeout=90)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.reported("asked") == ["False", "True"]       # N, then the final Y
    assert run.reported("still-running") == ["after no"]


def test_escape_during_a_movie_skips_it_and_the_game_goes_on(game_folder):
    run = start_game(game_folder, "movie-escape", timeout=90)
    assert run.returncode == 0, run.stderr[-3000:]
    seconds = float(run.reported("movie-seconds")[0])
    assert seconds < 1.8, seconds                           # a movie of 2 s, left at 0.8 s
    assert run.reported("still-running") == ["after the movie"]
    assert run.reported("asked") == ["True"]                # only the final question


def test_the_f5_choice_is_kept_for_the_next_start(game_folder, tmp_path):
    home = tmp_path / "player-home"
    home.mkdir()
    title = "PlayerF5_%d" % os.getpid()        # both starts are the same game
    first = start_game(game_folder, "fullscreen", HOME=str(home), KAVORIN_TITLE=title)
    assert first.returncode == 0, first.stderr[-3000:]
    # The shipped game starts in full screen until the player chooses otherwise.
    assert first.reported("fullscreen-at-start") == ["True"]
    assert first.reported("fullscreen-after-f5") == ["False"]
    again = start_game(game_folder, "fullscreen", HOME=str(home), KAVORIN_TITLE=title)
    assert again.returncode == 0, again.stderr[-3000:]
    assert again.reported("fullscreen-at-start") == ["False"]


def test_f11_saves_a_screenshot_and_says_so(game_folder):
    run = start_game(game_folder, "screenshot")
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.reported("message-showing") == ["True"]
    assert run.reported("screenshots") == ["sshot000.bmp"]
    assert "Screenshot saved: " in run.log and run.log.rstrip().count("sshot000.bmp") >= 1
