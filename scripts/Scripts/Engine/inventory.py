"""A character's inventory and the strip of icons the main character's one is shown as.

The strip lies along the top or bottom screen edge.  It comes in when the pointer touches that
edge and leaves when the pointer moves away, unless the player locked it in the options.  Icons
are hovered and used with the normal verbs; "Take" puts a copy of an icon on the pointer for
combining.  An object just added is shown alone in a corner of the screen for a moment (the
got-object display), during which the strip is left alone.
"""
import weakref

import stackless

from Scripts.Engine.entering import UpdateEntering
from Scripts.Engine.geometry import Rect
from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.item import Item

__all__ = ["Inventory", "InventoryItem", "CombineLogic"]


def CombineLogic(ch, item1, item2):
    """Combines the carried `item1` with `item2` through their `Combine` tables, by the rules
    `Item.CombineLogic` holds (a game may replace them there)."""
    return Item.CombineLogic(ch, item1, item2)


class InventoryItem(EngineHolder):
    """An object in an inventory: a picture of the inventory's container named `editor_name`
    (the class name unless the class sets another)."""

    default_verb = "Take"
    verbs = []
    is_inventory_object = True
    engine_fields = ("item2d",)

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        if "editor_name" not in cls.__dict__:
            cls.editor_name = cls.__name__

    def __init__(self, game, inventory):
        if not hasattr(type(self), "name"):
            raise RuntimeError("Item '%s' does not have a 'name' defined" % type(self).__name__)
        self.game = game
        self.inventory = inventory
        self.item2d = None
        self.curanim = None
        self.selected = False
        self.box = Rect(0, 0, 0, 0)
        self.LoadGraphics()
        if hasattr(self, "OnInit"):
            self.OnInit()

    def LoadGraphics(self):
        create = self.inventory.CreateItem
        if create is None:
            return
        self.item2d = create(getattr(self, "editor_name", type(self).__name__))
        self.item2d.SetPriority(5)
        if self.curanim is not None:
            self.item2d.SetAnimation(self.curanim)

    def PlayAnimation(self, anim):
        if self.item2d is not None:
            self.item2d.SetAnimation(anim)
        self.curanim = anim

    def ResetAnimation(self):
        if self.item2d is not None:
            self.item2d.ResetAnimation()
        self.curanim = None

    def Update(self, time_interval):
        if self.item2d is None:
            return
        self.item2d.SetPosition(int(self.box.GetX()), int(self.box.GetY()), 0)
        self.item2d.Update(time_interval)

    def SetBox(self, box):
        self.box = box

    def GetBox(self):
        return self.box

    def GetSelected(self):
        return self.selected

    def GetViewpoint(self):
        return None

    def GetViewDirection(self):
        return None

    def OnMouseOver(self, value):
        if value:
            if self.item2d is not None and self.item2d.DoesAnimationExists("MouseOver"):
                self.PlayAnimation("MouseOver")
            self.selected = True
        else:
            self.ResetAnimation()
            self.selected = False

    def OnTake(self):
        clone = None
        if self.item2d is not None:
            clone = self.item2d.Clone()
            if self.curanim is not None:
                clone.SetAnimation(self.curanim)
        self.game.mouse.SetObject(self, clone)

    def OnCombine(self):
        game = self.game
        game.OnInventoryOut()
        mouse = game.mouse
        CombineLogic(self.__dict__.get("ch") or game.main_character, mouse.GetCombineItem(), self)
        mouse.SetObject(None, None)
        mouse.Reset()


class Inventory(EngineHolder):
    """`items` in order of acquisition; the strip and its icons are drawn by `Update`, opened and
    closed by `UpdateInteraction`."""
    engine_fields = ("container", "CreateItem", "anim", "selected", "gotobject",
                     "gotobjectthread")
    run_fields = {"enteranims": [], "entertimer": [], "_loaded": False}

    def __init__(self, game, params):
        self.game = game
        self.params = dict(params)
        self.GetParameters(self.params)
        self.items = []
        self.firstpos = 0
        self.enabled = True
        locked = self._Locked()
        self.show = self.draw = locked
        if self._AtBottom():
            self.posy = self.scrheight - self.bkgsize if locked else self.scrheight
        else:
            self.posy = -(self.bkgsize - self.gridy) if locked else -self.bkgsize
        self.canselect = False
        self.exit = False
        self.nlines = 1
        self.selected = None
        self.gotobject = None
        self.gotobjectthread = None
        self.enteranims = []
        self.entertimer = []
        self.container = self.CreateItem = self.anim = None
        self.bkg = None
        self.LoadGraphics()

    def GetParameters(self, params):
        for key in ("file", "gridx", "gridy", "bkgsize"):
            if key not in params:
                raise RuntimeError("The inventory parameters do not have a '%s' defined" % key)
        engine = self.game.engine
        self.file = params["file"]
        self.gridx, self.gridy = params["gridx"], params["gridy"]
        self.bkgsize = params["bkgsize"]
        self.bkgobject = params.get("bkgobject")
        self.leftarrow, self.rightarrow = params.get("leftarrow"), params.get("rightarrow")
        if (self.leftarrow is None) != (self.rightarrow is None):
            raise RuntimeError("The inventory needs both arrows or neither")
        self.speed = params.get("speed", 150)
        self.scrwidth = params.get("scrwidth", engine.GetResX())
        self.scrheight = params.get("scrheight", engine.GetResY())
        self.gotdelay = params.get("gotdelay", 2)
        self.starticons = params.get("starticons", 0)
        self.center = params.get("center", False)
        self.fontplace = params.get("fontplace", 0)
        self.space = params.get("space", 20)
        self.iconappear = params.get("iconappear", 0)
        self.animname = params.get("anim")
        self.multiline = params.get("multiline", False)
        self.font = params.get("font")
        maxicons = params.get("maxicons", 0)
        if not maxicons:
            maxicons = self.scrwidth // self.gridx - (2 if self.leftarrow is not None else 0)
        self.maxicons = max(1, maxicons)

    # -- options --------------------------------------------------------------------------

    def _Option(self, name, default):
        options = getattr(self.game, "options", None)
        return (getattr(options, "values", None) or {}).get(name, default)

    def _Locked(self):
        return bool(self._Option("inventorylock", False))

    def _AtBottom(self):
        return self._Option("inventorypos", 1) == 0

    # -- graphics, dropped when saved -------------------------------------------------------

    def LoadGraphics(self):
        self._loaded = True
        self.container = self.game.engine.cStandaloneItemContainer(self.file)
        self.CreateItem = self.container.CreateItem
        if self.animname is not None and self.CreateItem is not None:
            self.anim = self.CreateItem(self.animname)
            self.anim.SetPriority(4)
        if self.bkgobject is not None and self.bkg is None:
            self.bkg = self.bkgobject(self.game, self)
        if self.leftarrow is not None and "arrows" not in self.__dict__:
            self.arrows = [self.leftarrow(self.game, self), self.rightarrow(self.game, self)]
        # After loading: every kept object gets its picture back.
        for obj in self.items + self.__dict__.get("arrows", []) + ([self.bkg] if self.bkg else []):
            if getattr(obj, "item2d", None) is None and hasattr(obj, "LoadGraphics"):
                obj.LoadGraphics()

    def _Graphics(self):
        if not self.__dict__.get("_loaded", False):
            self.LoadGraphics()

    # -- contents ---------------------------------------------------------------------------

    def GetObject(self, object):
        for item in self.items:
            if type(item) is object:
                return item
        return None

    def GetSize(self):
        return len(self.items)

    def _RunOnAdd(self, item, ch):
        if ch is not None and not isinstance(ch, weakref.ProxyTypes):
            ch = weakref.proxy(ch)
        item.ch = ch
        try:
            item.OnAdd()
        finally:
            item.__dict__.pop("ch", None)

    def Add(self, object, ch=None):
        self._Graphics()
        self.KillGotObject()
        self._ShowGotObject(object)
        held = self.GetObject(object)
        if held is None or not hasattr(object, "OnAdd"):
            item = object(self.game, self)
            self.items.append(item)
            if hasattr(item, "OnAdd"):
                self._RunOnAdd(item, ch)
        else:
            self._RunOnAdd(held, ch)

    def AddAll(self, objlist):
        for obj in objlist:
            self.Add(obj, None)

    def Remove(self, object):
        item = self.GetObject(object)
        if item is None:
            raise RuntimeError("Cannot remove %s from the inventory" % object.__name__)
        if hasattr(item, "OnRemove") and not item.OnRemove():
            return
        self.items.remove(item)
        if self.selected is item:
            self.selected = None
        self.CheckDeletion()

    def Reset(self):
        self.items = []
        self.firstpos = 0
        self.selected = None

    def CheckDeletion(self):
        if self.firstpos > len(self.items) - self.maxicons:
            self.ScrollLeft()

    # -- the got-object display -----------------------------------------------------------

    def _ShowGotObject(self, object):
        got = object(self.game, self)
        if self.center:
            x = self.scrwidth / 2 - self.gridx / 2
            y = self.scrheight - self.gridy if (self._Locked() and not self._AtBottom()) else 0
        else:
            x = 0
            y = 0 if self._AtBottom() else self.scrheight - self.gridy
        got.SetBox(Rect(x, y, x + self.gridx, y + self.gridy))
        self.gotobject = got
        self.gotobjectthread = stackless.tasklet(self._GotObjectTimer)(got)

    def _GotObjectTimer(self, got):
        ticks = int(self.gotdelay * 10)
        for _ in range(ticks):
            stackless.schedule()
        if self.gotobject is got:
            self.gotobject = None
            self.gotobjectthread = None

    def KillGotObject(self):
        t = self.gotobjectthread
        self.gotobjectthread = None
        self.gotobject = None
        if t is not None and t.alive and t is not stackless.getcurrent():
            t.kill()

    # -- switches ---------------------------------------------------------------------------

    def Enable(self):
        self.enabled = True

    def Disable(self):
        self.enabled = False

    def IsEnabled(self):
        return self.enabled

    def SetSpeed(self, speed):
        self.speed = speed

    # -- scrolling --------------------------------------------------------------------------

    def _HideBoxes(self):
        y = self.scrheight + 100
        for item in self.items:
            item.SetBox(Rect(0, y, self.gridx, y + self.gridy))

    def ScrollRight(self):
        if self.firstpos < len(self.items) - self.maxicons:
            self.firstpos += 1
        self._HideBoxes()

    def ScrollLeft(self):
        if self.firstpos > 0:
            self.firstpos -= 1
        self._HideBoxes()

    # -- pointer ----------------------------------------------------------------------------

    def GetTextPosition(self):
        if self.fontplace == 1 and self.selected is not None:
            box = self.selected.GetBox()
            return (box.GetX() + self.gridx / 2, box.GetY() + self.gridy + self.space)
        return (0, 0)

    def GetItems(self):
        if not (self.canselect and self.enabled):
            return []
        shown = self.items[self.firstpos:]
        if not self.multiline:
            shown = shown[:self.maxicons]
        return list(self.__dict__.get("arrows", [])) + shown

    def _Open(self):
        game = self.game
        self.show = self.draw = True
        self.exit = False
        game.OnInventoryIn()
        mouse = game.mouse
        if mouse is not None:
            mouse.WriteText("")
        game.ininventory = True
        if self.anim is not None:
            for item in self.items:
                item.ResetAnimation()
            self.enteranims = [self._Clone() for _ in self.items]
            self.entertimer = [0.0] * len(self.items)

    def _Clone(self):
        clone = self.anim.Clone()
        clone.SetPriority(4)
        return clone

    def _Close(self):
        game = self.game
        self.exit = True
        game.ininventory = False
        for clone in self.enteranims:
            clone.SetAnimation("Off")
        self.entertimer = [0.0] * len(self.enteranims)
        self.show = False
        game.OnInventoryOut()
        self._Unselect()

    def UpdateInteraction(self, click=False, doubleclick=False):
        mouse = self.game.mouse
        if (not self.enabled or self._Locked() or self.gotobject is not None or self.exit
                or mouse is None or not getattr(mouse, "show", True)):
            return
        x, y = mouse.GetPos()
        lines = max(1, self.nlines)
        if self._AtBottom():
            if not self.show and y >= self.scrheight - 1:
                self._Open()
            elif self.show and y < self.scrheight - self.bkgsize * lines:
                self._Close()
        else:
            if not self.show and y <= 0:
                self._Open()
            elif self.show and y > self.bkgsize * lines:
                self._Close()

    # -- every frame ------------------------------------------------------------------------

    def _Unselect(self):
        if self.selected is not None:
            self.selected.OnMouseOver(False)
            self.selected = None

    def _AnimFinished(self, index):
        if index >= len(self.enteranims):
            return True
        return self.enteranims[index].IsAnimationFinished()

    def Update(self, time_interval):
        self._Graphics()
        dt = time_interval
        if self.gotobject is not None:
            self.gotobject.Update(dt)
            return
        if not self.enabled:
            return
        locked = self._Locked()
        bottom = self._AtBottom()
        rest = self.scrheight - self.bkgsize if bottom else 0
        offscreen = self.scrheight if bottom else -self.bkgsize
        if locked and not (self.draw and self.posy == rest):
            self.show = self.draw = True
            self.posy = rest
        if (not bottom and self.posy >= self.scrheight - self.bkgsize) or \
                (bottom and self.posy < self.scrheight - self.bkgsize):
            self.show = self.draw = False
            self.posy = offscreen
            self.canselect = False
            self._Unselect()
            return
        if not self.game.IsInteractionEnabled():
            self.show = False
        scroll = self._Option("inventoryscroll", False)
        if self.show:
            if locked:
                self.canselect = True
            else:
                self.posy = self._Move(self.posy, rest, scroll, dt)
                if self.posy == rest and not self.enteranims:
                    self.canselect = True
        elif self.draw and not locked:
            self.canselect = False
            done_anim = self.anim is None or self._AnimFinished(0)
            if scroll:
                self.posy = self._Move(self.posy, offscreen, scroll, dt)
                if self.posy == offscreen and done_anim:
                    self.draw = False
            elif done_anim:
                self.posy = offscreen
                self.draw = False
        if not self.draw and not self.show:
            self.enteranims, self.entertimer = [], []
            self.exit = False
            self._Unselect()
            return
        self._Draw(dt, locked)
        self._Hover()

    def _Move(self, pos, target, scroll, dt):
        if not scroll:
            return target
        step = self.speed * dt
        if abs(target - pos) <= step:
            return target
        return pos + step if target > pos else pos - step

    def _RowStart(self, count):
        if self.center:
            return (self.scrwidth - count * self.gridx) / 2 - self.gridx
        return -self.gridx

    def _Draw(self, dt, locked):
        if self.bkg is not None:
            self.bkg.SetBox(Rect(0, self.posy, self.scrwidth, self.posy + self.bkgsize))
            self.bkg.Update(dt)
        y = self.posy + self.starticons
        arrows = self.__dict__.get("arrows")
        shown = self.items[self.firstpos:]
        if arrows:
            left = arrows[0]
            left.PlayAnimation("On" if self.firstpos > 0 else "Off")
            left.SetBox(Rect(0, y, self.gridx, y + self.gridy))
            left.Update(dt)
            x = 0
        else:
            x = self._RowStart(min(len(shown), self.maxicons))
        rows = 1
        column = 0
        for n, item in enumerate(shown):
            if column == self.maxicons:
                if not self.multiline:
                    break
                rows += 1
                column = 0
                y += self.gridy
                x = self._RowStart(min(len(shown) - n, self.maxicons))
            x += self.gridx
            column += 1
            item.SetBox(Rect(x, y, x + self.gridx, y + self.gridy))
            self._DrawIcon(self.firstpos + n, item, dt, locked)
        self.nlines = rows
        if arrows:
            right = arrows[1]
            hidden = len(self.items) - self.firstpos > self.maxicons
            right.PlayAnimation("On" if hidden else "Off")
            rx = (self.scrwidth // self.gridx - 1) * self.gridx
            right.SetBox(Rect(rx, self.posy + self.starticons, rx + self.gridx,
                              self.posy + self.starticons + self.gridy))
            right.Update(dt)

    def _DrawIcon(self, index, item, dt, locked):
        if self.anim is None or locked or index >= len(self.enteranims):
            item.Update(dt)
            return

        def corner():
            box = item.GetBox()
            return box.GetX(), box.GetY()

        if UpdateEntering(item, self.enteranims[index], self.entertimer, index, self.iconappear,
                          self.exit, dt, corner) and not self.exit:
            self.canselect = True

    def _Hover(self):
        mouse = self.game.mouse
        if not self.canselect or mouse is None:
            if self.selected is not None:
                self._Unselect()
            return
        pos = mouse.GetPos()
        hit = None
        for item in self.GetItems():
            if item in self.__dict__.get("arrows", []):
                continue
            if item.GetBox().Contains(pos):
                hit = item
                break
        if hit is self.selected:
            return
        self._Unselect()
        if hit is not None:
            hit.OnMouseOver(True)
            self.selected = hit
        else:
            mouse.WriteText("")
