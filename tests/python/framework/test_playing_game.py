"""The playing game's menu protocol (menu keys only while the player is free, the hand-over
with the thumbnail, saving switched off), progress (visited list, plate), the watched-movies
list, and the menu's save and load pages: listing, saving, loading, deleting, typing names."""
import os

import pytest

import stackless
from Scripts.Engine import playinggame, savegame
from Scripts.Engine.playinggame import EditSlotName, MenuGameBase, ReadWatchedMovies

from framework_support import ManualClock


@pytest.fixture
def game(play_game):
    return play_game


class Menu(MenuGameBase):
    name = "PlayTest"
    inventory = dialog = None
    fonts = {}
    fadefile = default_shadow = default_font = None
    mouseclass = None


def test_menu_keys_open_the_menu_only_while_the_player_is_free(game):
    game.EnableInteraction()
    for key in ((27, 0), (113, 1), (114, 1)):
        assert game.key_actions[key] is not None
    busy = [True]
    game.main_character.IsDoingAction = lambda: busy[0]
    game.KeyLoad()
    game.KeySave()
    assert stackless.getruncount() == 2         # only the interaction tasklet
    busy[0] = False
    game.DisableSave()
    game.KeySave()
    assert stackless.getruncount() == 2 and not game.IsMenuAvailable()
    game.EnableSave()
    assert game.IsMenuAvailable()
    game.KeySave()
    stackless.schedule()
    assert game.run is False and game.returnvalue == 3
    assert not game.IsInteractionEnabled() and game.__dict__["thumb"] is None
    stackless.schedule()        # back from the menu: the same tasklet hands control back
    assert game.IsInteractionEnabled()


def test_escape_skips_a_scene_when_the_menu_is_not_available(game):
    skipped = []

    def scene():
        game.EnableSkipping()
        try:
            game.Sleep(10)
        except playinggame.framework.ScriptSkip:
            skipped.append(True)
    t = stackless.tasklet(scene)()
    stackless.schedule()
    game.KeyEscape()            # interaction is off during the scene
    stackless.schedule()
    assert skipped == [True] and not t.alive


@pytest.mark.parametrize("thumb, kept", [(b"\x01" * savegame.THUMB_SIZE, True),
                                         (b"\x01" * 300, False), (b"", False)])
def test_the_menu_thumbnail_is_kept_only_at_the_slot_size(game, thumb, kept):
    game.engine.GetThumb = lambda: thumb
    game.StartMenu()
    assert game.__dict__["thumb"] == (thumb if kept else None)


def test_visited_locations_and_the_plate(game):
    class Kitchen(object):
        pass
    game.current_location = None
    seen = []
    playinggame.framework.Game.LoadLocation = lambda self, cls, *a, **k: seen.append(cls) or cls
    try:
        assert game.LoadLocation(Kitchen) is Kitchen
        game.LoadLocation(Kitchen)
    finally:
        del playinggame.framework.Game.LoadLocation
    assert game.locazioni_esplorate == ["Kitchen"] and len(seen) == 2
    assert game.VisitatoLocazione("Kitchen") and not game.VisitatoLocazione("Attic")
    assert game.Plate() == "01"
    game.SetPlate("06a")
    assert game.Plate() == "06a"


@pytest.mark.parametrize("data, expected", [
    (None, []),
    (b"MOV1" + b"\x80garbage", []),
    (b"MOV2" + savegame.safe_pickle.dumps(["intro"]), []),
    (b"MOV1" + savegame.safe_pickle.dumps(["intro"]), ["intro"]),
])
def test_watched_movies(tmp_path, data, expected):
    if data is not None:
        (tmp_path / "movies").write_bytes(data)
    assert ReadWatchedMovies(str(tmp_path)) == expected
    playinggame.RecordWatchedMovie(str(tmp_path), "intro")
    playinggame.RecordWatchedMovie(str(tmp_path), "finale")
    assert ReadWatchedMovies(str(tmp_path)) == ["intro", "finale"]


def test_a_played_movie_is_recorded_once_and_a_replay_from_the_menu_not_at_all(game, tmp_path):
    played = []
    game.engine.PlayMovie = lambda path: played.append(path) or 1
    folder = str(tmp_path)
    assert game.PlayMovie("intro") == 1
    assert game.PlayMovie("intro") == 1
    assert game.PlayMovie("finale", False) == 1         # the movie page's replay
    assert played == ["movies\\intro.wmv"] * 2 + ["movies\\finale.wmv"]
    assert ReadWatchedMovies(folder) == ["intro"]
    # A list that cannot be written costs the record, not the movie.
    os.remove(os.path.join(folder, "movies"))
    os.mkdir(os.path.join(folder, "movies"))
    assert game.PlayMovie("epilogo") == 1
    assert played[-1] == "movies\\epilogo.wmv"
    assert os.path.isdir(os.path.join(folder, "movies"))


@pytest.mark.parametrize("frozen, hires, expected", [
    (True, True, "movies\\intro.wmv"),                # the shipped game: the movie as named
    (False, True, "movies\\hires\\intro.wmv"),        # development: the high-resolution one
    (False, False, "movies\\intro.wmv"),              # development without one: as named
])
def test_development_mode_plays_the_high_resolution_movie_where_there_is_one(
        game, tmp_path, frozen, hires, expected):
    played = []
    game.bootfromexe = frozen
    game.engine.PlayMovie = lambda path: played.append(path) or 1
    game.engine.SearchFile = lambda path, report: path if hires and not report \
        and path == "movies/hires/intro.wmv" else ""
    assert game.PlayMovie("intro") == 1
    assert played == [expected]
    assert ReadWatchedMovies(str(tmp_path)) == ["intro"]      # recorded under its own name


# -- slot names --------------------------------------------------------------------------------

def _type(keys, width=5):
    name, state = "", "typing"
    for key in keys:
        fkey = isinstance(key, tuple)
        code = key[0] if fkey else (ord(key) if isinstance(key, str) else key)
        name, state = EditSlotName(name, code, fkey, lambda t: len(t) <= width,
                                   lambda c: c != ord("#"))
        if state != "typing":
            break
    return name, state


@pytest.mark.parametrize("keys, result", [
    (["a", "b", 13], ("ab", "accept")),
    ([13], ("", "typing")),                         # an empty name cannot be accepted
    ([" ", "a", " ", "b"], ("a b", "typing")),      # no leading space
    (["a", 8, 8, "b"], ("b", "typing")),            # backspace, also on an empty name
    (["a", 27], ("a", "cancel")),
    (["a", (113,), "b"], ("ab", "typing")),         # F-keys are no keys
    (["a", "#", "b"], ("ab", "typing")),            # the font lacks it
    (list("abcdefg"), ("abcde", "typing")),         # too wide
    (["a", 0xE8], ("a\u00e8", "typing")),           # code page 1252
])
def test_typing_a_slot_name(keys, result):
    assert _type(keys) == result


# -- the pages -----------------------------------------------------------------------------

@pytest.fixture
def menu(tmp_path, game):
    engine = game.engine
    menu = Menu(None, realgame=game, engine=engine, clock=ManualClock())
    return menu


def test_pages_list_save_load_and_delete_slots(tmp_path, menu, game, capsys):
    pages = menu.pages
    assert [row[0] for row in pages.ListPage(1)] == [7, 8, 9, 10, 11, 12]
    assert all(row[2] is None for row in pages.ListPage(0))
    game.thumb = b"\x02" * savegame.THUMB_SIZE
    menu.Initialize(3)                      # the save page opened from the game (F3)
    assert menu.SaveInSlot(7, "primo") is True
    assert menu.returnvalue == 3 and menu.run is False
    row = pages.ListPage(1)[0]
    assert row[1].endswith("Save.007") and row[2:] == ("primo", game.thumb)
    menu.Initialize(1)
    assert menu.SaveInSlot(8, "secondo") and menu.run is True
    assert "Game saved" in capsys.readouterr().out
    # A failed save says so and is not reported as saved.
    game.callback = lambda: None
    assert menu.SaveInSlot(7, "terzo") is False
    assert "The game could not be saved" in capsys.readouterr().out
    assert pages.ListPage(1)[0][2] == "primo"
    del game.callback
    assert pages.Load(9) is False and "file" not in menu.__dict__
    assert pages.Load(7) is True
    assert menu.returnvalue == 2 and menu.file.endswith("Save.007")
    assert pages.Delete(7) and not pages.Delete(7)
    assert pages.ListPage(1)[0][2] is None and pages.ListPage(1)[1][2] == "secondo"


def test_typing_a_name_reads_keys_tick_by_tick_and_restores_key_handling(menu):
    engine = menu.engine
    shown = []
    result = []
    t = stackless.tasklet(lambda: result.append(menu.pages.TypeName("", shown.append)))()
    stackless.schedule()
    assert menu.ProcessKeyEnabled is False and shown == ["_"]
    for ch in "Ok":
        engine.type_char(ch)
        stackless.schedule()
    engine.press_fkey(116)
    stackless.schedule()
    engine.type_char(13)
    stackless.schedule()
    assert result == ["Ok"] and not t.alive
    assert shown == ["_", "O_", "Ok_"]
    assert menu.ProcessKeyEnabled is True and engine.queue == []


def test_the_menu_is_never_saved(menu):
    assert menu.__getstate__() == {}
    assert os.path.basename(savegame.SlotPath("x", 120)) == "Save.120"
