"""The frame loop: the order of one frame, logic ticks on the game clock with catch-up limited
to ten ticks, the clamped frame interval, and leaving the loop."""
import weakref

import pytest

import stackless
from Scripts.Engine.game import QuitGameException

from framework_support import KeyEngine, ManualClock, QuietGame, Recorder


class Item(object):
    def __init__(self, log, name):
        self.log, self.name = log, name

    def Update(self, dt):
        self.log.append("%s.Update" % self.name)

    def SetObjectSoundPause(self, flag):
        self.log.append("%s.SetObjectSoundPause(%d)" % (self.name, flag))


def ticker(game, log, frames):
    """A tasklet that logs each logic tick and ends the loop after `frames` ticks."""
    for _ in range(frames):
        log.append("tick")
        game.WaitFrameEnd()
    game.run = False


def test_one_frame_runs_its_steps_in_order(tmp_path):
    log = []
    clock = ManualClock()
    engine = KeyEngine(str(tmp_path), log, clock=clock)
    game = QuietGame(engine=engine, clock=clock, bootfromexe=True)
    game.bMuse = Recorder(log, "music")
    game.mouse = Recorder(log, "mouse", GetState=False)
    game.dialogchoice = Recorder(log, "dialog", show=False)
    game.dialogchoice.show = False
    keep = Item(log, "global")
    game.all_global_items.append(weakref.ref(keep))
    game.main_character = Recorder(log, "ch")
    game.main_character.inventory = Item(log, "inventory")
    game.current_location = Item(log, "location")
    game.fade = Item(log, "fade")
    game.message = Recorder(log, "message")
    stackless.tasklet(ticker)(game, log, 2)
    game.main()

    first = log.index("engine.Update")
    frame = log[first + 1:log.index("engine.Update", first + 1) + 1]
    assert frame == ["music.CheckEndMusic", "tick", "mouse.Update",
                     "dialog.Update", "global.Update", "inventory.Update", "location.Update",
                     "fade.Update", "message.Update", "engine.Update"]


def test_inventory_waits_while_the_dialog_panel_is_shown(tmp_path):
    log = []
    clock = ManualClock()
    game = QuietGame(engine=KeyEngine(str(tmp_path), log, clock=clock), clock=clock,
                     bootfromexe=True)
    game.dialogchoice = Item(log, "dialog")
    game.dialogchoice.show = True
    game.main_character = Recorder(log, "ch")
    game.main_character.inventory = Item(log, "inventory")
    stackless.tasklet(ticker)(game, log, 1)
    game.main()
    assert "dialog.Update" in log and "inventory.Update" not in log


def test_dead_global_items_leave_the_list(tmp_path):
    log = []
    clock = ManualClock()
    game = QuietGame(engine=KeyEngine(str(tmp_path), log, clock=clock), clock=clock,
                     bootfromexe=True)
    alive = Item(log, "alive")
    gone = Item(log, "gone")
    game.all_global_items += [weakref.ref(gone), weakref.ref(alive)]
    del gone
    stackless.tasklet(ticker)(game, log, 1)
    game.main()
    assert [r() for r in game.all_global_items] == [alive]
    assert "alive.Update" in log


def run_frames(tmp_path, readings, bootfromexe=True):
    """Runs the loop with the game clock at `readings` (seconds after the start) in successive
    frames; returns (ticks per frame, frame intervals)."""
    clock = ManualClock(0.0)
    ticks = [0]
    per_frame = []
    intervals = []
    state = {"frame": 0}

    class Location(object):
        def Update(self, dt):
            intervals.append(dt)

        def SetObjectSoundPause(self, flag):
            pass

    def frame_hook(engine, args):
        per_frame.append(ticks[0])
        ticks[0] = 0
        state["frame"] += 1
        if state["frame"] > len(readings):
            game.run = False
        else:
            clock.now = readings[state["frame"] - 1]

    def count():
        while True:
            ticks[0] += 1
            stackless.schedule()

    game = QuietGame(engine=KeyEngine(str(tmp_path), frame_hook=frame_hook), clock=clock,
                     bootfromexe=bootfromexe)
    game.current_location = Location()
    stackless.tasklet(count)()
    game.main()
    # per_frame[0] is the frame at time 0, after the loop's first tick.
    return per_frame[1:], intervals[1:]


def test_a_stall_runs_ten_ticks_then_only_the_time_after_it(tmp_path):
    ticks, intervals = run_frames(tmp_path, [0.05, 0.15, 3.15, 3.25, 3.35, 3.55])
    assert ticks == [0, 1, 10, 1, 1, 2]
    assert intervals == pytest.approx([0.05, 0.1, 0.5, 0.1, 0.1, 0.2])


def test_ticks_follow_game_time_not_frames(tmp_path):
    # Many short frames: one tick per 0.1 s however many frames pass.
    readings = [0.02 * i for i in range(1, 26)]     # 0.02 .. 0.5
    ticks, _ = run_frames(tmp_path, readings)
    assert sum(ticks) == 4      # ticks due at 0.1, 0.2, 0.3, 0.4 (0.5 is not past 0.5)
    assert max(ticks) == 1


def test_a_clock_going_back_is_read_again_in_the_frozen_game(tmp_path):
    # The loop starts at 0.3; the frame reads 0.2 and 0.25 (behind the last frame), then 0.4.
    readings = iter([0.3, 0.2, 0.25, 0.4])
    dts = []

    class BackwardsTimer(object):
        def Read(self):
            return next(readings)

    class Location(object):
        def Update(self, dt):
            dts.append(dt)

        def SetObjectSoundPause(self, flag):
            pass

    def frame_hook(engine, args):
        game.run = False
    game = QuietGame(engine=KeyEngine(str(tmp_path), frame_hook=frame_hook),
                     clock=ManualClock(), bootfromexe=True)
    game.current_location = Location()
    game.timer = BackwardsTimer()
    game.main()
    assert dts == [pytest.approx(0.1)]


def test_a_clock_going_back_is_an_error_in_development_mode(tmp_path):
    game = QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=False)
    readings = iter([5.0, 4.0])
    game.timer.Read = lambda: next(readings)
    with pytest.raises(RuntimeError) as err:
        game.main()
    assert str(err.value) == ("ERRORE INTERNO: frame_interval < 0, curFrameTime=4.0, "
                              "lastFrameTime=5.0")


def test_a_closed_window_leaves_the_loop_with_quit(tmp_path):
    engine = KeyEngine(str(tmp_path), frame_hook=lambda engine, args: len(engine.updates) < 3)
    game = QuietGame(engine=engine, clock=ManualClock(), bootfromexe=True)
    with pytest.raises(QuitGameException):
        game.main()
    assert len(engine.updates) == 3


def test_pause_request_runs_before_the_engine_update(tmp_path):
    log = []
    clock = ManualClock()
    engine = KeyEngine(str(tmp_path), log, clock=clock)
    game = QuietGame(engine=engine, clock=clock, bootfromexe=True)
    game.Pause = lambda: log.append("Pause")

    def requester():
        game.pause = True
        game.WaitFrameEnd()
        game.run = False
    stackless.tasklet(requester)()
    game.main()
    assert log[:2] == ["Pause", "engine.Update"]
    assert game.pause is False


def test_development_mode_counts_frames_and_the_frozen_game_does_not(tmp_path):
    for frozen in (False, True):
        clock = ManualClock()
        game = QuietGame(engine=KeyEngine(str(tmp_path), clock=clock), clock=clock,
                         bootfromexe=frozen)
        stackless.tasklet(ticker)(game, [], 2)
        game.main()
        if frozen:
            assert game.fps is None
        else:
            assert game.fps.frameCounter >= 2
