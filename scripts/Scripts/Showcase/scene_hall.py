"""The scene's hall: the location and everything in it (the framework finds the item classes
of this module by itself, in this order)."""
from Scripts.Engine.character import Character
from Scripts.Engine.item import Item
from Scripts.Engine.location import Location
from Scripts.Showcase import scene


def StepOnRug(loc):
    loc.game.scene_log.append("rug")
    loc.ch.Say("Un tappeto morbido.")


class SceneHall(Location):
    filename = "Locations/SceneHall.loc"
    # Back from the cellar: at the door, looking into the room.
    entrances = {"SceneCellar": ("door_in", (0.8, 0.9))}
    Areas = {"rug": (StepOnRug, None)}

    def OnInit(self):
        self.key_taken = False
        self.cabinet_open = False


class Cabinet(Item):
    name = "Armadio"
    editor_name = "cabinet"

    def OnExamine(self):
        self.game.scene_log.append("examine cabinet")
        self.ch.Say("Un vecchio armadio di legno.")

    def OnUse(self):
        self.game.scene_log.append("use cabinet")
        loc = self.GetCurrentLocation()
        if not loc.key_taken:
            self.ch.Say("E' chiuso a chiave.")
        elif not loc.cabinet_open:
            loc.cabinet_open = True
            self.ch.Say("Lo apro con la chiave: dentro non trovo niente.")
        else:
            self.ch.Say("E' vuoto.")


class Key(Item):
    name = "Chiave"
    editor_name = "key"

    def OnExamine(self):
        self.ch.Say("Una piccola chiave dorata.")

    def OnTake(self):
        self.game.scene_log.append("take key")
        self.GetCurrentLocation().key_taken = True
        self.Disable()
        self.ch.Say("Presa!")


class Door(Item):
    name = "Porta"
    editor_name = "door"
    verbs = [("Exit", None, "Exit")]

    def OnExit(self):
        from Scripts.Showcase.scene_cellar import SceneCellar
        self.game.scene_log.append("exit hall")
        scene.GoTo(self.game, SceneCellar)


class Guard(Character):
    """Someone to talk to; there only when the engine has 3D characters."""
    name = "Guardia"
    filename = "HarbourMaster"
    font_color = (180, 220, 255)

    def OnInit(self):
        self.SetPosition("guard")
        self.LookAtNow("locator_start")

    def OnTalk(self):
        self.game.scene_log.append("talk guard")
        self.Say("Buongiorno! La cantina si trova oltre quella porta.")


# The guard needs the engine's 3D characters and the humanoid's file.
Guard.autocreate = scene.CharactersAvailable()
