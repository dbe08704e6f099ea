"""The game object's construction, its tasklet contexts, interaction and verb actions."""
import weakref

import pytest

import stackless
from Scripts.Engine.game import Game, ScriptSkip

from framework_support import KeyEngine, ManualClock, QuietGame, Recorder


def test_missing_class_attributes_are_warned_about_in_order(tmp_path, capsys):
    class Bare(Game):
        pass
    engine = KeyEngine(str(tmp_path))
    game = Bare(None, engine=engine, clock=ManualClock())
    out = [line for line in capsys.readouterr().out.splitlines() if line.startswith("WARNING")]
    assert out == [
        "WARNING: Game does not have a 'name' defined, using default 'Adventure'",
        "WARNING: 'optionsclass' not specified in 'Bare', using default parameters",
        "WARNING: 'inventory' not specified in 'Bare'",
        "WARNING: 'dialog' not specified in 'Bare'",
        "WARNING: 'fonts' not specified in 'Bare'",
        "WARNING: 'fadefile' was not specified in 'Bare', it will be impossible to use masked fades",
        "WARNING: 'default_shadow' not specified in 'Bare', option lowres shadow will show "
        "nothing",
        "WARNING: 'default_font' not specified in 'Bare'. Using the first available font",
        "WARNING: 'mouseclass' not specified in 'Bare', using default parameters",
    ]
    assert game.name == "Adventure"
    assert game.default_shadow is None and game.default_font is None
    assert game.inventory_parameters is None and game.dialogchoice is None
    assert game.options.values["music"] is True        # defaults: no options file yet
    assert game.options.path == str(tmp_path)


def test_fonts_are_loaded_and_the_first_is_the_default(tmp_path, capsys):
    engine = KeyEngine(str(tmp_path))

    class NoDefault(Game):
        name = "X"
        fonts = {"OGGETTI": "Data/FontObj.fnt", "PARLATO": "Data/FontSpeak.fnt"}
    game = NoDefault(None, engine=engine, clock=ManualClock())
    assert engine.calls[:2] == [("LoadFont", ("OGGETTI", "Data/FontObj.fnt")),
                                ("LoadFont", ("PARLATO", "Data/FontSpeak.fnt"))]
    assert game.default_font == "OGGETTI"


def test_initial_fields(tmp_path):
    music = object()
    game = QuietGame(music, engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    assert game.bMuse is music
    assert game.num_ticks_per_second == 10
    assert (game.keypressed, game.pause, game.pause_enabled, game.ProcessKeyEnabled) == \
        (0, False, True, True)
    assert game.all_tasklets == [] and game.saved_loc_and_pos == []
    assert game.interaction_tasklet.alive and not game.IsInteractionEnabled()
    assert stackless.getruncount() == 1         # constructed with interaction disabled


# --- contexts --------------------------------------------------------------------------

def looper(log, name):
    while True:
        log.append(name)
        stackless.schedule()


def test_save_and_restore_keep_the_order(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    log = []
    for name in "abc":
        stackless.tasklet(looper)(log, name)
    game.PushContext()
    assert stackless.getruncount() == 1 and len(game.all_tasklets) == 3
    stackless.schedule()
    assert log == []
    game.PopContext()
    assert game.all_tasklets == []
    stackless.schedule()
    assert log == ["a", "b", "c"]


def test_save_tasklets_only_from_the_main_tasklet(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    errors = []

    def inside():
        try:
            game.SaveTasklets()
        except AssertionError:
            errors.append("refused")
    stackless.tasklet(inside)()
    stackless.schedule()
    assert errors == ["refused"]


def test_two_games_keep_their_own_tasklets(tmp_path):
    """The menu and the playing game alternate; killing the playing game's context leaves
    the menu's tasklets untouched."""
    clock = ManualClock()
    log = []

    def stop_after(game, frames):
        def hook(engine, args):
            if len(engine.updates) % frames == 0:
                game.run = False
        return hook
    menu_engine = KeyEngine(str(tmp_path), clock=clock)
    menu = QuietGame(engine=menu_engine, clock=clock, bootfromexe=True)
    menu_engine.frame_hook = stop_after(menu, 3)
    stackless.tasklet(looper)(log, "menu")
    menu.main()
    play_engine = KeyEngine(str(tmp_path), clock=clock)
    play = QuietGame(engine=play_engine, clock=clock, bootfromexe=True)
    play_engine.frame_hook = stop_after(play, 3)
    stackless.tasklet(looper)(log, "play")
    del log[:]
    play.main()
    assert set(log) == {"play"}
    del log[:]
    menu.main()
    assert set(log) == {"menu"}
    play_tasklets = list(play.all_tasklets)
    play.KillContext()
    assert all(not t.alive for t in play_tasklets)
    assert all(t.alive for t in menu.all_tasklets)


# --- interaction and actions -----------------------------------------------------------

def test_enable_interaction_without_a_mouse_is_an_error(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    with pytest.raises(RuntimeError) as err:
        game.EnableInteraction()
    assert str(err.value) == ("EnableInteraction() cannot be called if a mouse was not loaded. "
                              "Please, check if you specified 'mousefile' correctly")
    assert not game.IsInteractionEnabled()


def test_start_without_a_start_script_enables_interaction(tmp_path):
    log = []
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    game.mouse = Recorder(log, "mouse")
    game.UpdateActiveItems = lambda: None
    game.start()
    assert game.IsInteractionEnabled()
    assert log[:3] == ["mouse.Show", "mouse.EnableInteraction", "mouse.ResetClickStatus"]
    game.DisableInteraction()
    assert not game.IsInteractionEnabled()
    assert log[-2:] == ["mouse.Hide", "mouse.DisableInteraction"]


class Character(object):
    def __init__(self):
        self.said = []
        self.doing_action = False

    def Say(self, text):
        self.said.append(text)

    def SayRandomRefuse(self):
        self.said.append("refuse")

    def SayRandomCannotReach(self):
        self.said.append("cannot reach")


class Door(object):
    name = "door"
    OnExamine = "A wooden door."

    def OnOpen(self):
        self.seen = (self.ch.said is not None, self.ch.doing_action)
        game_under_test.WaitFrameEnd()

    def OnKick(self):
        raise ScriptSkip()


game_under_test = None


@pytest.fixture
def action_game(tmp_path):
    global game_under_test
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=True)
    game.mouse = Recorder([], "mouse")
    game_under_test = game
    yield game
    game_under_test = None


@pytest.mark.parametrize("verb, said", [("Examine", ["A wooden door."]), ("Take", ["refuse"]),
                                        ("NotReached", ["cannot reach"])])
def test_execute_action_says_texts_and_refusals(action_game, verb, said, capsys):
    ch, door = Character(), Door()
    action_game.ExecuteAction(ch, verb, door)
    assert ch.said == said
    assert action_game.IsInteractionEnabled() and ch.doing_action is False
    if said[0] in ("refuse", "cannot reach"):
        assert "Action '%s' on 'door' has not been scripted" % verb in capsys.readouterr().out


def test_execute_action_runs_the_handler_with_the_character(action_game):
    ch, door = Character(), Door()
    t = stackless.tasklet(action_game.ExecuteAction)(ch, "Open", door)
    stackless.schedule()
    assert not action_game.IsInteractionEnabled() and ch.doing_action is True
    stackless.schedule()
    assert not t.alive
    assert door.seen == (True, True)
    assert not hasattr(door, "ch") and ch.doing_action is False
    assert action_game.IsInteractionEnabled() and action_game.collect is True
    action_game.DisableInteraction()


def test_a_skip_escaping_a_handler_is_an_error(action_game):
    ch = Character()
    with pytest.raises(RuntimeError) as err:
        action_game.ExecuteAction(ch, "Kick", Door())
    assert "A script has been skipped but the exception" in str(err.value)
    assert ch.doing_action is False
    action_game.DisableInteraction()


def test_global_items_and_dialogs(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    entered = []

    class Speaker(object):
        def Entering(self, loc):
            entered.append(loc)
    s = Speaker()
    game.RegisterGlobalItem(s)
    assert entered == [None] and game.all_global_items[0]() is s
    assert isinstance(game.all_global_items[0], weakref.ref)

    class Dialog(object):
        def __init__(self, game):
            self.game = game
    d = game.GetDialog(Dialog)
    assert game.GetDialog(Dialog) is d and d.game is game and game.all_dialogs == [d]


# --- the interaction tasklet and the active items -----------------------------------------

class Rect(object):
    def __init__(self, area):
        self.area = area

    def Area(self):
        return self.area


class Thing(object):
    def __init__(self, name, box):
        self.name, self.box = name, box

    def GetBox(self):
        return self.box


class Place(object):
    def __init__(self, items):
        self.items = items

    def Items(self):
        return self.items


def test_active_items_inventory_first_then_smallest_box(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    big, small, listed, flat = (Thing("big", Rect(900)), Thing("small", Rect(20)),
                                Thing("listed", [Rect(30), Rect(40)]), Thing("flat", Rect(0)))
    nobox = Thing("nobox", None)
    game.current_location = Place([big, nobox, listed, small, flat])

    class Inventory(object):
        show = enabled = True
        items = ["key", "rope"]

        def GetItems(self):     # the icons while the strip can be pointed at
            return list(self.items) if self.show and self.enabled else []
    game.main_character = Character()
    game.main_character.inventory = Inventory()
    game.UpdateActiveItems()
    assert game.GetActiveItems() == ["key", "rope", small, listed, big]
    Inventory.show = False
    game.UpdateActiveItems()
    assert game.GetActiveItems() == [small, listed, big]


class ClickMouse(object):
    """Presses queued per tick: (double, single, hovered item)."""

    def __init__(self, clicks):
        self.clicks = list(clicks)
        self.current = (False, False, None)
        self.log = []

    def next_tick(self):
        self.current = self.clicks.pop(0) if self.clicks else (False, False, None)

    def ButtonDoublePressed(self, n):
        self.next_tick()
        return self.current[0]

    def ButtonPressed(self, n):
        return self.current[1]

    def SelectedItem(self):
        return self.current[2]

    def CurVerb(self):
        return "Examine"

    def Reset(self):
        self.log.append("Reset")
        return False

    def GetPos(self):
        return (5, 6)

    def __getattr__(self, name):
        return lambda *args: self.log.append(name)


def test_interaction_tasklet_turns_clicks_into_actions(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=True)
    door = Thing("door", Rect(10))
    game.mouse = ClickMouse([(False, True, door), (False, False, None), (True, False, None)])
    actions = []
    callbacks = []

    class Hero(object):
        def DoAction(self, verb, target, double):
            actions.append((verb, target, double))
    game.main_character = Hero()
    game.InteractionCallback = lambda single, double: callbacks.append((single, double))
    game.EnableInteraction()
    for _ in range(3):
        stackless.schedule()
    game.DisableInteraction()
    assert actions == [("Examine", door, False), (None, (5, 6), True)]
    assert callbacks == [(True, False), (False, False), (False, True)]
    assert "Reset" in game.mouse.log


# --- movies ----------------------------------------------------------------------------

class MovieEngine(KeyEngine):
    def __init__(self, docpath, clock, log):
        KeyEngine.__init__(self, docpath, log)
        self.movie_clock = clock

    def PlayMovie(self, path):
        self.log.append("engine.PlayMovie(%s)" % path)
        self.movie_clock.advance(30.0)          # the movie plays for half a minute
        return 1


def test_movie_pauses_music_sounds_and_game_time(tmp_path):
    log = []
    clock = ManualClock()
    game = QuietGame(engine=MovieEngine(str(tmp_path), clock, log), clock=clock)
    game.bMuse = Recorder(log, "music")

    class Place(object):
        def SetObjectSoundPause(self, flag):
            log.append("location.SetObjectSoundPause(%d)" % flag)

    class Black(object):
        def Kill(self):
            log.append("black.Kill")
    game.current_location = Place()
    game.BlackScreen = lambda: log.append("BlackScreen") or Black()
    result = []
    t = stackless.tasklet(lambda: result.append(game.PlayMovie("intro")))()
    while t.alive:
        stackless.schedule()
    assert result == [1]
    assert log == ["music.MovieBegin", "location.SetObjectSoundPause(1)", "BlackScreen",
                   "engine.PlayMovie(movies\\intro.wmv)", "black.Kill", "music.MovieEnd",
                   "location.SetObjectSoundPause(0)"]
    assert game.timer.Read() == 0.0 and game.timer.pausecount == 0


def test_missing_movie_with_the_real_engine(engine_window, tmp_path):
    """The engine reports the missing file in its boxes and still returns 1; the game's
    clock is back to running afterwards."""
    clock = ManualClock()
    game = QuietGame(engine=engine_window, clock=clock, bootfromexe=True)
    assert game.PlayMovie("no_such_movie") == 1
    assert game.timer.pausecount == 0
