"""Double clicks, carrying an object onto scene items, the combination lookup order, and
speech ending by time, by a click or with its voice."""
import pytest

from Scripts.Engine import item as itemmodule
from world_engine import run_world
from world_fixture import VOICE_SECONDS, VOICED_LINE

SCENE = """
class Hall(Location):
    pass


class Rope(object):
    name = "Rope"


class Cabinet(Item):
    name = "Cabinet"
    editor_name = "cabinet"
    Combine = {Rope: lambda self, other: self.game.log.append(("tie", other.name, self.ch.name))}


class Key(Item):
    name = "Key"
    editor_name = "key"
    cancombine = False


class Door(Item):
    name = "Door"
    editor_name = "door"
"""


def test_single_and_double_clicks(world):
    out = run_world(world, SCENE + """
def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.LoadLocation(Hall)
    game.InteractionCallback = lambda s, d: (s or d) and game.log.append([s, d])
    game.EnableInteraction()
    click(game, 20, 20)
    pause_clicks(game)
    out["single"] = list(game.log)
    del game.log[:]
    click(game, 20, 20, double=True)             # two presses 0.1 s apart
    pause_clicks(game)
    out["double"] = list(game.log)
    del game.log[:]
    click(game, 20, 20)
    next_frame(game, 5)                          # 0.3 s between the presses
    click(game, 20, 20)
    pause_clicks(game)
    out["apart"] = list(game.log)

play(scenario)
""")
    assert out["single"] == [[True, False]]
    assert out["double"] == [[True, False], [False, True]]
    assert out["apart"] == [[True, False], [True, False]]


def test_a_press_and_release_inside_one_frame_is_one_click(world):
    out = run_world(world, SCENE + """
def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.LoadLocation(Hall)
    game.InteractionCallback = lambda s, d: (s or d) and game.log.append([s, d])
    game.EnableInteraction()
    out["engine"] = []
    for button in (LEFT, RIGHT):
        point(game, 20, 20)
        engine = game.engine
        engine.at(engine.frames, lambda: push_mouse_button(True, 20, 20, button))
        engine.at(engine.frames, lambda: push_mouse_button(False, 20, 20, button))
        engine.at(engine.frames + 1, lambda: out["engine"].append(
            [K.MouseGetPressed(), K.MouseGetReleased(), K.MouseGetState()]))
        next_frame(game, 3)
        out["engine"].append([K.MouseGetPressed(), K.MouseGetReleased(), K.MouseGetState()])
    pause_clicks(game)
    del game.log[:]
    click(game, 20, 20, short=True)
    pause_clicks(game)
    out["single"] = list(game.log)
    del game.log[:]
    click(game, 20, 20, double=True, short=True)
    pause_clicks(game)
    out["double"] = list(game.log)

play(scenario)
""")
    # The frame that pumped both events reports the button pressed and released, up again;
    # the next frame reports nothing.
    assert out["engine"] == [[1, 1, 0], [0, 0, 0], [2, 2, 0], [0, 0, 0]]
    assert out["single"] == [[True, False]]
    assert out["double"] == [[True, False], [False, True]]


def test_carried_object_combines_only_with_the_item_under_the_pointer(world):
    out = run_world(world, SCENE + """
def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.LoadLocation(Hall)
    game.EnableInteraction()
    mouse = game.mouse
    rope = Rope()

    def carry():
        icon = K.cStandaloneItem("Data/mouse.itm")
        mouse.SetObject(rope, icon)
        return icon
    icon = carry()
    point(game, 135, 135)
    out["over_cabinet"] = [mouse.CurVerb(), mouse.SelectedItem().name]
    point(game, 155, 155)                        # the key does not combine
    out["over_key"] = [mouse.SelectedItem(), icon.GetCurrentAnimation()]
    click(game, 155, 155)
    pause_clicks(game)
    out["after_click"] = [list(game.log), mouse.GetCombineItem(), mouse.CurVerb()]
    icon = carry()
    point(game, 135, 135)
    click(game, 135, 135)
    until(game, lambda: game.log, "the combination")
    until(game, game.IsInteractionEnabled, "the end of the action")
    out["combined"] = [game.log[0], mouse.GetCombineItem(), mouse.status]
    carry()
    point(game, 20, 20)
    click(game, 20, 20, RIGHT)                   # a right click drops the object
    out["right"] = [mouse.GetCombineItem(), mouse.CurVerb()]

play(scenario)
""")
    assert out["over_cabinet"] == ["Combine", "Cabinet"]
    assert out["over_key"] == [None, "MouseOver"]
    # Dropped, nothing combined; the key under the pointer is then selected as usual.
    assert out["after_click"] == [[], None, "Examine"]
    assert out["combined"] == [["tie", "Rope", "Narrator"], None, 0]
    assert out["right"] == [None, "Goto"]


class _A(object):
    pass


class _B(_A):
    pass


class _C(object):
    pass


class _Actor(object):
    def __init__(self, bad=()):
        self.said = []
        self.random_badcombine = list(bad)

    def Say(self, text):
        self.said.append(text)

    def SayRandomBadCombine(self):
        if self.random_badcombine:
            self.said.append(self.random_badcombine[0])
            return True
        return False

    def SayRandomRefuse(self):
        self.said.append("refuse")


def _obj(cls, combine=None):
    o = cls()
    if combine is not None:
        o.Combine = combine
    return o


@pytest.mark.parametrize("item1, item2, owner, action", [
    # The target's entry for the carried object wins over the carried object's entry.
    (_obj(_B, {_C: "1 for C"}), _obj(_C, {_B: "2 for B"}), 2, "2 for B"),
    (_obj(_B, {_C: "1 for C"}), _obj(_C, {_C: "no"}), 1, "1 for C"),
    # An exact class wins over a base listed first; a base matches a subclass otherwise.
    (_obj(_B), _obj(_C, {_A: "base", _B: "exact"}), 2, "exact"),
    (_obj(_B), _obj(_C, {_A: "base"}), 2, "base"),
    (_obj(_A), _obj(_C, {_B: "sub"}), None, None),
    # Catch-all entries (None) come last, the target's first.
    (_obj(_A, {None: "any 1"}), _obj(_C, {None: "any 2"}), 2, "any 2"),
    (_obj(_A, {None: "any 1"}), _obj(_C, {_B: "x"}), 1, "any 1"),
    (_obj(_A), _obj(_C), None, None),
])
def test_combination_lookup_order(item1, item2, owner, action):
    got_owner, got_action = itemmodule.GetCombineAction(item1, item2)
    assert got_action == action
    assert got_owner is {1: item1, 2: item2, None: None}[owner]


def test_combine_logic_says_calls_and_refuses():
    actor = _Actor()
    called = []
    a = _obj(_A, {_C: lambda owner, other: called.append((owner, other, owner.ch.said))})
    c = _obj(_C, {_B: "Non serve."})
    itemmodule.CombineLogic(actor, a, c)
    assert called and called[0][:2] == (a, c)
    assert not hasattr(a, "ch") and not hasattr(c, "ch")      # removed afterwards
    itemmodule.CombineLogic(actor, _obj(_B), c)
    itemmodule.CombineLogic(actor, _obj(_A), _obj(_C))
    assert actor.said == ["Non serve.", "refuse"]
    # With itself: a bad-combine sentence when there is one, else the normal lookup.
    same = _obj(_A, {_A: "itself"})
    grumpy = _Actor(bad=["Bad."])
    itemmodule.CombineLogic(grumpy, same, same)
    assert grumpy.said == ["Bad."]
    plain = _Actor()
    itemmodule.CombineLogic(plain, same, same)
    assert plain.said == ["itself"]
    itemmodule.CombineLogic(plain, None, same)      # nothing carried: nothing happens
    assert plain.said == ["itself"]


SPEECH = SCENE + """
from Scripts.Engine.bMuse import bMuse


class Music(bMuse):
    events = {"CHANGE_LOCATION": "OnChangeLocation"}

    def OnChangeLocation(self, old, new):
        pass


def speak(game, sentence):
    start = game.clock.now
    game.main_character.Say(sentence)
    game.log.append(round(game.clock.now - start, 2))


def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.LoadLocation(Hall)
    game.options.values["dubbing"] = MODE != "time"
    if MODE == "click":
        game.options.values["speechspeed"] = 100
    game.engine.realtime = MODE == "voice"
    t = stackless.tasklet(speak)(game, LINE)
    next_frame(game, 80)                        # 4 s
    out["shown"] = game.main_character.curtext is not None
    if MODE == "click":
        click(game, 20, 20)
    until(game, lambda: not t.alive, "the end of the line")
    out["seconds"] = game.log[0]
    out["text_after"] = game.main_character.curtext

music = Music()
music.OpenVoiceDatabase("voices/voices.vdb", False)
play(scenario, music=music)
"""


@pytest.mark.parametrize("mode, line, seconds", [
    # Without a voice, at the default speed 20: 1 s + 5 characters x 4.8 x 0.014 s, in whole
    # ticks.
    ("time", VOICED_LINE, (1.3, 1.4)),
    # Speed 100 and no voice: until the click after 4 s.
    ("click", "Senza voce.", (4.0, 4.6)),
    # With the voice (played in real time, and so is the game here): the voice alone
    # decides, well past the reading time.
    ("voice", VOICED_LINE, (VOICE_SECONDS - 0.6, VOICE_SECONDS + 1.0)),
])
def test_speech_ends_by_time_click_or_voice(world, mode, line, seconds):
    out = run_world(world, "import stackless\nMODE = %r\nLINE = %r\n" % (mode, line) + SPEECH)
    assert seconds[0] <= out["seconds"] <= seconds[1]
    assert out["text_after"] is None
    assert out["shown"] is (mode == "click")
