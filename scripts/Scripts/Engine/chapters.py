"""The chapter hub: a location with no place to stand whose `entrances` map each step of the
story to a function.  Content moves the story on by loading the hub with the next step's key:

    class Plates(ChapterHub):
        filename = "Locs/Plates.loc"      # one view "plate_NN" per chapter card
        def Plate01(self):
            self.ShowPlate("01")
            self.game.LoadLocation(Square, entrance="Plate01")
        entrances = {"Plate00": Plate00, "Plate01": Plate01}

    game.LoadLocation(Plates, entrance="Plate01")

`ShowPlate(plate)` shows a chapter card: its view, the time of day set from it, a jingle.
"""
import random

from Scripts.Engine.location import Location, SwitchLocation


class ChapterHub(Location):
    """Class attributes a game may change: `entrances` (step key -> function(hub)), the card's
    view name pattern, jingle file pattern and count, and how long the card stays."""

    filename = None             # a file with the cards' views, or None for no cards
    items = []
    entrances = {}
    PLATE_VIEW = "plate_%s"
    JINGLE = "Music/PlatesJingle%d"
    JINGLES = 3                 # jingles numbered 1..JINGLES, one picked at random
    PLATE_SECONDS = 8.0

    def LoadGraphics(self):
        if self.filename is None:
            self.cloc = None
            self.curview = None
            self.first_set_view = False
            return
        Location.LoadGraphics(self)

    def Entering(self, fullEntering=True):
        if self.filename is None:
            return
        Location.Entering(self, fullEntering)

    def ShowPlate(self, plate):
        """A chapter card, in this order: pause off; black; one tick; the card's view; the
        plate set; a random jingle as an effect; fade in; the card's time; the jingle's end;
        fade out; black; one tick; pause on."""
        game = self.game
        game.DisablePause()
        try:
            game.BlackScreen()
            game.WaitFrameEnd()
            self.SetView(self.PLATE_VIEW % plate)
            game.SetPlate(plate)
            jingle = self._PlayJingle()
            game.FadeIn(None)
            game.Sleep(self.PLATE_SECONDS)
            if jingle is not None:
                jingle.Wait()
            game.FadeOut(None)
            game.BlackScreen()
            game.WaitFrameEnd()
        finally:
            game.EnablePause()

    def _PlayJingle(self):
        game = self.game
        if game.bMuse is None:
            return None
        return game.PlaySfx(self.JINGLE % random.randint(1, self.JINGLES))


def LoadHub(game, hub_class, entrance=None, *args, **kwargs):
    """Enters the hub and runs the step `entrance`; a key the hub does not know is the same
    error as any location's unknown entrance."""
    steps = hub_class.entrances
    if entrance not in steps:
        raise RuntimeError("Entrance '%s' not found in %s" % (entrance, hub_class.__name__))
    hub, _ = SwitchLocation(game, hub_class)
    hub.ch = game.main_character
    try:
        steps[entrance](hub)
    finally:
        hub.__dict__.pop("ch", None)
    return game.current_location
