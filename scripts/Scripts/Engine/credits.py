"""Credits: the cards of the opening and closing credits, shown one by one in a location of
their own, and the menu's rolling credits.

A card is a text whose lines are separated by "*": the first line, and each line after an empty
one, is a heading.  `CreditsLocation.cards` lists (view, text) pairs; `PlayCredits()` shows
them, skippable as a whole, with saving switched off.

`RollingCredits` moves a list of (text, colour) lines up the screen until the last one is gone.
All texts are source texts, translated when shown; every number is a class attribute a game
may change.
"""
from Scripts.Engine.location import Location
from Scripts.Engine.services import ScriptSkip


def CardLines(text):
    """[(line, heading)] of a card's text."""
    lines = text.split("*")
    out = []
    heading = True
    for line in lines:
        out.append((line, heading and line != ""))
        heading = line == ""
    return out


def CardAlpha(t, rate=150.0, seconds=6.0, fade_out=2.0):
    """The card's opacity `t` seconds after it appeared: up at `rate` per second, down at
    the same rate during its last `fade_out` seconds; None once it is removed."""
    if t >= seconds:
        return None
    alpha = min(255.0, rate * t)
    if t >= seconds - fade_out:
        alpha = min(alpha, max(0.0, 255.0 - rate * (t - (seconds - fade_out))))
    return int(round(alpha))


class CreditCard(object):
    """One card on the screen, timed on the game's process clock."""

    CENTRE = (800, 384)         # lines centred on x, spread around y
    SPACING = 30
    HEADING_COLOUR = (255, 255, 0)
    TEXT_COLOUR = (255, 255, 255)
    ALPHA_PER_SECOND = 150.0
    SECONDS = 6.0
    FADE_OUT_SECONDS = 2.0
    PRIORITY = 5

    def __init__(self, game, text, font):
        self.game = game
        self.start = game.timer.clock()
        self.texts = []
        engine = game.engine
        lines = CardLines(text)
        x, y = self.CENTRE
        top = y - self.SPACING * (len(lines) - 1) / 2.0
        for i, (line, heading) in enumerate(lines):
            if not line:
                continue
            t = game.WriteText(font, line, 1000)
            t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
            t.SetPosition(int(x), int(round(top + i * self.SPACING)))
            t.SetPriority(self.PRIORITY)
            self.texts.append((t, self.HEADING_COLOUR if heading else self.TEXT_COLOUR))
        self.alpha = 0
        self.drawn = None           # (age, alpha) of the last frame drawn

    def Age(self):
        return self.game.timer.clock() - self.start

    def IsDone(self):
        return self.Alpha() is None

    def Alpha(self):
        return CardAlpha(self.Age(), self.ALPHA_PER_SECOND, self.SECONDS, self.FADE_OUT_SECONDS)

    def Draw(self):
        age = self.Age()
        alpha = CardAlpha(age, self.ALPHA_PER_SECOND, self.SECONDS, self.FADE_OUT_SECONDS)
        self.alpha = alpha
        self.drawn = (age, alpha)
        if alpha is None:
            return
        for t, (r, g, b) in self.texts:
            t.SetColor(r, g, b, alpha)
            t.Draw()


class CreditsLocation(Location):
    """A location that shows credit cards, each on its own view."""

    cards = []                  # (view name, card text)
    FONT = "PARLATO"
    engine_fields = ("card",)   # the card on the screen holds engine texts

    def __init__(self, game):
        Location.__init__(self, game)
        self.card = None


    def Update(self, frame_interval):
        Location.Update(self, frame_interval)
        if self.card is not None:
            self.card.Draw()

    def PlayCredits(self):
        """Every card in turn; the player may skip the lot, which fades out to black.  True
        when skipped."""
        game = self.game
        game.DisableSave()
        game.EnableSkipping()
        skipped = False
        try:
            for view, text in self.cards:
                self.ShowCard(view, text)
        except ScriptSkip:
            skipped = True
        finally:
            game.DisableSkipping()
            self.card = None
            game.EnableSave()
        if skipped:
            from Scripts.Engine.cutscene import SettleFade
            SettleFade(game)
            if game.fade is None:
                game.FadeOut(None)
                game.BlackScreen()
        return skipped

    def ShowCard(self, view, text):
        game = self.game
        self.SetView(view)
        game.FadeIn(None)
        self.card = CreditCard(game, text, self.FONT)
        while not self.card.IsDone():
            game.WaitFrameEnd()
        self.card = None
        game.FadeOut(None)
        game.BlackScreen()


class RollingCredits(object):
    """Lines rolling up the screen: the first starts at the screen's height - START_ABOVE, each
    next one joins START_ABOVE pixels below the last when that one has risen to the same
    height, a line at or above TOP_Y is removed.  Updated every frame with its interval."""

    PIXELS_PER_SECOND = 30.0
    X = 512
    START_ABOVE = 30
    GAP = 30
    TOP_Y = 10
    FONT = "PARLATO"
    PRIORITY = 5

    def __init__(self, game, lines):
        self.game = game
        self.pending = list(lines)      # (text, colour) not yet on the screen
        self.shown = []                 # [y, text drawable, source text]
        self.start_y = game.engine.GetResY() - self.START_ABOVE
        self._AddNext(self.start_y)

    def _AddNext(self, y):
        if not self.pending:
            return
        text, colour = self.pending.pop(0)
        engine = self.game.engine
        t = self.game.WriteText(self.FONT, text, 1000)
        t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_CENTER)
        t.SetColor(*colour)
        t.SetPriority(self.PRIORITY)
        self.shown.append([float(y), t, text])

    def IsFinished(self):
        return not self.pending and not self.shown

    def Positions(self):
        """[(source text, y)] of the lines on the screen."""
        return [(text, y) for y, _, text in self.shown]

    def Update(self, dt):
        step = self.PIXELS_PER_SECOND * dt
        for line in self.shown:
            line[0] -= step
        if self.shown and self.pending and self.shown[-1][0] <= self.start_y:
            self._AddNext(self.shown[-1][0] + self.GAP)
        self.shown = [line for line in self.shown if line[0] > self.TOP_Y]
        for y, t, _ in self.shown:
            t.SetPosition(self.X, int(round(y)))
            t.Draw()
