"""A play-through on the real engine with input as SDL events: an icon dialogue with a nested
selection, collecting objects and combining two on the inventory strip, an edited collision
map, a stacked location and a pending timer; then a save, and a new process that loads it and
finds the same state (and the timer firing right away)."""
from world_engine import run_world


PRELUDE = """
import os, stackless, hashlib
import playworld
content = playworld.install()
from playworld import *
from Scripts.Engine import game as framework, savegame
"""


def test_talk_collect_combine_save_quit_load(play_world):
    world = play_world
    out = run_world(world, PRELUDE + """
def cmap(loc):
    return hashlib.sha1(repr(loc.cloc.SaveCollisionMap(0)).encode()).hexdigest()


def choose(game, panel, text, seen):
    until(game, lambda: panel.active and not panel.close and panel.choices
          and panel.choices is not seen[-1], "the panel")
    seen.append(panel.choices)
    offered = [c.text for c in panel.choices]
    box = panel.choices[offered.index(text)].GetBox()
    click(game, int(box.GetX()) + 20, int(box.GetY()) + 20)
    return offered


def icon_center(item):
    box = item.GetBox()
    return int(box.GetX()) + 20, int(box.GetY()) + 20


def open_strip(game, inv):
    point(game, 160, 0)
    until(game, lambda: inv.canselect, "the strip")


def scenario(game):
    game.options.values["speechspeed"] = 99
    hero = Hero(game)
    game.SetMainCharacter(hero)
    hall = game.LoadLocation(Hall)
    game.doris = Doris(game)
    dialog = game.GetDialog(DialogDoris)
    dialog.AddCharacter(game.doris)

    # Talk: greet, ask (a nested selection), ask where, leave from inside it.
    panel = game.dialogchoice
    talk = stackless.tasklet(dialog.PlaySequence)("DialogDoris", hero)
    seen = [None]
    out["panels"] = [choose(game, panel, t, seen)
                     for t in ("Salve", "Una domanda", "Dov'e' la corda?")]
    until(game, lambda: not talk.alive, "the end of the dialogue")

    # Collect three objects, then combine two of them on the strip.
    for obj in (Rope, Hook, Key):
        hero.AddInventory(obj)
    inv = hero.inventory
    until(game, lambda: inv.gotobject is None, "the got-object display")
    game.EnableInteraction()
    open_strip(game, inv)
    out["strip"] = [[type(i).__name__, icon_center(i)] for i in inv.GetItems()]
    click(game, *icon_center(inv.GetObject(Hook)))          # Take: the hook on the pointer
    until(game, lambda: game.mouse.GetCombineItem() is inv.GetObject(Hook), "the carried hook")
    until(game, lambda: game.IsInteractionEnabled(), "the end of the take")
    pause_clicks(game)
    open_strip(game, inv)
    click(game, *icon_center(inv.GetObject(Rope)))          # combine with the rope
    until(game, lambda: inv.GetObject(Grapple) is not None, "the combination")
    until(game, lambda: game.IsInteractionEnabled(), "the end of the combination")
    until(game, lambda: inv.gotobject is None, "the got-object display")

    # Edit the hall's walkable floor, stack it under the cellar, start a timer, save.
    out["cmap_before"] = cmap(hall)
    hall.FillCollisionMapBegin(0)
    hall.FillCollisionMap((0.0, 0.0), (0.5, 0.5), 0)
    hall.FillCollisionMapEnd()
    out["cmap"] = cmap(hall)
    game.SaveLocationAndPosition()
    game.LoadLocation(Cellar)
    game.StartTimer("postman", 60, "PostmanLeaves")
    game.DisableInteraction()
    path = os.path.join(game.GetDocumentPath(), "Save.001")
    out["saved"] = game.Save(path, "Dopo il dialogo")
    out["state"] = [dialog.conditions, len(dialog.disabled_sentences),
                    [type(i).__name__ for i in inv.items], game.log]

SCENARIO.append(scenario)
play_game = PlayWorldGame()
play_game.start()
play_game.main()
""")
    assert out["saved"] is True
    # The last "Addio" is the only sentence left: taken without a panel.
    assert out["panels"] == [["Salve", "Addio"], ["Una domanda", "Addio"],
                             ["Dov'e' la corda?", "Addio"]]
    conditions, disabled, items, log = out["state"]
    assert conditions == ["greeted", "knows cellar"] and disabled == 2
    assert items == ["Key", "Grapple"]
    assert log[:4] == ["Doris: Ciao", "Doris: Chiedi pure", "Doris: In cantina",
                       "Doris: Arrivederci"]
    assert "joined uncino and corda" in log
    assert out["cmap"] != out["cmap_before"]

    # A new process: the program started again loads the slot.
    again = run_world(world, PRELUDE + """
path = os.path.join(K.GetDocumentPath("KavPlay"), "Save.001")
out["header"] = list(framework.ReadSlotNameThumb(path))
clock = Clock()
game = framework.Load(path, PlayWorldGame, engine=SteppedEngine(clock), clock=clock)
hall = game.saved_loc_and_pos[0]["loc"]
dialog = game.all_dialogs[0]
inv = game.main_character.inventory
out["state"] = [type(game).__name__, type(game.current_location).__name__,
                type(hall).__name__, hall in game.all_locations,
                hashlib.sha1(repr(hall.cloc.SaveCollisionMap(0)).encode()).hexdigest(),
                dialog.conditions, len(dialog.disabled_sentences),
                [type(i).__name__ for i in inv.items],
                game.doris.game is game, inv.container is None]
game.AfterLoad(None)
game.main()                         # the pending timer fires at once and ends the loop
out["frames"] = game.engine.frames
out["log"] = game.log[-1]
out["inventory_pictures"] = all(i.item2d is not None for i in inv.items)
""")
    assert again["header"] == ["Dopo il dialogo", None]
    assert again["state"] == ["PlayWorldGame", "Cellar", "Hall", True, out["cmap"],
                              ["greeted", "knows cellar"], 2, ["Key", "Grapple"], True, True]
    assert again["log"] == "postman left" and again["frames"] < 20
    assert again["inventory_pictures"]
