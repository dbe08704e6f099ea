"""The game's progress state: story facts, visited locations, the plate and its time of day
(the table, the warning for a plate it lacks), and an outdoor location entered at each time of
day on the real engine picking that time's camera-view, colour and shadow maps."""
import pytest

from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import PlayingGame
from Scripts.Engine.progress import NO_WEATHER, GameProgress, NoWeatherError

from framework_support import KeyEngine, ManualClock
from layer_engine import run_layer
from layer_fixture import STREET_SETS

WEATHER_TABLE = [(p, 0) for p in ("00", "01", "01a", "02", "02a", "03", "03a", "04", "04a")] + \
    [(p, 1) for p in ("05", "05a")] + [(p, 2) for p in ("06", "06a", "07", "07a", "08")]


class StoryGame(GameProgress, PlayingGame):
    name = "StoryTest"
    optionsclass = Options
    inventory = dialog = default_font = fadefile = default_shadow = mouseclass = None
    consolemanager = None
    fonts = {}
    story_facts = {"HaiChiave": "TrovaChiave", "IsPortaAperta": "ApriPorta",
                   "ConosceNumeroFred": "ImparaNumeroFred"}

    def __init__(self, folder):
        PlayingGame.__init__(self, None, engine=KeyEngine(folder), clock=ManualClock())
        self.InitProgress()
        self.told = []

    def OnPlate(self, plate):
        self.told.append((plate, self.bkg_music))


@pytest.fixture
def story(tmp_path):
    return StoryGame(str(tmp_path))


def test_weather_follows_the_plate_table(story):
    seen = []
    for plate, weather in WEATHER_TABLE:
        story.SetPlate(plate)
        seen.append((plate, story.GetWeather()))
    assert seen == WEATHER_TABLE
    assert story.Plate() == "08"
    # The music flag goes with the evening; the game hears of every new plate.
    assert story.told[0] == ("00", True) and story.told[-1] == ("08", False)
    assert [w for p, w in story.told if p in ("05", "05a")] == [True, True]


def test_a_plate_without_a_time_of_day_warns_and_is_an_error(story, capsys):
    story.plate = "09"
    with pytest.raises(NoWeatherError) as e:
        story.GetWeather()
    assert NO_WEATHER in str(e.value) and "'09'" in str(e.value)
    assert NO_WEATHER in capsys.readouterr().out
    # A game may change the table through its class.
    story.WEATHER = dict(story.WEATHER, **{"09": 1})
    assert story.GetWeather() == 1


def test_story_facts_and_visited_locations(story):
    assert (story.HaiChiave(), story.IsPortaAperta(), story.ConosceNumeroFred()) == \
        (False, False, False)
    story.TrovaChiave()
    story.ApriPorta(False)
    story.ImparaNumeroFred(3)           # a counter
    assert (story.HaiChiave(), story.IsPortaAperta(), story.ConosceNumeroFred()) == \
        (True, False, 3)
    assert story.facts == {"HaiChiave": True, "IsPortaAperta": False, "ConosceNumeroFred": 3}
    assert story.Plate() == "01" and not story.VisitatoLocazione("Hall")
    story._Visited("Hall")
    story._Visited("Hall")
    assert story.locazioni_esplorate == ["Hall"] and story.VisitatoLocazione("Hall")
    # Another game's facts are its own.
    assert not hasattr(PlayingGame, "HaiChiave")


def test_a_fact_query_must_say_what_it_asks():
    with pytest.raises(TypeError) as e:
        type("BadGame", (GameProgress,), {"story_facts": {"Chiave": "TrovaChiave"}})
    assert "'Chiave'" in str(e.value) and "Is, Hai, Conosce" in str(e.value)


def test_outdoor_location_takes_the_map_set_of_the_time_of_day(layer):
    out = run_layer(layer, """
class Music(object):
    def __init__(self):
        self.events = []
    def TriggerEvent(self, evt, *args):
        self.events.append(evt)
    def __getattr__(self, name):
        return lambda *a, **k: None

def scenario(game):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    for plate in ("01", "05", "06"):
        game.SetPlate(plate)
        game.bMuse.events = []
        loc = game.LoadLocation(Street, entrance=((0.5, 0.5), None))
        cloc = loc.cloc
        out[plate] = {
            "maps": [loc.curcameraviewmap, loc.curcolormap, loc.curshadowcolormap,
                     loc.curshadowalphamap],
            "view": cloc.QueryCameraViewMap((0.5, 0.5)),
            "colour": [round(c * 255) for c in cloc.QueryColorMap((0.3, 0.3))],
            "shadow": [round(c * 255) for c in cloc.QueryShadowColor((0.3, 0.3))],
            "alpha": round(cloc.QueryShadowAlpha((0.3, 0.3)), 3),
            "quiet": "NO_BKG_MUSIC" in game.bMuse.events,
            "visited": list(game.locazioni_esplorate)}
        game.LoadLocation(Hall)

play(scenario, music=Music())
""")
    for plate, n in (("01", 0), ("05", 1), ("06", 2)):
        view, colour, shadow, alpha = STREET_SETS[n]
        got = out[plate]
        assert got["maps"] == [n, n, n, n], plate
        assert got["view"] == view
        assert got["colour"] == list(colour) and got["shadow"] == list(shadow)
        assert abs(got["alpha"] - alpha / 255.0) < 0.01, got["alpha"]
        assert got["quiet"] is (n == 2)
        assert got["visited"][:1] == ["Street"]
