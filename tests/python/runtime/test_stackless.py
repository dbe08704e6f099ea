"""Scheduler semantics that the frame loop, the waits and the tasklet contexts rely on."""
import builtins
import pickle
import sys

import pytest

import stackless


def stepper(log, name, steps):
    for i in range(steps):
        log.append((name, i))
        stackless.schedule()
    log.append((name, "end"))


def queue():
    """The run queue from the main tasklet's successor back to the main tasklet."""
    out = []
    t = stackless.getmain().next
    while t is not stackless.getmain():
        out.append(t)
        t = t.next
    return out


def test_one_schedule_from_main_runs_every_tasklet_once_in_order():
    log = []
    for name in "abc":
        stackless.tasklet(stepper)(log, name, 2)
    assert stackless.getruncount() == 4
    assert log == []                                  # setting up does not run anything
    stackless.schedule()
    assert log == [("a", 0), ("b", 0), ("c", 0)]
    stackless.schedule()
    assert log[3:] == [("a", 1), ("b", 1), ("c", 1)]
    stackless.schedule()
    assert log[6:] == [("a", "end"), ("b", "end"), ("c", "end")]
    assert stackless.getruncount() == 1


def test_schedule_alone_returns_at_once():
    assert stackless.schedule() is stackless.getmain()
    assert stackless.schedule("value") == "value"


def test_tasklet_created_during_a_tick_first_runs_in_the_next_tick():
    log = []

    def spawner():
        log.append("spawner")
        stackless.tasklet(stepper)(log, "child", 1)
        stackless.schedule()
        log.append("spawner again")

    stackless.tasklet(spawner)()
    stackless.tasklet(stepper)(log, "after", 1)
    stackless.schedule()
    assert log == ["spawner", ("after", 0)]
    stackless.schedule()
    # The child joined the queue just before its creator (the end of the queue as seen from
    # the creator), so from the next tick on it runs before it.
    assert log[2:] == [("child", 0), "spawner again", ("after", "end")]


def test_current_main_alive_and_next():
    main = stackless.getmain()
    seen = {}

    def body():
        seen["current"] = stackless.getcurrent()
        seen["next"] = stackless.getcurrent().next
        stackless.schedule()

    t = stackless.tasklet(body)
    assert not t.alive and t.next is None            # bound, not set up
    t()
    assert t.alive and main.next is t and t.next is main and t.prev is main
    stackless.schedule()
    assert seen == {"current": t, "next": main}
    assert main.alive and main.is_main and not t.is_main
    stackless.schedule()
    assert not t.alive and t.next is None
    assert main.next is main                           # alone in the queue


def test_remove_keeps_the_tasklet_out_of_ticks_and_insert_resumes_it_where_it_stopped():
    log = []
    a = stackless.tasklet(stepper)(log, "a", 3)
    b = stackless.tasklet(stepper)(log, "b", 3)
    stackless.schedule()
    assert a.remove() is a
    assert a.next is None and a.alive and stackless.getruncount() == 2
    stackless.schedule()
    stackless.schedule()
    assert log == [("a", 0), ("b", 0), ("b", 1), ("b", 2)]
    a.remove()                                         # removing twice is harmless
    a.insert()
    a.insert()                                         # inserting twice does not move it
    assert queue() == [b, a]
    stackless.schedule()
    assert log[4:] == [("b", "end"), ("a", 1)]


def test_current_tasklet_cannot_be_removed():
    errors = []

    def body():
        try:
            stackless.getcurrent().remove()
        except RuntimeError as e:
            errors.append(str(e))

    stackless.tasklet(body)()
    stackless.schedule()
    assert errors == ["The current tasklet cannot be removed."]
    with pytest.raises(RuntimeError):
        stackless.getmain().remove()


@pytest.mark.parametrize("make", [
    lambda: stackless.tasklet(lambda: None),           # bound, never set up
    lambda: stackless.tasklet(),                       # unbound
])
def test_unready_tasklet_cannot_run_or_be_inserted(make):
    t = make()
    for op in (t.insert, t.run):
        with pytest.raises(RuntimeError, match="unbound"):
            op()
    t.kill()                                           # nothing to kill
    assert not t.alive


def test_dead_tasklet_cannot_be_inserted_or_run():
    t = stackless.tasklet(lambda: None)()
    stackless.schedule()
    assert not t.alive
    for op in (t.insert, t.run, lambda: t.raise_exception(KeyError)):
        with pytest.raises(RuntimeError, match="dead"):
            op()
    t.kill()


def test_kill_raises_tasklet_exit_at_the_yield_point():
    log = []

    def body():
        try:
            log.append("before")
            stackless.schedule()
            log.append("not reached")
        except stackless.TaskletExit:
            log.append("exit at yield")
            raise
        finally:
            log.append("finally")

    t = stackless.tasklet(body)()
    stackless.schedule()
    t.kill()
    assert log == ["before", "exit at yield", "finally"]
    assert not t.alive and t.next is None and stackless.getruncount() == 1
    assert issubclass(stackless.TaskletExit, SystemExit)
    assert builtins.TaskletExit is stackless.TaskletExit        # also a builtin, as scripts expect


def test_kill_of_a_removed_tasklet_resumes_the_killer_right_after():
    """Actions are removed before they are killed, so the killer goes on at once."""
    log = []
    victim = stackless.tasklet(stepper)(log, "victim", 5)
    other = stackless.tasklet(stepper)(log, "other", 5)

    def killer():
        victim.remove()
        victim.kill()
        log.append("killer goes on")

    stackless.schedule()
    stackless.tasklet(killer)()
    stackless.schedule()
    assert log[2:] == [("victim", 1), ("other", 1), "killer goes on"]
    assert not victim.alive and other.alive


def test_kill_of_a_queued_tasklet_moves_the_head_of_the_queue_to_it():
    log = []
    a = stackless.tasklet(stepper)(log, "a", 5)
    victim = stackless.tasklet(stepper)(log, "victim", 5)
    b = stackless.tasklet(stepper)(log, "b", 5)
    stackless.schedule()
    victim.kill()
    # The tasklets after the victim ran before the killer got control back; "a" waits.
    assert log[3:] == [("b", 1)]
    assert queue() == [a, b]
    stackless.schedule()
    assert log[4:] == [("a", 1), ("b", 2)]


def test_kill_of_a_tasklet_that_never_ran_runs_none_of_its_code():
    log = []
    t = stackless.tasklet(log.append)("ran")
    t.kill()
    assert log == [] and not t.alive and stackless.getruncount() == 1


def test_tasklet_killing_itself_ends_silently():
    log = []

    def body():
        log.append("start")
        stackless.getcurrent().kill()
        log.append("not reached")

    t = stackless.tasklet(body)()
    stackless.schedule()
    assert log == ["start"] and not t.alive


def test_raise_exception_appears_at_the_yield_point_and_can_be_caught():
    log = []

    class ScriptSkip(Exception):
        pass

    def scene():
        try:
            for i in range(100):
                stackless.schedule()
                log.append(i)
        except ScriptSkip as e:
            log.append(("skipped", e.args))
        stackless.schedule()
        log.append("end state")

    t = stackless.tasklet(scene)()
    stackless.schedule()
    stackless.schedule()
    t.raise_exception(ScriptSkip, "esc")
    # The target ran at once, up to its next yield; the caller goes on afterwards.
    assert log == [0, ("skipped", ("esc",))]
    stackless.schedule()
    assert log[-1] == "end state" and not t.alive


def test_uncaught_exception_of_raise_exception_reaches_the_caller_in_main():
    t = stackless.tasklet(stepper)([], "t", 5)
    stackless.schedule()
    with pytest.raises(KeyError, match="boom"):
        t.raise_exception(KeyError, "boom")
    assert not t.alive and stackless.getcurrent() is stackless.getmain()


def test_exception_escaping_a_tasklet_is_raised_in_main_and_the_others_go_on():
    log = []

    def faulty():
        stackless.schedule()
        raise ValueError("script error")

    stackless.tasklet(stepper)(log, "a", 3)
    bad = stackless.tasklet(faulty)()
    stackless.tasklet(stepper)(log, "c", 3)
    stackless.schedule()
    with pytest.raises(ValueError, match="script error"):
        stackless.schedule()
    assert not bad.alive
    assert stackless.getcurrent() is stackless.getmain()
    assert stackless.getruncount() == 3
    # The main tasklet took over at once: "c" lost its turn of the faulty round, not its place.
    assert log == [("a", 0), ("c", 0), ("a", 1)]
    stackless.schedule()
    assert log[3:] == [("a", 2), ("c", 1)]


def test_exception_from_a_tasklet_started_by_another_tasklet_reaches_main():
    def inner():
        raise LookupError("deep")

    def outer():
        stackless.tasklet(inner)().run()

    stackless.tasklet(outer)()
    with pytest.raises(LookupError, match="deep"):
        stackless.schedule()
    assert stackless.getcurrent() is stackless.getmain()


def test_run_switches_at_once_and_the_caller_continues_in_the_same_tick():
    """An action tasklet started with run() begins in the tick of the click."""
    log = []

    def action():
        log.append("action")
        stackless.schedule()
        log.append("action 2")

    def interaction():
        log.append("click")
        stackless.tasklet(action)().run()
        log.append("interaction goes on")
        stackless.schedule()

    stackless.tasklet(interaction)()
    stackless.tasklet(stepper)(log, "other", 2)
    stackless.schedule()
    assert log == ["click", "action", "interaction goes on", ("other", 0)]
    stackless.schedule()
    # The action keeps the place it was given, just before the tasklet that started it.
    assert log[4:] == ["action 2", ("other", 1)]


def test_run_of_the_current_tasklet_does_nothing():
    stackless.getmain().run()
    assert stackless.getcurrent() is stackless.getmain()


def test_module_run_runs_until_no_other_tasklet_is_left():
    log = []
    stackless.tasklet(stepper)(log, "a", 2)
    stackless.tasklet(stepper)(log, "b", 1)
    stackless.run()
    assert log == [("a", 0), ("b", 0), ("a", 1), ("b", "end"), ("a", "end")]
    assert stackless.getruncount() == 1


def test_main_tasklet_comes_back_when_the_last_tasklet_ends_without_it():
    log = []

    def body():
        stackless.getmain().remove()
        log.append(stackless.getruncount())
        stackless.schedule()                           # alone: returns at once
        log.append("done")

    stackless.tasklet(body)()
    stackless.schedule()
    assert log == [1, "done"]
    assert stackless.getcurrent() is stackless.getmain() and stackless.getruncount() == 1


class Tasklet(stackless.tasklet):
    """Like the music manager's tasklets: a subclass the context switch leaves running."""


class Labelled(stackless.tasklet):
    def __init__(self, func, label):
        stackless.tasklet.__init__(self, func)
        self.label = label


def test_subclasses_are_tasklets_and_keep_their_fields():
    log = []
    t = Tasklet(stepper)(log, "music", 1)
    u = Labelled(stepper, "x")(log, "labelled", 1)
    assert isinstance(t, stackless.tasklet) and type(t) is Tasklet
    assert u.label == "x" and queue() == [t, u]
    stackless.schedule()
    assert log == [("music", 0), ("labelled", 0)]


def test_context_switch_saves_and_restores_tasklets_in_order():
    """Saving a game's tasklets walks the queue from the main tasklet and removes all but the
    music manager's; restoring inserts them again in the same order."""
    log = []
    a = stackless.tasklet(stepper)(log, "a", 5)
    music = Tasklet(stepper)(log, "music", 5)
    b = stackless.tasklet(stepper)(log, "b", 5)
    stackless.schedule()
    saved = []
    t = stackless.getmain().next
    while t is not stackless.getmain():
        nxt = t.next
        if not isinstance(t, Tasklet):
            saved.append(t.remove())
        t = nxt
    assert saved == [a, b] and queue() == [music]
    stackless.schedule()
    assert log[3:] == [("music", 1)]
    for t in saved:
        t.insert()
    assert queue() == [music, a, b]
    stackless.schedule()
    assert log[4:] == [("music", 2), ("a", 1), ("b", 1)]


def test_shutdown_loop_kills_every_other_tasklet():
    log = []

    def stubborn():
        while True:
            try:
                stackless.schedule()
            except KeyError:
                pass

    for i in range(5):
        stackless.tasklet(stepper)(log, i, 100)
    stackless.tasklet(stubborn)()
    stackless.schedule()
    while stackless.getruncount() > 1:
        stackless.getcurrent().next.kill()
    assert stackless.getruncount() == 1


def test_tasklets_refuse_to_be_pickled():
    t = stackless.tasklet(lambda: None)
    with pytest.raises(TypeError, match="cannot be pickled"):
        pickle.dumps(t, 1)


def test_exception_raised_into_a_tasklet_that_never_ran_ends_it_before_its_code():
    log = []
    t = stackless.tasklet(log.append)("ran")
    with pytest.raises(KeyError):
        t.raise_exception(KeyError("at start"))
    assert log == [] and not t.alive and stackless.getruncount() == 1


@pytest.mark.parametrize("steps", [0, 1])
def test_thousands_of_new_tasklets_in_one_tick_do_not_nest(steps):
    """A round over tasklets that never ran starts each one from the one before; that must not
    grow the stack (the recursion limit is far below the count)."""
    log = []
    n = 3 * sys.getrecursionlimit()
    for i in range(n):
        stackless.tasklet(stepper)(log, i, steps)
    stackless.schedule()
    assert len(log) == n and log[-1][0] == n - 1
    stackless.run()
    assert stackless.getruncount() == 1


def test_a_chain_of_tasklets_each_running_the_next_does_not_nest():
    count = [0]
    limit = 3 * sys.getrecursionlimit()

    def link():
        count[0] += 1
        if count[0] < limit:
            stackless.tasklet(link)().run()

    stackless.tasklet(link)()
    stackless.schedule()
    assert count[0] == limit
