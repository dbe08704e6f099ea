"""Conversations: dialog classes with their sequences, selections and sentences, and the panel
the player chooses a sentence on.

A content dialog is a `Dialog` subclass: sequence methods that play a scene, selections (lists
whose first element is the selection's name, the rest `Sentence`s) and the handlers run when a
sentence is chosen.  Its state (used-up sentences, conditions) is saved with the game.

The panel (`DialogChoice`, one per game) shows the allowed sentences as text lines (mode 0) or
as a row of icons (mode 1), lets the player hover and click one, and returns its index.
"""
import weakref
import zlib

from Scripts.Engine import log
from Scripts.Engine.binding import FrozenProgram
from Scripts.Engine.entering import UpdateEntering
from Scripts.Engine.geometry import Rect
from Scripts.Engine.holder import EngineHolder, Savable
from Scripts.Engine.speech import CheckOrthographicErrors

__all__ = ["Dialog", "Sentence", "JumpException", "DialogChoice", "DialogObject", "DialogIcon",
           "DialogItem", "GetFuncStr", "JoinDialogs", "LeaveDialogs"]

EXIT = "exit"
SINGLE_CHOICE_DELAY = 0.5       # seconds before the only allowed sentence is taken


def _Frozen():
    return FrozenProgram()


def _Function(func):
    """The plain function behind a handler (a bound method's own function)."""
    return getattr(func, "__func__", func)


def GetFuncStr(func):
    """The printed form of a handler, "<function NAME at 0x...>", with the function's own name:
    neither the class it is defined in nor binding it to a dialog changes the second word."""
    f = _Function(func)
    return "<function %s at 0x%x>" % (getattr(f, "__name__", type(f).__name__), id(f))


class JumpException(Exception):
    """Leaves the running selections up to the one named `name`, or the sequence ("exit")."""

    def __init__(self, name):
        Exception.__init__(self, name)
        self.name = name


class Sentence(object):
    """One thing the player can choose.  Its identity (`crc`) is the Adler-32 of its handler's
    name, so sentences sharing a handler are used up together and saves keep them apart from
    any change of their texts; a sentence without a handler is known by its text."""

    def __init__(self, text, func, **kwargs):
        self.text = text
        self.func = func
        self.autoRemove = kwargs.pop("autoRemove", False)
        self.condition = kwargs.pop("condition", None)
        self.endSelection = kwargs.pop("endSelection", False)
        self.endDialog = kwargs.pop("endDialog", False)
        self.icon = kwargs.pop("icon", None)
        if self.icon is not None:
            self.autoSay = None
            kwargs.pop("autoSay", None)
        elif "autoSay" in kwargs:
            self.autoSay = kwargs.pop("autoSay")
        if kwargs:
            raise TypeError("Sentence '%s': unknown arguments %s"
                            % (text, ", ".join(sorted(kwargs))))
        self.crc = self._Identity()

    def _Identity(self):
        if self.func is None:
            return zlib.adler32(self.text.encode("utf-8"))
        name = GetFuncStr(self.func).split(" ")[1]
        if name == "<lambda>":
            # Every lambda has this name: they would all be one sentence.
            if not _Frozen():
                raise RuntimeError("Sentence '%s': a lambda cannot be a handler, its name does "
                                   "not tell it from other handlers" % self.text)
            return zlib.adler32(self.text.encode("utf-8"))
        return zlib.adler32(name.encode("utf-8"))

    def __repr__(self):
        return "Sentence(%r, crc=%d)" % (self.text, self.crc)


class Dialog(EngineHolder):
    # Characters register again when their location is entered.
    run_fields = {"characters": [], "duplicated_chars": {}, "_bound": [], "mainch": None,
                  "inSequence": False}
    """One instance per class and game (`Game.GetDialog`).  During a sequence every character
    that registered with the dialog is reachable as an attribute named after its class."""

    Sentence = Sentence
    JumpException = JumpException

    def __init__(self, game):
        self.game = game
        self.disabled_sentences = []
        self.conditions = []
        self.characters = []
        self.duplicated_chars = {}
        self.inSequence = False
        self.mainch = None
        self._bound = []            # class names bound during the running sequence
        if hasattr(self, "OnInit"):
            self.OnInit()

    def SavedState(self, state):
        # The names bound to characters for the running sequence are not the dialog's state.
        for name in self._bound:
            state.pop(name, None)
        return state

    # -- conditions ---------------------------------------------------------------------

    def CheckCondition(self, condition):
        return condition in self.conditions

    def SetCondition(self, condition):
        if condition not in self.conditions:
            self.conditions.append(condition)

    def ResetCondition(self, condition):
        if condition in self.conditions:
            self.conditions.remove(condition)

    def IsSentenceAllowed(self, sentence):
        cond = sentence.condition
        if cond is not None:
            if isinstance(cond, str):
                if cond not in self.conditions:
                    return False
            elif not cond(self):
                return False
        return sentence.crc not in self.disabled_sentences

    # -- characters -----------------------------------------------------------------------

    def _Bind(self, ch):
        name = ch.__class__.__name__      # also through a weak proxy
        earlier = self.__dict__.get(name)
        if earlier is not None and earlier is not ch and name in self._bound:
            self.duplicated_chars.setdefault(name, []).append(earlier)
        setattr(self, name, ch)
        if name not in self._bound:
            self._bound.append(name)

    def _Unbind(self, ch):
        name = ch.__class__.__name__      # also through a weak proxy
        if self.__dict__.get(name) is not ch:
            hidden = self.duplicated_chars.get(name)
            if hidden and ch in hidden:
                hidden.remove(ch)
            return
        hidden = self.duplicated_chars.get(name)
        if hidden:
            setattr(self, name, hidden.pop())
            if not hidden:
                del self.duplicated_chars[name]
        else:
            delattr(self, name)
            if name in self._bound:
                self._bound.remove(name)

    def _UnbindAll(self):
        for name in self._bound:
            self.__dict__.pop(name, None)
        self._bound = []
        self.duplicated_chars = {}

    def _Characters(self):
        alive = []
        for ref in list(self.characters):
            ch = ref()
            if ch is None:
                self.characters.remove(ref)
            else:
                alive.append(ch)
        return alive

    def AddCharacter(self, char):
        if not any(ref() is char for ref in self.characters):
            self.characters.append(weakref.ref(char))
        if self.inSequence:
            self._Bind(char)

    def RemoveCharacter(self, char):
        self.characters = [ref for ref in self.characters
                           if ref() is not char and ref() is not None]
        if self.inSequence:
            self._Unbind(char)

    # -- sequences --------------------------------------------------------------------------

    def Jump(self, name):
        raise JumpException(name)

    def _JoinHooks(self, hook, *args):
        """Runs `hook` of every bound character in a tasklet of its own and waits until all
        have ended (at least one tick)."""
        import stackless
        tasklets = []
        for ch in self._BoundCharacters():
            if hasattr(ch, hook):
                tasklets.append(stackless.tasklet(getattr(ch, hook))(*args))
        self.game.WaitFrameEnd()
        while any(t.alive for t in tasklets):
            self.game.WaitFrameEnd()

    def _BoundCharacters(self):
        seen = []
        for name in self._bound:
            ch = self.__dict__.get(name)
            if ch is not None and all(ch is not s for s in seen):
                seen.append(ch)
        for hidden in self.duplicated_chars.values():
            for ch in hidden:
                if all(ch is not s for s in seen):
                    seen.append(ch)
        return seen

    def PlaySequence(self, seqname, mainch, *args):
        if not callable(getattr(self, seqname, None)):
            raise RuntimeError("Sequence '%s' not found in dialog %s"
                               % (seqname, type(self).__name__))
        self.mainch = mainch
        self._Bind(mainch)
        stopped = []
        try:
            for ch in self._Characters():
                self._Bind(ch)
            for ch in self._BoundCharacters():
                if callable(getattr(ch, "run", None)) and hasattr(ch, "RunStop"):
                    ch.RunStop()
                    stopped.append(ch)
            self._JoinHooks("OnBeginDialog", mainch)
            self.inSequence = True
            try:
                getattr(self, seqname)(*args)
            except JumpException as jump:
                if jump.name != EXIT:
                    raise RuntimeError("E' stata chiamata una DialogJump con nome '%s' che non "
                                       "esiste" % jump.name)
            finally:
                self.inSequence = False
            self._JoinHooks("OnEndDialog")
            for ch in stopped:
                ch.RunStart()
        finally:
            self._UnbindAll()
            self.mainch = None

    # -- selections -------------------------------------------------------------------------

    def _Choose(self, allowed):
        if len(allowed) == 1:
            self.game.Sleep(SINGLE_CHOICE_DELAY)
            return 0
        pairs = [(s.text, s.icon) for s in allowed]
        choose = getattr(self.mainch, "DoDialogChoice", None)
        if choose is not None:
            del choose
            index = self.mainch.DoDialogChoice(*pairs)
        else:
            index = self.game.DoDialogChoice(self.mainch, *pairs)
        if not (isinstance(index, int) and 0 <= index < len(allowed)):
            raise RuntimeError("The dialog panel returned %r for %d sentences"
                               % (index, len(allowed)))
        return index

    def _Say(self, sentence):
        if not hasattr(sentence, "autoSay"):
            self.mainch.Say(sentence.text)
        elif sentence.autoSay is not None:
            sentence.autoSay(self, sentence.text)

    def DoSelection(self, selection):
        name = selection[0]
        while True:
            allowed = [s for s in selection[1:] if self.IsSentenceAllowed(s)]
            if not allowed:
                # Nothing to answer: a panel without entries could never be left.
                log.Log("WARNING: selection '%s' of %s has no allowed sentence, it ends"
                      % (name, type(self).__name__))
                return
            sentence = allowed[self._Choose(allowed)]
            del allowed
            if sentence.autoRemove and sentence.crc not in self.disabled_sentences:
                self.disabled_sentences.append(sentence.crc)
            self._Say(sentence)
            if sentence.func is not None:
                try:
                    sentence.func(self)
                except JumpException as jump:
                    if jump.name == name:
                        continue
                    raise
            if sentence.endDialog:
                self.Jump(EXIT)
            if sentence.endSelection:
                return


# --- characters taking part ------------------------------------------------------------

def DialogClasses(ch):
    """The dialog classes a character takes part in: its class attribute `dialog` (one class)
    and its list `dialogs`."""
    classes = list(getattr(ch, "dialogs", None) or [])
    single = getattr(type(ch), "dialog", None)
    if single is not None and single not in classes:
        classes.append(single)
    return [c for c in classes if isinstance(c, type) and issubclass(c, Dialog)]


def JoinDialogs(ch):
    """On a full entry into a location: the character registers with its dialogs."""
    for cls in DialogClasses(ch):
        ch.game.GetDialog(cls).AddCharacter(ch)


def LeaveDialogs(ch):
    """On a full exit: the character leaves its dialogs."""
    for cls in DialogClasses(ch):
        ch.game.GetDialog(cls).RemoveCharacter(ch)


# --- the panel ---------------------------------------------------------------------------

class DialogIcon(EngineHolder):
    engine_fields = ("item2d",)
    """An icon of the panel: a picture of the panel's container named by `editor_name` (the
    class name unless the class sets another)."""

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        if "editor_name" not in cls.__dict__:
            cls.editor_name = cls.__name__

    def __init__(self, game, dialog, name=''):
        if not hasattr(type(self), "name"):
            raise RuntimeError("DialogIcon '%s' does not have a 'name' defined"
                               % type(self).__name__)
        self.game = game
        self.dialog = dialog
        self.name = name or type(self).name
        self.selected = False
        self.curanim = None
        self.box = Rect(0, 0, dialog.width, dialog.height)
        self.item2d = None
        self.LoadGraphics()
        if hasattr(self, "OnInit"):
            self.OnInit()


    def LoadGraphics(self):
        create = self.dialog.CreateItem
        if create is not None:
            self.item2d = create(getattr(self, "editor_name", type(self).__name__))
            self.item2d.SetPriority(5)
            if self.curanim is not None:
                self.item2d.SetAnimation(self.curanim)

    def OnMouseOver(self, value):
        if value:
            if self.item2d is not None and self.item2d.DoesAnimationExists("MouseOver"):
                self.PlayAnimation("MouseOver")
            self.selected = True
        else:
            if self.item2d is not None:
                self.item2d.ResetAnimation()
            self.curanim = None
            self.selected = False

    def PlayAnimation(self, anim):
        if self.item2d is not None:
            self.item2d.SetAnimation(anim)
        self.curanim = anim

    def SetPosition(self, x, y):
        w, h = self.box.Width(), self.box.Height()
        self.box = Rect(x, y, x + w, y + h)
        if self.item2d is not None:
            self.item2d.SetPosition(int(x), int(y), 0)

    def Update(self, dt):
        if self.item2d is not None:
            self.item2d.Update(dt)

    def SetPriority(self, p):
        if self.item2d is not None:
            self.item2d.SetPriority(p)

    def GetBox(self):
        return self.box

    def SetBox(self, box):
        self.box = box

    def GetViewpoint(self):
        return None

    def GetViewDirection(self):
        return None


class DialogItem(EngineHolder):
    engine_fields = ("item2d",)
    """A picture of its own file (`file`), `size` pixels high: the panel's header or the tile
    of its background pattern."""
    size = 0

    def __init__(self, game, dialog):
        if not getattr(type(self), "file", None):
            raise RuntimeError("Item '%s' does not have a 'file' defined" % type(self).__name__)
        self.game = game
        self.dialog = dialog
        self.item2d = None
        self.item2d = game.engine.cStandaloneItem(self.file)
        self.item2d.SetPriority(5)


    def SetPosition(self, x, y):
        if self.item2d is not None:
            self.item2d.SetPosition(int(x), int(y), 0)

    def Update(self, dt):
        if self.item2d is not None:
            self.item2d.Update(dt)

    def Clone(self):
        other = object.__new__(type(self))
        other.__dict__.update(self.__dict__)
        if self.item2d is not None:
            other.item2d = self.item2d.Clone()
            other.item2d.SetPriority(5)
        return other


class DialogObject(Savable):
    """One entry of the panel: a text line (with its number) or an icon."""

    NUMBER_WIDTH = 30

    def __init__(self, game, ch, dialog, text, num=None, icon=None):
        self.game = game
        self.dialog = dialog
        self.text = text
        self.selected = False
        self.icon = None
        self.curtext = None
        self.currnum = None
        self.box = Rect(0, 0, 0, 0)
        if icon is not None:
            self.icon = icon(game, dialog, text)
            self.box = self.icon.GetBox()
            return
        if not game.bootfromexe:
            CheckOrthographicErrors(text)
        engine = game.engine
        fmt = engine.FORMAT_JUSTIFIED
        width = dialog.scrwidth - 2 * dialog.space
        self.curtext = game.WriteText(dialog.font, text, width, fmt)
        color = tuple(getattr(ch, "font_color", (255, 255, 255)))[:3]
        if self.curtext is not None:
            self.curtext.SetColor(*color)
            self.curtext.SetPriority(5)
        if num is not None:
            self.currnum = game.WriteText(dialog.font, "%d." % num, self.NUMBER_WIDTH,
                                          engine.FORMAT_LEFT)
            if self.currnum is not None:
                self.currnum.SetColor(*color)
                self.currnum.SetPriority(5)

    def GetTextHeight(self):
        if self.icon is not None:
            return 0
        if self.curtext is None:
            return self.dialog.LINE_HEIGHT
        return self.curtext.GetHeight()

    def SetPosition(self, x, y):
        if self.icon is not None:
            self.icon.SetPosition(x, y)
            self.box = self.icon.GetBox()
            return
        self.box = Rect(x, y, x + self.dialog.scrwidth, y + self.GetTextHeight())

    def Update(self, dt):
        if self.icon is not None:
            self.icon.Update(dt)
            return
        x, y = int(self.box.GetX()), int(self.box.GetY())
        if y + self.GetTextHeight() <= 0 or y >= self.dialog.scrheight:
            return      # off the panel
        if self.currnum is not None:
            self.currnum.SetPosition(x + 5, y)
            self.currnum.Draw()
        if self.curtext is not None:
            self.curtext.SetPosition(x + self.dialog.space, y)
            self.curtext.Draw()

    def GetBox(self):
        return self.box

    def GetSelected(self):
        return self.selected

    def GetName(self):
        return self.icon.name if self.icon is not None else None

    def OnMouseOver(self, value):
        self.selected = bool(value)
        if self.icon is not None:
            self.icon.OnMouseOver(value)


class DialogChoice(EngineHolder):
    """The panel (the game's `dialogchoice`): `DoDialogChoice` runs in the choosing tasklet,
    `Update` in the frame loop animates and draws it."""

    LINE_HEIGHT = 20        # a text entry's height when the engine draws no text

    def __init__(self, game, parameters):
        self.game = game
        self.params = dict(parameters)
        self.GetParameters(self.params)
        self.show = False
        self.active = False
        self.close = False
        self.ch = None
        self.choices = []
        self.posy = self.startpos
        self.scrollsize = 0
        self.scrolldiff = 0
        self.scrollpos = 0
        self.interval = 0.0
        self.hovered = None
        self.selectbkgpos = None
        self.enteranims = []
        self.entertimer = []
        self.bkg = []
        self.container = self.CreateItem = None
        self.selectbkg = self.anim = self.top = self.pattern = None
        self.LoadGraphics()

    def GetParameters(self, params):
        if "file" not in params:
            raise RuntimeError("The dialog parameters do not have a 'file' defined")
        game = self.game
        engine = game.engine
        self.file = params["file"]
        self.mode = params.get("mode", 0)
        self.speed = params.get("speed", 150)
        self.scrwidth = params.get("scrwidth", engine.GetResX())
        self.scrheight = params.get("scrheight", engine.GetResY())
        self.space = params.get("space", 20)
        self.addnumber = params.get("addnumber", False)
        self.width = params.get("width", 80)
        self.height = params.get("height", 80)
        self.position = params.get("position", 0)
        self.center = params.get("center", False)
        self.showiconname = params.get("showiconname", True)
        self.fontplace = params.get("fontplace", 0)
        self.iconappear = params.get("iconappear", 0)
        self.animname = params.get("anim")
        fonts = getattr(game, "fonts", None) or {}
        self.font = params.get("font", next(iter(fonts), None))
        self.addbar = params.get("addbar", True)
        self.selection = tuple(params.get("selection", (255, 255, 255, 128)))
        self.topclass = params.get("top")
        self.patternclass = params.get("pattern")
        self.startpos = self.scrheight + (self.topclass.size if self.topclass is not None else 0)

    # -- graphics, dropped when saved -------------------------------------------------------

    engine_fields = ("container", "CreateItem", "top", "pattern", "selectbkg", "anim")
    run_fields = {"enteranims": [], "entertimer": [], "choices": [], "bkg": [], "show": False,
                  "active": False, "close": False, "ch": None, "hovered": None,
                  "selectbkgpos": None, "_loaded": False}

    def LoadGraphics(self):
        self._loaded = True
        engine = self.game.engine
        self.container = engine.cStandaloneItemContainer(self.file)
        self.CreateItem = self.container.CreateItem
        self.selectbkg = engine.cSolidRect()
        self.selectbkg.SetColor(*self.selection)
        self.selectbkg.SetPriority(5)
        if self.animname is not None and self.CreateItem is not None:
            self.anim = self.CreateItem(self.animname)
            self.anim.SetPriority(4)
        if self.topclass is not None:
            self.top = self.topclass(self.game, self)
        if self.patternclass is not None:
            self.pattern = self.patternclass(self.game, self)

    def _Graphics(self):
        if not self.__dict__.get("_loaded", False):
            self.LoadGraphics()

    # -- choosing ---------------------------------------------------------------------------

    def DoDialogChoice(self, char, *args):
        self._Graphics()
        game = self.game
        mouse = game.mouse
        self.show = True
        self.ch = char
        self.choices = []
        self.bkg = []
        self.posy = self.startpos
        self.scrollsize = 0
        self.close = self.active = False
        self.hovered = None
        self.selectbkgpos = None
        self.scrollpos = 0
        mouse.Reset()
        size = 0
        for i, (text, icon) in enumerate(args):
            if self.mode == 0:
                num = i + 1 if self.addnumber else None
                entry = DialogObject(game, char, self, text, num=num)
            else:
                if icon is None:
                    raise RuntimeError("Sentence '%s' has no icon for an icon panel" % text)
                entry = DialogObject(game, char, self, text, icon=icon)
            self.choices.append(entry)
            size += entry.GetTextHeight() + (self.space if i < len(args) - 1 else 0)
            if self.scrollsize < size:
                if self.pattern is not None:
                    self.bkg.append(self.pattern.Clone())
                self.scrollsize += entry.GetTextHeight() + self.space
        n = len(self.choices)
        if self.anim is not None and n:
            self.enteranims = [self._Clone(self.anim) for _ in range(n)]
            self.entertimer = [0.0] * n
        else:
            self.enteranims, self.entertimer = [], []
        self.scrolldiff = max(0, self.scrollsize - self.scrheight)
        try:
            return self._Choose(mouse)
        finally:
            self.choices = []
            self.bkg = []
            self.enteranims, self.entertimer = [], []
            self.show = self.active = False
            self.hovered = None
            game.indialog = False

    @staticmethod
    def _Clone(anim):
        clone = anim.Clone()
        clone.SetPriority(4)
        return clone

    def _Hover(self, index, mouse):
        if index == self.hovered:
            return
        if self.hovered is not None:
            self.choices[self.hovered].OnMouseOver(False)
        self.hovered = index
        entry = self.choices[index]
        entry.OnMouseOver(True)
        if self.mode == 1 and self.showiconname:
            mouse.WriteText(entry.GetName(), self.font)

    def _Choose(self, mouse):
        game = self.game
        game.indialog = True
        while not self.active:
            game.WaitFrameEnd()
        mouse.Show()
        mouse.ResetClickStatus()
        chosen = None
        while chosen is None:
            x, y = mouse.GetPos()
            click = mouse.ButtonPressed(0)
            if self.scrolldiff > 0:
                step = 1000 * self.interval
                if y >= self.scrheight - 1:
                    self.scrollpos = min(self.scrolldiff, self.scrollpos + step)
                elif y <= 0:
                    self.scrollpos = max(0, self.scrollpos - step)
            index = next((i for i, c in enumerate(self.choices) if c.GetBox().Contains((x, y))),
                         None)
            if index is not None:
                self._Hover(index, mouse)
                self.selectbkgpos = index
                if click:
                    chosen = index
            else:
                if self.hovered is not None:
                    self.choices[self.hovered].OnMouseOver(False)
                    self.hovered = None
                self.selectbkgpos = None
                mouse.ResetClickStatus()
                if self.mode == 1 and self.showiconname:
                    mouse.Reset()
            if chosen is None:
                game.WaitFrameEnd()
        self.close = True
        self.selectbkgpos = None
        mouse.Hide()
        if self.enteranims:
            for clone in self.enteranims:
                clone.SetAnimation("Off")
            self.entertimer = [0.0] * len(self.enteranims)
        while self.active:
            game.WaitFrameEnd()
        mouse.ResetClickStatus()
        mouse.Reset()
        return chosen

    # -- every frame ------------------------------------------------------------------------

    def _Scroll(self, dialogscroll, dt):
        if not self.close:
            target = -self.scrollpos if self.scrolldiff > 0 else self.scrheight - self.scrollsize
            if not dialogscroll:
                self.posy = target
            else:
                step = self.speed * dt
                if abs(target - self.posy) <= step:
                    self.posy = target
                else:
                    self.posy += step if target > self.posy else -step
            if self.posy == target and not self.enteranims:
                self.active = True
        else:
            if not dialogscroll:
                self.posy = self.scrheight
            else:
                self.posy = min(self.scrheight, self.posy + 2 * self.speed * dt)
            if self.posy >= self.scrheight:
                self.show = self.active = False

    def _Positions(self):
        n = len(self.choices)
        if self.mode == 0:
            y = self.posy + self.space
            for entry in self.choices:
                yield entry, 0, y
                y += entry.GetTextHeight() + self.space
        else:
            x = self.scrwidth / 2 - self.width * n / 2 if self.center else 0
            y = self.scrheight - self.height if self.position == 0 else 0
            for i, entry in enumerate(self.choices):
                yield entry, x + i * self.width, y

    def Update(self, time_interval):
        if not self.show:
            return False
        dt = time_interval
        self.interval = dt
        options = getattr(self.game, "options", None)
        values = getattr(options, "values", {}) or {}
        if self.mode == 1 and self.anim is None:
            self.active = self.show = not self.close
        elif self.mode == 0:
            self._Scroll(values.get("dialogscroll", False), dt)
        if self.top is not None:
            self.top.SetPosition(0, self.posy - self.top.size)
            self.top.Update(dt)
        for i, (entry, x, y) in enumerate(list(self._Positions())):
            entry.SetPosition(x, y)
            if not self.enteranims:
                entry.Update(dt)
                continue
            if UpdateEntering(entry, self.enteranims[i], self.entertimer, i, self.iconappear,
                              self.close, dt, lambda: (x, y)):
                if not self.close:
                    self.active = True
                else:
                    self.active = self.show = False
        if self.mode == 1 and self.fontplace == 1 and self.hovered is not None:
            box = self.choices[self.hovered].GetBox()
            self.game.mouse.SetFontPosition(box.GetX() + self.width / 2,
                                            box.GetY() + self.height + self.space)
        if self.pattern is not None:
            for i, tile in enumerate(self.bkg):
                tile.SetPosition(0, self.posy + i * self.pattern.size)
                tile.Update(dt)
        self._DrawBar()
        return True

    def _DrawBar(self):
        if not (self.addbar and self.selectbkg is not None and self.selectbkgpos is not None):
            return
        if not self.active or self.close or self.selectbkgpos >= len(self.choices):
            return
        box = self.choices[self.selectbkgpos].GetBox()
        x0, y0 = max(0, int(box.GetX())), max(0, int(box.GetY()))
        x1 = min(self.scrwidth, int(box.end[0]))
        y1 = min(self.scrheight, int(box.end[1]))
        if x1 <= x0 or y1 <= y0:
            return      # off the screen
        self.selectbkg.SetPosition(x0, y0, x1 - x0, y1 - y0)
        self.selectbkg.Draw()
