"""The menu location on the real engine at 1024 x 768, played with the pointer and buttons through
SDL's event queue: the main page's six entries (centred at x 512 from y 200, 65 apart, grey,
white under the pointer, darker when they cannot be chosen), the build code in the bottom right
corner, the options page's toggles and 653-pixel bars (clicked to a value, kept on confirming),
the load page and Escape's way back, the movies page listing only watched movies (names in any
case), the rolling credits of the "Fine" entrance left with Escape, and leaving the menu in its
order."""
from layer_engine import run_layer

SCENE = """
import json
from Scripts.Engine import menulocation as menus
from Scripts.Engine.Options import Options
from Scripts.Engine.playinggame import RecordWatchedMovie, END_OF_GAME
from testkit.sdl_events import SDLK_ESCAPE


class Version(object):
    def GetVersion(self):
        return "r123"


def shows(menu, state):
    loc = menu.Menu()
    return (loc is not None and menu.current_location is loc and loc.state == state
            and menu.IsInteractionEnabled() and menu.fade is None)


def entry_rows(image, loc):
    rows = []
    for w in loc.widgets:
        x0, y0, x1, y1 = [int(v) for v in w.box]
        rows.append({"text": w.source, "centre": [w.x, w.y],
                     "colour": brightest(image, (x0, y0, x1, y1)),
                     "columns": bright_columns(image, (x0 - 10, y0, x1 + 10, y1), 45)})
    return rows


def driver(menu):
    until(menu, lambda: shows(menu, menus.MENU_MAIN), "the main page")
    loc = menu.Menu()
    next_frame(menu, 2)
    point(menu, 40, 700)
    out["main"] = entry_rows(grab(), loc)
    out["view"] = loc.GetView()
    image = grab()
    out["build box"] = [round(v) for v in loc.build.box]
    out["build"] = bright_columns(image, (800, 680, 1024, 768), 60)
    out["build colour"] = brightest(image, (800, 680, 1024, 768))
    out["build rows"] = [y for y in range(680, 768)
                         if max(image.getpixel((x, y))[0] for x in range(800, 1024)) > 200]
    point(menu, 512, 265)               # "Nuova Partita"
    next_frame(menu, 2)
    out["hover"] = entry_rows(grab(), loc)

    click(menu, 512, 460)               # "Opzioni"
    until(menu, lambda: shows(menu, menus.MENU_OPTIONS), "the options page")
    next_frame(menu, 2)
    bars = {b.key: b for b in loc.bars}
    music = bars["musicvol"]
    image = grab()
    y = music.y + 6
    out["bar"] = {"x": music.x, "length": music.length,
                  "filled": [x for x in range(100, 900) if image.getpixel((x, y))[0] > 200],
                  "track": [x for x in range(100, 900)
                            if all(abs(c - 60) <= 9 for c in image.getpixel((x, y)))]}
    point(menu, 40, 700)
    values = menu.optionspage.values
    click(menu, music.x + 163, y)       # a quarter of the bar
    until(menu, lambda: values["musicvol"] != 0.8, "the music bar")
    speech = bars["speechspeed"]
    click(menu, speech.x + speech.length - 1, speech.y + 6)
    until(menu, lambda: values["speechspeed"] != 50, "the speech bar")
    toggle = [w for w in loc.widgets if w.source.startswith("Musica")][0]
    click(menu, int(toggle.box[0]) + 10, int(toggle.y))
    until(menu, lambda: values["music"] is False, "the music toggle")
    out["edited"] = dict((k, menu.optionspage.values[k]) for k in ("musicvol", "speechspeed",
                                                                   "music"))
    out["labels"] = [w.source for w in loc.widgets if "%" in w.source]
    confirm = [w for w in loc.widgets if w.source == "Conferma"][0]
    click(menu, confirm.x, confirm.y)
    until(menu, lambda: shows(menu, menus.MENU_MAIN), "the main page again")
    stored = Options(menu.GetDocumentPath()).values
    out["stored"] = [stored["musicvol"], stored["speechspeed"], stored["music"]]

    click(menu, 512, 330)               # "Carica Partita"
    until(menu, lambda: shows(menu, menus.MENU_LOAD), "the load page")
    out["load view"] = loc.GetView()
    out["load title"] = [w.source for w in loc.widgets][0]
    push_key(SDLK_ESCAPE)
    until(menu, lambda: shows(menu, menus.MENU_MAIN), "the main page from the load page")

    RecordWatchedMovie(menu.GetDocumentPath(), "INTRO")
    click(menu, 512, 460)
    until(menu, lambda: shows(menu, menus.MENU_OPTIONS), "the options page again")
    films = [w for w in loc.widgets if w.source == "Filmati"][0]
    click(menu, films.x, films.y)
    until(menu, lambda: shows(menu, menus.MENU_MOVIES), "the movies page")
    out["movies"] = [w.source for w in loc.widgets if w.action is not None]
    out["movies view"] = loc.GetView()
    push_key(SDLK_ESCAPE)
    until(menu, lambda: shows(menu, menus.MENU_OPTIONS), "the options page from the movies")
    push_key(SDLK_ESCAPE)
    until(menu, lambda: shows(menu, menus.MENU_MAIN), "the main page after cancelling")

    # The end of the game opens the credits.
    menu.Initialize(END_OF_GAME)
    until(menu, lambda: shows(menu, menus.MENU_CREDITS), "the credits")
    out["credits"] = [loc.GetView(), menu.mouse.show]
    next_frame(menu, 20)
    out["rolling"] = [[t, round(y)] for t, y in loc.credits.Positions()]
    push_key(SDLK_ESCAPE)
    until(menu, lambda: shows(menu, menus.MENU_MAIN), "the main page after the credits")
    out["after credits"] = [loc.credits is None, menu.mouse.show,
                            [w.action is not None for w in loc.widgets]]

    calls = []
    for name in ("DisableInteraction", "FadeOut", "BlackScreen", "GameLoading", "HandBack"):
        method = getattr(menu, name)
        def traced(*args, method=method, name=name):
            calls.append([name] + list(args))
            return method(*args)
        setattr(menu, name, traced)
    exiting = loc.Exiting
    def traced_exit(*args):
        calls.append(["Release"])
        return exiting(*args)
    loc.Exiting = traced_exit
    out["exit"] = calls                 # filled in as the menu leaves
    click(menu, 512, 525)               # "Esci a Windows": leaving asks first
    click(menu, 432, 400)               # "Si": the frame loop ends


game = LayerGame()
menu = LayerMenu(game, version=Version())
stackless.tasklet(driver)(menu)
menu.start()
menu.main()
loc = menu.Menu()
out["returnvalue"] = menu.returnvalue
out["released"] = [menu.current_location is None, loc.state]
"""


def _near(a, b, tolerance=9):
    # The back buffer keeps 5 bits of red and blue: colours come back within 8 of themselves.
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def test_the_menu_played_with_the_pointer(layer):
    out = run_layer(layer, SCENE)
    texts = ["Continua", "Nuova Partita", "Carica Partita", "Salva Partita", "Opzioni",
             "Esci a Windows"]
    main = out["main"]
    assert [r["text"] for r in main] == texts
    assert [r["centre"] for r in main] == [[512, 200 + 65 * i] for i in range(6)]
    for row in main:
        first, last = row["columns"]
        assert abs((first + last) / 2.0 - 512) <= 3, row
    # No game runs yet: "Continua" and "Salva Partita" cannot be chosen.
    expected = [(50, 50, 50), (100, 100, 100), (100, 100, 100), (50, 50, 50),
                (100, 100, 100), (100, 100, 100)]
    assert [_near(r["colour"], c) for r, c in zip(main, expected)] == [True] * 6, main
    hover = out["hover"]
    assert _near(hover[1]["colour"], (255, 255, 255))
    assert _near(hover[2]["colour"], (100, 100, 100))
    assert out["view"] == "PauseGame"
    # The build code: its text box's right-bottom corner at (1020, 780) (the engine's right and
    # bottom hotspot; the engine keeps a text's box on the screen), its letters on the screen.
    x0, y0, x1, y1 = out["build box"]
    assert (x1, y1) == (1020, 780)
    first, last = out["build"]
    rows = out["build rows"]
    assert 990 <= last <= 1020 and last - first > 20
    assert 700 <= rows[0] < rows[-1] < 768
    assert _near(out["build colour"], (255, 200, 0))

    bar = out["bar"]
    assert (bar["x"], bar["length"]) == (169, 653)
    # Music volume 0.8: the first 522 pixels filled, the rest of the track grey.
    assert bar["filled"][0] == 169 and bar["filled"][-1] == 169 + 522 - 1
    assert bar["track"][0] == 169 + 522 and bar["track"][-1] == 169 + 653 - 1
    assert out["edited"] == {"musicvol": 0.25, "speechspeed": 100, "music": False}
    assert "Volume musica  25%" in out["labels"]
    assert "Velocita' del testo  100%" in out["labels"]
    assert out["stored"] == [0.25, 100, False]

    assert out["load view"] == "SaveGame" and out["load title"] == "Carica partita"
    assert out["movies"] == ["Il prologo", "Indietro"] and out["movies view"] == "Movies"
    assert out["credits"] == ["Credits", False]
    # The roll started with the page, under its fade-in.
    assert out["rolling"][0][0] == "Kavorin" and 600 <= out["rolling"][0][1] < 738
    # Back from the game's end, a game has run: every entry can be chosen.
    assert out["after credits"] == [True, True, [True] * 6]

    assert out["exit"] == [["DisableInteraction"], ["FadeOut", None], ["BlackScreen"],
                           ["Release"], ["HandBack", 4]]
    assert out["returnvalue"] == 4 and out["released"] == [True, 0]

