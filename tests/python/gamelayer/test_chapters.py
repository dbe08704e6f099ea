"""The chapter hub on the real engine with the music manager: a step key the hub does not know is
the unknown-entrance error; a step runs with the main character at hand; a chapter card goes
through its steps in order (the card's picture on the screen while it shows, the plate set, a
jingle played as an effect and waited for, pause off throughout)."""
from layer_engine import run_layer
from layer_fixture import PLATE_COLOURS

SCENE = """
from Scripts.Engine.bMuse import bMuse

TRACED = ("DisablePause", "EnablePause", "BlackScreen", "WaitFrameEnd", "SetPlate", "PlaySfx",
          "FadeIn", "FadeOut", "Sleep")


def trace(game, hub, calls):
    depth = [0]

    def wrap(owner, name):
        method = getattr(owner, name)

        def traced(*args):
            top = depth[0] == 0
            if top:
                calls.append([name] + [a for a in args if isinstance(a, (str, float, int))]
                             + ([game.pause_enabled] if name != "DisablePause" else []))
                if name == "Sleep":
                    out["card pixel"] = brightest(grab(), (500, 370, 520, 390))
                if name == "FadeOut":
                    out["jingle over"] = [j.IsFinished() for j in jingles]
            depth[0] += 1
            try:
                result = method(*args)
            finally:
                depth[0] -= 1
            if name == "PlaySfx":
                jingles.append(result)
            return result
        setattr(owner, name, traced)
    jingles = []
    for name in TRACED:
        wrap(game, name)
    wrap(hub, "SetView")


class ShortPlates(Plates):
    PLATE_SECONDS = 0.5     # shorter than the jingle: the card waits for it


def scenario(game):
    game.SetMainCharacter(Hero(game))
    try:
        game.LoadLocation(ShortPlates, entrance="Plate99")
    except RuntimeError as e:
        out["unknown"] = str(e)
    game.LoadLocation(ShortPlates, entrance="Plate00")
    out["step ran"] = game.log == [["step", "Plate00"]] or game.log == [("step", "Plate00")]
    out["visited"] = list(game.locazioni_esplorate)
    calls = []
    hub = game.current_location
    trace(game, hub, calls)
    hub.ShowPlate("01")
    for name in TRACED:
        del game.__dict__[name]
    out["calls"] = calls
    out["plate"] = [game.Plate(), game.GetWeather(), game.pause_enabled]

class Music(bMuse):
    events = {"CHANGE_LOCATION": lambda music, old, new: None}


play(scenario, music=Music())
"""


def test_unknown_step_and_the_order_of_a_chapter_card(layer):
    out = run_layer(layer, SCENE)
    assert out["unknown"] == "Entrance 'Plate99' not found in ShortPlates"
    assert out["step ran"] and out["visited"] == []
    calls = out["calls"]
    names = [c[0] for c in calls]
    assert names == ["DisablePause", "BlackScreen", "WaitFrameEnd", "SetView", "SetPlate",
                     "PlaySfx", "FadeIn", "Sleep", "FadeOut", "BlackScreen", "WaitFrameEnd",
                     "EnablePause"], names
    # Pause off from the first step to the last.
    assert all(c[-1] is False for c in calls[1:-1])
    assert calls[3][1] == "plate_01" and calls[4][1] == "01"
    assert calls[5][1] in ("Music/PlatesJingle1", "Music/PlatesJingle2", "Music/PlatesJingle3")
    assert calls[7][1] == 0.5
    assert out["jingle over"] == [True]
    # (5 bits of red and blue in the back buffer.)
    assert all(abs(a - b) <= 9 for a, b in zip(out["card pixel"], PLATE_COLOURS["plate_01"]))
    assert out["plate"] == ["01", 0, True]
