"""The game's progress: its story facts, the locations visited, the chapter plate and the time of
day the plate gives.  A playing game mixes `GameProgress` in ahead of `PlayingGame`; all of it
is plain data saved with the game.

Story facts are declared, not written by hand: `story_facts` maps each query name (beginning
with Is, Hai or Conosce) to the name of its setter, and every pair becomes two methods:

    story_facts = {"HaiChiave": "TrovaChiave", "IsPortaAperta": "ApriPorta"}
    game.TrovaChiave()          # True; TrovaChiave(False) or TrovaChiave(3) for a counter
    game.HaiChiave()            # True
"""
from Scripts.Engine import log

MORNING, AFTERNOON, EVENING = 0, 1, 2
NO_WEATHER = "WARNING: No weather defined!!!"
FACT_QUERY_PREFIXES = ("Is", "Hai", "Conosce")


class NoWeatherError(RuntimeError):
    """The current plate has no time of day in the game's table."""


def _Plates(weather, *plates):
    return {plate: weather for plate in plates}


# Which time of day each chapter plate is played in.
WEATHER = dict(_Plates(MORNING, "00", "01", "01a", "02", "02a", "03", "03a", "04", "04a"),
               **_Plates(AFTERNOON, "05", "05a"),
               **_Plates(EVENING, "06", "06a", "07", "07a", "08"))


def _FactMethods(query, setter):
    def Set(self, value=True):
        self.facts[query] = value

    def Query(self):
        return self.facts.get(query, False)
    Set.__name__, Query.__name__ = setter, query
    return Set, Query


class GameProgress(object):
    """Progress of a playing game.  Class attributes a game may change: `WEATHER` (plate ->
    0 morning, 1 afternoon, 2 evening), `FIRST_PLATE`, `story_facts`."""

    WEATHER = WEATHER
    FIRST_PLATE = "01"
    story_facts = {}

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        for query, setter in cls.__dict__.get("story_facts", {}).items():
            if not query.startswith(FACT_QUERY_PREFIXES):
                raise TypeError("%s: the story fact '%s' must be asked with a name beginning "
                                "with %s" % (cls.__name__, query, ", ".join(FACT_QUERY_PREFIXES)))
            Set, Query = _FactMethods(query, setter)
            setattr(cls, setter, Set)
            setattr(cls, query, Query)

    def InitProgress(self):
        """Called by the game's constructor after the framework's."""
        self.facts = {}
        self.locazioni_esplorate = []
        self.plate = self.FIRST_PLATE
        self.bkg_music = True

    # -- story facts ----------------------------------------------------------------------

    def SetFact(self, name, value=True):
        self.facts[name] = value

    def Fact(self, name):
        return self.facts.get(name, False)

    # -- places ---------------------------------------------------------------------------

    def LoadLocation(self, loc_class, *args, **kwargs):
        from Scripts.Engine.chapters import ChapterHub, LoadHub
        if isinstance(loc_class, type) and issubclass(loc_class, ChapterHub):
            return LoadHub(self, loc_class, *args, **kwargs)
        loc = super().LoadLocation(loc_class, *args, **kwargs)
        self._Visited(loc_class.__name__)
        after = getattr(loc, "AfterLoading", None)
        if after is not None:
            after()
        return loc

    def _Visited(self, name):
        if name not in self.locazioni_esplorate:
            self.locazioni_esplorate.append(name)

    def VisitatoLocazione(self, name):
        return name in self.locazioni_esplorate

    # -- chapter plate and time of day ----------------------------------------------------

    def Plate(self):
        return self.plate

    def SetPlate(self, plate):
        """The chapter plate, and with it the time of day and whether the streets have their
        background music (not in the evening)."""
        self.plate = plate
        self.bkg_music = self.GetWeather() != EVENING
        self.OnPlate(plate)

    def OnPlate(self, plate):
        """The game's own reaction to a new plate (its background music)."""

    def GetWeather(self):
        weather = self.WEATHER.get(self.plate)
        if weather is None:
            log.Warning(NO_WEATHER)
            raise NoWeatherError("%s (plate %r)" % (NO_WEATHER, self.plate))
        return weather
