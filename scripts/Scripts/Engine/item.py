"""The 2D objects drawn into a location's picture, and how two objects combine.

An `Item` subclass is declared in its location's module; its class attributes configure it
(`name`, `editor_name`, `Combine`, `verbs`, `default_verb`, `cancombine`, `perfect_viewpoint`,
`always_reach`, `show_views`/`hide_views`, `enabled_views`/`disabled_views`, `autocreate`) and
its methods "On" + verb handle the player's verbs.  The engine object (`cItem`) exists only
between a full entry into the location and a full exit; everything else is saved state.
"""
import weakref

from Scripts.Engine.geometry import Rect
from Scripts.Engine.holder import EngineHolder, Savable


def _Name(item):
    return getattr(item, "name", None) or type(item).__name__


class ViewRules(Savable):
    """What every scene object does on a view change: show/hide and enable/disable by view
    lists, then its own `OnChangeView`.  Shared by 2D items, 3D items and particles.

    Its class attributes say what the mouse and the scripts may do with a scene object:
    the verbs that fit it and which point stands for it (`map_point`, see module points)."""
    can_be_examined = True
    can_be_taken = True
    can_be_talked_to = False
    map_point = None
    has_model = False

    def RunInitOnce(self):
        # Cleared after the first call; the cleared state is what a save stores.
        oninit = getattr(self, "OnInit", None)
        if oninit is not None:
            self.OnInit = None
            oninit()

    def ApplyViewRules(self, oldView, newView):
        name = type(self).__name__
        show, hide = getattr(self, "show_views", None), getattr(self, "hide_views", None)
        if show is not None and hide is not None:
            raise RuntimeError("Item %s cannot have both show_views and hide_views, you can use "
                               "only one at a time" % name)
        if show is not None:
            self.Show() if newView in show else self.Hide()
        elif hide is not None:
            self.Hide() if newView in hide else self.Show()
        enabled = getattr(self, "enabled_views", None)
        disabled = getattr(self, "disabled_views", None)
        if enabled is not None and disabled is not None:
            raise RuntimeError("Item %s cannot have both enabled_views and disabled_views, you "
                               "can use only one at a time" % name)
        if enabled is not None:
            self.Enable() if newView in enabled else self.Disable()
        elif disabled is not None:
            self.Disable() if newView in disabled else self.Enable()
        else:
            self.Enable() if self.enabled else self.Disable()
        onchange = getattr(self, "OnChangeView", None)
        if onchange is not None:
            onchange(oldView, newView)

    def EnterView(self):
        """The first view after a full entry: the item's own entry handling."""
        onenter = getattr(self, "OnEnter", None)
        if onenter is not None:
            onenter()

    # -- the location's helpers that content calls through its items ----------------------

    def GetCurrentLocation(self):
        return self.game.current_location

    def GetLocationItem(self, *args, **kwargs):
        return self.game.current_location.GetItem(*args, **kwargs)

    def ChangeName(self, new_name):
        self.name = new_name
        mouse = getattr(self.game, "mouse", None)
        if mouse is not None:
            mouse.Reset()

    def OnCombine(self):
        mouse = self.game.mouse
        CombineLogic(self.ch, mouse.GetCombineItem(), self)
        mouse.SetObject(None, None)


class Item(ViewRules, EngineHolder):
    """A 2D object of the location file (by its editor name, default the class name)."""
    engine_fields = ("cItem",)
    map_point = "viewpoint"
    cancombine = True
    autocreate = True

    def __init__(self, game, loc, register_in_game=False):
        assert not register_in_game, "a 2D item belongs to its location, not to the game"
        if not getattr(self, "name", None):
            raise RuntimeError("Item '%s' does not have a 'name' defined" % type(self).__name__)
        self.game = game
        self.loc = loc
        self.enabled = True
        self.cItem = None
        self.curanim = None

    @property
    def editor_name_or_class(self):
        return getattr(self, "editor_name", None) or type(self).__name__

    # -- entering and leaving --------------------------------------------------------------

    def Entering(self, loc, fullEntering=True):
        self.loc = loc
        if fullEntering:
            self.cItem = loc.CreateCItem(self.editor_name_or_class)

    def Exiting(self, fullExiting=True):
        if fullExiting:
            self.cItem = None

    def Update(self, frame_interval):
        pass

    def ChangeView(self, oldView, newView):
        if self.curanim:
            self.PlayAnimationAsync(self.curanim, False)
        self.ApplyViewRules(oldView, newView)

    # -- geometry --------------------------------------------------------------------------

    def GetBox(self):
        c = self.cItem
        if c is None:
            return None
        return Rect(c.GetBoxX0(), c.GetBoxY0(), c.GetBoxX1(), c.GetBoxY1())

    def GetBoxStart(self):
        return self.GetBox().start

    def GetBoxEnd(self):
        return self.GetBox().end

    def GetViewpoint(self):
        return (self.cItem.GetViewpointX(), self.cItem.GetViewpointY())

    def GetViewDirection(self):
        return (self.cItem.GetViewDirectionX(), self.cItem.GetViewDirectionY())

    # -- animation -------------------------------------------------------------------------

    def PlayAnimationAsync(self, name, *args, **kwargs):
        self.curanim = name
        self.cItem.PlayAnimation(name, *args, **kwargs)

    def PlayAnimation(self, name, *args, **kwargs):
        self.PlayAnimationAsync(name, *args, **kwargs)
        if self.cItem.IsCurrentAnimationLooped():
            if not self.game.bootfromexe:
                raise RuntimeError("PlayAnimation was used with animation %s which is in loop: "
                                   "please change the code to PlayAnimationAsync to avoid a "
                                   "stall" % name)
            return
        while not self.IsAnimationFinished():
            self.game.WaitFrameEnd()

    def IsAnimationFinished(self):
        return self.cItem.IsAnimationFinished()

    # -- state -----------------------------------------------------------------------------

    def _Shown(self):
        loc = self.loc
        return (self.cItem is not None and loc is not None and loc.IsCurrent()
                and loc.curview is not None)

    def Enable(self):
        self.enabled = True
        if self._Shown():
            self.cItem.Show(True)
            self.game.UpdateActiveItems()

    def Disable(self):
        self.enabled = False
        if self._Shown():
            self.cItem.Show(False)
            self.game.UpdateActiveItems()

    def IsEnabled(self):
        return self.enabled

    def SetPriority(self, prio):
        self.cItem.SetPriority(prio)


def LookupCombineDict(item, d):
    """The entry for the item's exact class, else for the first class (in dictionary order,
    skipping None) the item is an instance of, else None."""
    if not d:
        return None
    cls = type(item)
    if cls in d:
        return d[cls]
    for key, value in d.items():
        if key is None or not isinstance(key, type):
            continue
        if isinstance(item, key):
            return value
    return None


def _CombineDict(item):
    return getattr(item, "Combine", None) or {}


def GetCombineAction(item1, item2):
    """(owner, action): the target's entry for the carried object wins over the carried
    object's entry for the target, then the catch-all entries (key None) in the same order."""
    d1, d2 = _CombineDict(item1), _CombineDict(item2)
    action = LookupCombineDict(item1, d2)
    if action is not None:
        return item2, action
    action = LookupCombineDict(item2, d1)
    if action is not None:
        return item1, action
    if d2.get(None) is not None:
        return item2, d2[None]
    if d1.get(None) is not None:
        return item1, d1[None]
    return None, None


def CombineLogic(ch, item1, item2):
    if item1 is None or item2 is None:
        return
    if not isinstance(ch, weakref.ProxyTypes):
        ch = weakref.proxy(ch)
    if item1 is item2 and ch.SayRandomBadCombine():
        return
    item1.ch = item2.ch = ch
    try:
        owner, action = GetCombineAction(item1, item2)
        if action is None:
            ch.SayRandomRefuse()
        elif isinstance(action, str):
            ch.Say(action)
        else:
            other = item2 if owner is item1 else item1
            # Not kept in a local while it runs (it may wait): such a tasklet cannot be saved.
            del action
            GetCombineAction(item1, item2)[1](owner, other)
    finally:
        item1.__dict__.pop("ch", None)
        item2.__dict__.pop("ch", None)


Item.CombineLogic = staticmethod(CombineLogic)
