"""The pause screen and the key table.  The pause ends on the letter p typed in either case,
never on an F-key whose code is the same byte (F1 is 112, the code of "p")."""
import pytest

import stackless
from Scripts.Engine.game import QuitGameException, Game

from framework_support import KeyEngine, ManualClock, QuietGame, Recorder, SDLInput


class Dub(object):
    def __init__(self, log, name, finished=False):
        self.log, self.name, self.finished = log, name, finished

    def IsFinished(self):
        return self.finished

    def Pause(self, flag):
        self.log.append("%s.Pause(%s)" % (self.name, flag))


class Location(object):
    def __init__(self, log):
        self.log = log

    def SetObjectSoundPause(self, flag):
        self.log.append("location.SetObjectSoundPause(%d)" % flag)

    def Update(self, dt):
        pass


def pause_game(tmp_path, keys_by_frame, log):
    """A game whose engine stand-in types `keys_by_frame[n]` before the n-th pause frame
    (a list of characters or ("F", vk) for F-keys)."""
    clock = ManualClock()

    def frame_hook(engine, args):
        for key in keys_by_frame.get(len(engine.updates), ()):
            if isinstance(key, tuple):
                engine.press_fkey(key[1])
            else:
                engine.type_char(key)
    engine = KeyEngine(str(tmp_path), log, frame_hook=frame_hook, clock=clock, step=1.0)
    game = QuietGame(engine=engine, clock=clock, bootfromexe=True)
    game.bMuse = Recorder(log, "music")
    game.current_location = Location(log)
    game.all_dubs = [Dub(log, "voice"), Dub(log, "done", finished=True)]
    return game, engine


@pytest.mark.parametrize("keys, frames", [
    ({1: ["P"]}, 1),                                # capital P ends it
    ({1: ["p"]}, 1),
    ({1: [("F", 112)], 3: ["x"], 5: ["p"]}, 5),     # F1 (code of "p") and other keys do not
    ({2: [("F", 80)], 4: ["P"]}, 4),                # nor an F-key code equal to "P"
])
def test_pause_ends_on_p_but_not_on_an_f_key(tmp_path, keys, frames):
    log = []
    game, engine = pause_game(tmp_path, keys, log)
    game.Pause()
    assert len(engine.updates) == frames
    assert all(args == (True,) for args in engine.updates)      # the last picture again
    assert engine.queue == []


def test_pause_freezes_the_clock_and_sounds_and_restores_them(tmp_path):
    log = []
    game, engine = pause_game(tmp_path, {3: ["p"]}, log)
    before = game.timer.Read()
    seen = []
    engine.frame_hook_inner = engine.frame_hook

    def hook(engine, args):
        engine.frame_hook_inner(engine, args)
        seen.append(game.timer.Read())
    engine.frame_hook = hook
    game.Pause()
    assert seen == [before] * 3                     # three seconds pass, no game time
    assert game.timer.Read() == before and game.timer.pausecount == 0
    assert [e for e in log if not e.startswith("engine.Update")] == [
        "location.SetObjectSoundPause(1)", "voice.Pause(True)",
        "music.OnMusicPause", "music.PauseSfx",
        "voice.Pause(False)", "music.OnMusicUnPause", "music.UnPauseSfx",
        "location.SetObjectSoundPause(0)", "engine.ClearKeyPressed"]
    assert game.keypressed == 0


def test_closing_the_window_during_the_pause_quits_and_restores(tmp_path):
    log = []
    game, engine = pause_game(tmp_path, {}, log)
    engine.frame_hook = lambda engine, args: len(engine.updates) < 2
    with pytest.raises(QuitGameException):
        game.Pause()
    assert game.timer.pausecount == 0
    assert "music.UnPauseSfx" in log and "location.SetObjectSoundPause(0)" in log


def test_p_in_the_frame_loop_pauses_at_the_end_of_the_next_frame(tmp_path):
    log = []
    # Update 1: "p" typed (read by ProcessKeys); update 2 is the pause's; "p" again ends it.
    game, engine = pause_game(tmp_path, {1: ["p"], 2: ["p"]}, log)
    stops = []

    def stopper():
        while len(engine.updates) < 4:
            game.WaitFrameEnd()
        game.run = False
    stackless.tasklet(stopper)()
    game.main()
    assert engine.updates[:3] == [(), (True,), ()]
    assert game.pause is False and stops == []


# --- key table -------------------------------------------------------------------------

class Console(object):
    def __init__(self, shown):
        self.shown = shown
        self.toggles = []

    def IsShow(self):
        return self.shown

    def TakesKeys(self):
        return self.shown

    def Show(self):
        self.toggles.append("Show")

    def Hide(self):
        self.toggles.append("Hide")


def press(game, engine, key):
    if isinstance(key, tuple):
        engine.press_fkey(key[1])
    else:
        engine.type_char(key)
    game.ProcessKeys()


@pytest.mark.parametrize("key, effect", [
    ("p", "pause"), ("P", "pause"), (("F", 112), None),
    ("f", "fps"), ("F", "fps"), (("F", 102), None),
    (("F", 116), "SwitchFullScreen"), ("t", None),       # "t" is 116 typed, not F5
    (("F", 122), "SaveScreenShot"), ("z", None),
    ("\\", "console"),
])
def test_key_table(tmp_path, key, effect):
    engine = KeyEngine(str(tmp_path))
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=False)
    game.fps = Recorder([], "fps")
    game.console = Console(shown=False)
    del engine.calls[:]         # what the constructor made (the console's pictures)
    press(game, engine, key)
    seen = []
    if game.pause:
        seen.append("pause")
    if game.fps.calls:
        seen.append("fps")
    # Lines for the engine's log are no effect of a key.
    calls = [(name, args) for name, args in engine.calls if name != "DebugOutput"]
    seen += [name for name, _ in calls]
    if game.console.toggles:
        seen.append("console")
    assert seen == ([effect] if effect else [])
    assert engine.queue == []                       # the key is consumed
    if effect == "SaveScreenShot":
        assert calls == [("SaveScreenShot", (str(tmp_path),))]


@pytest.mark.parametrize("frozen, console_shown, quits", [
    (False, None, True), (False, False, True), (False, True, False), (True, None, False)])
def test_quit_key_only_in_development_mode_with_the_console_hidden(tmp_path, frozen,
                                                                   console_shown, quits):
    engine = KeyEngine(str(tmp_path))
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=frozen)
    game.console = None if console_shown is None else Console(console_shown)
    engine.type_char("q")
    if quits:
        with pytest.raises(QuitGameException):
            game.ProcessKeys()
    else:
        game.ProcessKeys()


def test_pause_key_toggles_only_when_enabled(tmp_path):
    engine = KeyEngine(str(tmp_path))
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    press(game, engine, "p")
    press(game, engine, "p")
    assert game.pause is False
    game.DisablePause()
    press(game, engine, "p")
    assert game.pause is False
    game.EnablePause()
    press(game, engine, "p")
    assert game.pause is True


def test_disabled_key_processing_leaves_the_key_queued(tmp_path):
    engine = KeyEngine(str(tmp_path))
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    game.ProcessKeyEnabled = False
    engine.type_char("p")
    game.ProcessKeys()
    assert engine.queue == [ord("p")] and game.pause is False


def test_the_console_gets_characters_but_no_function_keys(tmp_path):
    engine = KeyEngine(str(tmp_path))
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    engine.type_char("t")
    game.ProcessKeys()
    assert game.console_key == ord("t")
    engine.press_fkey(116)              # F5 has the code of "t"
    game.ProcessKeys()
    assert game.console_key == 0 and game.keypressed == 116
    game.ProcessKeys()                  # nothing typed: nothing for the console
    assert game.console_key == 0
    engine.type_char("x")
    game.ProcessKeyEnabled = False
    game.ProcessKeys()
    assert game.console_key == 0


def test_subclass_tables_extend_the_base_table(tmp_path):
    hits = []

    class MyGame(QuietGame):
        key_actions = dict(Game.key_actions)
        key_actions[(113, 1)] = lambda game: hits.append("F2")
    engine = KeyEngine(str(tmp_path))
    game = MyGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    press(game, engine, ("F", 113))
    press(game, engine, "p")
    assert hits == ["F2"] and game.pause is True
    assert game.GetKey() == ord("p")


# --- with the real engine: keys typed through SDL's event queue ---------------------------

@pytest.mark.parametrize("script, frames", [
    ({1: [("text", "P")]}, 1),
    ({1: [("fkey", 0)], 3: [("text", "p")]}, 3),       # F1 pressed first: pause goes on
    ({2: [("fkey", 0)], 3: [("fkey", 4)], 5: [("text", "x"), ("text", "P")]}, 6),
])
def test_pause_with_the_real_key_queue(engine_window, tmp_path, script, frames):
    engine = SDLInput(engine_window, script)
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    game.Pause()
    assert len(engine.updates) == frames
    assert set(engine.updates) == {(True,)}
    assert engine_window.KeyPressed() == 0


def test_frame_loop_with_the_real_engine(engine_window, tmp_path):
    """Typed "p" pauses the running loop; F1 does not end the pause, "P" does; the game clock
    stands still meanwhile."""
    clock = ManualClock()

    class Ticking(SDLInput):
        def Update(self, *args):
            clock.advance(0.25)             # real time passes in every frame, paused or not
            return SDLInput.Update(self, *args)
    engine = Ticking(engine_window, {2: [("text", "p")], 3: [("fkey", 0)],
                                     5: [("text", "P")]})
    game = QuietGame(engine=engine, clock=clock, bootfromexe=True)
    during = []

    class Location(object):
        def Update(self, dt):
            pass

        def SetObjectSoundPause(self, flag):
            during.append((flag, game.timer.Read()))

    def stopper():
        while len(engine.updates) < 7:
            game.WaitFrameEnd()
        game.run = False
    game.current_location = Location()
    stackless.tasklet(stopper)()
    game.main()
    assert engine.updates[:6] == [(), (), (True,), (True,), (True,), ()]
    # main() resumes the location's sounds first and pauses them last.
    paused = [r for flag, r in during if flag == 1][0]
    resumed = [r for flag, r in during if flag == 0][1]
    assert paused == resumed
