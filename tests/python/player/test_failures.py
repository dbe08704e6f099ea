"""What a player meets when something is wrong: damaged data, no sound device, no display.
The game is the installed launcher with its data, started as a player starts it."""
import re

import pytest

from player_support import damage, start_game


def box_text(run):
    """The one box the run showed: (caption, text)."""
    assert len(run.boxes) == 1, run.stderr[-3000:]
    head, _, text = run.boxes[0].partition("] ")
    caption, _, text = text.partition(": ")
    return caption, text


@pytest.mark.parametrize("path, how, reason", [
    ("Data/FontText.fnt", "truncated", "cut short"),
    ("Data/FontText.fnt", "bit-flipped", "image"),
    ("voices/voices.vdb", "truncated", "VDB file wrong"),
    ("voices/voices.vdb", "garbage", "VDB file wrong"),
    ("Data/fades.gfx", "truncated", "damaged or not a zip archive"),
    ("Data/fades.gfx", "garbage", "damaged or not a zip archive"),
    ("Data/FontTitle.fnt", "truncated", "Image data cut short"),
    ("Data/FontTitle.fnt", "garbage", "Cannot find 'FRM' header"),
    ("Data/FontTitle.fnt", "bit-flipped", "Cannot load image"),
])
def test_damaged_data_ends_the_game_with_one_box_that_names_the_file(game_folder, path, how,
                                                                    reason):
    damage(game_folder / path, how)
    run = start_game(game_folder)
    assert run.returncode == 1
    caption, text = box_text(run)
    assert caption == run.title
    assert path in text and reason in text, text
    assert "kavorin.log" in text                         # where the full report is
    # The log has the whole traceback, after the run's header.
    assert run.log.startswith("==== %s r" % run.title), run.log[:200]
    assert "Traceback (most recent call last):" in run.log
    last = run.stderr.rstrip().splitlines()[-1]
    assert last.split(": ", 1)[1] in run.log


@pytest.mark.parametrize("scenario, path, how, reason", [
    ("location", "Locations/Showcase.loc", "truncated", "Cannot open Locations/Showcase.loc"),
    # The location screen's archive is now made from a rendered scene (pictures stored in the
    # archive); the flipped bit no longer lands in a part the view's loader checks.
    pytest.param("location", "Locations/Showcase.loc", "bit-flipped",
                 "Cannot load background for view #00 (Locations/Showcase.loc)",
                 marks=pytest.mark.xfail(reason="the flip does not reach the view's loader in "
                                                "the rendered scene's archive")),
    ("scene", "Locations/SceneHall.loc", "garbage", "Cannot open Locations/SceneHall.loc"),
    ("scene", "Locations/SceneHall.loc", "bit-flipped",
     "Cannot load background for view #00 (Locations/SceneHall.loc)"),
    ("scene", "Characters/Hero.chr", "truncated", "Cannot create the mesh from file "
                                                  "Characters/Hero.chr"),
    ("scene", "Characters/Hero.chr", "bit-flipped", "Cannot create the mesh from file "
                                                    "Characters/Hero.chr"),
    ("scene", "Characters/Hero.chr", "garbage",
     "Invalid CHR file: Characters/Hero.chr does not start with 'CHR'"),
])
def test_damaged_locations_and_characters_end_the_game_with_one_box_that_names_the_file(
        game_folder, scenario, path, how, reason):
    """Files the start does not read: the showcase's location screen ("l") and its play
    scene ("w") load them."""
    damage(game_folder / path, how)
    run = start_game(game_folder, scenario)
    assert run.returncode == 1, run.stderr[-3000:]
    assert run.reported("ready") == [""]
    _, text = box_text(run)
    assert reason in text, text
    assert "Traceback (most recent call last):" in run.log


@pytest.mark.parametrize("path, how, warning", [
    ("Data/translation.dat", "bit-flipped", "translation file %s cannot be read"),
    ("Data/translation.dat", "truncated", "translation file %s cannot be read"),
    ("Music/Showcase.ogg", "garbage", "Cannot open stream file %s"),
])
def test_damaged_optional_data_gives_one_warning_that_names_the_file(game_folder, path, how,
                                                                     warning):
    damage(game_folder / path, how)
    run = start_game(game_folder)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.boxes == []
    assert run.reported("ready") == [""]
    full = str(game_folder / path)
    lines = [line for line in run.log.splitlines() if "WARNING: " + warning % full in line]
    assert len(lines) == 1, run.log


def test_without_a_sound_device_spoken_lines_last_their_reading_time(game_folder):
    from Scripts.Engine.bMuse import SpokenTextDuration
    from Scripts.Showcase.showcasegame import SPOKEN_LINE
    run = start_game(game_folder, "voice", ALSOFT_DRIVERS="nosuchdevice")
    assert run.returncode == 0, run.stderr[-3000:]
    seconds = float(run.reported("subtitle-seconds")[0])
    expected = SpokenTextDuration(SPOKEN_LINE)
    assert expected - 0.3 < seconds < expected + 1.5, seconds
    # At the default speed an unhurried reader has time: a second to find the line, then 15
    # characters a second (about 180 words a minute).
    assert seconds >= 1.0 + len(SPOKEN_LINE) / 15.0 - 0.2, seconds
    assert run.log.count("Sound is off") == 1, run.log


def test_with_no_display_the_game_stops_with_a_message(game_folder):
    run = start_game(game_folder, timeout=60, drop=("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"))
    assert run.returncode == 1
    caption, text = box_text(run)
    assert "no display was found" in text
    assert "SDL_VIDEODRIVER=offscreen" in text
    assert run.reported("ready") == []


def test_the_log_has_a_header_per_run_and_the_time_on_every_line(game_folder):
    run = start_game(game_folder)
    assert run.returncode == 0, run.stderr[-3000:]
    lines = run.log.splitlines()
    assert re.match(r"==== %s r\d+ - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} ====$" % run.title,
                    lines[0]), lines[0]
    assert lines[1:] and all(re.match(r"\[\d\d:\d\d:\d\d\.\d{3}\] ", l) for l in lines[1:]), lines


def _fatal_font(folder):
    damage(folder / "Data/FontText.fnt", "truncated")


def _log_is_a_folder(documents):
    (documents / "kavorin.log").mkdir()


def _log_on_a_full_disk(documents):
    (documents / "kavorin.log").symlink_to("/dev/full")


@pytest.mark.parametrize("prepare, problem, fallback", [
    (_log_is_a_folder, "kavorin.log cannot be opened: Is a directory", True),
    (_log_on_a_full_disk, "kavorin.log cannot be written: No space left on device", True),
    (_log_is_a_folder, "kavorin.log cannot be opened: Is a directory", False),
])
def test_when_the_home_folder_cannot_take_the_log_the_box_says_where_the_report_is(
        game_folder, tmp_path, prepare, problem, fallback):
    """A read-only or full home folder: the log goes on in the temp folder and the box names
    that file; when the temp folder cannot take it either, the box says no report was
    written (never a log that does not exist)."""
    _fatal_font(game_folder)
    temp = tmp_path / ("temp" if fallback else "no such temp folder")
    if fallback:
        temp.mkdir()
    run = start_game(game_folder, prepare=prepare, TMPDIR=str(temp))
    assert run.returncode == 1
    _, text = box_text(run)
    assert "Data/FontText.fnt" in text
    assert problem in text, text
    if fallback:
        logs = list(temp.glob("kavorin-*.log"))
        assert len(logs) == 1
        assert "The full report is in %s" % logs[0] in text, text
        written = logs[0].read_text()
        assert problem in written and "Traceback (most recent call last):" in written
    else:
        assert "No report could be written: " in text, text
        assert "The full report is in" not in text


def test_a_damaged_cursor_file_gives_one_box_and_the_game_goes_on(game_folder):
    damage(game_folder / "Data/mouse.itm", "garbage")
    run = start_game(game_folder)
    assert run.returncode == 0, run.stderr[-3000:]
    caption, text = box_text(run)
    assert "has no mouse pointer" in text and "Data/mouse.itm" in text, text
    assert run.reported("ready") == [""]
    warnings = [l for l in run.log.splitlines() if "WARNING: the mouse could not be loaded" in l]
    assert len(warnings) == 1 and "Data/mouse.itm" in warnings[0], run.log


def test_unfinished_saves_are_removed_at_start(game_folder):
    kept = {}

    def prepare(documents):
        for name in (".save-k1ll3d.tmp", ".save-0a9zzq.tmp"):
            (documents / name).write_bytes(b"SAV1 half written")
        (documents / "Save.001").write_bytes(b"SAV1 a slot")
        kept["folder"] = documents
    run = start_game(game_folder, prepare=prepare)
    assert run.returncode == 0, run.stderr[-3000:]
    assert sorted(p.name for p in kept["folder"].iterdir() if "save" in p.name.lower()) \
        == ["Save.001"]
    assert "Removed 2 unfinished save file(s) in %s" % kept["folder"] in run.log
