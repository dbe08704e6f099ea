"""Game timers: a story event that happens some seconds after the player did something, unless
it is called off first.  A playing game declares them and gets `RunTimer<Name>()` and
`ResetTimer<Name>()` for each:

    TIMERS = {"Fred": GameTimer(60, "AppareFred"),
              "Cera": GameTimer(15, "CeraRaffreddata", restart=True, location="BruskHome")}

    game.RunTimerFred()       # in 60 s of game time, game.AppareFred()
    game.ResetTimerFred()     # called off

A running timer is a scheduled event, which a save cannot keep; the save keeps its name, and
after loading the timer either fires at once (the default) or, with `restart`, starts again
with its full delay (with `location`, only when the game was saved in that location; elsewhere
it is dropped).  A save can only name timers the class declares.
"""
from Scripts.Engine import log


class GameTimer(object):
    def __init__(self, delay, action, restart=False, location=None):
        self.delay = delay
        self.action = action            # the name of the game's method run when it fires
        self.restart = restart
        self.location = location        # a location class name, for a restarting timer


def _TimerMethods(name):
    def Run(self):
        self.RunTimer(name)

    def Reset(self):
        self.ResetTimer(name)
    Run.__name__, Reset.__name__ = "RunTimer" + name, "ResetTimer" + name
    return Run, Reset


class GameTimers(object):
    """Mixed into a playing game ahead of `PlayingGame`; the constructor calls `InitTimers`."""

    TIMERS = {}
    # The scheduled events cannot be saved: a save keeps the names (SavedState).
    run_fields = {"running_timers": {}}
    RESTART_TEXT = "Riattiva il timer %s"

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        for name, timer in cls.__dict__.get("TIMERS", {}).items():
            if not isinstance(timer, GameTimer):
                raise TypeError("%s: the timer '%s' is not a GameTimer" % (cls.__name__, name))
            if not callable(getattr(cls, timer.action, None)):
                raise TypeError("%s: the timer '%s' runs '%s', which the game does not have"
                                % (cls.__name__, name, timer.action))
            Run, Reset = _TimerMethods(name)
            setattr(cls, Run.__name__, Run)
            setattr(cls, Reset.__name__, Reset)

    def InitTimers(self):
        self.running_timers = {}        # name -> the scheduled event

    def RunTimer(self, name, delay=None):
        """Starts the timer `name` (again, with its full delay when it was running)."""
        timer = self.TIMERS[name]
        self.ResetTimer(name)
        self.running_timers[name] = self.ScheduleEvent(
            timer.delay if delay is None else delay, _Fire(self, name))

    def ResetTimer(self, name):
        if name not in self.TIMERS:
            raise KeyError("%s has no game timer '%s'" % (type(self).__name__, name))
        event = self.running_timers.pop(name, None)
        if event is not None:
            event.Kill()

    def IsTimerRunning(self, name):
        event = self.running_timers.get(name)
        return event is not None and not event.IsKilled()

    def _TimerFired(self, name):
        self.running_timers.pop(name, None)
        getattr(self, self.TIMERS[name].action)()

    # -- saving -----------------------------------------------------------------------------

    def SavedState(self, state):
        state = super().SavedState(state)
        state["SAVESTATE_running_timers"] = sorted(n for n in self.running_timers
                                                   if self.IsTimerRunning(n))
        return state

    def OnGameLoaded(self):
        from Scripts.Engine.savegame import SaveGameError
        base = getattr(super(), "OnGameLoaded", None)
        if base is not None:
            base()
        saved = self.__dict__.pop("SAVESTATE_running_timers", [])
        self.running_timers = {}
        if not isinstance(saved, list):
            raise SaveGameError("the save's game timers are not a list")
        for name in saved:
            timer = self.TIMERS.get(name) if isinstance(name, str) else None
            if timer is None:
                raise SaveGameError("the save names an unknown game timer %r" % (name,))
            if not timer.restart:
                self.RunTimer(name, 0)
            elif timer.location is None or self._CurrentLocationName() == timer.location:
                log.Log(self.RESTART_TEXT % name)
                self.RunTimer(name)

    def _CurrentLocationName(self):
        loc = self.current_location
        return type(loc).__name__ if loc is not None else None


class _Fire(object):
    """What a timer's event runs; an object rather than a bound method, so that no function
    sits in a waiting tasklet's frame."""

    def __init__(self, game, name):
        self.game = game
        self.name = name

    def __call__(self):
        self.game._TimerFired(self.name)
