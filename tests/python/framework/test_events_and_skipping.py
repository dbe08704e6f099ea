"""Scheduled events (`ScheduleEvent`, `SyncEvent`) and skipping cut-scenes."""
import pytest

import stackless
from Scripts.Engine.game import ScriptSkip

from framework_support import KeyEngine, ManualClock, QuietGame, Recorder


@pytest.fixture
def game(tmp_path):
    return QuietGame(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=True)


def tick(n=1):
    for _ in range(n):
        stackless.schedule()


def recorder(log, name, steps=0):
    def f():
        log.append((name, "start", tick_no[0]))
        for _ in range(steps):
            stackless.schedule()
        log.append((name, "end", tick_no[0]))
    return f


tick_no = [0]


def ticks(n):
    for _ in range(n):
        tick_no[0] += 1
        stackless.schedule()


def test_event_runs_its_functions_after_the_delay(game):
    log = []
    tick_no[0] = 0
    evt = game.ScheduleEvent(0.5, recorder(log, "f"), recorder(log, "g"))
    ticks(5)
    assert log == [] and not evt.IsKilled()
    ticks(3)
    assert [e[:2] for e in log] == [("f", "start"), ("f", "end"), ("g", "start"), ("g", "end")]
    start = log[0][2]
    assert 5 <= start <= 7            # after the five ticks of delay, not before
    assert evt.IsKilled()             # every function has ended


def test_waiting_starts_the_functions_before_their_delay(game):
    log = []
    tick_no[0] = 0
    waited = []

    def waiter():
        evt = game.ScheduleEvent(60.0, recorder(log, "f", steps=2), recorder(log, "g"))
        evt.Wait()
        waited.append(tick_no[0])
    stackless.tasklet(waiter)()
    ticks(8)
    assert [e[:2] for e in log] == [("f", "start"), ("g", "start"), ("g", "end"), ("f", "end")]
    assert log[0][2] <= 3             # started at once, not after 600 ticks
    assert waited and waited[0] >= log[-1][2]   # the wait returns when all have ended


def test_killed_event_runs_nothing(game):
    log = []
    evt = game.ScheduleEvent(0.3, recorder(log, "f"))
    ticks(1)
    evt.Kill()
    assert evt.IsKilled()
    ticks(10)
    assert log == []
    assert stackless.getruncount() == 1           # the event's own tasklet ended too


def test_killing_a_running_event_stops_its_functions(game):
    log = []
    evt = game.ScheduleEvent(0.0, recorder(log, "f", steps=100))
    ticks(3)
    assert log and log[0][:2] == ("f", "start")
    evt.Kill()
    ticks(2)
    assert [e[:2] for e in log] == [("f", "start")]
    assert stackless.getruncount() == 1


def test_killing_the_scheduler_kills_the_event(game):
    log = []
    evt = game.ScheduleEvent(1.0, recorder(log, "f"))
    scheduler = stackless.getmain().next
    ticks(1)
    scheduler.kill()
    assert evt.IsKilled()
    ticks(12)
    assert log == []


def test_schedule_and_wait_kills_the_event_when_the_waiter_is_interrupted(game):
    log = []
    errors = []

    def scene():
        try:
            game.ScheduleEventAndWait(0.0, recorder(log, "long", steps=100))
        except ScriptSkip:
            errors.append("skipped")
    t = stackless.tasklet(scene)()
    ticks(3)
    assert log[0][:2] == ("long", "start")
    t.raise_exception(ScriptSkip)
    ticks(2)
    assert errors == ["skipped"]
    assert [e[:2] for e in log] == [("long", "start")]
    assert stackless.getruncount() == 1


def test_event_without_functions_is_over_at_once(game):
    evt = game.ScheduleEvent(1.0)
    assert evt.IsKilled()
    ticks(2)
    assert stackless.getruncount() == 1


# --- skipping --------------------------------------------------------------------------

def cutscene(game, log):
    game.EnableSkipping()
    try:
        for i in range(100):
            log.append(i)
            game.WaitFrameEnd()
    except ScriptSkip:
        log.append("skipped")
    game.DisableSkipping()
    log.append("end state")


def test_escape_skips_the_skippable_tasklet_at_its_wait_point(game):
    log = []
    stackless.tasklet(cutscene)(game, log)
    ticks(3)
    game.engine.type_char(chr(27))
    game.ProcessKeys()
    assert log == [0, 1, 2, "skipped", "end state"]
    assert game.skipping_tasklet is None


def test_escape_without_a_skippable_scene_does_nothing(game):
    game.engine.type_char(chr(27))
    game.ProcessKeys()
    dead = stackless.tasklet(lambda: game.EnableSkipping())()
    ticks(1)
    assert not dead.alive and game.skipping_tasklet is dead
    game.engine.type_char(chr(27))
    game.ProcessKeys()                   # a dead scene is left alone


@pytest.mark.parametrize("buttons, skipped", [((1, 1), True), ((1, 0), False), ((0, 1), False)])
def test_both_mouse_buttons_held_skip_in_the_frame_loop(tmp_path, buttons, skipped):
    clock = ManualClock()
    log = []
    engine = KeyEngine(str(tmp_path), clock=clock,
                       frame_hook=lambda e, a: len(e.updates) < 6 or setattr(game, "run", False))
    game = QuietGame(engine=engine, clock=clock, bootfromexe=True)
    game.mouse = Recorder([], "mouse", GetState=lambda n: buttons[n])
    stackless.tasklet(cutscene)(game, log)
    game.main()
    assert ("skipped" in log) == skipped
    if skipped:
        assert log[-2:] == ["skipped", "end state"]


class Skipped(QuietGame):
    def run(self):
        self.EnableSkipping()
        self.WaitFrameEnd()
        raise AssertionError("not reached")


def test_a_skip_escaping_the_start_script_is_an_error(tmp_path):
    game = Skipped(engine=KeyEngine(str(tmp_path)), clock=ManualClock(), bootfromexe=True)
    game.start()
    assert game.start_script.alive
    with pytest.raises(RuntimeError) as err:
        game.KeyEscape()
        stackless.schedule()
    assert str(err.value) == ("A script has been skipped but the exception was not caught by "
                              "the script itself")
