"""A minimal pair of games for driving the boot script: the menu answers with the codes listed
in $BOOT_SCENARIO (comma separated; "close" closes the window, "crash" makes the playing game
fail), the playing game runs a few ticks and goes back to the menu with code 1."""
import ctypes
import os

from Scripts.Engine import game as framework
from Scripts.Engine.Options import Options


def _scenario():
    return os.environ.get("BOOT_SCENARIO", "4").split(",")


class _Base(framework.Game):
    inventory = None
    dialog = None
    fonts = {}
    fadefile = None
    default_shadow = None
    default_font = None
    mouseclass = None
    optionsclass = Options

    def __init__(self, music, boot=True, name="Kavorin", version=None, translation=None,
                 options=None):
        self.name = name
        framework.Game.__init__(self, music)
        self.bootfromexe = boot
        self.version = version
        self.translation = translation
        if options is not None:
            self.options = options
        print("%s constructed (boot=%s, name=%s, version=%s)"
              % (type(self).__name__, boot, name, version.GetVersion()))

    def KillContext(self):
        print("%s.KillContext" % type(self).__name__)
        framework.Game.KillContext(self)


class Music(object):
    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def call(*args, **kwargs):
            print("music.%s" % name)
        return call


class PlayingGame(_Base):
    def run(self):
        for _ in range(3):
            self.WaitFrameEnd()
        if "crash" in _scenario():
            raise RuntimeError("boom in the start script")
        while True:
            self.returnvalue = 1
            self.run = False
            self.WaitFrameEnd()


class MenuGame(_Base):
    def __init__(self, music, realgame=None, **kwargs):
        _Base.__init__(self, music, **kwargs)
        self.realgame = realgame
        self.returnvalue = 0

    def run(self):
        for step in _scenario():
            self.WaitFrameEnd()
            if step == "close":
                event = (ctypes.c_uint8 * 56)()
                ctypes.c_uint32.from_buffer(event).value = 0x100        # SDL_QUIT
                ctypes.CDLL("libSDL2-2.0.so.0").SDL_PushEvent(event)
                self.WaitFrameEnd()
                continue
            if step == "crash":
                step = "1"
            print("menu answers %s" % step)
            self.returnvalue = int(step)
            self.run = False
            self.WaitFrameEnd()

    def Initialize(self, code):
        print("menu Initialize(%s)" % code)
        self.run = True

    def FreeAll(self):
        print("menu FreeAll")


Game = PlayingGame
