"""The drop-down developer console: typed lines are evaluated against the running game.

Development mode only.  The game's constructor builds the console before the boot script marks
the game as frozen (only a later `CreateConsole` leaves a frozen game without one), so
everything here checks `game.bootfromexe`: in the frozen game the console never opens, draws or
runs a command, and its tasklet ends at its first tick.

The frame loop calls `Console.Update(dt, key)` with the key code read in the last frame.  The
Enter key hands the input line to the console tasklet, which passes it to
`ConsoleManager.CheckParameter` during a logic tick, so a command may wait (`game.Sleep`)
like any script.
"""
import importlib
import sys
import traceback

import stackless

__all__ = ["Console", "ConsoleManager", "QuitConsole"]

PROMPT = ">>"
CURSOR = "|"
MAX_ROWS = 10

KEY_BACKSPACE = 8
KEY_TAB = 9
KEY_ENTER = 13
KEY_RECALL = 94         # "^"
KEY_TOGGLE = 92         # "\\": the game's show/hide key

HELP_LINES = (
    "ch   : Main character",
    "cloc : Current location",
    "game : game class",
    "Inv : inventory class",
    "give : add inventory item",
    "-------------------------",
)


class QuitConsole(Exception):
    """The "exit" command: the console closes."""


def _Engine(game):
    return game.engine


def _KeyText(key):
    """The character of a key-queue code (Windows-1252), or "" for codes that type nothing."""
    if key < 32 or key == 127 or key > 255:
        return ""
    return bytes([key]).decode("cp1252", "replace")


class Console(object):
    DRAWN_WITH = ("cSolidRect", "cWindowsFont")     # the engine classes it needs

    max_y = 200
    speed = 300.0           # pixels per second, sliding either way
    wait_blink = 0.5
    input_offset = 15       # input line above the lower edge
    margin = 4

    def __init__(self, game, consolemanager):
        if getattr(game, "bootfromexe", False):
            raise RuntimeError("the console exists in development mode only")
        self.game = game
        self.consolemanager = consolemanager
        self.rows = []
        self.cur_line = PROMPT
        self.last_command = ""
        self.str_command = ""
        self.return_command = False
        self.state = 0
        self.h = 0.0
        self.enable = False
        self.blink_time = 0.0
        self.flag_cursor = False
        self.__CreateDrawables()
        consolemanager.game = game
        consolemanager.console = self
        self.consolethread = stackless.tasklet(self.__Run)()

    def __CreateDrawables(self):
        engine = _Engine(self.game)
        self.rect = engine.cSolidRect()
        self.rect.SetColor(255, 255, 0, 100)
        self.rect.SetPriority(5)
        self.rect_in = engine.cSolidRect()
        self.rect_in.SetColor(0, 0, 0, 120)
        self.rect_in.SetPriority(5)
        self.font = engine.cWindowsFont("Courier New", 10, 15)
        self.font.SetColor(255, 255, 0, 255)
        self.font.SetPriority(0)
        self.font_input = engine.cWindowsFont("Arial", 8, 14)
        self.font_input.SetColor(255, 100, 100, 255)
        self.font_input.SetPriority(0)

    # -- visibility -----------------------------------------------------------------------

    def Show(self):
        if self.game.bootfromexe:
            return
        if self.state in (0, 3):
            self.state = 1

    def Hide(self):
        if self.state in (1, 2):
            self.state = 3

    def IsShow(self):
        return self.state in (1, 2)

    def IsEnable(self):
        return self.enable

    def TakesKeys(self):
        """While it is anywhere on the screen, typed keys are the console's alone."""
        return self.state != 0

    # -- rows -----------------------------------------------------------------------------

    def InsertLine(self, line):
        self.rows.append(line)
        del self.rows[:-MAX_ROWS]

    def SendString(self, text):
        for line in str(text).split("\n"):
            self.InsertLine(line)

    def clear(self):
        self.rows = []

    # -- frame ----------------------------------------------------------------------------

    def Update(self, time, key):
        if self.game.bootfromexe:
            return
        self.__Slide(time)
        if self.state == 0:
            return
        self.__Blink(time)
        if self.enable and key:
            self.__Key(key)
        self.__Draw()

    def __Slide(self, time):
        if self.state == 1:
            self.h = min(self.max_y, self.h + self.speed * time)
            if self.h >= self.max_y:
                self.state = 2
                self.enable = True
                self.game.DisablePause()
        elif self.state == 3:
            self.h = max(0.0, self.h - self.speed * time)
            if self.h <= 0:
                self.state = 0
                self.enable = False
                self.game.EnablePause()

    def __Blink(self, time):
        self.blink_time += time
        if self.blink_time < self.wait_blink:
            return
        self.blink_time = 0.0
        if self.flag_cursor:
            self.__RemoveCursor()
        else:
            self.flag_cursor = True
            self.cur_line += CURSOR

    def __RemoveCursor(self):
        if self.flag_cursor and self.cur_line.endswith(CURSOR):
            self.cur_line = self.cur_line[:-len(CURSOR)]
        self.flag_cursor = False

    def __Key(self, key):
        if key == KEY_TOGGLE:
            return
        # Edits apply to the text without the cursor mark; the mark comes back at the next
        # blink (Tab does no more than this).
        self.__RemoveCursor()
        if key == KEY_RECALL:
            self.cur_line = PROMPT + self.last_command
        elif key == KEY_ENTER:
            self.__Enter()
        elif key == KEY_BACKSPACE:
            if len(self.cur_line) > len(PROMPT):
                self.cur_line = self.cur_line[:-1]
        elif key != KEY_TAB:
            self.cur_line += _KeyText(key)

    def __Enter(self):
        line = self.cur_line
        print(line)
        self.InsertLine(line)
        self.str_command = line[len(PROMPT):]
        self.last_command = self.str_command
        self.return_command = True
        self.cur_line = PROMPT

    def __Draw(self):
        h = int(self.h)
        if h <= 0:
            return
        width = int(_Engine(self.game).GetResX())
        self.rect.SetPosition(0, 0, width, h)
        self.rect.Draw()
        inner = 2 * self.margin
        if h > inner and width > inner:
            self.rect_in.SetPosition(self.margin, self.margin, width - inner, h - inner)
            self.rect_in.Draw()
        x = self.margin + 4
        bottom = h - self.input_offset
        if self.rows:
            # Rows hang from the console's top edge and slide with it; ten rows of the row
            # font end above the input line.
            self.font.AddString("\n".join(self.rows), x, h - self.max_y + 2 * self.margin)
            self.font.Draw()
        self.font_input.AddString(self.cur_line, x, bottom)
        self.font_input.Draw()

    # -- command tasklet ------------------------------------------------------------------

    def __Run(self):
        while True:
            if self.game.bootfromexe:
                return      # restored into a frozen game: no command may run there
            if self.return_command:
                command = self.str_command
                self.return_command = False
                self.__Execute(command)
            stackless.schedule()

    def __Execute(self, command):
        try:
            self.consolemanager.CheckParameter(command)
        except QuitConsole:
            self.Hide()
        except stackless.TaskletExit:
            raise
        except (Exception, SystemExit):
            # CheckParameter reports its own errors; this catches a manager that does not.
            self.ReportError()

    def ReportError(self):
        etype, value = sys.exc_info()[:2]
        for text in traceback.format_exception_only(etype, value):
            self.SendString(text.rstrip("\n"))


class _ConsoleOutput(object):
    """Standard output while a command runs: the command's own prints go to the console rows,
    those of other tasklets (the command may wait) to the real output."""

    def __init__(self, console, stream):
        self.console = console
        self.stream = stream
        self.owner = stackless.getcurrent()
        self.pending = ""

    def write(self, text):
        if stackless.getcurrent() is not self.owner:
            return self.stream.write(text)
        self.pending += text
        *lines, self.pending = self.pending.split("\n")
        for line in lines:
            self.console.InsertLine(line)
        return len(text)

    def flush(self):
        if self.pending:
            self.console.InsertLine(self.pending)
            self.pending = ""

    def __getattr__(self, name):
        return getattr(self.stream, name)


class ConsoleManager(object):
    """The console's commands.  `inventory_module` names the game's inventory objects module
    (`inv` and `Inv` in commands); games set it in their subclass."""

    inventory_module = None
    # Class defaults: a loaded manager gets no state back (see __getstate__).
    game = None
    console = None
    collecting = False
    collected = ()

    def __init__(self):
        self.game = None
        self.console = None
        self.collecting = False
        self.collected = []

    def __getstate__(self):
        # Saves nothing: the loading game attaches a new console to a new manager.
        return {}

    def __setstate__(self, state):
        pass

    def IsConsoleEnable(self):
        return self.console is not None and self.console.IsEnable()

    # -- names commands see ---------------------------------------------------------------

    def _Inventory(self):
        if not self.inventory_module:
            return None
        return importlib.import_module(self.inventory_module)

    def _Prelude(self):
        ch = self.game.main_character
        return {
            "inv": self._Inventory(),
            "game": self.game,
            "cloc": self.game.current_location,
            "ch": ch,
            "GetItem": getattr(ch, "GetInventoryItem", None),
        }

    def _ExpressionNames(self):
        ch = self.game.main_character
        return {
            "game": self.game,
            "ch": ch,
            "cloc": self.game.current_location,
            "toconsole": self.console.SendString,
            "give": getattr(ch, "AddInventory", None),
            "Inv": self._Inventory(),
        }

    # -- commands -------------------------------------------------------------------------

    def CheckParameter(self, command):
        word = command.strip()
        if not word and not self.collecting:
            return          # Enter on an empty line
        if word == "exit":
            raise QuitConsole()
        try:
            self.__Dispatch(command, word)
        except stackless.TaskletExit:
            raise
        except (Exception, SystemExit):
            self.collecting = False
            self.collected = []
            self.console.ReportError()

    def __Dispatch(self, command, word):
        if self.collecting:
            # Inside a block every line but "end" is script code, "print" lines too: run at
            # once they would miss the names the lines before them define.
            if word == "end":
                self.__RunBlock()
            else:
                self.collected.append(command)
        elif word == "cls":
            self.console.clear()
        elif word.startswith("print"):
            self.Console_ExecCommand(word)
        elif word == "begin":
            self.collecting = True
            self.collected = []
        elif word == "end":
            self.__RunBlock()
        elif word == "help":
            for line in HELP_LINES:
                self.console.SendString(line)
        else:
            value = eval(compile(word, "<console>", "eval"), self._ExpressionNames())
            if value is not None:
                self.console.SendString(repr(value))

    def __RunBlock(self):
        # Lines, not ";": a block may hold compound statements ("for ...:" and its body).
        block = "\n".join(self.collected)
        self.collecting = False
        self.collected = []
        self.Console_ExecCommand(block)

    def Console_ExecCommand(self, command):
        """Runs script statements with the prelude's names; their printed output becomes
        console rows."""
        code = compile(command, "<console>", "exec")
        names = self._Prelude()
        saved = sys.stdout
        output = _ConsoleOutput(self.console, saved)
        sys.stdout = output
        try:
            exec(code, names)
        finally:
            output.flush()
            if sys.stdout is output:
                sys.stdout = saved
