"""Tasklet helpers shared by everything that runs scripts: background scripts restarted on
`RunRestart`, the skip of a cut-scene, ending a tasklet other than the caller, the tasklets a
step added to the run queue, and the development check of what a waiting tasklet holds."""
import os
import types

import stackless


class ScriptSkip(Exception):
    """Raised inside a skippable tasklet at its current wait point when the player skips."""


SKIP_NOT_CAUGHT = "A script has been skipped but the exception was not caught by the script itself"


class RunRestart(Exception):
    """Raised inside a background script (`run`) to start it again from the top."""


def IsMainTasklet():
    return stackless.getcurrent() is stackless.getmain()


def Kill(t):
    """Ends a tasklet other than the caller, out of the run queue first."""
    if t is None or not t.alive or t is stackless.getcurrent():
        return
    if t.next is not None:
        t.remove()
    t.kill()


class RunScript(object):
    """A `run` method restarted on `RunRestart`, ended by a normal return.  The class using it
    keeps the tasklet in `run_tasklet` (an engine field: not saved)."""

    def RunStart(self):
        if getattr(type(self), "run", None) is None:
            return
        t = self.run_tasklet
        if t is not None:
            if t.alive:
                try:
                    t.insert()
                    return
                except RuntimeError:
                    pass
        self.run_tasklet = stackless.tasklet(self._RunLoop)()

    def _RunLoop(self):
        while True:
            try:
                self.run()
                return
            except RunRestart:
                continue

    def RunStop(self):
        t, self.run_tasklet = self.run_tasklet, None
        Kill(t)


def QueueSnapshot():
    """The tasklets in the run queue now (the main tasklet's ring)."""
    main = stackless.getmain()
    seen = set()
    t = main.next
    while t is not None and t is not main:
        seen.add(t)
        t = t.next
    return seen


def NewTasklets(before):
    """The tasklets in the run queue that were not in the snapshot `before`, in queue order."""
    main = stackless.getmain()
    found = []
    t = main.next
    while t is not None and t is not main:
        if t not in before:
            found.append(t)
        t = t.next
    return found


def _Frames(frame):
    while frame is not None and frame.f_code.co_filename != "<built-in>":
        yield frame
        frame = frame.f_back


# The framework's own files: their frames are the framework's business, not the game
# writer's, and the check leaves them alone.
_FRAMEWORK_FILES = tuple(path for path in (
    os.path.dirname(os.path.abspath(__file__)) + os.sep,
    os.path.abspath(stackless.__file__) if getattr(stackless, "__file__", None) else None)
    if path)
# (file, function, variable) already named: each is named once, not on every wait.
_stack_warnings = set()


def _IsFrameworkCode(code):
    return os.path.abspath(code.co_filename).startswith(_FRAMEWORK_FILES)


def WarnUnsavableFrames(frame, say=print):
    """Development aid before a wait: a saved game stores the suspended tasklets' state, and
    functions held in their locals cannot be stored, so they are flagged while the scripts are
    being written: in the game's own frames (the framework's are its own business), once per
    variable.  `say` writes a line (the game gives the log's)."""
    for f in _Frames(frame):
        if _IsFrameworkCode(f.f_code):
            continue
        for name, value in f.f_locals.items():
            if isinstance(value, (types.FunctionType, types.MethodType)):
                said = (f.f_code.co_filename, f.f_code.co_name, name)
                if said in _stack_warnings:
                    continue
                _stack_warnings.add(said)
                say("WARNING: A variable named '%s' of function type was found inspecting "
                    "the stack of the current tasklet (within file %s)."
                    % (name, f.f_code.co_filename))
                say("This variable is a DANGEROUS because it makes the tasklet unpickable "
                    "(break SAVEGAMES).")
                say("Please, delete the variable before calling game.WaitFrameEnd")
    for f in _Frames(frame):
        if getattr(f, "cstack", None) is not None:
            say("WARNING: This frame has an attacched C stack, so it cannot be restored "
                "after pickling.")
            say("This is DANGEROUS, it breaks SAVEGAMES.")
            break
