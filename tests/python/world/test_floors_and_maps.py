"""Map numbers and floors of a location on the real engine: the numbered maps chosen by scripts
are put back on a full entry (in collision, camera view, colour, shadow colour, shadow alpha,
sound volume order) and not on a partial one; a floor change moves the main character onto
the new floor's map and carries a walk's target over.  "Tower.loc" (made by the toolchain) has
two floors whose maps all differ."""
from world_engine import run_world
from world_fixture import TOWER_MAPS

SCENE = """
from Scripts.Engine.character import Character


class Tower(Location):
    pass


class Recorder(object):
    \"\"\"The engine location, with the map changes it is asked for written down.\"\"\"

    def __init__(self, cloc, log):
        self.__dict__["_cloc"], self.__dict__["_log"] = cloc, log

    def __getattr__(self, name):
        value = getattr(self._cloc, name)
        if name.startswith("Change") and name.endswith("Map"):
            def change(*args):
                self._log.append((name,) + args)
                return value(*args)
            return change
        return value


class RecordedTower(Tower):
    filename = "Locs/Tower.loc"

    def LoadGraphics(self):
        Tower.LoadGraphics(self)
        self.cloc = Recorder(self.cloc, self.game.log)


class Cellar(Location):
    pass


def maps(loc, p=(0.5, 0.5)):
    c = loc.cloc
    return {"collision": bool(c.QueryCollisionMap(p)), "camera": c.QueryCameraViewMap(p),
            "colors": [round(255 * v) for v in c.QueryColorMap(p)],
            "shadowcol": [round(255 * v) for v in c.QueryShadowColor(p)],
            "shadowalpha": c.QueryShadowAlpha(p), "soundvolume": c.QuerySoundVolume(p)}
"""


def _close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def test_map_numbers_come_back_on_a_full_entry_in_order(world):
    out = run_world(world, SCENE + """
def scenario(game):
    game.SetMainCharacter(Narrator(game))
    tower = game.LoadLocation(RecordedTower)
    out["fresh"] = [maps(tower), list(game.log)]
    for op in ("ChangeSoundVolumeMap", "ChangeShadowAlphaMap", "ChangeShadowColorMap",
               "ChangeColorMap", "ChangeCameraViewMap", "ChangeCollisionMap"):
        getattr(tower, op)(1)
    out["changed"] = maps(tower)
    out["numbers"] = [tower.curcollisionmap, tower.curcameraviewmap, tower.curcolormap,
                      tower.curshadowcolormap, tower.curshadowalphamap, tower.cursoundvolumemap]
    game.LoadLocation(Cellar, entrance=((0.5, 0.5), None))
    del game.log[:]
    game.LoadLocation(RecordedTower)
    out["back"] = [maps(tower), list(game.log), tower.cloc.GetCurrentFloor()]
    # Only the numbers that are not 0 are put back.
    tower.ChangeColorMap(0)
    tower.ChangeCollisionMap(0)
    game.LoadLocation(Cellar, entrance=((0.5, 0.5), None))
    del game.log[:]
    game.LoadLocation(RecordedTower)
    out["partly"] = [maps(tower), list(game.log)]
    # Stacked and restored with nothing else entered in between: a partial exit and entry
    # keep the engine maps, nothing is loaded again.
    del game.log[:]
    game.SaveLocationAndPosition()
    game.RestoreLocationAndPosition()
    out["restored"] = [maps(tower), list(game.log)]

play(scenario)
""")
    floor0, floor1 = TOWER_MAPS
    fresh, log = out["fresh"]
    assert not [e for e in log if e[0].startswith("Change")] and fresh["collision"] is True and fresh["camera"] == "low"
    assert _close(fresh["colors"], floor0["colors"], 2)
    changed = out["changed"]
    assert out["numbers"] == [1] * 6
    # Floor 1's maps on floor 0: the pillar blocks the middle, and every map reads floor 1's.
    assert changed["collision"] is False and changed["camera"] == "high"
    assert _close(changed["colors"], floor1["colors"], 2)
    assert _close(changed["shadowcol"], floor1["shadowcol"], 2)
    assert changed["shadowalpha"] != fresh["shadowalpha"]
    assert changed["soundvolume"] != fresh["soundvolume"]
    back, log, floor = out["back"]
    assert back == changed and floor == 0
    assert [tuple(e) for e in log if e[0] != "CHANGE_LOCATION"] == [
        ("ChangeCollisionMap", 1), ("ChangeCameraViewMap", 1), ("ChangeColorMap", 1),
        ("ChangeShadowColorMap", 1), ("ChangeShadowAlphaMap", 1), ("ChangeSoundVolumeMap", 1)]
    partly, log = out["partly"]
    assert [tuple(e) for e in log if e[0] != "CHANGE_LOCATION"] == [
        ("ChangeCameraViewMap", 1), ("ChangeShadowColorMap", 1), ("ChangeShadowAlphaMap", 1),
        ("ChangeSoundVolumeMap", 1)]
    assert partly["collision"] is True and _close(partly["colors"], floor0["colors"], 2)
    assert partly["camera"] == "high" and partly["shadowcol"] == changed["shadowcol"]
    restored, log = out["restored"]
    assert restored == partly
    assert not [e for e in log if e[0].startswith("Change")]


def test_floor_change_moves_the_character_and_its_walk_to_the_new_floor(world):
    out = run_world(world, SCENE + """
class Hero(Character):
    name = "Hero"
    filename = "Hero"

    def OnChangeFloor(self):
        self.game.log.append(("floor", self.GetCurrentFloor(), [round(v, 3) for v in self.curpos]))
        Character.OnChangeFloor(self)
        self.game.log.append(("moved", [round(v, 3) for v in self.curpos]))


class Tower(Location):
    items = []


def scenario(game):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    tower = game.LoadLocation(Tower, entrance=((0.6, 0.6), None))
    out["start"] = [round(v, 3) for v in hero.curpos]
    tower.SetCurrentFloor(1)
    out["standing"] = [tower.curfloor, hero.GetCurrentFloor(), [round(v, 3) for v in hero.curpos]]
    tower.SetCurrentFloor(0)
    hero.SetPosition((0.6, 0.6))
    del game.log[:]
    hero.MoveToAsync((0.7, 0.7))
    next_frame(game, 6)
    out["on_the_way"] = hero.IsMoving()
    tower.SetCurrentFloor(1)
    until(game, lambda: not hero.IsMoving(), "the walk on floor 1")
    out["walked"] = [hero.GetCurrentFloor(), [round(v, 3) for v in hero.curpos],
                     [round(v, 3) for v in hero.curpath[-1]] if hero.curpath else None]
    out["log"] = [e for e in game.log if e[0] in ("floor", "moved")]

play(scenario)
""")
    assert out["start"] == [0.6, 0.6]
    floor, chfloor, pos = out["standing"]
    assert floor == 1 and chfloor == 1
    assert _close(pos, [0.7, 0.7], 0.01)          # the same world point on the half-size floor
    assert out["on_the_way"] is True
    (_, at_floor, before), (_, after) = out["log"]
    assert at_floor == 1
    # The point of floor 0 the character had reached, seen on floor 1.
    assert _close(after, [0.5 + 2 * (v - 0.5) for v in before], 0.01)
    walked_floor, end, _ = out["walked"]
    # The target (0.7, 0.7) of floor 0 is (0.9, 0.9) on floor 1, where the walk ends.
    assert walked_floor == 1 and _close(end, [0.9, 0.9], 0.02)
