"""Recording a session and playing it again: the player's input events of every frame, the
random seed and the game clock's readings go to a file, and a replay puts them back in their
place, so the game takes exactly the same course.  It is how a whole play-through is tested
and how a player's bug report is reproduced.

Started by the boot script from $KAVORIN_RECORD=FILE or $KAVORIN_REPLAY=FILE (or the switches
--record FILE, --replay FILE).  $KAVORIN_RECORD_STEP=SECONDS records on a fixed clock: every
frame is that much game time, whatever the machine's speed.  A replay runs as fast as the
frames are drawn, headless or in a window, and ends the program after the last recorded frame.

File (all numbers little-endian):

    "KRP1", u32 length + JSON header {"seed", "step" (null: recorded readings), "event_size",
    "title"}, then one record per engine update:
    u32 count + count f64 clock readings (none on a fixed clock), u32 length + the input events
    (whole engine event records), u32 length + the frame's state as JSON (0: none)

A recording is written frame by frame, so a game that crashes leaves the frames up to the
crash.  `SetStateProbe(f)` records `f()` every frame; a replay compares its own and reports the
first frame where they differ.
"""
import json
import os
import random
import struct
import time

MAGIC = b"KRP1"
# Where a fixed-step clock starts, recording and replaying alike: the frame loop compares sums of
# readings, which must round the same way in both runs.
FIXED_CLOCK_START = 1000.0
MAX_HEADER = 1 << 16
MAX_FRAME_PART = 1 << 24
DIVERGED = "REPLAY DIVERGED at frame %d: %s"


class ReplayError(RuntimeError):
    """A replay file that cannot be read (names the file and the problem)."""


# --- the file ------------------------------------------------------------------------------

class Writer(object):
    def __init__(self, path, header):
        self.file = open(path, "wb")
        head = json.dumps(header, sort_keys=True).encode("utf-8")
        self.file.write(MAGIC + struct.pack("<I", len(head)) + head)
        self.file.flush()

    def Frame(self, readings, events, state):
        out = [struct.pack("<I", len(readings)), struct.pack("<%dd" % len(readings), *readings),
               struct.pack("<I", len(events)), events]
        state_bytes = b"" if state is None else json.dumps(state, sort_keys=True).encode("utf-8")
        out += [struct.pack("<I", len(state_bytes)), state_bytes]
        self.file.write(b"".join(out))
        self.file.flush()

    def Close(self):
        self.file.close()


def Pack(header, frames):
    """The bytes of a whole replay file: `frames` are (readings, events, state)."""
    head = json.dumps(header, sort_keys=True).encode("utf-8")
    out = [MAGIC, struct.pack("<I", len(head)), head]
    for readings, events, state in frames:
        state_bytes = b"" if state is None else json.dumps(state, sort_keys=True).encode("utf-8")
        out += [struct.pack("<I", len(readings)), struct.pack("<%dd" % len(readings), *readings),
                struct.pack("<I", len(events)), events, struct.pack("<I", len(state_bytes)),
                state_bytes]
    return b"".join(out)


class Frame(object):
    __slots__ = ("readings", "events", "state")

    def __init__(self, readings, events, state):
        self.readings, self.events, self.state = readings, events, state


def Read(path):
    """(header, [Frame]); raises ReplayError."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise ReplayError("%s cannot be read: %s" % (path, e.strerror or e))
    return Parse(data, path)


def Parse(data, path="the replay"):
    pos = [0]

    def take(n, what):
        if n < 0 or pos[0] + n > len(data):
            raise ReplayError("%s is truncated (in %s)" % (path, what))
        chunk = data[pos[0]:pos[0] + n]
        pos[0] += n
        return chunk

    def length(what, limit):
        n = struct.unpack("<I", take(4, what))[0]
        if n > limit:
            raise ReplayError("%s is damaged: %s of %d bytes" % (path, what, n))
        return n

    if take(4, "the magic") != MAGIC:
        raise ReplayError("%s is not a replay file" % path)
    try:
        header = json.loads(take(length("the header", MAX_HEADER), "the header").decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise ReplayError("%s is damaged: its header is not JSON" % path)
    if not isinstance(header, dict) or not isinstance(header.get("seed"), int) or \
            not isinstance(header.get("event_size"), int) or header["event_size"] <= 0:
        raise ReplayError("%s is damaged: its header lacks the seed or the event size" % path)
    step = header.get("step")
    if step is not None and (not isinstance(step, (int, float)) or not 0 < step < 10):
        raise ReplayError("%s is damaged: the clock step %r is not a time" % (path, step))
    frames = []
    while pos[0] < len(data):
        where = "frame %d" % len(frames)
        count = length(where, MAX_FRAME_PART // 8)
        readings = list(struct.unpack("<%dd" % count, take(8 * count, where)))
        events = take(length(where, MAX_FRAME_PART), where)
        if len(events) % header["event_size"]:
            raise ReplayError("%s is damaged: %s has a partial input event" % (path, where))
        state_bytes = take(length(where, MAX_FRAME_PART), where)
        state = None
        if state_bytes:
            try:
                state = json.loads(state_bytes.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                raise ReplayError("%s is damaged: the state of %s is not JSON" % (path, where))
        frames.append(Frame(readings, events, state))
    return header, frames


def Dump(path):
    """A readable listing of a replay file, one line per frame."""
    header, frames = Read(path)
    size = header["event_size"]
    lines = ["replay %s: %d frames, seed %d, %s" % (
        path, len(frames), header["seed"],
        "fixed step %g s" % header["step"] if header.get("step") else "recorded clock")]
    for i, f in enumerate(frames):
        kinds = [struct.unpack_from("<I", f.events, k)[0] for k in range(0, len(f.events), size)]
        line = "%6d  clock %s  events %s" % (
            i, " ".join("%.4f" % r for r in f.readings) or "-",
            " ".join(EVENT_NAMES.get(k, hex(k)) for k in kinds) or "-")
        if f.state is not None:
            line += "  state %s" % json.dumps(f.state, sort_keys=True)
        lines.append(line)
    return "\n".join(lines)


EVENT_NAMES = {0x300: "key-down", 0x301: "key-up", 0x303: "text", 0x400: "motion",
               0x401: "button-down", 0x402: "button-up", 0x403: "wheel"}


# --- the session ---------------------------------------------------------------------------

_probe = None


def SetStateProbe(probe):
    """`probe()` gives the state to record (and compare) each frame: JSON data, or None."""
    global _probe
    _probe = probe


def _State():
    return _probe() if _probe is not None else None


class Recording(object):
    def __init__(self, engine, path, step=None, title=""):
        self.engine = engine
        self.step = step
        self.seed = int.from_bytes(os.urandom(4), "little")
        self.writer = Writer(path, {"seed": self.seed, "step": step, "title": title,
                                    "event_size": engine.InputRecordSize()})
        self.readings = []
        self.frames = 0
        random.seed(self.seed)
        engine.InputRecordStart()

    def Clock(self):
        if self.step is not None:
            return FIXED_CLOCK_START + self.frames * self.step
        now = time.monotonic()
        self.readings.append(now)
        return now

    def AfterUpdate(self):
        self.writer.Frame(self.readings, bytes(self.engine.InputRecordTake()), _State())
        self.readings = []
        self.frames += 1

    def BeforeUpdate(self):
        pass

    def Close(self):
        self.engine.InputRecordStop()
        self.writer.Close()
        print("[Replay] recorded %d frames" % self.frames)


class Replay(object):
    def __init__(self, engine, path):
        self.engine = engine
        self.path = path
        header, self.frames = Read(path)
        if header["event_size"] != engine.InputRecordSize():
            raise ReplayError("%s was recorded with input events of %d bytes, this program's "
                              "are %d" % (path, header["event_size"], engine.InputRecordSize()))
        self.step = header.get("step")
        self.seed = header["seed"]
        self.index = 0
        self.pos = 0
        self.last = 1000.0
        self.diverged = None
        self.compared = 0
        random.seed(self.seed)
        engine.InputReplayStart()

    def Finished(self):
        return self.index >= len(self.frames)

    def Clock(self):
        if self.step is not None:
            return FIXED_CLOCK_START + self.index * self.step
        if not self.Finished():
            readings = self.frames[self.index].readings
            if self.pos < len(readings):
                self.last = readings[self.pos]
                self.pos += 1
                return self.last
            self._Diverged("the game read the clock more often than it did when recorded")
        return self.last

    def _Diverged(self, why):
        if self.diverged is None:
            self.diverged = self.index
            from Scripts.Engine import log
            log.Warning(DIVERGED % (self.index, why))

    def BeforeUpdate(self):
        if self.Finished():
            return
        if not self.engine.InputReplayFrame(self.frames[self.index].events):
            raise ReplayError("%s: frame %d holds events this program cannot replay"
                              % (self.path, self.index))

    def AfterUpdate(self):
        if self.Finished():
            return
        recorded = self.frames[self.index].state
        if recorded is not None:
            mine = _State()
            if json.dumps(mine, sort_keys=True) != json.dumps(recorded, sort_keys=True):
                self._Diverged("recorded state %s, replayed %s" % (
                    json.dumps(recorded, sort_keys=True), json.dumps(mine, sort_keys=True)))
            else:
                self.compared += 1
        self.index += 1
        self.pos = 0

    def Close(self):
        self.engine.InputRecordStop()
        print("[Replay] replayed %d of %d frames, %d states equal, %s" % (
            min(self.index, len(self.frames)), len(self.frames), self.compared,
            "diverged at frame %d" % self.diverged if self.diverged is not None
            else "no divergence"))


class _Update(object):
    """The engine's `Update` while a session is recorded or replayed: each call is a frame."""

    def __init__(self, session, update):
        self.session = session
        self.update = update

    def __call__(self, *args):
        session = self.session
        if isinstance(session, Replay) and session.Finished():
            print("[Replay] the recording is over")
            return False
        session.BeforeUpdate()
        ok = self.update(*args)
        session.AfterUpdate()
        return ok


def Start(engine, record=None, replay=None, step=None, title=""):
    """Installs a recording or a replay on the engine module and the game clock; returns the
    session (call `Stop(session)` at the end), or None when neither is asked for."""
    if not record and not replay:
        return None
    from Scripts.Engine.game import Timer
    session = Replay(engine, replay) if replay else Recording(engine, record, step, title)
    session.saved = (engine.Update, Timer.__dict__["clock"])
    engine.Update = _Update(session, engine.Update)
    Timer.clock = staticmethod(session.Clock)
    print("[Replay] %s %s" % ("replaying" if replay else "recording", replay or record))
    return session


def Stop(session, engine):
    if session is None:
        return
    from Scripts.Engine.game import Timer
    engine.Update, Timer.clock = session.saved
    session.Close()


def TakeSwitches(argv, environ=None):
    """--record FILE and --replay FILE stand for $KAVORIN_RECORD and $KAVORIN_REPLAY."""
    environ = os.environ if environ is None else environ
    for switch, name in (("--record", "KAVORIN_RECORD"), ("--replay", "KAVORIN_REPLAY")):
        if switch in argv[:-1]:
            environ[name] = os.path.abspath(argv[argv.index(switch) + 1])


def FromEnvironment(engine, title="", environ=None):
    """The session $KAVORIN_RECORD / $KAVORIN_REPLAY / $KAVORIN_RECORD_STEP ask for."""
    environ = os.environ if environ is None else environ
    step = environ.get("KAVORIN_RECORD_STEP")
    if step:
        try:
            step = float(step)
        except ValueError:
            raise ReplayError("KAVORIN_RECORD_STEP=%s is not a number of seconds" % step)
        if not 0 < step < 10:
            raise ReplayError("KAVORIN_RECORD_STEP=%s is not a frame's time" % step)
    return Start(engine, environ.get("KAVORIN_RECORD"), environ.get("KAVORIN_REPLAY"),
                 step or None, title)
