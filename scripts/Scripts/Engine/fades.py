"""Screen fades and black screens: the game's current `fade` is updated and drawn every frame
by the frame loop until it is replaced."""
from Scripts.Engine.binding import Engine


class Fade(object):
    """A masked fade: the mask `maskName` of the fade file goes from state `start` to `end`
    over `seconds` of frame time."""

    def __init__(self, filename, maskName, start, end, seconds, priority, engine=None):
        if engine is None:
            engine = Engine()
        self._Start(engine.cFade(filename, maskName), start, end, seconds, priority)

    def _Start(self, cfade, start, end, seconds, priority):
        self.cfade = cfade
        self.cur = start
        self.end = end
        self.step = (end - start) / float(seconds) if seconds > 0 else 0.0
        self.finished = seconds <= 0
        if self.finished:
            self.cur = end
        cfade.SetPriority(priority)

    def Update(self, time_interval):
        if not self.finished:
            self.cur += self.step * time_interval
            if (self.step >= 0 and self.cur >= self.end) or (self.step < 0 and self.cur <= self.end):
                self.cur = self.end
                self.finished = True
        self.Show()
        self.cfade.Draw()

    def Show(self):
        self.cfade.SetState(self.cur)

    def IsFinished(self):
        return self.finished


def FadeIn(filename, maskName, seconds, priority, engine=None):
    return Fade(filename, maskName, 0.0, 1.0, seconds, priority, engine)


def FadeOut(filename, maskName, seconds, priority, engine=None):
    return Fade(filename, maskName, 1.0, 0.0, seconds, priority, engine)


class FadeScreen(Fade):
    """A solid fade: a full-screen rectangle in colour `rgb` whose alpha goes from `start` to
    `end`."""

    def __init__(self, start, end, seconds, rgb, priority, engine=None):
        if engine is None:
            engine = Engine()
        assert len(rgb) == 3, "a solid fade takes a colour of three components"
        rect = engine.cSolidRect()
        rect.SetPosition(0, 0, engine.GetResX(), engine.GetResY())
        self.rgb = tuple(rgb)
        self._Start(rect, start, end, seconds, priority)

    def Show(self):
        r, g, b = self.rgb
        self.cfade.SetColor(int(r), int(g), int(b), int(self.cur))


def FadeInScreen(seconds, rgb, priority, engine=None):
    return FadeScreen(255.0, 0.0, seconds, rgb, priority, engine)


def FadeOutScreen(seconds, rgb, priority, engine=None):
    return FadeScreen(0.0, 255.0, seconds, rgb, priority, engine)


class BlackScreen(object):
    """An opaque full-screen rectangle drawn every frame until killed or replaced."""

    def __init__(self, priority, color=(0, 0, 0, 255), engine=None):
        if engine is None:
            engine = Engine()
        self.black = engine.cSolidRect()
        self.black.SetPosition(0, 0, engine.GetResX(), engine.GetResY())
        self.black.SetColor(*color)
        self.black.SetPriority(priority)
        self.enabled = True

    def Update(self, time_interval):
        if self.enabled:
            self.black.Draw()

    def IsFinished(self):
        return not self.enabled

    def Kill(self):
        self.enabled = False
