"""Stand-ins for the parts around the game object: a clock the tests move by hand, a recorder
for the objects later layers provide (mouse, location, music manager...), an engine stand-in
(made from the binding's name table) with the engine's key queue, and key injection into the
real engine through SDL's event queue."""
import ctypes

from testkit.engine_standin import EngineStandIn
from testkit.quiet_game import QuietGame  # noqa: F401 (the tests import it from here)


class ManualClock(object):
    """A process clock that only moves when told to."""

    def __init__(self, now=100.0):
        self.now = now

    def __call__(self):
        return self.now

    def advance(self, seconds):
        self.now += seconds


class Recorder(object):
    """Any method call is logged as "name.method" in the shared log; `results` gives return
    values by method name (a callable result is called with the arguments)."""

    def __init__(self, log, name, **results):
        self._log = log
        self._name = name
        self._results = results
        self.calls = []

    def __getattr__(self, method):
        if method.startswith("__"):
            raise AttributeError(method)

        def call(*args, **kwargs):
            self._log.append("%s.%s" % (self._name, method))
            self.calls.append((method, args, kwargs))
            result = self._results.get(method)
            return result(*args, **kwargs) if callable(result) else result
        return call


class KeyEngine(EngineStandIn):
    """The engine module (every name of the binding, recorded; see testkit.engine_standin)
    with the engine's key queue: `KeyPressed` peeks at the oldest code, `ResetKeyPressed`
    drops it, the F-key flag follows the last event.  Every `Update` moves `clock` (when
    given) by `step` seconds; then `frame_hook(engine, args)` runs (args () or (True,)) and may
    return False to report a closed window."""

    def __init__(self, docpath, log=None, frame_hook=None, clock=None, step=0.15):
        EngineStandIn.__init__(self)
        self.docpath = docpath
        self.clock = clock
        self.step = step
        self.log = log if log is not None else []
        self.frame_hook = frame_hook
        self.queue = []
        self.fkey = False
        self.updates = []

    # input ------------------------------------------------------------------------------
    def type_char(self, ch):
        if len(self.queue) < 8:
            self.queue.append(ord(ch) if isinstance(ch, str) else ch)
        self.fkey = False

    def press_fkey(self, vk):
        self.queue.append(vk)
        self.fkey = True

    def KeyPressed(self):
        return self.queue[0] if self.queue else 0

    def ResetKeyPressed(self):
        if self.queue:
            self.queue.pop(0)

    def ClearKeyPressed(self):
        self.queue = []
        self.log.append("engine.ClearKeyPressed")

    def IsFKey(self):
        return self.fkey

    # frame ------------------------------------------------------------------------------
    def Update(self, *args):
        self.updates.append(args)
        self.log.append("engine.Update%s" % ("(True)" if args == (True,) else ""))
        if self.clock is not None:
            self.clock.advance(self.step)
        if self.frame_hook is not None:
            result = self.frame_hook(self, args)
            if result is False:
                return False
        return True

    # the rest ---------------------------------------------------------------------------
    def GetDocumentPath(self, name):
        return self.docpath

    def GetResX(self):
        return 1024

    def GetResY(self):
        return 768


# --- key injection into the real engine ---------------------------------------------------

SDL_KEYDOWN = 0x300
SDL_TEXTINPUT = 0x303
SDLK_F1 = (1 << 30) | 58        # SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_F1)


class _SDLEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_uint32), ("padding", ctypes.c_uint8 * 56)]


class SDLInput(object):
    """The real engine module, with key events put into SDL's queue before chosen engine
    updates, where the engine's own message pump turns them into key-queue entries as it
    does for a keyboard.  `script` maps the number of an `Update` call (from 1) to a list of
    events: ("text", "P") or ("fkey", n) for F1 + n."""

    def __init__(self, engine, script=None):
        self._engine = engine
        self._sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        self.script = dict(script or {})
        self.updates = []

    def __getattr__(self, name):
        return getattr(self._engine, name)

    def _push(self, event):
        if self._sdl.SDL_PushEvent(ctypes.byref(event)) != 1:
            raise RuntimeError("SDL_PushEvent failed")

    def push_text(self, text):
        e = _SDLEvent()
        e.type = SDL_TEXTINPUT
        data = text.encode("utf-8")
        base = ctypes.addressof(e)
        ctypes.memmove(base + 12, data, len(data))      # SDL_TextInputEvent.text
        self._push(e)

    def push_fkey(self, n):
        e = _SDLEvent()
        e.type = SDL_KEYDOWN
        base = ctypes.addressof(e)
        ctypes.c_uint8.from_address(base + 12).value = 1                # state: pressed
        ctypes.c_int32.from_address(base + 16).value = 58 + n           # keysym.scancode
        ctypes.c_int32.from_address(base + 20).value = SDLK_F1 + n      # keysym.sym
        self._push(e)

    def Update(self, *args):
        self.updates.append(args)
        for kind, value in self.script.get(len(self.updates), ()):
            if kind == "text":
                self.push_text(value)
            else:
                self.push_fkey(value)
        return self._engine.Update(*args)


def real_engine():
    """The engine module if it is built, else None."""
    try:
        from Scripts.Engine import Kavorin
    except ImportError:
        return None
    return Kavorin
