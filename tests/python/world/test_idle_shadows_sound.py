"""A character's idle loop, its shadow kinds and the game's shadow-type switch, and the effects
volume of a location's 3D things, on the real engine with the toolchain's humanoid."""
import os

import numpy as np
from PIL import Image

from world_engine import run_world

SCENE = """
from Scripts.Engine.character import Character, Item3D


class Hero(Character):
    name = "Hero"
    filename = "Hero"
    idle_anims = ["idle"]


class Hall(Location):
    items = []


def anims(game, hero, seconds):
    \"\"\"(game seconds from now, animation) at each change of the started animation.\"\"\"
    start, last, seen = game.clock.now, hero.curanim, []
    while game.clock.now - start < seconds:
        next_frame(game)
        if hero.curanim != last:
            last = hero.curanim
            seen.append((round(game.clock.now - start, 2), last))
    return seen
"""


def test_idle_loop_plays_now_and_then_and_stops_with_interaction(world):
    out = run_world(world, SCENE + """
class Statue(Character):
    name = "Statue"
    filename = "Hero"


class Guard(Hero):
    name = "Guard"


class Hall(Location):
    items = [Statue, Guard]


def scenario(game):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
    statue = game.current_location.GetItem(Statue)
    statue.SetPosition((0.7, 0.5))
    guard = game.current_location.GetItem(Guard)
    guard.SetPosition((0.5, 0.7))
    out["disabled"] = [game.IsInteractionEnabled(), hero.IdleStart(), hero.idle_tasklet is None]
    game.EnableInteraction()
    hero.DoStatic(force=True)
    first = hero.idle_tasklet
    hero.IdleStart()
    statue.IdleStart()
    out["started"] = [game.IsInteractionEnabled(), first is not None and first.alive,
                      hero.idle_tasklet is first, statue.idle_tasklet is None]
    out["idling"] = anims(game, hero, 20.0)
    # Without interaction the loop ends when it wakes up, without another idle animation.
    game.DisableInteraction()
    hero.DoStatic(force=True)
    tasklet = hero.idle_tasklet
    out["cutscene"] = [anims(game, hero, 9.0), tasklet is None or not tasklet.alive]
    game.EnableInteraction()
    hero.IdleStart()
    alive = hero.idle_tasklet is not None and hero.idle_tasklet.alive
    hero.DoWalk()
    out["walk"] = [alive, hero.idle_tasklet is None]
    # A character of the location stops idling when the location is left.
    guard.IdleStart()
    tasklet = guard.idle_tasklet
    alive = tasklet is not None and tasklet.alive
    game.LoadLocation(Cellar, entrance=((0.5, 0.5), None))
    out["left"] = [alive, guard.idle_tasklet is None, tasklet.alive]


class Cellar(Location):
    items = []

play(scenario)
""")
    assert out["disabled"] == [False, None, True]
    assert out["started"] == [True, True, True, True]
    seen = out["idling"]
    if seen and seen[0][1] == "stand" and seen[0][0] < 0.5:
        seen = seen[1:]                                 # DoStatic's own pose
    names = [a for _, a in seen]
    # stand ... idle (5 to 8 s, at the end of a stand cycle), stand again when the idle
    # cycle ends, and again 5 to 8 s later.
    assert names[:3] == ["idle", "stand", "idle"], seen
    first_idle, back, second_idle = [t for t, _ in seen[:3]]
    # 5 to 8 s of sleep, then the end of the current stand cycle (1 s) in whole ticks.
    assert 5.0 <= first_idle <= 8.0 + 1.5
    assert back - first_idle > 0.5                      # the idle cycle played to its end
    assert 5.0 <= second_idle - back <= 8.0 + 1.5
    cutscene, ended = out["cutscene"]
    assert "idle" not in [a for _, a in cutscene] and ended
    assert out["walk"] == [True, True]                   # walking stops idling
    assert out["left"] == [True, True, False]


def _blob(folder):
    # A dark disc on a transparent square: the game's default shadow texture.
    size = 64
    yy, xx = np.mgrid[:size, :size]
    alpha = np.where((xx - 32) ** 2 + (yy - 32) ** 2 < 30 ** 2, 255, 0)
    rgba = np.zeros((size, size, 4), np.uint8)
    rgba[..., 3] = alpha
    Image.fromarray(rgba).save(os.path.join(str(folder), "blob.png"))


SHADOWS = SCENE + """
import os


class Planar(Hero):
    shadowfile = "plane"


class Volume(Hero):
    shadowfile = "volume"


class Textured(Hero):
    shadowfile = "blob.png"


class Hall(Location):
    items = []


def picture(game, name):
    next_frame(game, 2)
    os.makedirs("shots/" + name)
    K.SaveScreenShot("shots/" + name)
    return name


def scenario(game):
    game.default_shadow = "blob.png"
    results = {}
    for cls in (Planar, Volume, Textured):
        for kind in (0, 1):
            game.options.values["shadowtype"] = kind
            hero = cls(game)
            game.SetMainCharacter(hero)
            game.current_location = None
            game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
            hero.DoStaticPoseNow()          # one frozen pose in every picture
            results["%s %d" % (cls.__name__, kind)] = [hero.LoadShadow(True), picture(
                game, "%s%d" % (cls.__name__, kind))]
            hero.Exiting()          # only one body on the screen at a time
    out["fresh"] = results
    # Switching the option: what is drawn is what a fresh character of the new kind draws.
    hero = Planar(game)
    game.SetMainCharacter(hero)
    game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
    hero.DoStaticPoseNow()
    switched = []
    for kind in (0, 1, 0):
        game.options.values["shadowtype"] = kind
        game.ChangeShadowType()
        switched.append(picture(game, "switch%d_%d" % (len(switched), kind)))
    game.default_shadow = None
    game.options.values["shadowtype"] = 0
    game.ChangeShadowType()
    switched.append(picture(game, "switch_none"))
    out["switched"] = switched

play(scenario)
"""


def test_shadow_kinds_and_switching_the_shadow_type(world):
    _blob(world)
    out = run_world(world, SHADOWS)

    def shot(name):
        folder = world / "shots" / name
        files = os.listdir(str(folder))
        return np.asarray(Image.open(str(folder / files[0])).convert("RGB"), int)

    fresh = out["fresh"]
    assert all(ok is True for ok, _ in fresh.values()), fresh
    blob, planar = shot(fresh["Planar 0"][1]), shot(fresh["Planar 1"][1])
    volume, textured = shot(fresh["Volume 1"][1]), shot(fresh["Textured 1"][1])
    # Option 0 is the game's texture whatever the class asks for.
    for name in ("Volume 0", "Textured 0"):
        assert np.array_equal(shot(fresh[name][1]), blob), name
    assert np.array_equal(textured, blob)            # the class's own texture: the same file
    assert not np.array_equal(planar, blob)          # a flat silhouette, not the disc
    assert not np.array_equal(volume, blob)
    assert not np.array_equal(volume, planar)
    a, b, c, none = [shot(n) for n in out["switched"]]

    def differ(x, y):
        return int(np.any(x != y, axis=2).sum())

    assert np.array_equal(a, blob)
    # The planar shadow of a switch, not the disc as well; a few pixels of its outline may
    # differ from a fresh one (its mesh joins the body's animation at the next start).
    assert differ(b, planar) < differ(planar, blob) // 2, (differ(b, planar), differ(planar, blob))
    assert differ(b, blob) > differ(planar, blob) // 2
    assert np.array_equal(c, blob)                   # back to the disc alone
    # Option 0 without a game texture: no shadow at all, the body alone.
    assert not np.array_equal(none, blob) and not np.array_equal(none, planar)


def test_effects_volume_reaches_the_location_and_every_live_3d_thing_once(world):
    out = run_world(world, SCENE + """
class Heard(object):
    def SetSoundVolume(self, vol):
        self.game.log.append((self.name, vol))
        return Item3D.SetSoundVolume(self, vol)


class Walker(Heard, Hero):
    name = "Walker"


class Crate(Heard, Item3D):
    name = "Crate"
    filename = "Crate"


class Lamp(Heard, Item3D):
    name = "Lamp"
    filename = "Crate"


class Hall(Location):
    items = [Crate]


class Cellar(Location):
    items = [Lamp]


class Recorder(object):
    def __init__(self, cloc, log):
        self.__dict__["_cloc"], self.__dict__["_log"] = cloc, log

    def __getattr__(self, name):
        value = getattr(self._cloc, name)
        if name == "SetObjectSoundVolume":
            def call(v):
                self._log.append(("location", type(v).__name__, v))
                return value(v)
            return call
        return value


def scenario(game):
    hero = Walker(game)
    game.SetMainCharacter(hero)
    lantern = Lamp(game)            # a global 3D thing, drawn wherever the player is
    hall = game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
    hall.GetItem(Crate).SetPosition((0.6, 0.6))
    hall.cloc = Recorder(hall.cloc, game.log)
    game.SetSfxVolume(40.7)
    out["entered"] = sorted(map(str, game.log))
    del game.log[:]
    game.LoadLocation(Cellar, entrance=((0.5, 0.5), None))
    game.SetSfxVolume(12)
    out["elsewhere"] = sorted(map(str, game.log))   # the hall's crate has no engine object now

play(scenario)
""")
    assert out["entered"] == sorted(map(str, [
        ("location", "int", 40), ("Crate", 40), ("Walker", 40), ("Lamp", 40)]))
    # The cellar's own lamp and the global one; the main character once.
    assert out["elsewhere"] == sorted(map(str, [("Lamp", 12), ("Lamp", 12), ("Walker", 12)]))
