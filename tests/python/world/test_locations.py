"""Entering and leaving locations, entry points, view changes, active areas and the location
stack, on the real engine with locations made by the toolchain."""
from world_engine import run_world

CLASSES = """
def EnterFromCellar(loc):
    loc.game.log.append(("entry function", loc.ch.name, loc.GetView()))


class Hall(Location):
    entrances = {"Cellar": ("door_in", "locator_start", EnterFromCellar),
                 "Corner": ((0.1, 0.9), None)}

    def OnInit(self):
        self.game.log.append("hall init")


class Cabinet(Item):
    name = "Cabinet"
    editor_name = "cabinet"
    enabled_views = ["left"]

    def OnInit(self):
        self.game.log.append("cabinet init")

    def OnEnter(self):
        self.game.log.append("cabinet enter")

    def OnChangeView(self, old, new):
        self.game.log.append(("cabinet view", old, new))


class Key(Item):
    name = "Key"
    editor_name = "key"
    show_views = ["left"]

    def OnEnter(self):
        self.PlayAnimationAsync("spin")

    def Show(self):
        self.game.log.append("key show")

    def Hide(self):
        self.game.log.append("key hide")

    def Enable(self):
        self.game.log.append("key enable")
        Item.Enable(self)


class Door(Item):
    name = "Door"
    editor_name = "door"


class Hidden(Item):
    name = "Hidden"
    editor_name = "door"
    autocreate = False


class Twice(Item):
    name = "Twice"
    editor_name = "door"
    autocreate = False
    show_views = ["left"]
    hide_views = ["right"]


class Stairs(Item):
    name = "Stairs"
    editor_name = "stairs"
    autocreate = False          # in this module for the cellar only


class Cellar(Location):
    entrances = {"Hall": ("from_hall", None)}
    items = [Stairs]


def music(game):
    game.TriggerMusicEvent = lambda *args: game.log.append(args)
"""


def test_entries_views_and_coming_back(world):
    out = run_world(world, CLASSES + """
def scenario(game):
    music(game)
    game.SetMainCharacter(Narrator(game))
    hall = game.LoadLocation(Hall)
    out["first"] = [game.CurrentLocationName(), hall.GetView(), hall.first_set_view]
    out["items"] = [type(i).__name__ for i in hall.AllItems()]
    hall.SetView("right")
    hall.SetView("right")               # the same view: nothing
    out["log1"] = list(game.log)
    out["cabinet_enabled"] = hall.GetItem(Cabinet).IsEnabled()
    hall.SetView("left")
    hall.GetItem("Door").Disable()
    del game.log[:]
    cellar = game.LoadLocation(Cellar)
    out["cellar"] = [cellar.GetView(), hall.cloc is None, hall.GetItem(Key).cItem is None]
    back = game.LoadLocation(Hall)
    out["back"] = [back is hall, hall.GetView(), game.GetLocation(Hall) is hall,
                   hall.GetItem("Door").IsEnabled(),
                   [i.name for i in game.GetActiveItems()],
                   hall.GetItem(Key).cItem.IsCurrentAnimationLooped()]
    out["log2"] = list(game.log)
    del game.log[:]
    game.LoadLocation(Hall, entrance="Corner")
    out["corner"] = hall.GetView()
    game.LoadLocation(Cellar, entrance=((0.5, 0.5), None))
    out["missing"] = error(game.LoadLocation, Hall, "Nowhere")
    game.current_location = None
    hall2 = game.GetLocation(Hall)
    hall2.AddItem(Twice)
    game.current_location = hall2
    out["twice"] = error(hall2.SetView, "right", True)

play(scenario)
""")
    assert out["first"] == ["Hall", "left", False]
    assert out["items"] == ["Cabinet", "Key", "Door"]        # not Hidden, not Stairs
    # The order of one view change: init once, entry handling on the first view only, then
    # per item show/hide before enable/disable and OnChangeView last.
    assert out["log1"] == [
        ["CHANGE_LOCATION", None, "Hall"],
        "hall init", "cabinet init", "cabinet enter", ["cabinet view", None, "left"],
        "key show", "key enable",
        ["cabinet view", "left", "right"], "key hide", "key enable"]
    assert out["cabinet_enabled"] is False                  # enabled_views = ["left"]
    assert out["cellar"] == ["cellar", True, True]
    # Back from the cellar: the entry under "Cellar", its function with the main character,
    # the same script objects, a disabled item still disabled, the key's animation replayed.
    assert out["back"] == [True, "right", True, False, ["Key"], True]
    assert out["log2"] == [
        ["CHANGE_LOCATION", "Hall", "Cellar"],
        ["CHANGE_LOCATION", "Cellar", "Hall"],
        "cabinet enter", ["cabinet view", None, "right"], "key hide", "key enable",
        ["entry function", "Narrator", "right"]]
    assert out["corner"] == "left"
    assert out["missing"] == ["RuntimeError", "Entrance 'Nowhere' not found in Hall"]
    assert out["twice"] == ["RuntimeError", "Item Twice cannot have both show_views and "
                            "hide_views, you can use only one at a time"]


def test_item_lists_are_per_location(world):
    out = run_world(world, CLASSES + """
class Listed(Location):
    filename = "Locs/Hall.loc"
    items = [Cabinet, Key]

game = WorldGame(None)
loc = Listed(game)
loc.RemoveItem(Key)
out["after_remove"] = [Listed.items == [Cabinet, Key], loc.items == [Cabinet],
                       [type(i).__name__ for i in Listed(game).AllItems()]]
out["missing"] = error(loc.RemoveItem, Key)
out["by_name"] = [loc.GetItem("Cabinet") is loc.all_items[0], loc.GetItem("Nobody")]
loc.AddItem(Door)
out["added"] = [type(i).__name__ for i in loc.AllItems()]
""")
    assert out["after_remove"] == [True, True, ["Cabinet", "Key"]]
    assert out["missing"] == ["RuntimeError", "Cannot remove an item with class 'Key'"]
    assert out["by_name"] == [True, None]
    assert out["added"] == ["Cabinet", "Door"]


def test_point_parameters_and_active_areas(world):
    out = run_world(world, CLASSES + """
from Scripts.Engine.location import ConvertInputPointParameter
from Scripts.Engine.geometry import Vector2D

ran = []


def Entered(loc):
    ran.append(("entered", loc.ch.name))


def Left(loc):
    ran.append(("left", loc.ch.name))


class Hall(Location):
    Areas = {"doorway": (Entered, Left)}


class Door(Item):
    name = "Door"
    editor_name = "door"


class Upstairs(Location):
    filename = "Locs/Hall.loc"
    Areas = {"doorway": (Entered, None, 1)}


def scenario(game):
    ch = Narrator(game)
    game.SetMainCharacter(ch)
    loc = game.LoadLocation(Hall)
    conv = lambda p: [round(v, 3) for v in ConvertInputPointParameter(game, p)]
    marker = object()
    out["points"] = [conv("door_in"), conv((0.25, 0.75)), conv([0.5, 0.5]), conv(Door),
                     conv(loc.GetItem(Door)), conv(Vector2D(0.1, 0.2)),
                     ConvertInputPointParameter(game, None) is None,
                     ConvertInputPointParameter(game, marker) is marker]
    areas = loc.QueryActiveAreas((0.9, 0.1), (0.5, 0.5))
    out["areas"] = [(a.name, a.enter) for a in areas]
    loc.ActiveAreas(ch, areas)
    loc.ActiveAreas(ch, loc.QueryActiveAreas((0.5, 0.5), (0.9, 0.1)))
    game.WaitFrameEnd()
    game.WaitFrameEnd()
    up = game.LoadLocation(Upstairs)
    up.ActiveAreas(ch, up.QueryActiveAreas((0.9, 0.1), (0.5, 0.5)))
    game.WaitFrameEnd()
    out["ran"] = ran
    out["ch_left"] = "ch" in loc.__dict__

play(scenario)
""")
    assert out["points"] == [[0.85, 0.15], [0.25, 0.75], [0.5, 0.5], [0.85, 0.15], [0.85, 0.15],
                             [0.1, 0.2], True, True]
    assert out["areas"] == [["doorway", True]]
    # Each crossing runs its action in a tasklet with the character set; an entry for floor 1
    # is skipped on floor 0.
    assert out["ran"] == [["entered", "Narrator"], ["left", "Narrator"]]
    assert out["ch_left"] is False


def test_stack_and_main_character_switch(world):
    out = run_world(world, CLASSES + """
class Other(Narrator):
    name = "Other"


def scenario(game):
    a, b = Narrator(game), Other(game)
    out["empty"] = [error(game.RestoreLocationAndPosition), error(game.SwitchMainCharacter, a),
                    error(game.RestoreMainCharacter)]
    game.SetMainCharacter(a)
    hall = game.LoadLocation(Hall)
    hall.SetView("right")
    game.SaveLocationAndPosition()
    out["saved"] = [game.current_location is None, hall.cloc is not None]
    game.SetMainCharacter(b)
    cellar = game.LoadLocation(Cellar)
    game.SwitchMainCharacter(a)
    out["to_a"] = [game.GetMainCharacter().name, game.CurrentLocationName(), hall.GetView(),
                   cellar.cloc is None, [r["main_ch"].name for r in game.saved_loc_and_pos]]
    game.SwitchMainCharacter(b)
    out["to_b"] = [game.GetMainCharacter().name, game.CurrentLocationName(),
                   [r["main_ch"].name for r in game.saved_loc_and_pos]]
    out["unknown"] = error(game.SwitchMainCharacter, Narrator(game))
    game.SaveMainCharacter()
    game.SetMainCharacter(None)
    game.RestoreMainCharacter()
    out["restored"] = game.GetMainCharacter().name

play(scenario)
""")
    assert out["empty"] == [
        ["RuntimeError", "game.RestoreLocationAndPosition was called, but "
                         "SaveLocationAndPosition was not called before"],
        ["RuntimeError", "game.SwitchMainCharacter was called, but SaveLocationAndPosition "
                         "was not called before"],
        ["RuntimeError", "RestoreMainCharacter() was called, but there is no saved character"]]
    assert out["saved"] == [True, True]         # a partial exit keeps the graphics
    assert out["to_a"] == ["Narrator", "Hall", "right", True, ["Other"]]
    assert out["to_b"] == ["Other", "Cellar", ["Narrator"]]
    assert out["unknown"][1] == "Character Narrator not found"
    assert out["restored"] == "Other"


def test_development_checks_of_viewpoints(world):
    out = run_world(world, """
import contextlib, io


class Attic(Location):
    pass


class Shelf(Item):
    name = "Shelf"
    editor_name = "shelf"


class Crate(Item):
    name = "Crate"
    editor_name = "crate"


def scenario(game):
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        out["error"] = error(game.LoadLocation, Attic)
    out["printed"] = [l for l in printed.getvalue().splitlines() if "viewpoint" in l]

play(scenario, dev=True)
""")
    assert out["printed"] == ["WARNING: The following items (listed with the name used in the "
                              "editor) have no viewpoint set: shelf"]
    assert out["error"] == ["RuntimeError",
                            "The viewpoint of the following objects is outside the collision "
                            "map:\ncrate (0, 0)\nNOTE: this list uses the names specified in the "
                            "editor"]
