"""The scene's cellar: stairs back up to the hall."""
from Scripts.Engine.item import Item
from Scripts.Engine.location import Location
from Scripts.Showcase import scene


class SceneCellar(Location):
    filename = "Locations/SceneCellar.loc"


class Stairs(Item):
    name = "Scale"
    editor_name = "stairs"
    verbs = [("Exit", None, "Exit")]

    def OnExit(self):
        from Scripts.Showcase.scene_hall import SceneHall
        self.game.scene_log.append("exit cellar")
        scene.GoTo(self.game, SceneHall)
