"""The play scene played by a script through the boot loop, with the pointer and the keys put
into SDL's event queue.  Used as $KAVORIN_GAME; $PLAY_STEP says which half to play:

- "save": new game, talk to the guide (a nested selection hands out three objects), combine
  the hook with the rope on the inventory strip, save in slot 1 from the menu, leave;
- "load": load slot 1 from the menu and report the game's state, save again with F3 (back in
  the game afterwards); then in the menu the load page with its thumbnails, the next page,
  overwriting and deleting slots with their questions, the options page; leave.

The driver is a tasklet of the music manager's kind, so it runs under the menu and the game
alike; the classes played are the scene's own (a save holds the game's class)."""
import json
import os
import sys

import stackless

from Scripts.Engine import Kavorin as K
from Scripts.Engine.bMuse import Tasklet
from Scripts.Engine.game import ReadSlotNameThumb
from Scripts.Engine import menulocation as menus
from Scripts.Engine import replay
from Scripts.Showcase import playscene
from Scripts.Showcase.playscene import Game  # noqa: F401  (the boot script plays it)

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from testkit.sdl_events import (SDLK_ESCAPE, SDLK_F1, SDLK_F11, SDLK_RETURN,  # noqa: E402
                               push_key, push_mouse_button, push_mouse_motion, push_text)

Music = None
STEP = os.environ.get("PLAY_STEP", "save")
LIMIT = 2000                # ticks any one wait may take


class MenuGame(playscene.PlayMenu):
    def __init__(self, *args, **kwargs):
        playscene.PlayMenu.__init__(self, *args, **kwargs)
        _MENUS[:] = [self]

    def start(self):
        playscene.PlayMenu.start(self)
        # A replay plays the recorded input without the driver.
        if STEP != "replay":
            Tasklet(_Driver)(self)


_MENUS = []


def _ProbeState():
    """What a recording keeps of every frame, and a replay compares."""
    if not _MENUS:
        return None
    menu = _MENUS[0]
    game = menu.realgame
    loc = menu.Menu()
    # (`run` is the start script until a frame loop sets the flag.)
    state = {"menu": [menu.__dict__.get("run") is True, loc.state if loc is not None else None],
             "pointer": [K.MouseGetX(), K.MouseGetY()],
             "game": game is not None and game.__dict__.get("run") is True}
    ch = getattr(game, "main_character", None)
    if ch is not None and getattr(ch, "inventory", None) is not None:
        # Looked up, not made: the probe must not change the game.
        dialogs = [d for d in game.all_dialogs if isinstance(d, playscene.DialogGuida)]
        state["inventory"] = [type(i).__name__ for i in ch.inventory.items]
        state["conditions"] = list(dialogs[0].conditions) if dialogs else None
        state["location"] = type(game.current_location).__name__ \
            if game.current_location is not None else None
    return state


replay.SetStateProbe(_ProbeState)


def _Tick(n=1):
    for _ in range(n):
        stackless.schedule()


def _Until(condition, what):
    for _ in range(LIMIT):
        if condition():
            return
        stackless.schedule()
    raise AssertionError("[Driver] gave up waiting for %s" % what)


def _Point(x, y):
    push_mouse_motion(x, y, x - K.MouseGetX(), y - K.MouseGetY())
    _Until(lambda: (K.MouseGetX(), K.MouseGetY()) == (x, y), "the pointer")
    _Tick(2)


def _Click(x, y):
    _Point(int(x), int(y))
    push_mouse_button(True, int(x), int(y))
    _Tick(1)
    push_mouse_button(False, int(x), int(y))
    _Tick(4)                # past the double-click time


def _Center(box):
    return (box.start[0] + box.end[0]) / 2, (box.start[1] + box.end[1]) / 2


def _Key(text):
    print("[Driver] key %s" % text)
    push_text(text)
    _Tick(2)


def _MenuShows(menu, page):
    loc = menu.Menu()
    return (menu.run is True and loc is not None and menu.current_location is loc
            and loc.state == page and not loc.busy and menu.IsInteractionEnabled())


def _Playing(menu):
    game = menu.realgame
    return (game is not None and game.run is True and not menu.run
            and game.IsInteractionEnabled())


def _Driver(menu):
    try:
        _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the menu")
        if STEP == "save":
            _PlayAndSave(menu)
        else:
            _LoadAndReport(menu)
        _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the main page")
        _Key("x")           # leaving asks first
        _Until(lambda: menu.Menu().confirm is not None, "the question before leaving")
        _Key("s")
    except Exception as e:
        print("[Driver] FAILED: %s" % e)
        raise


def _Choose(panel, text, seen):
    _Until(lambda: panel.active and not panel.close and panel.choices
           and panel.choices is not seen[-1], "the panel offering %s" % text)
    seen.append(panel.choices)
    offered = [c.text for c in panel.choices]
    print("[Driver] panel %s" % json.dumps(offered))
    _Click(*_Center(panel.choices[offered.index(text)].GetBox()))


def _OpenStrip(game, inventory):
    _Point(512, 0)
    _Until(lambda: inventory.canselect, "the inventory strip")


def _PlayAndSave(menu):
    _Key("n")
    _Until(lambda: _Playing(menu) and menu.realgame.guida is not None, "the new game")
    game = menu.realgame
    lamp = game.current_location.GetItem(playscene.Lampada)
    # A click before the game takes input (its entry still running on a busy machine) is lost.
    _Until(lambda: game.IsInteractionEnabled() and game.mouse is not None, "the game taking input")
    _Click(*_Center(lamp.GetBox()))                 # Talk
    panel = game.dialogchoice
    seen = [None]
    for text in ("Salve", "Gli oggetti", "Una corda", "Un uncino", "Una chiave", "Addio"):
        if text == "Una corda":
            _Until(lambda: panel.active and panel.choices is not seen[-1], "the objects")
            _Point(*[int(v) for v in _Center(panel.choices[0].GetBox())])
            push_key(SDLK_F11)          # the panel with the first icon hovered
            _Tick(3)
        _Choose(panel, text, seen)
    _Until(lambda: game.IsInteractionEnabled() and not game.indialog, "the end of the talk")
    inventory = game.main_character.inventory
    _Until(lambda: inventory.gotobject is None, "the got-object display")
    _OpenStrip(game, inventory)
    _Click(*_Center(inventory.GetObject(playscene.Uncino).GetBox()))     # Take
    _Until(lambda: game.mouse.GetCombineItem() is not None and game.IsInteractionEnabled(),
           "the hook on the pointer")
    _OpenStrip(game, inventory)
    _Click(*_Center(inventory.GetObject(playscene.Corda).GetBox()))      # Combine
    _Until(lambda: inventory.GetObject(playscene.Rampino) is not None, "the grapple")
    _Until(lambda: game.IsInteractionEnabled() and inventory.gotobject is None,
           "the end of the combination")
    _Point(512, 400)
    _Until(lambda: not inventory.show, "the strip to close")
    _Report(game)
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the menu from the game")
    _Key("s")
    _Until(lambda: _MenuShows(menu, menus.MENU_SAVE), "the save page")
    _Key("1")
    for ch in "Prova":
        _Key(ch)
    push_key(SDLK_RETURN)
    _Until(lambda: _MenuShows(menu, menus.MENU_SAVE), "the save")
    name, thumb = ReadSlotNameThumb(menu.pages.Path(1))
    print("[Driver] slot 1: %s, thumbnail %s bytes" % (name, len(thumb) if thumb else 0))
    push_key(SDLK_ESCAPE)


def _LoadAndReport(menu):
    first = menu.realgame
    _Key("c")
    _Until(lambda: _MenuShows(menu, menus.MENU_LOAD), "the load page")
    _Key("1")
    _Until(lambda: menu.realgame is not first and _Playing(menu), "the loaded game")
    _Tick(5)
    game = menu.realgame
    _Report(game)
    # F3: the save page straight from the game; saving there goes back to the game.
    push_key(SDLK_F1 + 2)
    _Until(lambda: _MenuShows(menu, menus.MENU_SAVE) and menu.exitaftersave, "the F3 page")
    _Key("2")
    for ch in "Bis":
        _Key(ch)
    push_key(SDLK_RETURN)
    _Until(lambda: _Playing(menu) and menu.realgame is game, "the game after saving")
    print("[Driver] back in the game, message shown: %s" % game.IsMessageShowing())
    _Until(lambda: not game.IsMessageShowing(), "the message to go")
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the menu from the game")
    _Slots(menu)
    _Options(menu)


def _Asked(menu):
    loc = menu.Menu()
    return loc.confirm is not None and not loc.busy


def _Slots(menu):
    """The load page with both thumbnails drawn, the next page and back, an overwrite asked
    twice (no, then yes), a delete asked and done."""
    _Key("c")
    _Until(lambda: _MenuShows(menu, menus.MENU_LOAD), "the load page")
    _Tick(5)
    push_key(SDLK_F11)
    _Tick(5)
    for n in (1, 2, 3):
        name, thumb = ReadSlotNameThumb(menu.pages.Path(n))
        mean = [0, 0, 0]
        if thumb:
            for i in range(3):          # the bytes are blue, green, red
                mean[2 - i] = round(sum(thumb[i::3]) / (len(thumb) // 3))
        print("[Driver] slot %d thumbnail mean %s" % (n, json.dumps(mean)))
    _Key("+")
    _Until(lambda: menu.Menu().slotpage == 1, "the second page")
    print("[Driver] page 2 names %s" % json.dumps([r[2] for r in menu.pages.ListPage(1)]))
    _Key("-")
    _Until(lambda: menu.Menu().slotpage == 0, "the first page")
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the main page")
    _Key("s")
    _Until(lambda: _MenuShows(menu, menus.MENU_SAVE), "the save page")
    _Key("1")
    _Until(lambda: _Asked(menu), "the overwrite question")
    _Key("n")
    _Until(lambda: menu.Menu().confirm is None, "the answer")
    _Key("1")
    _Until(lambda: _Asked(menu), "the overwrite question again")
    _Key("s")
    _Until(lambda: menu.Menu().busy, "the name to be typed")
    for ch in "Terzo":
        _Key(ch)
    push_key(SDLK_RETURN)
    _Until(lambda: _MenuShows(menu, menus.MENU_SAVE), "the save")
    _Key("d")
    _Key("2")
    _Until(lambda: _Asked(menu), "the delete question")
    _Key("s")
    _Until(lambda: menu.Menu().confirm is None, "the answer")
    print("[Driver] page 1 names %s" % json.dumps([r[2] for r in menu.pages.ListPage(0)]))
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the main page")


def _Options(menu):
    """The options page: a change dropped, then changes kept."""
    _Key("o")
    _Until(lambda: _MenuShows(menu, menus.MENU_OPTIONS), "the options page")
    _Key("3")
    push_key(SDLK_ESCAPE)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the main page")
    _Key("o")
    _Until(lambda: _MenuShows(menu, menus.MENU_OPTIONS), "the options page")
    _Key("-")
    _Key("-")
    _Key("4")
    push_key(SDLK_RETURN)
    _Until(lambda: _MenuShows(menu, menus.MENU_MAIN), "the main page")
    values = menu.options.values
    print("[Driver] options %s" % json.dumps({k: values[k] for k in
                                               ("musicvol", "subtitles", "dubbing")},
                                              sort_keys=True))


def _Report(game):
    dialog = game.GetDialog(playscene.DialogGuida)
    inventory = game.main_character.inventory
    state = {"location": type(game.current_location).__name__,
             "inventory": [type(i).__name__ for i in inventory.items],
             "conditions": dialog.conditions,
             "used": len(dialog.disabled_sentences),
             "visits": dialog.visite,
             "visited": game.locazioni_esplorate}
    print("[Driver] state %s" % json.dumps(state, sort_keys=True))
