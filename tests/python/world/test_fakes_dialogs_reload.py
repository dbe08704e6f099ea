"""Off-screen voices (`CreateFake`), a dialog sequence started from a talk handler
(`PlayDialogSequence`) and a location's engine objects made again from its saved state
(`ReloadGraphics`), on the real engine with the world data made by the toolchain."""
from world_engine import run_world
from world_fixture import VOICE_SECONDS, VOICED_LINE

SCENE = """
import stackless
from Scripts.Engine.bMuse import bMuse
from Scripts.Engine.character import Character, Speaker, SpeakerWithInventory
from Scripts.Engine.dialog import Dialog


class Music(bMuse):
    events = {"CHANGE_LOCATION": "OnChangeLocation", "CHANGE_VOLUME": "OnChangeVolume"}

    def OnChangeLocation(self, old, new):
        pass

    def OnChangeVolume(self, volume):
        pass


class Hero(Character):
    name = "Narrator"           # the voice database's speaker
    filename = "Hero"
    font_color = (10, 200, 30)
    random_refuses = [("No.", None, None)]
    random_badcombine = [("Mah.", None)]


class DialogGuard(Dialog):
    def DialogGuard(self, greeting):
        self.game.log.append(("sequence", greeting, self.mainch.name, self.Guard.name,
                              self.inSequence))


class Guard(Character):
    name = "Guard"
    filename = "Hero"
    dialog = DialogGuard

    def OnTalk(self):
        self.ch.PlayDialogSequence(self, "DialogGuard", "salve")


class Mute(Character):
    name = "Mute"
    filename = "Hero"


class Hall(Location):
    items = [Guard, Mute]
"""


def test_fake_speaks_with_the_characters_voice_and_lists(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
    hero.inventory = object()           # shared, not copied
    fakes = [hero.CreateFake(), hero.CreateFake(False)]
    shared = [getattr(f, "inventory", None) is hero.inventory for f in fakes]
    hero.inventory = fakes[0].inventory = None
    out["fakes"] = [[type(f).__name__, f.name, tuple(f.font_color), f.random_refuses,
                     f.random_badcombine, inventory, any(r() is f for r in game.all_global_items)]
                    for f, inventory in zip(fakes, shared)]
    game.options.values["dubbing"] = True
    game.engine.realtime = True
    fake = fakes[0]
    start = game.clock.now
    t = stackless.tasklet(fake.Say)(%r)
    until(game, lambda: not t.alive, "the fake's line")
    out["seconds"] = game.clock.now - start

music = Music()
music.OpenVoiceDatabase("voices/voices.vdb", False)
play(scenario, music=music)
""" % VOICED_LINE)
    refuses = [["No.", None, None]]
    assert out["fakes"] == [
        ["SpeakerWithInventory", "Narrator", [10, 200, 30], refuses, [["Mah.", None]], True, False],
        ["Speaker", "Narrator", [10, 200, 30], refuses, [["Mah.", None]], False, False]]
    # The narrator's recording decides the end, well past the line's reading time (1.3 s).
    assert VOICE_SECONDS - 0.6 <= out["seconds"] <= VOICE_SECONDS + 1.0


def test_talk_plays_the_sequence_of_the_dialog_named_by_the_character(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    hall = game.LoadLocation(Hall, entrance=((0.3, 0.5), None))
    guard = hall.GetItem(Guard)
    guard.SetPosition((0.6, 0.5))
    hall.GetItem(Mute).SetPosition((0.6, 0.7))
    game.ExecuteAction(hero, "Talk", guard)
    out["log"] = [e for e in game.log if e[0] == "sequence"]
    out["registered"] = [c().name for c in game.GetDialog(DialogGuard).characters]
    for who in (Mute, "Mute"):
        try:
            hero.PlayDialogSequence(who, "DialogGuard")
        except RuntimeError as e:
            out.setdefault("errors", []).append(str(e))

play(scenario)
""")
    assert out["log"] == [["sequence", "salve", "Narrator", "Guard", True]]
    assert out["registered"] == ["Guard"]
    assert out["errors"] == ["Character 'Mute' does not have a dialog defined"] * 2


def test_reload_graphics_brings_back_the_floor_edits_view_and_items(world):
    out = run_world(world, SCENE + """
from Scripts.Engine.character import Item3D


class Crate(Item3D):
    name = "Crate"
    filename = "Crate"


class Tower(Location):
    items = [Crate]


def state(tower):
    c = tower.cloc
    crate = tower.GetItem(Crate)
    return [c.GetCurrentFloor(), tower.GetView(), [round(255 * v) for v in c.QueryColorMap((0.2, 0.2))],
            [bool(c.QueryCollisionMap(p)) for p in ((0.5, 0.5), (0.2, 0.8))],
            [round(v, 2) for v in crate.GetRealPosition()], crate.cchar is not None]


def scenario(game):
    game.SetMainCharacter(Narrator(game))
    tower = game.LoadLocation(Tower)
    tower.SetCurrentFloor(1)
    tower.FillCollisionMapBegin()
    tower.FillCollisionMap((0.1, 0.7), (0.3, 0.9), 0)
    tower.FillCollisionMapEnd()
    tower.SetView("high")
    tower.GetItem(Crate).SetPosition((0.8, 0.3))
    out["before"] = state(tower)
    # What a save keeps, brought back the way loading does: a fresh object with that state.
    saved = tower.__getstate__()
    tower.Exiting()
    tower.__dict__.clear()
    tower.__dict__.update(saved)
    for item in tower.AllItems():
        item.__dict__.update(item.__getstate__())
    tower.ReloadGraphics()
    out["after"] = state(tower)

play(scenario)
""")
    before = out["before"]
    assert before[0] == 1 and before[1] == "high" and before[3] == [False, False]
    assert before[5] is True
    assert out["after"] == before
