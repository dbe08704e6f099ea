"""The animation a panel of icons (inventory strip, dialog choices) plays over each entry as it
comes in or goes out: a clone per entry, and a timer that says when the entry itself shows."""


def UpdateEntering(entry, clone, timers, index, appear, leaving, dt, place):
    """Updates `entry` and its `clone`; the entry is drawn once `appear` seconds have passed
    (or the clone is done) when coming in, and until then when going out.  `place()` gives where
    the clone is drawn, asked after the entry moved.  True when the clone has just finished."""
    finished = clone.IsAnimationFinished()
    if not leaving:
        if timers[index] >= appear or finished:
            entry.Update(dt)
    elif timers[index] < appear:
        entry.Update(dt)
    if finished:
        return False
    timers[index] += dt
    x, y = place()
    clone.SetPosition(int(x), int(y), 0)
    clone.Update(dt)
    return clone.IsAnimationFinished()
