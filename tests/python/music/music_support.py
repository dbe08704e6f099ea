"""Helpers of the music tests: a log of printed lines, a spy on the engine's sound objects,
and tick loops that wait for real sound to end."""
import time

import stackless


class Spy(object):
    """Delegates to a real engine object and records the calls of the named methods."""

    def __init__(self, real, log, name, methods):
        self._real = real
        self._log = log
        self._name = name
        self._methods = methods

    def __getattr__(self, attr):
        value = getattr(self._real, attr)
        if attr not in self._methods:
            return value

        def call(*args):
            self._log.append((self._name, attr) + args)
            return value(*args)
        return call


class SpySound(object):
    """The sound system, handing out streams whose Play/Seek/SetVolume/Stop are recorded."""

    def __init__(self, bsound, log):
        self._bsound = bsound
        self.log = log
        self.streams = []

    def CreateStream(self):
        s = Spy(self._bsound.CreateStream(), self.log, "stream%d" % len(self.streams),
                ("Play", "Stop", "SetVolume", "SetLoop", "Pause"))
        self.streams.append(s)
        return s

    def __getattr__(self, attr):
        return getattr(self._bsound, attr)


def ticks_until(done, limit=10.0, pause=0.02):
    """Logic ticks (scheduler rounds) until `done()` holds; real sound needs real time, so the
    loop sleeps a little between ticks and gives up after `limit` seconds."""
    end = time.monotonic() + limit
    while not done():
        assert time.monotonic() < end, "still waiting after %.0f s" % limit
        stackless.schedule()
        time.sleep(pause)
