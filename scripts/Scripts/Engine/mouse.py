"""The mouse pointer with its current verb: clicks and double clicks, the object under the
pointer and its name, the verbs that make sense for it (the right button cycles them), and an
inventory object carried on the pointer (the verb is then "Combine").

The engine's button masks stay the same between two engine updates; `Update` reads them once a
frame and accumulates them, and the interaction tasklet consumes them during logic ticks, so a
press is handled exactly once.

`Interaction` is the one place the game turns the pointer into actions: the order in which
objects are hit-tested, the tasklet that reads the clicks, and running a verb on an object.
"""
import weakref

import stackless

from Scripts.Engine.holder import EngineHolder
from Scripts.Engine.tasklets import SKIP_NOT_CAUGHT, ScriptSkip


def IsInventoryObject(obj):
    """An object of the inventory strip (its icons and arrows)."""
    return bool(getattr(obj, "is_inventory_object", False))


# The verbs that fit an object, from its class attributes (see item.ViewRules).

def CheckGoto(obj):
    return obj is None


def CheckTalk(obj):
    return bool(getattr(obj, "can_be_talked_to", False))


def CheckExamine(obj):
    return bool(getattr(obj, "can_be_examined", False)) or IsInventoryObject(obj)


def CheckTake(obj):
    return bool(getattr(obj, "can_be_taken", False)) or IsInventoryObject(obj)


CheckUse = CheckExamine


class Mouse(EngineHolder):
    engine_fields = ("item2d", "extraitem", "itemobject2d", "item_text", "selecteditem")
    run_fields = {"_cursors": {}}
    filename = "mouse.itm"
    font = None
    font_color = (255, 255, 255)
    iconspace = 20
    position = None
    NUM_BUTTONS = 3
    DBL_CLICK_TIME = 0.2
    STATUS_NORMAL = 0
    STATUS_OBJECT = 1
    verbs = [("Goto", None, None, CheckGoto),
             ("Talk", None, None, CheckTalk),
             ("Examine", None, None, CheckExamine),
             ("Take", None, None, CheckTake),
             ("Use", None, None, CheckUse)]

    def __init__(self, game):
        self.game = game
        if self.font is None:
            fonts = getattr(game, "fonts", None) or {}
            self.font = next(iter(fonts), None)
        self.selecteditem = None
        self.item_text = None
        self.curverb = self.verbs[0]
        self.show = False
        self.interaction = False
        self.button_pressed = 0
        self.button_double_pressed = 0
        self.button_released = 0
        self.last_pressed = [-1000.0] * self.NUM_BUTTONS
        self.status = self.STATUS_NORMAL
        self.extraitem = None
        self.itemobject2d = None
        self.combineitem = None
        self.x = self.y = 0
        self.item2d = None
        self._cursors = {}
        self.LoadGraphics()

    def LoadGraphics(self):
        self.item2d = self.game.engine.cStandaloneItem(self.filename)
        self.item2d.SetPriority(2)
        self._cursors = {}

    # -- buttons ---------------------------------------------------------------------------

    def GetState(self, num):
        return bool(self.game.engine.MouseGetState() & (1 << num))

    def _Take(self, field, num):
        bit = 1 << num
        value = getattr(self, field)
        setattr(self, field, value & ~bit)
        return bool(value & bit)

    def ButtonPressed(self, num):
        return self._Take("button_pressed", num)

    def ButtonDoublePressed(self, num):
        return self._Take("button_double_pressed", num)

    def ButtonReleased(self, num):
        return self._Take("button_released", num)

    def CheckButtonPressed(self, num):
        return bool(self.button_pressed & (1 << num))

    def CheckButtonDoublePressed(self, num):
        return bool(self.button_double_pressed & (1 << num))

    def ResetClickStatus(self):
        self.button_pressed = self.button_double_pressed = self.button_released = 0

    def GetPos(self):
        engine = self.game.engine
        return engine.MouseGetX(), engine.MouseGetY()

    # -- state -----------------------------------------------------------------------------

    def SelectedItem(self):
        return self.selecteditem

    def CurVerb(self):
        if self.status == self.STATUS_OBJECT:
            return "Combine"
        return self.curverb[0]

    def Show(self):
        self.show = True

    def Hide(self):
        self.show = False

    def EnableInteraction(self):
        self.interaction = True

    def DisableInteraction(self):
        self.interaction = False

    def GetCombineItem(self):
        return self.combineitem

    def _GlobalVerb(self, name):
        for verb in self.verbs:
            if verb[0] == name:
                return verb
        return None

    def _ClearSelection(self):
        self.selecteditem = None
        self.item_text = None
        self.curverb = self._GlobalVerb("Goto")

    def Reset(self):
        if self.status == self.STATUS_OBJECT:
            self.SetObject(None, None)
            self.ResetClickStatus()
            return True
        self._ClearSelection()
        self.combineitem = None
        self.extraitem = None
        self.SetAnimation(None)
        return False

    def SetObject(self, item, object):
        if object is not None:
            self.combineitem = item
            self.itemobject2d = object
            object.SetPriority(2)
            self.status = self.STATUS_OBJECT
            return
        self.status = self.STATUS_NORMAL
        self.combineitem = None
        self.itemobject2d = None
        self._ClearSelection()
        self._UpdateVerb(consume=False)

    # -- drawing ---------------------------------------------------------------------------

    def _Cursor(self):
        """The drawn cursor: the current verb's own cursor object, else the standard one."""
        filename = self.curverb[1] if len(self.curverb) > 1 else None
        if not filename:
            return self.item2d
        if self.extraitem is None:
            cursor = self._cursors.get(filename)
            if cursor is None:
                cursor = self._cursors[filename] = self.game.engine.cStandaloneItem(filename)
                cursor.SetPriority(2)
            self.extraitem = cursor
        return self.extraitem

    def SetAnimation(self, verb=None):
        cursor = self._Cursor()
        if cursor is None:
            return
        anim = (self.curverb[2] if len(self.curverb) > 2 else None) or self.curverb[0]
        if cursor.GetCurrentAnimation() != anim and cursor.DoesAnimationExists(anim):
            cursor.SetAnimation(anim)

    def WriteText(self, text, font=None):
        self.item_text = None
        font = font or self.font
        if not text or font is None:
            return      # a game without fonts shows no names
        engine = self.game.engine
        t = self.game.WriteText(font, text)
        if t is None:
            return
        t.SetColor(*self.font_color)
        t.SetHotspot(engine.cText_HOTSPOT_CENTER, engine.cText_HOTSPOT_BOTTOM)
        t.SetPriority(3)
        if self.position is not None:
            t.SetKeepInside(False)
            t.SetPosition(int(self.position[0]), int(self.position[1]))
        self.item_text = t

    def SetFontPosition(self, x, y):
        self.position = (x, y)
        if self.item_text is not None:
            self.item_text.SetKeepInside(False)
            self.item_text.SetPosition(int(x), int(y))

    def _Inventory(self):
        return getattr(self.game.main_character, "inventory", None)

    def _Draw(self, dt):
        x, y = self.x, self.y
        if self.status == self.STATUS_NORMAL:
            cursor = self._Cursor()
            if cursor is not None:
                cursor.SetPosition(x, y, 0)
                cursor.Update(dt)
        elif self.itemobject2d is not None:
            inventory = self._Inventory()
            gridx = getattr(inventory, "gridx", 0) or 0
            gridy = getattr(inventory, "gridy", 0) or 0
            self.itemobject2d.SetPosition(x - gridx / 2.0, y - gridy / 2.0, 0)
            self.itemobject2d.Update(dt)
        if self.item_text is not None:
            if self.position is None:
                pos = None
                inventory = self._Inventory()
                if inventory is not None and IsInventoryObject(self.selecteditem):
                    pos = tuple(inventory.GetTextPosition())
                    if pos == (0, 0):
                        pos = None
                if pos is None:
                    pos = (x, y - self.iconspace)
                self.item_text.SetPosition(int(pos[0]), int(pos[1]))
            self.item_text.Draw()

    # -- every frame -----------------------------------------------------------------------

    def Update(self, timeinterval):
        engine = self.game.engine
        self.x, self.y = engine.MouseGetX(), engine.MouseGetY()
        self._ReadClicks(engine.MouseGetPressed(), engine.MouseGetReleased())
        if self.show:
            self._Draw(timeinterval)
        if not self.interaction:
            self.SetAnimation(None)
            return
        self._HitTest()

    def _ReadClicks(self, pressed, released):
        self.button_pressed |= pressed
        self.button_released |= released
        now = self.game.timer.clock()
        for num in range(self.NUM_BUTTONS):
            bit = 1 << num
            if not pressed & bit:
                continue
            # The second press of a double click is reported instead of a second single one.
            if now - self.last_pressed[num] < self.DBL_CLICK_TIME:
                self.button_double_pressed |= bit
                self.button_pressed &= ~bit
            self.last_pressed[num] = now

    def Hovered(self):
        """The first active item whose box holds the pointer (start edges in, end edges out)."""
        point = (self.x, self.y)
        for obj in self.game.GetActiveItems():
            box = obj.GetBox()
            if box is None:
                continue
            boxes = box if isinstance(box, (list, tuple)) else (box,)
            for b in boxes:
                if b is not None and b.Contains(point):
                    return obj
        return None

    def _HitTest(self):
        hovered = self.Hovered()
        carrying = self.status == self.STATUS_OBJECT
        if hovered is None:
            if self.selecteditem is not None:
                self._ClearSelection()
            if carrying:
                self._IconAnimation(False)
            self._UpdateVerb()
            return
        if hovered is not self.selecteditem:
            if carrying:
                self._IconAnimation(True)
                if not getattr(hovered, "cancombine", True):
                    # Nothing is selected while the pointer is on an object that does not
                    # combine: a click must not combine with the object hovered before.
                    self.selecteditem = None
                    self.item_text = None
                    return
            self._Select(hovered)
        self._UpdateVerb()

    def _IconAnimation(self, over):
        icon = self.itemobject2d
        if icon is None or not icon.DoesAnimationExists("MouseOver"):
            return
        if over:
            if icon.GetCurrentAnimation() != "MouseOver":
                icon.SetAnimation("MouseOver")
        elif icon.GetCurrentAnimation() == "MouseOver":
            icon.ResetAnimation()

    def _Select(self, obj):
        self.selecteditem = obj
        font = None
        if IsInventoryObject(obj):
            font = getattr(self._Inventory(), "font", None)
        self.WriteText(getattr(obj, "name", ""), font)
        own = getattr(obj, "verbs", None)
        self.curverb = own[0] if own else self._GlobalVerb("Goto")
        default = getattr(obj, "default_verb", None)
        if default:
            found = [v for v in (own or ()) if v[0] == default] or \
                    [v for v in self.verbs if v[0] == default]
            if not found:
                raise RuntimeError("Item '%s' has a wrong default verb %s"
                                   % (getattr(obj, "name", type(obj).__name__), default))
            self.curverb = found[0]

    # -- verbs -----------------------------------------------------------------------------

    def VerbAllowed(self, verb):
        obj = self.selecteditem
        if getattr(obj, "verbs", None):
            return True
        self.extraitem = None
        check = verb[3] if len(verb) > 3 else None
        return check is None or bool(check(obj))

    def NextVerb(self):
        if self.extraitem is not None:
            self.extraitem = None
            self.ResetClickStatus()
        own = getattr(self.selecteditem, "verbs", None)
        if own is not None and len(own) == 0:
            return
        verbs = list(own) if own else list(self.verbs)
        names = [v[0] for v in verbs]
        i = names.index(self.curverb[0]) if self.curverb[0] in names else -1
        for verb in verbs[i + 1:] + verbs[:i + 1]:
            if self.VerbAllowed(verb):
                self.curverb = verb
                return
        raise AssertionError("no verb allowed for %r" % (self.selecteditem,))

    def _UpdateVerb(self, consume=True):
        if consume and self.status == self.STATUS_OBJECT and self.ButtonPressed(1):
            self.SetObject(None, None)
            return
        if not self.VerbAllowed(self.curverb):
            self.curverb = self.verbs[-1]
            self.NextVerb()
        if consume and self.ButtonPressed(1):
            self.NextVerb()
        if self.status == self.STATUS_NORMAL:
            self.SetAnimation(None)

    def CheckChange(self, func=None):
        return CheckMouseChange(self.game, func)


class CheckMouseChange(object):
    """Calls `func` once the mouse carries another icon than now (or none)."""

    def __init__(self, game, func=None):
        self.game = game
        self.func = func
        self.icon = game.mouse.itemobject2d
        self.tasklet = stackless.tasklet(self._Watch)()

    def _Watch(self):
        while self.game.mouse.itemobject2d is self.icon:
            self.game.WaitFrameEnd()
        func = self.func
        if func is not None:
            func()
        self.Kill()

    def Kill(self):
        self.game.mouse.Reset()
        self.func = None
        self.icon = None
        t, self.tasklet = self.tasklet, None
        if t is not None and t.alive:
            t.kill()


# --- the player's interaction --------------------------------------------------------------

class Interaction(object):
    """The game's interaction facade (one per run, not saved): which objects the pointer
    tests, the tasklet that turns clicks into walks and verbs, and the verb actions.  The game
    keeps the tasklet in `interaction_tasklet` and the tested objects in `items_sorted`."""

    def __init__(self, game):
        self.game = game

    # -- on and off ------------------------------------------------------------------------

    def NewTasklet(self):
        """The mouse-to-verb tasklet, set up outside the run queue (interaction disabled)."""
        t = stackless.tasklet(self.game.InteractionLoop)()
        t.remove()
        return t

    def Enable(self):
        game = self.game
        # Checked before the tasklet joins the queue: without a mouse it would fail every tick.
        if game.mouse is None:
            raise RuntimeError("EnableInteraction() cannot be called if a mouse was not loaded. "
                               "Please, check if you specified 'mousefile' correctly")
        t = game.interaction_tasklet
        if t is not stackless.getcurrent():
            t.insert()
        game.mouse.Show()
        game.mouse.EnableInteraction()
        game.mouse.ResetClickStatus()

    def Disable(self):
        game = self.game
        t = game.interaction_tasklet
        if t is not stackless.getcurrent():
            t.remove()
        if game.mouse is not None:
            game.mouse.Hide()
            game.mouse.DisableInteraction()

    def IsEnabled(self):
        return self.game.interaction_tasklet.next is not None

    # -- one logic tick of the interaction tasklet -----------------------------------------

    def Tick(self):
        game = self.game
        ch = game.main_character
        doaction = getattr(ch, "DoAction", None)
        game.UpdateActiveItems()
        mouse = game.mouse
        double = mouse.ButtonDoublePressed(0)
        single = mouse.ButtonPressed(0)
        inventory = getattr(ch, "inventory", None)
        if inventory is not None:
            inventory.UpdateInteraction(single, double)
        if single or double:
            selected = mouse.SelectedItem()
            if selected is not None:
                if doaction is not None:
                    doaction(mouse.CurVerb(), selected, double)
                else:
                    stackless.tasklet(game.ExecuteAction)(ch, mouse.CurVerb(), selected)
            elif not mouse.Reset() and doaction is not None:
                doaction(None, mouse.GetPos(), double)
        game.InteractionCallback(single, double)

    # -- verbs -----------------------------------------------------------------------------

    def ExecuteAction(self, ch, verb, item):
        game = self.game
        game.DisableInteraction()
        if ch is not None:
            ch.doing_action = True
        try:
            name = "On" + str(verb)
            handler = getattr(item, name, None)
            if handler is None:
                print("Action '%s' on '%s' has not been scripted"
                      % (verb, getattr(item, "name", type(item).__name__)))
                if verb == "NotReached":
                    ch.SayRandomCannotReach()
                else:
                    ch.SayRandomRefuse()
            elif isinstance(handler, str):
                ch.Say(handler)
            else:
                # No reference to the handler stays in this frame while it runs: a suspended
                # tasklet holding a bound method could not be saved.
                del handler
                if ch is not None:
                    item.ch = ch if isinstance(ch, weakref.ProxyTypes) else weakref.proxy(ch)
                try:
                    getattr(item, name)()
                except ScriptSkip:
                    if ch is not None:
                        ch.doing_action = False
                    raise RuntimeError(SKIP_NOT_CAUGHT)
                finally:
                    item.__dict__.pop("ch", None)
                game.Collect()
        finally:
            game.EnableInteraction()
            if ch is not None:
                ch.doing_action = False

    # -- the objects under the pointer -----------------------------------------------------

    def ActiveItems(self):
        """The order in which the mouse tests items: the shown inventory's icons first, then
        the location's items from the smallest box to the largest, so an item in front of a
        larger one wins."""
        game = self.game
        items = []
        inventory = getattr(game.main_character, "inventory", None)
        if inventory is not None and inventory.show and inventory.enabled:
            # The inventory says which of its objects can be hovered (its arrows too).
            query = getattr(inventory, "GetItems", None)
            items.extend(query() if query is not None else inventory.items)
        if game.current_location is not None:
            sized = []
            for item in game.current_location.Items():
                area = _BoxArea(item)
                if area > 0:
                    sized.append((area, len(sized), item))
            sized.sort(key=lambda entry: entry[:2])
            items.extend(entry[2] for entry in sized)
        return items


def _BoxArea(item):
    """The area of an item's box (a list of boxes counts with the sum); 0 without one."""
    getbox = getattr(item, "GetBox", None)
    box = getbox() if getbox is not None else None
    if box is None:
        return 0
    if isinstance(box, (list, tuple)):
        return sum(b.Area() for b in box if b is not None)
    return box.Area()
