"""Cooperative tasklets and their run queue, on greenlet.

The game logic was written for Stackless Python; this module gives it the same scheduler
semantics on a plain CPython interpreter:

* The run queue is a circular list whose head is the current tasklet. `schedule()` moves the
  head to the next tasklet and switches to it, so when the main tasklet calls `schedule()`,
  every runnable tasklet runs once, in queue order, up to its next `schedule()`, and control is
  back in the main tasklet: one logic tick.
* A tasklet that is set up (`tasklet(func)(*args)`) or `insert()`ed joins the end of the queue,
  just before the current tasklet, so it first runs in the next round.
* `run()`, `raise_exception()` and `kill()` on another tasklet make it current at once by moving
  the head of the queue to it, as Stackless does: the target runs now, then the tasklets after it
  up to the caller; those between the caller and the target wait for the next round.  A tasklet
  that was out of the queue is first inserted just before the caller, so the caller resumes as
  soon as the target yields or ends (which is why actions are removed before being killed).
* The exception given to `raise_exception()` (TaskletExit for `kill()`) is raised inside the
  target at the point where it yielded.  TaskletExit that escapes a tasklet ends it silently;
  any other exception ends the tasklet and is raised again in the main tasklet, at its own
  yield point.
* The current tasklet is always in the queue: it cannot be removed, and a tasklet that ends
  hands over to the tasklet after it (to the main tasklet when the queue would be empty).

One OS thread: the main tasklet is the greenlet that imported this module.
"""
import builtins
import functools

import greenlet as _greenlet_mod

__all__ = ["tasklet", "TaskletExit", "schedule", "run", "getcurrent", "getmain",
           "getruncount"]


class TaskletExit(SystemExit):
    """Raised inside a tasklet by `kill()`; ends the tasklet without an error."""


# Ported scripts name it without the module, as Stackless put it among the builtins.
builtins.TaskletExit = TaskletExit

_UNBOUND, _BOUND, _ALIVE, _DEAD = range(4)


class tasklet(object):
    """A micro-thread: `tasklet(func)` binds the function, calling the tasklet with arguments
    binds those and inserts it into the run queue (`tasklet(f)(1, 2)`)."""

    def __new__(cls, *args, **kwargs):
        self = object.__new__(cls)
        self._state = _UNBOUND
        self._func = None
        self._args = ()
        self._kwargs = {}
        self._greenlet = None
        self._resume = None           # switches to the tasklet (through the starter until it ran)
        self._pending = None          # exception to raise when a tasklet that never ran starts
        self._next = None             # neighbours in the run queue; None when out of it
        self._prev = None
        return self

    def __init__(self, func=None):
        if func is not None:
            self.bind(func)

    # -- setting up -----------------------------------------------------------------------

    def bind(self, func):
        if not callable(func):
            raise TypeError("tasklet function must be a callable")
        if self._state not in (_UNBOUND, _BOUND):
            raise RuntimeError("tasklet is already set up")
        self._func = func
        self._state = _BOUND
        return self

    def setup(self, *args, **kwargs):
        if self._state != _BOUND:
            if self._state == _UNBOUND:
                raise RuntimeError("tasklet has no function to run")
            raise RuntimeError("tasklet is already set up")
        self._args = args
        self._kwargs = kwargs
        self._greenlet = _greenlet_mod.greenlet(self._body, parent=_main._greenlet)
        self._resume = functools.partial(_starter.switch, self._greenlet)
        self._state = _ALIVE
        _append(self)
        return self

    __call__ = setup

    # -- state ----------------------------------------------------------------------------

    @property
    def alive(self):
        return self._state == _ALIVE

    @property
    def next(self):
        """The tasklet that runs after this one, or None when this one is not in the queue."""
        return self._next

    @property
    def prev(self):
        return self._prev

    @property
    def scheduled(self):
        return self._next is not None

    @property
    def is_main(self):
        return self is _main

    @property
    def is_current(self):
        return self is _current

    # -- run queue ------------------------------------------------------------------------

    def insert(self):
        """Put the tasklet at the end of the run queue; nothing when it is already there."""
        self._check_runnable()
        if self._next is None:
            _append(self)

    def remove(self):
        """Take the tasklet out of the run queue; it keeps its place in its code."""
        if self is _current:
            raise RuntimeError("The current tasklet cannot be removed.")
        if self._next is not None:
            _unlink(self)
        return self

    def run(self):
        """Switch to the tasklet at once."""
        self._check_runnable()
        if self is not _current:
            _switch_to(self, None)

    def raise_exception(self, exc_class, *args):
        """Raise `exc_class(*args)` inside the tasklet at its yield point, switching to it now."""
        exc = exc_class(*args) if isinstance(exc_class, type) else exc_class
        if not isinstance(exc, BaseException):
            raise TypeError("exceptions must derive from BaseException")
        if self is _current:
            raise exc
        self._check_runnable()
        _switch_to(self, exc)

    def kill(self):
        """End the tasklet: TaskletExit is raised at its yield point.  A tasklet that never ran
        ends without running any code; a dead or unbound one is left alone."""
        if self._state != _ALIVE:
            return
        if self is not _current and not self._greenlet:
            # Never started: nothing of its code has run, so nothing needs to unwind.
            if self._next is not None:
                _unlink(self)
            self._finish()
            return
        self.raise_exception(TaskletExit)

    def _check_runnable(self):
        if self._state != _ALIVE:
            raise RuntimeError("You cannot run an unbound(dead) tasklet")

    # -- life of the greenlet -------------------------------------------------------------

    def _body(self, *_ignored):
        global _current
        self._resume = self._greenlet.switch
        try:
            if self._pending is not None:
                exc, self._pending = self._pending, None
                raise exc
            self._func(*self._args, **self._kwargs)
        except TaskletExit:
            pass
        except _greenlet_mod.GreenletExit:
            # greenlet ends a suspended greenlet that it collects; such a tasklet is out of the
            # queue, so the queue needs no repair.
            self._finish()
            raise
        except BaseException:
            # The error goes to the main tasklet, raised at its own yield point.
            nxt = _leave_queue(self)
            if _main._next is None:
                _insert_before(_main, nxt)
            _current = _main
            self._finish()
            raise
        nxt = _leave_queue(self)
        _current = nxt
        self._finish()
        # Returning from the greenlet resumes its parent: make that the next tasklet, or the
        # starter, which receives the next tasklet's greenlet as the value returned.
        g = nxt._greenlet
        if g:
            self._greenlet.parent = g
            return None
        self._greenlet.parent = _starter
        return g

    def _finish(self):
        self._state = _DEAD
        self._func = None
        self._args = ()
        self._kwargs = {}

    def __reduce_ex__(self, protocol):
        raise TypeError("tasklets cannot be pickled; drop them in __getstate__")

    def __repr__(self):
        state = ("main" if self is _main else
                 {_UNBOUND: "unbound", _BOUND: "bound", _ALIVE: "alive", _DEAD: "dead"}[self._state])
        where = "current" if self is _current else ("scheduled" if self._next else "removed")
        return "<%s %s %s at 0x%x>" % (type(self).__name__, state, where, id(self))


def _insert_before(t, head):
    global _runcount
    last = head._prev
    t._prev = last
    t._next = head
    last._next = t
    head._prev = t
    _runcount += 1


def _append(t):
    """Insert `t` at the end of the queue, just before the current tasklet."""
    _insert_before(t, _current)


def _unlink(t):
    global _runcount
    t._prev._next = t._next
    t._next._prev = t._prev
    t._next = t._prev = None
    _runcount -= 1


def _leave_queue(t):
    """Unlink the ending current tasklet `t`; returns the tasklet to hand over to, which is in
    the queue (the main tasklet when `t` was the last one)."""
    global _runcount
    nxt = t._next
    _unlink(t)
    if _runcount == 0:
        _main._next = _main._prev = _main
        _runcount = 1
        return _main
    return nxt


def _switch_to(target, exc):
    """Make `target` the head of the queue and switch to it, raising `exc` there if given."""
    global _current
    if target._next is None:
        _append(target)
    _current = target
    g = target._greenlet
    if exc is None:
        target._resume()
    elif g:
        g.throw(exc)
    else:
        target._pending = exc
        target._resume()


def schedule(retval=None):
    """Let every other runnable tasklet run once; returns `retval` (the caller by default)."""
    global _current
    cur = _current
    nxt = cur._next
    if nxt is not cur:
        _current = nxt
        nxt._resume()
    return cur if retval is None else retval


def run():
    """From the main tasklet: run the other tasklets until none is runnable."""
    if _current is not _main:
        raise RuntimeError("run() must be called from the main tasklet")
    while _runcount > 1:
        schedule()


def getcurrent():
    return _current


def getmain():
    return _main


def getruncount():
    """Number of tasklets in the run queue, the current one included."""
    return _runcount


def __getattr__(name):
    # Stackless also offers these as module attributes.
    if name == "current":
        return _current
    if name == "main":
        return _main
    if name == "runcount":
        return _runcount
    raise AttributeError("module 'stackless' has no attribute %r" % name)


def _make_main():
    m = tasklet.__new__(tasklet)
    m._state = _ALIVE
    m._greenlet = _greenlet_mod.getcurrent()
    m._resume = m._greenlet.switch
    m._next = m._prev = m
    return m


def _starter_loop():
    # A greenlet starts on the stack of the greenlet that first switches to it, so a chain of
    # new tasklets started one by the other (a round over tasklets created in the same tick)
    # would nest deeper and deeper.  Every tasklet is therefore started from this greenlet,
    # which sits at a fixed depth: switching to it with a greenlet starts that greenlet.
    target = _main._greenlet.switch()
    while True:
        target = target.switch()


_main = _make_main()
_current = _main
_runcount = 1
_starter = _greenlet_mod.greenlet(_starter_loop, parent=_main._greenlet)
_starter.switch()
