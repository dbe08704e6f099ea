"""The menu of a game that has none of its own: the boot loop always runs a menu between the
games it plays, and this one answers "new game" at once and "leave" when the game comes back.
The boot script uses it when the game's module defines no `MenuGame`."""
from Scripts.Engine.Options import Options
from Scripts.Engine.game import Game
from Scripts.Engine.translation import Translation

NEW_GAME, LEAVE = 1, 4


def TakeMenuArguments(menu, boot, realgame, version, translation, options):
    """Keeps what the boot loop hands every menu; without options of its own the menu shares
    the game's (so a change made in the menu reaches the game)."""
    menu.bootfromexe = boot
    menu.realgame = realgame
    menu.version = version
    menu.translation = translation if translation is not None else Translation(None)
    menu.options = options if options is not None else getattr(realgame, "options", menu.options)


class StartMenu(Game):
    # Nothing to show: no fonts, fades, mouse or console of its own.
    optionsclass = Options
    inventory = None
    dialog = None
    fonts = {}
    default_font = None
    fadefile = None
    default_shadow = None
    mouseclass = None
    consolemanager = None

    def __init__(self, music, boot=True, realgame=None, name="Kavorin", version=None,
                 translation=None, options=None):
        self.name = name
        Game.__init__(self, music)
        TakeMenuArguments(self, boot, realgame, version, translation, options)
        self.returnvalue = 0
        self.next_code = NEW_GAME

    def run(self):
        # `start()` runs the script up to its first wait; the answers begin with `main()`.
        self.WaitFrameEnd()
        while True:
            self.returnvalue = self.next_code
            self.next_code = LEAVE
            self.run = False
            self.WaitFrameEnd()

    def Initialize(self, menu):
        self.run = True
        self.engine.ClearKeyPressed()

    def FreeAll(self):
        pass
