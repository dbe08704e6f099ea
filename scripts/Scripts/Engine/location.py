"""Locations: the script side of a `cLocation`, what is in it, and how the game moves between
them.

A location module defines a `Location` subclass and, in the same module, the classes of
everything in it.  Class attributes configure it (`filename`, `items`, `entrances`, `Areas`,
`OnInit`).  The engine location exists only while the location is entered; the script object
is made once and kept by the game, so its items' state survives leaving and coming back.

`LoadLocation`, the location stack and main-character switching are the game's services; the
game delegates them to the functions at the end of this module.
"""
import gc
import sys

import stackless

from Scripts.Engine import log
from Scripts.Engine.geometry import Vector2D
from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.item import Item, ViewRules
from Scripts.Engine.points import ConvertInputPointParameter  # noqa: F401 (scripts import it here)

# The map slots re-applied on a full entry, in this order: (field, engine operation).
MAP_SLOTS = (("curcollisionmap", "ChangeCollisionMap"),
             ("curcameraviewmap", "ChangeCameraViewMap"),
             ("curcolormap", "ChangeColorMap"),
             ("curshadowcolormap", "ChangeShadowColorMap"),
             ("curshadowalphamap", "ChangeShadowAlphaMap"),
             ("cursoundvolumemap", "ChangeSoundVolumeMap"))


def DiscoverItems(loccls):
    """The item classes defined in the location's module, in definition order: scene objects
    (2D and 3D items, particles, characters) without `autocreate` False."""
    module = sys.modules.get(loccls.__module__)
    found = []
    for value in list(vars(module).values()) if module is not None else ():
        if not isinstance(value, type) or value.__module__ != loccls.__module__:
            continue
        if value in found or not issubclass(value, ViewRules):
            continue
        if not value.__dict__.get("autocreate", getattr(value, "autocreate", True)):
            continue
        found.append(value)
    return found


class Location(EngineHolder):
    engine_fields = ("cloc", "curview")


    def __init__(self, game):
        self.game = game
        classes = getattr(type(self), "items", None)
        if classes is None:
            classes = DiscoverItems(type(self))
        # A copy per instance: RemoveItem must not change the class seen by the next new game.
        self.items = list(classes)
        self.all_items = [cls(game, self, register_in_game=False) for cls in self.items]
        for field, _ in MAP_SLOTS:
            setattr(self, field, 0)
        self.curfloor = 0
        self.cloc = None
        self.curview = None
        self.first_set_view = False

    @property
    def filename(self):
        # A subclass's class attribute `filename` takes the place of this default.
        return "Locs/" + type(self).__name__ + ".loc"

    # -- entering and leaving --------------------------------------------------------------

    def LoadGraphics(self):
        self.cloc = self.game.engine.cLocation(self.filename)
        self.curview = None
        self.first_set_view = False
        if self.__dict__.get("_reloading") and self.curfloor:
            # A saved game goes on on the floor it was saved on: its items are placed, and
            # its map numbers applied, there.
            self.cloc.SetCurrentFloor(self.curfloor)

    def RebuildEngineObjects(self):
        self.ReloadGraphics()

    def ReloadGraphics(self):
        """After loading a save: the engine objects of a location that was entered."""
        self._reloading = True
        try:
            self.Entering(True)
        finally:
            del self._reloading
        if self.curview is None and getattr(self, "_saved_view", None) is not None:
            self.SetView(self._saved_view, True)
        # Collision maps edited by scripts, floor by floor (saved with the game).
        self._LoadCollisionMaps(self.__dict__.pop("STATE_cmaps", None))

    def _CollisionMaps(self):
        """The collision maps of the engine location, floor by floor (scripts edit them)."""
        cloc = self.cloc
        return [cloc.SaveCollisionMap(f) for f in range(cloc.GetNumFloors())]

    def _LoadCollisionMaps(self, cmaps):
        if cmaps and self.cloc is not None:
            for floor, data in enumerate(cmaps):
                if floor < self.cloc.GetNumFloors():
                    self.cloc.LoadCollisionMap(floor, data)

    def CreateCItem(self, editor_name):
        return self.cloc.GetItem(editor_name)

    def Entering(self, fullEntering=True):
        # A stacked location still holds its engine location (a partial exit): the maps its
        # scripts edited go over to the one made now, as they do after loading a save.
        held = self._CollisionMaps() if fullEntering and self.cloc is not None else None
        if fullEntering:
            self.LoadGraphics()
        for item in self.all_items:
            item.Entering(self, fullEntering)
        self.SetObjectSoundPause(0)
        if not fullEntering:
            return
        self.first_set_view = True
        for field, operation in MAP_SLOTS:
            n = getattr(self, field)
            if n:
                getattr(self.cloc, operation)(n)
        self._LoadCollisionMaps(held)
        if not self.game.bootfromexe:
            self.CheckViewpoints()

    def Exiting(self, fullExiting=True):
        self.SetObjectSoundPause(1)
        if fullExiting:
            self.cloc = None
            self.curview = None
        for item in self.all_items:
            item.Exiting(fullExiting)

    def CheckViewpoints(self):
        """Development aid: 2D items without a viewpoint, or with one off the walkable floor."""
        items = [i for i in self.all_items if isinstance(i, Item) and i.enabled]
        unset, outside = [], []
        for item in items:
            x, y = item.GetViewpoint()
            if abs(x) < 0.1 and abs(y) < 0.1:
                unset.append(item.editor_name_or_class)
            elif self.cloc.GetNumFloors() == 1 and not self.InsideCollisionMap((x, y)):
                outside.append((item.editor_name_or_class, x, y))
        if unset:
            log.Log("WARNING: The following items (listed with the name used in the editor) have "
                  "no viewpoint set: %s" % ", ".join(unset))
        if outside:
            text = "The viewpoint of the following objects is outside the collision map:\n"
            for name, x, y in outside:
                text += "%s (%d, %d)\n" % (name, x, y)
            raise RuntimeError(text + "NOTE: this list uses the names specified in the editor")

    def InsideCollisionMap(self, pos):
        x, y = pos[0], pos[1]
        return 0.0 <= x <= 1.0 and 0.0 <= y <= 1.0 and bool(self.cloc.QueryCollisionMap((x, y)))

    # -- views -----------------------------------------------------------------------------

    def SetView(self, newView, force=False):
        if newView == self.curview and not force:
            return
        game = self.game
        oldView = self.curview
        self.curview = newView
        game.timer.PauseBegin()
        try:
            self.cloc.SetView(newView)
        finally:
            game.timer.PauseEnd()
        oninit = getattr(self, "OnInit", None)
        if oninit is not None:
            self.OnInit = None
            oninit()
        for item in self.all_items:
            item.RunInitOnce()
        for item in self.all_items:
            if self.first_set_view:
                item.EnterView()
            item.ChangeView(oldView, newView)
        game.UpdateActiveItems()
        if game.collect:
            gc.collect()
            game.collect = False
        self.first_set_view = False

    def GetView(self):
        return self.curview

    # -- items -----------------------------------------------------------------------------

    def Items(self):
        return [i for i in self.all_items if i.IsEnabled()]

    def AllItems(self):
        return list(self.all_items)

    def IsCurrent(self):
        return self.game.current_location is self

    def GetItem(self, item):
        if isinstance(item, type):
            found = [i for i in self.all_items if isinstance(i, item)]
            if not found:
                return None
            if len(found) == 1:
                return found[0]
            exact = [i for i in found if type(i) is item]
            if not exact:
                raise RuntimeError("ERROR: More than one item derived from '%s' (and no item "
                                   "exactly of that class) found in current location"
                                   % item.__name__)
            if len(exact) > 1:
                log.Log("WARNING: More than one item of class '%s' found in current location"
                      % item.__name__)
            return exact[0]
        if isinstance(item, str):
            found = [i for i in self.all_items if getattr(i, "name", None) == item]
            if not found:
                return None
            if len(found) > 1:
                log.Log("WARNING: More than one item named '%s' found in current location" % item)
            return found[0]
        return item

    def AddItem(self, itemclass):
        item = itemclass(self.game, self, register_in_game=False)
        self.all_items.append(item)
        if itemclass not in self.items:
            self.items.append(itemclass)
        if self.IsCurrent() and self.cloc is not None:
            item.Entering(self, True)
            item.RunInitOnce()
            if self.curview is not None:
                item.EnterView()
                item.ChangeView(self.curview, self.curview)
            self.game.UpdateActiveItems()
        return item

    def RemoveItem(self, itemclass):
        found = [i for i in self.all_items if type(i) is itemclass]
        if not found:
            raise RuntimeError("Cannot remove an item with class '%s'" % itemclass.__name__)
        item = found[0]
        if self.IsCurrent() and self.cloc is not None:
            item.Exiting()
        self.all_items.remove(item)
        if itemclass in self.items:
            self.items.remove(itemclass)
        if self.IsCurrent():
            self.game.UpdateActiveItems()

    def _Items3D(self):
        return [i for i in self.all_items if getattr(i, "has_model", False)]

    def ReloadShadows(self):
        self.game.timer.PauseBegin()
        try:
            for item in self._Items3D():
                item.ReloadShadow()
        finally:
            self.game.timer.PauseEnd()

    # -- floors and maps -------------------------------------------------------------------

    def SetCurrentFloor(self, newFloor):
        self.curfloor = newFloor
        self.cloc.SetCurrentFloor(newFloor)
        ch = self.game.main_character
        onchange = getattr(ch, "OnChangeFloor", None)
        if onchange is not None:
            onchange()

    def FillCollisionMapBegin(self, floor=None):
        self.cloc.FillCollisionMapBegin(self.curfloor if floor is None else floor)

    def FillCollisionMap(self, start, end, color):
        self.cloc.FillCollisionMap(tuple(start), tuple(end), bool(color))

    def FillCollisionMapEnd(self):
        self.cloc.FillCollisionMapEnd()

    def _ChangeMap(self, field, operation, n):
        setattr(self, field, n)
        return getattr(self.cloc, operation)(n)

    def ChangeCollisionMap(self, n):
        return self._ChangeMap("curcollisionmap", "ChangeCollisionMap", n)

    def ChangeCameraViewMap(self, n):
        return self._ChangeMap("curcameraviewmap", "ChangeCameraViewMap", n)

    def ChangeColorMap(self, n):
        return self._ChangeMap("curcolormap", "ChangeColorMap", n)

    def ChangeShadowColorMap(self, n):
        return self._ChangeMap("curshadowcolormap", "ChangeShadowColorMap", n)

    def ChangeShadowAlphaMap(self, n):
        return self._ChangeMap("curshadowalphamap", "ChangeShadowAlphaMap", n)

    def ChangeSoundVolumeMap(self, n):
        return self._ChangeMap("cursoundvolumemap", "ChangeSoundVolumeMap", n)

    # -- sounds ----------------------------------------------------------------------------

    def SetObjectSoundVolume(self, value):
        if self.cloc is None:
            return
        self.cloc.SetObjectSoundVolume(int(value))
        for item in self._Items3D():
            item.SetSoundVolume(int(value))

    def SetObjectSoundPause(self, value):
        if self.cloc is None:
            return
        self.cloc.SetObjectSoundPause(bool(value))
        for item in self._Items3D():
            item.SetSoundPause(1 if value else 0)

    # -- active areas ----------------------------------------------------------------------

    def QueryActiveAreas(self, pos, oldpos):
        return list(self.cloc.QueryActiveAreas(pos[0], pos[1], oldpos[0], oldpos[1]))

    def ActiveAreas(self, ch, areas):
        table = getattr(self, "Areas", None)
        if not areas or not table:
            return
        actions = []
        for area in areas:
            entry = table.get(area.name)
            if entry is None:
                continue
            if len(entry) == 3:
                floor = ch.GetCurrentFloor() if hasattr(ch, "GetCurrentFloor") else self.curfloor
                if floor != entry[2]:
                    continue
            elif len(entry) != 2:
                raise RuntimeError("Area '%s' of %s needs (on enter, on leave[, floor])"
                                   % (area.name, type(self).__name__))
            action = entry[0 if area.enter else 1]
            if action is not None:
                actions.append(action)
        if actions:
            stackless.tasklet(self.AreaThread)(actions, ch)

    def AreaThread(self, actions, ch):
        owner = "ch" not in self.__dict__
        if not owner:
            assert self.ch == ch, "an area action of another character is running"
        else:
            self.ch = ch
        try:
            # By index: a function held in a local of a waiting tasklet could not be saved.
            for i in range(len(actions)):
                actions[i](self)
        finally:
            if owner:
                self.__dict__.pop("ch", None)

    # -- conversions and helpers -----------------------------------------------------------

    def ConvertWorldToCMapNormal(self, v3d):
        origin = Vector2D(self.cloc.ConvertWorldToCMapInfinite((0.0, 0.0, 0.0)))
        point = Vector2D(self.cloc.ConvertWorldToCMapInfinite(tuple(v3d)))
        return (point - origin).Normalize()

    def GetLocators(self):
        console = getattr(self.game, "console", None)
        text = self.cloc.GetLocators()
        if console is not None and hasattr(console, "Write"):
            console.Write(text)
        else:
            print(text)
        return text

    def Update(self, frame_interval):
        if self.cloc is None:
            return
        self.cloc.Update(frame_interval)
        for item in self.all_items:
            item.Update(frame_interval)

    def SavedState(self, state):
        state["_saved_view"] = self.curview
        if self.cloc is not None:
            state["STATE_cmaps"] = self._CollisionMaps()
        return state


# --- the game's location services ---------------------------------------------------------

def _Fmt(point):
    return tuple(int(v) for v in point)


def GetLocation(game, loc_class):
    for loc in game.all_locations:
        if type(loc) is loc_class:
            return loc
    return None


def _EntryPoint(game, loc_class, entrance, oldname):
    if isinstance(entrance, tuple):
        return entrance
    entry = ("locator_start", None)
    entrances = getattr(loc_class, "entrances", None)
    if entrances is not None:
        if entrance is None:
            entry = entrances.get(oldname, entry)
        else:
            if entrance not in entrances:
                raise RuntimeError("Entrance '%s' not found in %s" % (entrance, loc_class.__name__))
            entry = entrances[entrance]
    return entry


def SwitchLocation(game, loc_class, keeplocation=True):
    """Leaves the current location and enters `loc_class` (the one the game keeps, or a new
    one) with the clock paused; the music hears of the change.  Returns (location, the name of
    the one left or None)."""
    game.timer.PauseBegin()
    try:
        oldname = None
        if game.current_location is not None:
            game.current_location.Exiting()
            oldname = type(game.current_location).__name__
        loc = GetLocation(game, loc_class)
        if loc is None:
            loc = loc_class(game)
            if keeplocation:
                game.all_locations.append(loc)
        game.current_location = loc
        loc.Entering()
    finally:
        game.timer.PauseEnd()
    game.TriggerMusicEvent("CHANGE_LOCATION", oldname, loc_class.__name__)
    return loc, oldname


def LoadLocation(game, loc_class, entrance=None, keeplocation=True):
    loc, oldname = SwitchLocation(game, loc_class, keeplocation)

    entry = _EntryPoint(game, loc_class, entrance, oldname)
    position = ConvertInputPointParameter(game, entry[0])
    lookat = entry[1] if len(entry) > 1 else None
    view = loc.cloc.QueryCameraViewMap(tuple(position))
    if not view:
        raise RuntimeError("%s is outside the camera map (%d, %d)"
                           % ((entry[0],) + _Fmt(position)))
    ch = game.main_character
    if getattr(ch, "has_model", False):
        if hasattr(ch, "StopActions"):
            ch.StopActions()
        if not loc.InsideCollisionMap(position):
            raise RuntimeError("%s is outside the collision map (%d, %d)"
                               % ((entry[0],) + _Fmt(position)))
        ch.InvalidatePosition()
        ch.SetPosition(position)
        if loc.curview is None:         # a character that does not select views
            loc.SetView(view)
        if lookat is not None:
            ch.LookAtNow(lookat)
    else:
        loc.SetView(view)
    if len(entry) > 2 and entry[2] is not None:
        loc.ch = ch
        try:
            entry[2](loc)
        finally:
            loc.__dict__.pop("ch", None)
    game.UpdateActiveItems()
    if ch is not None:
        ch.location = game.current_location
    return game.current_location


def SaveLocationAndPosition(game, unload=True, char=None):
    loc = game.current_location
    if loc is not None:
        loc.SetObjectSoundPause(1)
    ch = char if char is not None else game.main_character
    record = {"loc": loc, "main_ch": ch, "view": loc.curview if loc is not None else None}
    if getattr(ch, "curpos", None) is not None:
        record["curpos"] = Vector2D(ch.curpos)
    game.saved_loc_and_pos.append(record)
    if unload and loc is not None:
        loc.Exiting(False)
        game.current_location = None


def RestoreLocationAndPosition(game, restoreLocation=True, id=-1):
    if not game.saved_loc_and_pos:
        raise RuntimeError("game.RestoreLocationAndPosition was called, but "
                           "SaveLocationAndPosition was not called before")
    record = game.saved_loc_and_pos.pop(id)
    game.main_character = record["main_ch"]
    loc = record["loc"]
    # The effects volume and the object sounds first, whichever branch follows.
    loc.SetObjectSoundVolume(getattr(game.bMuse, "sfxvolume", 63))
    loc.SetObjectSoundPause(0)
    if not restoreLocation:
        loc.Exiting()
        return
    old = game.current_location
    full = old is not None and old is not loc
    if full:
        old.Exiting()
    game.current_location = loc
    loc.Entering(full)
    loc.cloc.RestoreParameters()
    ch = game.main_character
    if "curpos" in record and ch is not None:
        ch.SetPosition(record["curpos"])
    if record["view"] is not None:
        loc.SetView(record["view"], full)
    game.UpdateActiveItems()
    if full:
        game.TriggerMusicEvent("CHANGE_LOCATION", type(old).__name__, type(loc).__name__)


def SwitchMainCharacter(game, character):
    if character is None:
        return
    if not game.saved_loc_and_pos:
        raise RuntimeError("game.SwitchMainCharacter was called, but SaveLocationAndPosition "
                           "was not called before")
    current = game.main_character
    game.saved_loc_and_pos = [r for r in game.saved_loc_and_pos if r["main_ch"] is not current]
    SaveLocationAndPosition(game, False)
    for index, record in enumerate(game.saved_loc_and_pos):
        if record["main_ch"] is character:
            RestoreLocationAndPosition(game, True, index)
            if getattr(character, "curpos", None) is None and hasattr(character,
                                                                      "GetRealPosition"):
                character.SetPosition(character.GetRealPosition())
            return
    raise RuntimeError("Character %s not found" % getattr(character, "name", character))
