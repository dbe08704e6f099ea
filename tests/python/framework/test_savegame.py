"""Save games: the slot file, round trips that keep identity and engine-free state, the restore
order, pending timers, and every way a save can fail to be written or read without harming
the slot on disk or the running game."""
import errno
import gzip
import importlib.util
import os
import pickle
import struct
import types
import sys
import weakref

import pytest

import stackless
from Scripts.Engine import game as gamemodule
from Scripts.Engine import savegame
from Scripts.Engine.Options import Options
from Scripts.Engine.translation import Translation

from framework_support import ManualClock

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
THUMB = bytes((i * 7) % 256 for i in range(savegame.THUMB_SIZE))


def _hostile():
    path = os.path.join(ROOT, "tests", "python", "runtime", "test_safe_pickle.py")
    spec = importlib.util.spec_from_file_location("safe_pickle_cases", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.HOSTILE


HOSTILE = _hostile()


def new_game(tmp_path, content, cls=None):
    engine = content.Engine(str(tmp_path))
    return (cls or content.PlayGame)(engine=engine, clock=ManualClock())


def populate(game, content):
    """A game in the middle of play: an inventory, a dialog reached from two places, a stacked
    location, edited collision maps, a global item, a visited list and a thumbnail."""
    hero, doris = content.Hero(game), content.Doris(game)
    game.main_character = hero
    hero.inventory = game.CreateInventory()
    for obj in (content.Key, content.Rope, content.Rope, content.Hook):
        hero.inventory.Add(obj, hero)
    hero.inventory.items[0].curanim = "Shiny"
    dialog = game.GetDialog(content.DialogDoris)
    dialog.SetCondition("greeted")
    dialog.disabled_sentences.append(content.DialogDoris.Main[1].crc)
    dialog.AddCharacter(doris)
    doris.dialog = dialog
    kitchen, cellar = content.Room(game, "Kitchen"), content.Room(game, "Cellar")
    kitchen.people = [doris]
    kitchen.cmaps[1] = b"edited floor 1"
    cellar.cmaps[0] = b"edited floor 0"
    game.all_locations = [kitchen, cellar]
    game.current_location = kitchen
    game.saved_loc_and_pos = [{"loc": cellar, "main_ch": hero, "curpos": (3, 4), "view": "v2"}]
    game.lamp = content.Lamp(game)
    game.all_global_items.append(weakref.ref(game.lamp))
    game.locazioni_esplorate = ["Cellar", "Kitchen"]
    game.thumb = THUMB
    game.log.clear()
    return hero, doris, dialog, kitchen, cellar


def load(path, **kwargs):
    kwargs.setdefault("engine", sys.modules["playcontent"].Engine(os.path.dirname(path)))
    kwargs.setdefault("clock", ManualClock(5000.0))
    return gamemodule.Load(path, **kwargs)


def queue():
    main, out, t = stackless.getmain(), [], stackless.getmain().next
    while t is not main:
        out.append(t)
        t = t.next
    return out


# -- the file --------------------------------------------------------------------------------

def test_slot_file_layout(tmp_path, content):
    game = new_game(tmp_path, content)
    path = str(tmp_path / "Save.001")
    assert game.Save(path, "Kitchen scene") is True
    data = open(path, "rb").read()
    assert data[:4] == b"SAV1"
    assert data[4:6] == b"\x1f\x8b" and data[7] == 0       # gzip, no stored file name
    body = gzip.decompress(data[4:])
    assert struct.unpack("<H", body[:2]) == (13,) and body[2:15] == b"Kitchen scene"
    assert struct.unpack("<I", body[15:19]) == (0,)         # no thumbnail
    assert body[19:20] == b"(" or body[19:20] == b"c"       # protocol 1: no PROTO opcode
    assert gamemodule.ReadSlotNameThumb(path) == ("Kitchen scene", None)


@pytest.mark.parametrize("page, index, name", [(0, 0, "Save.001"), (1, 0, "Save.007"),
                                               (19, 5, "Save.120")])
def test_slot_numbers(page, index, name):
    assert savegame.SlotFileName(savegame.SlotNumber(page, index)) == name


@pytest.mark.parametrize("bad", [(20, 0), (0, 6), (-1, 0)])
def test_slots_outside_the_pages_do_not_exist(bad):
    with pytest.raises(ValueError):
        savegame.SlotNumber(*bad)


# -- round trips -------------------------------------------------------------------------------

def test_round_trip_keeps_identity_state_and_the_thumbnail(tmp_path, content):
    game = new_game(tmp_path, content)
    populate(game, content)
    path = str(tmp_path / "Save.002")
    assert game.Save(path, "Mid game")
    assert gamemodule.ReadSlotNameThumb(path) == ("Mid game", THUMB)
    options, translation = Options(str(tmp_path)), Translation(None)
    before = queue()
    loaded = load(path, options=options, translation=translation)

    assert type(loaded) is content.PlayGame and loaded is not game
    kitchen, cellar = loaded.all_locations
    assert loaded.current_location is kitchen
    assert loaded.saved_loc_and_pos[0]["loc"] is cellar
    assert loaded.saved_loc_and_pos[0]["main_ch"] is loaded.main_character
    doris = kitchen.people[0]
    assert doris.dialog is loaded.all_dialogs[0]
    assert doris.dialog.game is loaded and doris.game is loaded
    assert doris.dialog.conditions == ["greeted"]
    assert doris.dialog.disabled_sentences == [content.DialogDoris.Main[1].crc]
    assert doris.dialog.characters == []            # characters register again on entry
    assert kitchen.cmaps == {0: b"floor0", 1: b"edited floor 1"}
    assert cellar.cmaps == {0: b"edited floor 0", 1: b"floor1"}
    inventory = loaded.main_character.inventory
    assert [type(i).__name__ for i in inventory.items] == ["Key", "Rope", "Hook"]
    assert inventory.items[1].length == 3 and inventory.items[0].curanim == "Shiny"
    assert inventory.game is loaded and inventory.items[0].inventory is inventory
    assert inventory.gotobject is None and inventory.gotobjectthread is None
    assert loaded.locazioni_esplorate == ["Cellar", "Kitchen"]
    assert loaded.VisitatoLocazione("Cellar") and not loaded.VisitatoLocazione("Attic")
    # Program things are the program's; this run's things are new.
    assert loaded.options is options and loaded.translation is translation
    assert isinstance(loaded.mouse, content.Mouse) and loaded.mouse.game is loaded
    assert "thumb" not in loaded.__dict__ and loaded.bMuse is None and loaded.fade is None
    # Global items are weak references again, to the loaded objects.
    assert [r() for r in loaded.all_global_items] == [loaded.lamp]
    # The interaction tasklet waits for the game's first PopContext; the queue is as it was.
    assert loaded.interaction_tasklet in loaded.all_tasklets
    assert loaded.interaction_tasklet.alive and queue() == before


def test_restore_reloads_the_current_then_the_stacked_locations_and_leaves_these_exited(
        tmp_path, content):
    game = new_game(tmp_path, content)
    populate(game, content)
    path = str(tmp_path / "Save.003")
    assert game.Save(path, "stack")
    loaded = load(path)
    assert loaded.log == ["Kitchen.RebuildEngineObjects current=Kitchen",
                          "Cellar.RebuildEngineObjects current=Cellar",
                          "Cellar.Exiting(False)",
                          "Lamp.Entering"]
    kitchen, cellar = loaded.all_locations
    assert kitchen.entered is True and cellar.entered == "partial"


def test_game_time_goes_on_from_the_saved_reading(tmp_path, content):
    clock = ManualClock(100.0)
    game = content.PlayGame(engine=content.Engine(str(tmp_path)), clock=clock)
    clock.advance(42.5)
    game.timer.PauseBegin()         # a pause open at save time does not freeze the loaded game
    path = str(tmp_path / "Save.004")
    assert game.Save(path, "t")
    later = ManualClock(9000.0)
    loaded = load(path, clock=later)
    assert loaded.timer.Read() == pytest.approx(42.5)
    later.advance(1.0)
    assert loaded.timer.Read() == pytest.approx(43.5)


def test_a_pending_timer_fires_right_after_loading(tmp_path, content):
    game = new_game(tmp_path, content)
    game.StartTimer("postman", 30, "PostmanLeaves")
    game.StartTimer("gone", 30, "PostmanLeaves")
    game.ResetTimer("gone")
    path = str(tmp_path / "Save.005")
    assert game.Save(path, "timers")
    for t in queue():
        t.kill()
    loaded = load(path)
    assert loaded.IsTimerRunning("postman") and not loaded.IsTimerRunning("gone")
    loaded.RestoreTasklets()          # what the game's first PopContext does
    for _ in range(3):
        stackless.schedule()
    assert loaded.log == ["postman left"]
    assert not loaded.IsTimerRunning("postman")


def test_a_save_can_only_ask_for_the_games_timer_actions(tmp_path, capsys, content,
                                                        monkeypatch):
    game = new_game(tmp_path, content)
    with pytest.raises(RuntimeError, match="'EndGame' is not one of the game's timer_actions"):
        game.StartTimer("end", 1, "EndGame")
    game.StartTimer("postman", 30, "PostmanLeaves")
    path = str(tmp_path / "Save.008")
    # A file that names another method of the game: as if edited by hand.
    monkeypatch.setattr(content.PlayGame, "timer_actions", ("PostmanLeaves", "EndGame"))
    game.game_timers["postman"] = ("EndGame", game.game_timers["postman"][1])
    assert game.Save(path, "edited")
    monkeypatch.undo()
    for t in queue():
        t.kill()
    assert load(path) is None
    assert "unknown timer action 'EndGame'" in capsys.readouterr().out


# -- saving that fails -------------------------------------------------------------------------

def _no_temp_files(folder):
    return [n for n in os.listdir(folder) if n.endswith(".tmp")]


@pytest.mark.parametrize("fault", ["disk full", "read-only folder", "no such folder"])
def test_a_failed_save_keeps_the_old_slot(tmp_path, content, monkeypatch, capsys, fault):
    game = new_game(tmp_path, content)
    path = str(tmp_path / "Save.006")
    assert game.Save(path, "old")
    old = open(path, "rb").read()
    game.locazioni_esplorate.append("Attic")
    if fault == "disk full":
        def full(fd):
            raise OSError(errno.ENOSPC, "No space left on device")
        monkeypatch.setattr(os, "fsync", full)
    elif fault == "read-only folder":
        def denied(*args, **kwargs):
            raise PermissionError(errno.EACCES, "Permission denied")
        monkeypatch.setattr(savegame.tempfile, "mkstemp", denied)
    else:
        path = str(tmp_path / "gone" / "Save.006")
    assert game.Save(path, "new") is False
    assert "WARNING: The game could not be saved" in capsys.readouterr().out
    assert open(str(tmp_path / "Save.006"), "rb").read() == old
    assert _no_temp_files(str(tmp_path)) == []


@pytest.mark.parametrize("what, text", [
    ("function", "cannot be saved"),
    ("unregistered class", "could not be loaded again"),
    ("thumbnail of another size", "thumbnail"),
    ("name outside the code page", "slot name"),
])
def test_a_state_the_loader_would_refuse_is_not_saved(tmp_path, content, capsys, what, text):
    game = new_game(tmp_path, content)
    path = str(tmp_path / "Save.007")
    assert game.Save(path, "old")
    old = open(path, "rb").read()
    name = "new"
    if what == "function":
        game.callback = lambda: None
    elif what == "unregistered class":
        game.stranger = content.Stranger()
    elif what == "thumbnail of another size":
        game.thumb = b"\x00" * 300
    else:
        name = "snow \u2603"
    assert game.Save(path, name) is False
    assert text in capsys.readouterr().out
    assert open(path, "rb").read() == old


# -- loading that fails ------------------------------------------------------------------------

def _pack(body, magic=b"SAV1"):
    return magic + gzip.compress(body)


def _header(name=b"slot", thumb=b""):
    return struct.pack("<H", len(name)) + name + struct.pack("<I", len(thumb)) + thumb


@pytest.fixture
def running(tmp_path, content):
    """A running game whose state must not change whatever a load does."""
    game = new_game(tmp_path, content)
    populate(game, content)
    snapshot = dict(game.__dict__)
    yield game
    assert dict(game.__dict__) == snapshot
    assert all(game.__dict__[k] is v for k, v in snapshot.items())


def _refused(path, capsys, running, gameclass=None):
    before = queue()
    assert load(path, gameclass=gameclass) is None
    out = capsys.readouterr().out
    assert "EXCEPTION WHILE LOADING: Invalid savegame" in out
    assert queue() == before
    return out


@pytest.mark.parametrize("name", sorted(HOSTILE))
def test_hostile_pickles_as_saves_are_refused(tmp_path, capsys, running, name):
    path = str(tmp_path / "Save.010")
    open(path, "wb").write(_pack(_header() + HOSTILE[name]))
    _refused(path, capsys, running)
    assert savegame.ReadSlotNameThumb(path) == ("slot", None)


class RunsCode(object):
    def __reduce__(self):
        return (os.system, ("touch pwned",))


def _timer(state):
    return b"ccopy_reg\n_reconstructor\n(cScripts.Engine.game\nTimer\nc__builtin__\nobject\nNtR" \
        + pickle.dumps(state, 1)[:-1] + b"b."


CRAFTED = {
    "timer reading nan": _timer({"reading": float("nan")}),
    "timer reading text": _timer({"reading": "soon"}),
    "timer without reading": _timer({}),
    "os.system": pickle.dumps(RunsCode(), 1),
    "call the game class": b"cScripts.PlayTestContent\nPlayGame\n)R.",
    "call the timer": b"cScripts.Engine.game\nTimer\n(K\x01tR.",
    "eval": b"c__builtin__\neval\n(X\x06\x00\x00\x00print1tR.",
    "not a game": pickle.dumps({"all_locations": []}, 1),
}


@pytest.mark.parametrize("name", sorted(CRAFTED))
def test_crafted_saves_that_would_run_code_or_call_a_class_are_refused(
        tmp_path, capsys, running, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    path = str(tmp_path / "Save.011")
    open(path, "wb").write(_pack(_header() + CRAFTED[name]))
    _refused(path, capsys, running)
    assert not (tmp_path / "pwned").exists()


def _valid_save(tmp_path, content):
    game = new_game(tmp_path, content)
    populate(game, content)
    path = str(tmp_path / "Save.012")
    assert game.Save(path, "valid")
    for t in queue():
        t.kill()
    return open(path, "rb").read()


def test_truncated_and_damaged_saves_are_refused(tmp_path, capsys, content, running):
    data = _valid_save(tmp_path, content)
    path = str(tmp_path / "Save.013")
    cases = [data[:n] for n in (0, 3, 4, 10, 30, len(data) // 2, len(data) - 1)]
    for at in (2, 15, len(data) // 3, len(data) - 6):
        flipped = bytearray(data)
        flipped[at] ^= 0x55
        cases.append(bytes(flipped))
    cases.append(data + b"junk after the gzip stream")
    for case in cases:
        open(path, "wb").write(case)
        _refused(path, capsys, running)
        name, thumb = savegame.ReadSlotNameThumb(path)     # never raises
        assert name in (None, "valid")


@pytest.mark.parametrize("body, text", [
    (_header(thumb=b"\x00" * 5) + pickle.dumps(None, 1), "thumbnail length 5"),
    (_header(thumb=b"\x00" * (savegame.THUMB_SIZE + 3)) + b".", "thumbnail length"),
    (struct.pack("<H", 40) + b"short", "truncated"),
])
def test_header_faults(tmp_path, capsys, running, body, text):
    path = str(tmp_path / "Save.014")
    open(path, "wb").write(_pack(body))
    assert text in _refused(path, capsys, running)
    assert savegame.ReadSlotNameThumb(path) == (None, None)


def test_decompressed_size_is_capped(tmp_path, capsys, content, running, monkeypatch):
    data = _valid_save(tmp_path, content)
    path = str(tmp_path / "Save.015")
    open(path, "wb").write(data)
    monkeypatch.setattr(savegame, "MAX_DECOMPRESSED", 2000)
    assert "decompresses to more than" in _refused(path, capsys, running)


def test_a_newer_format_or_another_game_is_refused_with_a_clear_message(
        tmp_path, capsys, content, running, monkeypatch):
    path = str(tmp_path / "Save.016")
    open(path, "wb").write(b"SAV2" + gzip.compress(_header()))
    assert "newer version of the game (format 2)" in _refused(path, capsys, running)
    assert savegame.ReadSlotNameThumb(path) == (None, None)

    other = new_game(tmp_path, content, content.OtherGame)
    monkeypatch.setattr(savegame, "FORMAT", savegame.FORMAT + 1)
    assert other.Save(path, "future")
    monkeypatch.undo()
    assert "newer version of the game (state format" in _refused(path, capsys, running)

    assert other.Save(path, "other")
    for t in queue():
        t.kill()
    out = _refused(path, capsys, running, gameclass=content.PlayGame)
    assert "belongs to another game (Scripts.PlayTestContent.OtherGame)" in out


def test_a_failing_restore_kills_what_it_started(tmp_path, capsys, content, running,
                                                 monkeypatch):
    data = _valid_save(tmp_path, content)
    path = str(tmp_path / "Save.017")
    open(path, "wb").write(data)
    made = []
    real = content.PlayGame.NewInteractionTasklet

    def recording(self):
        made.append(real(self))
        return made[-1]

    def broken(self):
        raise RuntimeError("the cellar's graphics are missing")
    monkeypatch.setattr(content.PlayGame, "NewInteractionTasklet", recording)
    monkeypatch.setattr(content.Room, "RebuildEngineObjects", broken)
    out = _refused(path, capsys, running)
    assert "the cellar's graphics are missing" in out
    assert made and not any(t.alive for t in made)


def test_missing_file(tmp_path, capsys, running):
    _refused(str(tmp_path / "Save.099"), capsys, running)
    assert savegame.ReadSlotNameThumb(str(tmp_path / "Save.099")) == (None, None)


def test_mutated_saves_load_or_are_refused_without_any_other_error(tmp_path, content):
    """Bytes changed inside the compressed stream (so the gzip check passes) reach the header
    reader and the unpickler: every result is a game or a refusal."""
    import random
    data = _valid_save(tmp_path, content)
    body = gzip.decompress(data[4:])
    path = str(tmp_path / "Save.018")
    rng = random.Random(1952)
    outcomes = set()
    for _ in range(150):
        mutated = bytearray(body)
        for _ in range(rng.randint(1, 4)):
            mutated[rng.randrange(len(mutated))] = rng.randrange(256)
        open(path, "wb").write(b"SAV1" + gzip.compress(bytes(mutated)))
        try:
            savegame.ReadObject(path)
            outcomes.add("read")
        except savegame.SaveGameError:
            outcomes.add("refused")
        savegame.ReadSlotNameThumb(path)
        for t in queue():
            t.kill()
    assert "refused" in outcomes


# -- well-formed saves with values the framework cannot work with ---------------------------

def _state(**changes):
    """A change of the saved game's state dictionary; `None` as a value removes the key."""
    def change(d, content):
        for key, value in changes.items():
            if value is _REMOVE:
                d.pop(key)
            else:
                d[key] = value(content) if callable(value) and not isinstance(value, type) \
                    else value
    return change


_REMOVE = object()


def _object(get, key, value):
    """A change of an object the game reaches (its dictionary, so methods can be shadowed)."""
    def change(d, content):
        get(d).__dict__[key] = value(content) if isinstance(value, types.FunctionType) else value
    return change


def _hero(d):
    return d["main_character"]


def _first_box_start(d):
    return d["main_character"].inventory.items[0].box.start


BAD_VALUES = {
    # case: (change of the saved state, the reason in the log)
    "no ticks per second": (_state(num_ticks_per_second=0),
                            "PlayGame.num_ticks_per_second is 0, outside 1 to 1000"),
    "ticks per second as text": (_state(num_ticks_per_second="10"),
                                 "num_ticks_per_second is '10', not a whole number"),
    "ticks per second as a fraction": (_state(num_ticks_per_second=2.5),
                                       "num_ticks_per_second is 2.5, not a whole number"),
    "huge tick rate": (_state(num_ticks_per_second=10 ** 9), "outside 1 to 1000"),
    "no timer": (_state(timer=_REMOVE), "PlayGame.timer is missing"),
    "timer is a number": (_state(timer=5), "PlayGame.timer is 5, not a Timer"),
    "location list is a number": (_state(all_locations=7), "all_locations is 7, not a list"),
    "location list holds None": (_state(all_locations=[None]),
                                 "all_locations [0] is None, not an object of the game"),
    "current location is a name": (_state(current_location="Kitchen"),
                                   "current_location is 'Kitchen', not an object of the game"),
    "global items is a dict": (_state(all_global_items={}), "all_global_items is {}, not a list"),
    "location stack names a number": (_state(saved_loc_and_pos=[{"loc": 3}]),
                                      "saved_loc_and_pos [0] names 3 as its location"),
    "location stack holds text": (_state(saved_loc_and_pos=["Cellar"]),
                                  "not a location record"),
    "pause flag is text": (_state(pause="yes"), "PlayGame.pause is 'yes', not true or false"),
    "state format is text": (_state(SAVESTATE_format="1"), "SAVESTATE_format is '1'"),
    "mouse class is an item class": (_state(SAVESTATE_mouse_class=lambda c: c.Key),
                                     "SAVESTATE_mouse_class is <class"),
    "mouse class is a number": (_state(SAVESTATE_mouse_class=3), "not a mouse class"),
    # A class where the class has a method: the restore would call it.
    "class over NewInteractionTasklet": (_state(NewInteractionTasklet=lambda c: c.Key),
                                         "PlayGame.NewInteractionTasklet replaces a method"),
    "class over OnGameLoaded": (_state(OnGameLoaded=lambda c: c.Rope),
                                "PlayGame.OnGameLoaded replaces a method"),
    "number over a method": (_state(EnableInteraction=1),
                             "PlayGame.EnableInteraction replaces a method"),
    "class over a property": (_state(engine=lambda c: c.Key), "PlayGame.engine replaces a method"),
    "class over the hero's Say": (_object(_hero, "Say", lambda c: c.Key),
                                  "Hero.Say replaces a method"),
    "class in a field the class lacks": (_state(lamp_factory=lambda c: c.Key),
                                         "PlayGame.lamp_factory holds the class Key where the "
                                         "class has none"),
    "class hidden in a list": (_object(_hero, "pockets", lambda c: [1, [c.Hook]]),
                               "Hero.pockets holds the class Hook"),
    "attribute named by a number": (_object(_hero, 5, "five"), "attribute name is not a str"),
    "point with nan": (_object(_first_box_start, "value", (float("nan"), 0)),
                       "Vector2D.value is (nan, 0), not a point of 2 numbers"),
    "inventory scrolled before its start": (
        _object(lambda d: d["main_character"].inventory, "firstpos", -3),
        "Inventory.firstpos is -3, outside 0 to"),
}


@pytest.mark.parametrize("name", sorted(BAD_VALUES))
def test_saves_with_values_the_framework_cannot_use_are_refused_before_any_restore(
        tmp_path, capsys, content, running, monkeypatch, name):
    """The running game is not touched (the `running` fixture), nothing of the save is
    rebuilt or called, and the log says why."""
    change, reason = BAD_VALUES[name]
    game = new_game(tmp_path, content)
    populate(game, content)
    real_state = content.PlayGame.SavedState

    def changed_state(g, state):
        d = real_state(g, state)
        change(d, content)
        return d
    monkeypatch.setattr(content.PlayGame, "SavedState", changed_state)
    path = str(tmp_path / "Save.020")
    assert game.Save(path, "bad value")
    monkeypatch.undo()
    for t in queue():
        t.kill()
    called = []
    for cls in (content.Key, content.Rope, content.Hook):
        monkeypatch.setattr(cls, "__init__", lambda self, *a, **k: called.append(self))
    restored = []
    monkeypatch.setattr(content.PlayGame, "RebuildEngineObjects",
                        lambda *a, **k: restored.append(a))
    out = _refused(path, capsys, running)
    assert "Invalid savegame (SaveGameError: " in out
    assert reason in out
    assert called == [] and restored == []


def test_the_frameworks_own_marks_over_methods_are_accepted_and_nothing_else():
    """A game's `run` is the frame loop's flag on the instance and the start script on the
    class: a saved true/false there is accepted; a class or a number is not, and no other
    object's method may be covered by a flag."""
    from Scripts.Engine import savecheck
    from Scripts.Engine.game import Game

    class StoryGame(Game):
        def run(self):
            pass

    class Walker(object):
        def run(self):
            pass

        def OnInit(self):
            pass

    def check(cls, value, key="run"):
        obj = object.__new__(cls)
        obj.__dict__[key] = value
        try:
            savecheck._CheckAttributes(obj)
        except savecheck.SaveGameError as e:
            return str(e)
        return "accepted"

    assert check(StoryGame, True) == "accepted"
    assert check(StoryGame, False) == "accepted"
    assert check(StoryGame, 1) == "StoryGame.run replaces a method of the class"
    assert check(StoryGame, Walker) == "StoryGame.run replaces a method of the class"
    assert check(Walker, True) == "Walker.run replaces a method of the class"
    # OnInit cleared after its one call is saved as None; anything else there is refused.
    assert check(Walker, None, "OnInit") == "accepted"
    assert check(Walker, None) == "Walker.run replaces a method of the class"
    assert check(Walker, Walker, "OnInit") == "Walker.OnInit replaces a method of the class"
