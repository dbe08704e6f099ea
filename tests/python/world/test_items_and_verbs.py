"""Locations and 2D items with the mouse, on the real engine and a location made by the
toolchain; the pointer and the buttons are SDL events."""
from world_engine import run_world

HALL = """
class Hall(Location):
    pass


class Cabinet(Item):
    name = "Cabinet"
    editor_name = "cabinet"
    OnUse = "Chiuso a chiave."

    def OnExamine(self):
        self.game.log.append("examine cabinet")


class Key(Item):
    name = "Key"
    editor_name = "key"

    def OnTake(self):
        self.game.log.append("take key")
        self.Disable()


class Door(Item):
    name = "Door"
    editor_name = "door"
    verbs = [("Exit", None, "Goto")]

    def OnExit(self):
        self.game.log.append("exit")
"""


def test_hover_verbs_and_clicks(world):
    out = run_world(world, HALL + """
def scenario(game):
    game.SetMainCharacter(Narrator(game))
    loc = game.LoadLocation(Hall)
    out["view"] = loc.GetView()
    out["items"] = [type(i).__name__ for i in loc.AllItems()]
    game.EnableInteraction()
    out["key"] = verb_cycle(game, 155, 155, 3)
    out["key_selected"] = game.mouse.SelectedItem().name
    out["end_edge"] = [None, None]
    point(game, 165, 165)
    out["end_edge"][0] = game.mouse.SelectedItem().name
    point(game, 166, 166)
    out["end_edge"][1] = game.mouse.SelectedItem().name
    out["nothing"] = verb_cycle(game, 20, 20, 1)
    out["door"] = verb_cycle(game, 270, 60, 1)
    pause_clicks(game)
    click(game, 135, 135)               # Examine on the cabinet
    until(game, lambda: "examine cabinet" in game.log, "the handler")
    pause_clicks(game)
    point(game, 155, 155)
    click(game, 155, 155, RIGHT)        # Examine -> Take
    pause_clicks(game)
    click(game, 155, 155)
    until(game, lambda: "take key" in game.log, "take")
    until(game, lambda: game.IsInteractionEnabled(), "the end of the action")
    next_frame(game, 2)
    out["after_take"] = [game.mouse.SelectedItem().name, loc.GetItem("Key").IsEnabled(),
                         [i.name for i in game.GetActiveItems()]]
    pause_clicks(game)
    click(game, 270, 60)
    until(game, lambda: "exit" in game.log, "exit")
    out["log"] = game.log

play(scenario)
""")
    assert out["view"] == "left"
    assert out["items"] == ["Cabinet", "Key", "Door"]          # definition order
    assert out["key"] == ["Examine", "Take", "Use", "Examine"]
    assert out["key_selected"] == "Key"                       # the smaller box wins
    assert out["end_edge"] == ["Key", "Cabinet"]             # the end edge is outside
    assert out["nothing"] == ["Goto", "Goto"]
    assert out["door"] == ["Exit", "Exit"]                   # its own list of one
    assert out["after_take"] == ["Cabinet", False, ["Door", "Cabinet"]]
    assert out["log"] == ["examine cabinet", "take key", "exit"]
