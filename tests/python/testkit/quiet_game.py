"""A game with every class attribute the constructor asks for, so it prints no warnings, and
without the development console (a test that wants one names its command class)."""
from Scripts.Engine.game import Game
from Scripts.Engine.Options import Options


class QuietGame(Game):
    name = "TestGame"
    inventory = None
    dialog = None
    fonts = {}
    fadefile = None
    default_shadow = None
    default_font = None
    mouseclass = None
    optionsclass = Options
    consolemanager = None

    def __init__(self, music=None, engine=None, clock=None, **fields):
        Game.__init__(self, music, engine=engine, clock=clock)
        self.__dict__.update(fields)
