"""The showcase game, played until the real game is written: `boot` runs it when
$KAVORIN_GAME (or `boot.GameModule`) names this package."""
from Scripts.Engine import game as _framework
from Scripts.Showcase.showcasegame import ShowcaseGame, ShowcaseMenu

Game = ShowcaseGame
MenuGame = ShowcaseMenu


def _MusicClass():
    # An engine built without its sound system plays the showcase silently.
    try:
        engine = _framework.DefaultEngine()
    except ImportError:         # the toolchain reads the texts without any engine
        return None
    if not hasattr(engine, "GetBSound"):
        print("[Showcase] skipped: music and voices (the engine has no GetBSound)")
        return None
    from Scripts.Showcase.music import ShowcaseMusic
    return ShowcaseMusic


Music = _MusicClass()
