"""The location stack and saves on the real engine, each case in two processes (the second
loads what the first saved): a stacked location keeps the collision map its script edited when
the player comes back from another location, before and after loading; and a loaded game sets
the music volume for the place where its 3D main character stands."""
from world_engine import run_world

PRELUDE = """
import os, hashlib
import playworld
content = playworld.install()
from playworld import *
from Scripts.Engine import game as framework


def cmap(loc):
    return hashlib.sha1(repr(loc.cloc.SaveCollisionMap(0)).encode()).hexdigest()


def save_path(game):
    return os.path.join(game.GetDocumentPath(), "Save.001")


def load():
    clock = Clock()
    path = os.path.join(K.GetDocumentPath("KavPlay"), "Save.001")
    return framework.Load(path, PlayWorldGame, engine=SteppedEngine(clock), clock=clock)
"""


def test_a_stacked_location_keeps_its_edited_collision_map(play_world):
    world = play_world
    out = run_world(world, PRELUDE + """
def scenario(game):
    next_frame(game)            # inside the frame loop
    game.SetMainCharacter(Doris(game))
    hall = game.LoadLocation(Hall)
    out["original"] = cmap(hall)
    hall.FillCollisionMapBegin(0)
    hall.FillCollisionMap((0.0, 0.0), (0.5, 0.5), 0)
    hall.FillCollisionMapEnd()
    out["edited"] = cmap(hall)
    game.SaveLocationAndPosition()
    game.LoadLocation(Cellar)
    game.RestoreLocationAndPosition()
    out["restored"] = [game.CurrentLocationName(), cmap(hall)]
    game.SaveLocationAndPosition()
    game.LoadLocation(Cellar)
    out["saved"] = game.Save(save_path(game), "stack")

SCENARIO.append(scenario)
g = PlayWorldGame()
g.start()
g.main()
""")
    assert out["edited"] != out["original"]
    assert out["restored"] == ["Hall", out["edited"]]
    assert out["saved"] is True
    again = run_world(world, PRELUDE + """
game = load()
hall = game.saved_loc_and_pos[0]["loc"]
out["loaded"] = [game.CurrentLocationName(), cmap(hall)]
game.RestoreLocationAndPosition()
out["restored"] = [game.CurrentLocationName(), cmap(hall)]
""")
    assert again["loaded"] == ["Cellar", out["edited"]]
    assert again["restored"] == ["Hall", out["edited"]]


def test_after_loading_the_music_volume_is_set_where_the_main_character_stands(play_world):
    world = play_world
    out = run_world(world, PRELUDE + """
def scenario(game):
    next_frame(game)            # inside the frame loop
    volumes = []
    game.TriggerMusicEvent = lambda evt, *args: volumes.append(args) if evt == "CHANGE_VOLUME" else None
    walker = Walker(game)
    game.SetMainCharacter(walker)
    game.LoadLocation(Tower)
    walker.MoveTo((0.6, 0.55))
    next_frame(game, 2)
    out["volumes"] = volumes
    del game.TriggerMusicEvent
    out["saved"] = game.Save(save_path(game), "tower")

SCENARIO.append(scenario)
g = PlayWorldGame()
g.start()
g.main()
""")
    assert out["saved"] is True and out["volumes"]
    heard = out["volumes"][-1]
    again = run_world(world, PRELUDE + """
class Music(object):
    sfxvolume = 63
    events = []

    def TriggerEvent(self, evt, *args):
        self.events.append([evt] + list(args))

game = load()
music = Music()
game.AfterLoad(music)
out["events"] = music.events
""")
    assert ["CHANGE_VOLUME"] + list(heard) in again["events"]
