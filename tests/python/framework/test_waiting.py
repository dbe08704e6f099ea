"""Waiting in tasklets (`WaitFrameEnd`, `Sleep`), the development-mode stack checks, and the
pausable game clock."""
import pytest

import stackless
from Scripts.Engine.game import Timer

from framework_support import KeyEngine, ManualClock, QuietGame


@pytest.fixture
def game(tmp_path):
    return QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=True)


@pytest.mark.parametrize("seconds, yields", [(0.0, 0), (0.05, 0), (0.099, 0), (0.15, 1),
                                             (0.25, 2), (1.0, 10)])
def test_sleep_yields_whole_ticks_truncated(game, seconds, yields):
    log = []

    def sleeper():
        game.Sleep(seconds)
        log.append("woke")
    stackless.tasklet(sleeper)()
    ticks = 0
    while not log:
        stackless.schedule()
        ticks += 1
    # The tick that starts the tasklet is one more than the number of yields.
    assert ticks - 1 == yields


def test_wait_frame_end_is_one_tick(game):
    log = []

    def waiter():
        for i in range(3):
            log.append(i)
            game.WaitFrameEnd()
    stackless.tasklet(waiter)()
    stackless.schedule()
    assert log == [0]
    stackless.schedule()
    assert log == [0, 1]


class Parked(object):
    """Stands in for the interaction tasklet: in the run queue means interaction enabled."""

    def __init__(self):
        def idle():
            while True:
                stackless.schedule()
        self.tasklet = stackless.tasklet(idle)()


def wait_with_function_local(game):
    callback = len                          # builtin: not a script function, not reported
    handler = wait_with_function_local      # a function in a local: reported
    game.WaitFrameEnd()
    return callback, handler


def run_one(game, func):
    t = stackless.tasklet(func)(game)
    while t.alive:
        stackless.schedule()


def test_development_mode_warns_about_functions_on_the_stack(game, capsys):
    game.bootfromexe = False
    game.interaction_tasklet = Parked().tasklet
    capsys.readouterr()
    run_one(game, wait_with_function_local)
    out = capsys.readouterr().out.splitlines()
    assert out == [
        "WARNING: A variable named 'handler' of function type was found inspecting the stack "
        "of the current tasklet (within file %s)." % __file__,
        "This variable is a DANGEROUS because it makes the tasklet unpickable (break SAVEGAMES).",
        "Please, delete the variable before calling game.WaitFrameEnd",
    ]


@pytest.mark.parametrize("frozen, interaction", [(True, True), (False, False)])
def test_stack_checks_only_in_development_mode_with_interaction(game, capsys, frozen,
                                                                 interaction):
    game.bootfromexe = frozen
    if interaction:
        game.interaction_tasklet = Parked().tasklet
    capsys.readouterr()
    run_one(game, wait_with_function_local)
    assert "WARNING" not in capsys.readouterr().out


def outer(game):
    method = game.GetKey
    inner(game)
    return method


def inner(game):
    game.WaitFrameEnd()


def test_bound_methods_on_the_stack_are_reported_from_every_frame(game, capsys):
    game.bootfromexe = False
    game.interaction_tasklet = Parked().tasklet
    capsys.readouterr()
    run_one(game, outer)
    out = capsys.readouterr().out
    assert out.count("WARNING: A variable named") == 1
    assert "named 'method'" in out


# --- game clock ------------------------------------------------------------------------

def test_clock_reads_game_time_from_its_start():
    clock = ManualClock(50.0)
    timer = Timer(clock)
    assert timer.Read() == 0.0
    clock.advance(2.5)
    assert timer.Read() == 2.5


def test_nested_pauses_freeze_until_the_last_end_and_resume_without_a_jump():
    clock = ManualClock(0.0)
    timer = Timer(clock)
    clock.advance(1.0)
    timer.PauseBegin()
    clock.advance(1.0)
    timer.PauseBegin()
    clock.advance(1.0)
    assert timer.Read() == 1.0
    timer.PauseEnd()
    clock.advance(1.0)
    assert timer.Read() == 1.0          # still paused: one end for two begins
    assert timer.pausecount == 1
    timer.PauseEnd()
    assert timer.Read() == 1.0          # no jump when the pause ends
    assert not hasattr(timer, "pausestart")
    clock.advance(0.5)
    assert timer.Read() == 1.5


def test_pause_end_without_begin_is_an_error():
    timer = Timer(ManualClock())
    with pytest.raises(AssertionError):
        timer.PauseEnd()


def test_default_clock_is_monotonic_and_not_stored():
    import pickle
    import time
    timer = Timer()
    assert Timer.clock is time.monotonic or Timer.clock == time.monotonic
    assert "clock" not in timer.__dict__
    assert 0.0 <= timer.Read() < 60.0
    pickle.dumps(timer, 1)


def ticks_per_frame(tmp_path, loading):
    clock = ManualClock()
    ticks = []
    counter = [0]

    def frame_hook(engine, args):
        ticks.append(counter[0])
        counter[0] = 0
        if len(ticks) == 2:
            game.timer.PauseBegin()
            clock.advance(loading)
            game.timer.PauseEnd()
        if len(ticks) == 6:
            game.run = False

    def count():
        while True:
            counter[0] += 1
            stackless.schedule()
    game = QuietGame(engine=KeyEngine(str(tmp_path), frame_hook=frame_hook, clock=clock),
                     clock=clock, bootfromexe=True)
    stackless.tasklet(count)()
    game.main()
    return ticks


def test_a_paused_clock_adds_no_ticks_to_the_frame_loop(tmp_path):
    """A loading phase inside PauseBegin/PauseEnd is no game time: no burst of ticks after."""
    assert ticks_per_frame(tmp_path, 5.0) == ticks_per_frame(tmp_path, 0.0)
    assert sum(ticks_per_frame(tmp_path, 5.0)) < 10
