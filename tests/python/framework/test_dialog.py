"""Dialogues: sequences with their hooks, selections and sentences, and the choice panel in
text and icon modes, driven tick by tick with the pointer clicking the entries."""
import zlib

import pytest

import stackless
from Scripts.Engine.dialog import (Dialog, DialogChoice, DialogIcon, DialogItem, GetFuncStr,
                                   JoinDialogs, JumpException, LeaveDialogs, Sentence)

from framework_support import ManualClock

S = Sentence


@pytest.fixture
def game(play_game):
    return play_game


def text_panel(game, **params):
    params.setdefault("file", "dialog.aoj")
    params.setdefault("mode", 0)
    game.dialogchoice = DialogChoice(game, params)
    return game.dialogchoice


def converse(game, answers, start, max_ticks=600):
    """Runs `start` in a tasklet of its own, one tick at a time with a panel update each; when
    the panel waits for a choice, the pointer clicks the entry with the next answer's text.
    Returns the texts each panel offered and the number of ticks taken."""
    answers = list(answers)
    panels = []
    mouse = game.mouse
    t = stackless.tasklet(start)()
    waiting = None
    for tick in range(max_ticks):
        if not t.alive:
            return panels, tick
        panel = game.dialogchoice
        panel.Update(0.1)
        if panel.show and panel.active and not panel.close and panel.choices is not waiting:
            waiting = panel.choices
            texts = [c.text for c in panel.choices]
            panels.append(texts)
            entry = panel.choices[texts.index(answers.pop(0))]
            box = entry.GetBox()
            mouse.pos = (box.GetX() + 1, box.GetY() + 1)
            mouse.clicks = 1
        stackless.schedule()
    raise AssertionError("the conversation did not end; panels so far: %r" % panels)


def test_an_icon_conversation_with_a_nested_selection(game, content):
    hero = game.main_character
    doris = content.Doris(game)
    dialog = game.GetDialog(content.DialogDoris)
    dialog.AddCharacter(doris)
    answers = ["Hello", "A question", "Where is it?", "Never mind", "A question", "Goodbye"]
    panels, _ = converse(game, answers, lambda: dialog.PlaySequence("DialogDoris", hero))
    assert panels == [
        ["Hello", "Goodbye"],
        ["Any news?", "A question", "Goodbye"],
        ["Where is it?", "Never mind", "Goodbye"],
        ["Never mind", "Goodbye"],                      # used up
        ["Any news?", "A question", "Goodbye"],
        ["Never mind", "Goodbye"],
    ]
    # Icon sentences are not said by the player: the handlers speak.  The background script
    # stops first, the hooks join, the goodbye jumps out of the nested selection and the end
    # still runs.
    assert game.log == ["Doris.RunStop", "Doris.OnBeginDialog", "Doris.OnBeginDialog done",
                        "Doris says hello there", "Doris says ask away", "Doris says over there",
                        "Doris says ask away", "Doris says bye", "Doris.OnEndDialog",
                        "Doris.RunStart"]
    assert dialog.visits == 1 and not dialog.inSequence
    assert not hasattr(dialog, "Doris") and not hasattr(dialog, "Hero")
    assert dialog.mainch is None and game.indialog is False
    assert dialog.conditions == ["greeted"]


def test_one_allowed_sentence_is_taken_after_half_a_second_without_the_panel(game):
    said = []

    class OneWay(Dialog):
        def Only(self):
            said.append("handler")
        Sel = ["Sel", S("Only this", Only, endSelection=True),
               S("Hidden", Only, condition="never")]

        def Seq(self):
            self.DoSelection(self.Sel)
    text_panel(game)
    dialog = game.GetDialog(OneWay)
    shown = []
    real_update = game.dialogchoice.Update
    game.dialogchoice.Update = lambda dt: shown.append(game.dialogchoice.show) or real_update(dt)
    panels, ticks = converse(game, [], lambda: dialog.PlaySequence("Seq", game.main_character))
    assert panels == [] and not any(shown)
    assert said == ["handler"] and game.log == ["Hero says Only this"]
    assert ticks >= 5


def test_auto_remove_before_the_handler_jumps_back_and_shared_handlers_go_together(game):
    class Chat(Dialog):
        def Again(self):
            self.Jump("Main")

        def Shared(self):
            pass

        def Done(self):
            pass
        Main = ["Main",
                S("Again", Again, autoRemove=True),
                S("First", Shared, autoRemove=True),
                S("Second", Shared),
                S("Done", Done, endSelection=True),
                S("Stay", None)]

        def Seq(self):
            self.DoSelection(self.Main)
    text_panel(game)
    dialog = game.GetDialog(Chat)
    panels, _ = converse(game, ["Again", "Second", "First", "Done"],
                         lambda: dialog.PlaySequence("Seq", game.main_character))
    assert panels == [["Again", "First", "Second", "Done", "Stay"],
                      ["First", "Second", "Done", "Stay"],
                      ["First", "Second", "Done", "Stay"],    # "Second" does not use it up
                      ["Done", "Stay"]]                        # "First" took "Second" along
    assert game.log == ["Hero says Again", "Hero says Second", "Hero says First",
                        "Hero says Done"]


def test_text_sentences_are_said_before_the_handler_or_by_auto_say(game):
    events = game.log

    class Talk(Dialog):
        def Plain(self):
            events.append("Plain handler")

        def Custom(self):
            events.append("Custom handler")

        def Quiet(self):
            events.append("Quiet handler")
            self.Jump("exit")
        Main = ["Main",
                S("Plain", Plain),
                S("Custom", Custom, autoSay=lambda d, text: events.append("auto " + text)),
                S("Quiet", Quiet, icon=DialogIcon, autoSay=lambda d, t: events.append("no"))]

        def Seq(self):
            self.DoSelection(self.Main)
    text_panel(game)
    dialog = game.GetDialog(Talk)
    converse(game, ["Plain", "Custom", "Quiet"],
             lambda: dialog.PlaySequence("Seq", game.main_character))
    assert events == ["Hero says Plain", "Plain handler", "auto Custom", "Custom handler",
                      "Quiet handler"]


def test_end_dialog_and_a_selection_nobody_can_answer(game, capsys):
    class Ends(Dialog):
        def Bye(self):
            game.log.append("Bye")
        Main = ["Main", S("Bye", Bye, endDialog=True), S("Other", None)]
        Empty = ["Empty", S("Never", None, condition=lambda d: False)]

        def Seq(self):
            self.DoSelection(self.Empty)
            game.log.append("after the empty selection")
            self.DoSelection(self.Main)
            game.log.append("not reached")
    text_panel(game)
    dialog = game.GetDialog(Ends)
    panels, _ = converse(game, ["Bye"], lambda: dialog.PlaySequence("Seq", game.main_character))
    assert panels == [["Bye", "Other"]]
    assert game.log == ["after the empty selection", "Hero says Bye", "Bye"]
    assert "selection 'Empty' of Ends has no allowed sentence" in capsys.readouterr().out


def test_conditions_names_and_functions(game):
    class Cond(Dialog):
        Main = ["Main", S("Named", None, condition="door"),
                S("Asked", None, condition=lambda d: d.CheckCondition("bell"))]
    dialog = game.GetDialog(Cond)
    named, asked = Cond.Main[1:]
    assert not dialog.IsSentenceAllowed(named) and not dialog.IsSentenceAllowed(asked)
    dialog.SetCondition("door")
    dialog.SetCondition("door")
    dialog.SetCondition("bell")
    assert dialog.conditions == ["door", "bell"]
    assert dialog.IsSentenceAllowed(named) and dialog.IsSentenceAllowed(asked)
    dialog.ResetCondition("bell")
    dialog.ResetCondition("bell")
    assert dialog.conditions == ["door"] and not dialog.IsSentenceAllowed(asked)


# -- sentence identity ------------------------------------------------------------------------

class Owner(Dialog):
    def handler(self):
        pass


def handler(dialog):
    pass


def test_sentence_identity_is_the_handlers_own_name():
    expected = zlib.adler32(b"handler")
    bound = Owner.__new__(Owner).handler
    for func in (handler, Owner.handler, bound):
        assert S("any text", func).crc == expected
        assert GetFuncStr(func).split(" ")[1] == "handler"
    assert S("Hello there", None).crc == zlib.adler32(b"Hello there")


def test_a_lambda_handler_is_an_error_in_development():
    with pytest.raises(RuntimeError, match="a lambda cannot be a handler"):
        S("Oops", lambda d: None)


def test_sentence_options():
    s = S("t", None, autoRemove=True, endSelection=True, endDialog=True, condition="c")
    assert (s.autoRemove, s.endSelection, s.endDialog, s.condition, s.icon) == \
        (True, True, True, "c", None)
    assert not hasattr(s, "autoSay")
    assert S("t", None, icon=DialogIcon, autoSay=print).autoSay is None
    with pytest.raises(TypeError, match="unknown arguments autoremove"):
        S("t", None, autoremove=True)


# -- errors -----------------------------------------------------------------------------------

def test_unknown_sequence_and_unknown_jump(game):
    class Jumps(Dialog):
        def Seq(self):
            self.Jump("Nowhere")
    dialog = game.GetDialog(Jumps)
    with pytest.raises(RuntimeError, match="Sequence 'Missing' not found in dialog Jumps"):
        dialog.PlaySequence("Missing", game.main_character)
    errors = []

    def run():
        try:
            dialog.PlaySequence("Seq", game.main_character)
        except RuntimeError as e:
            errors.append(str(e))
    converse(game, [], run)
    assert errors == ["E' stata chiamata una DialogJump con nome 'Nowhere' che non esiste"]
    assert dialog.mainch is None and not hasattr(dialog, "Hero")
    with pytest.raises(JumpException):
        dialog.Jump("exit")


def test_icons_need_a_name_and_items_a_file(game):
    class Nameless(DialogIcon):
        pass

    class Fileless(DialogItem):
        pass
    with pytest.raises(RuntimeError, match="DialogIcon 'Nameless' does not have a 'name' defined"):
        Nameless(game, game.dialogchoice)
    with pytest.raises(RuntimeError, match="Item 'Fileless' does not have a 'file' defined"):
        Fileless(game, game.dialogchoice)


# -- the panel ----------------------------------------------------------------------------------

def _choose_in_background(game, *pairs):
    result = []
    t = stackless.tasklet(lambda: result.append(game.dialogchoice.DoDialogChoice(
        game.main_character, *pairs)))()
    stackless.schedule()
    return t, result


def test_icon_row_is_centred_at_the_bottom_and_names_the_hovered_icon(game, content):
    panel = game.dialogchoice           # mode 1, 100 x 100 cells, centred
    t, result = _choose_in_background(game, ("Hello", content.Icon_Hello),
                                      ("Bye", content.Icon_Bye), ("Ask", content.Icon_Ask))
    panel.Update(0.1)
    assert panel.active and panel.show and game.indialog
    boxes = [(c.GetBox().GetX(), c.GetBox().GetY()) for c in panel.choices]
    assert boxes == [(362, 668), (462, 668), (562, 668)]
    game.mouse.pos = (470, 700)
    stackless.schedule()
    assert game.mouse.text == "Bye" and panel.choices[1].GetSelected()
    game.mouse.pos = (10, 10)
    stackless.schedule()
    assert game.mouse.text is None and not panel.choices[1].GetSelected()
    game.mouse.pos, game.mouse.clicks = (570, 700), 1
    stackless.schedule()
    panel.Update(0.1)           # closes
    stackless.schedule()
    assert result == [2] and not t.alive and not panel.show and not game.indialog


@pytest.mark.parametrize("dialogscroll, ticks_to_open", [(False, 1), (True, 2)])
def test_text_panel_opens_at_once_or_slides(game, dialogscroll, ticks_to_open):
    game.options.values["dialogscroll"] = dialogscroll
    panel = text_panel(game, speed=400, space=20, scrheight=768)
    t, result = _choose_in_background(game, ("One", None), ("Two", None))
    frames = 0
    while not panel.active:
        panel.Update(0.1)
        frames += 1
        assert frames < 10
    assert frames == ticks_to_open
    # Two 20-pixel lines with a gap each: the panel rests that far above the bottom.
    assert panel.scrollsize == 80 and panel.posy == 768 - 80
    assert [c.GetBox().GetY() for c in panel.choices] == [708, 748]
    game.mouse.pos, game.mouse.clicks = (300, 750), 1
    stackless.schedule()
    while panel.show:
        panel.Update(0.1)
        stackless.schedule()
    assert result == [1] and panel.posy == 768


def test_a_tall_text_panel_scrolls_with_the_pointer_at_the_edges(game):
    panel = text_panel(game, scrheight=100, space=10, addnumber=True)
    t, result = _choose_in_background(game, *[("Line %d" % i, None) for i in range(6)])
    panel.Update(0.1)
    assert panel.scrolldiff == 180 - 100 and panel.posy == 0
    game.mouse.pos = (50, 99)
    stackless.schedule()
    panel.Update(0.05)
    stackless.schedule()
    assert panel.scrollpos == 80            # 1000 px/s, capped at the difference
    panel.Update(0.05)
    assert panel.posy == -80
    game.mouse.pos = (50, 0)
    stackless.schedule()
    panel.Update(0.05)
    assert panel.scrollpos == 30
    t.kill()


def test_characters_join_the_dialogs_they_name_and_a_later_one_of_a_class_wins(game, content):
    class Met(Dialog):
        def Seq(self):
            game.log.append(self.Doris.name)

    class Other(Dialog):
        pass

    class Doris(content.Doris):
        dialog = Met
        dialogs = [Other]
    first, second = Doris(game), Doris(game)
    first.name, second.name = "first", "second"
    for ch in (first, second):
        JoinDialogs(ch)
    met, other = game.GetDialog(Met), game.GetDialog(Other)
    assert [r() for r in met.characters] == [first, second] == [r() for r in other.characters]
    converse(game, [], lambda: met.PlaySequence("Seq", game.main_character))
    assert "second" in game.log and "first" not in game.log and not hasattr(met, "Doris")
    LeaveDialogs(first)
    assert [r() for r in met.characters] == [second]


def test_a_text_entry_is_checked_for_spelling_in_development(game):
    game.bootfromexe = False
    panel = text_panel(game)
    with pytest.raises(RuntimeError, match="spazio alla fine della frase"):
        panel.DoDialogChoice(game.main_character, ("Ciao ", None), ("Fine", None))


def test_icons_appear_with_their_animation_and_the_panel_waits_for_it(tmp_path, content):
    engine = content.PictureEngine(str(tmp_path))
    game = content.PlayGame(engine=engine, clock=ManualClock())
    game.main_character = content.Hero(game)
    panel = game.dialogchoice = DialogChoice(game, dict(game.dialog, anim="Puff", iconappear=0.1))
    t, result = _choose_in_background(game, ("Hello", content.Icon_Hello),
                                      ("Bye", content.Icon_Bye))
    icons = [c.icon.item2d for c in panel.choices]
    assert [p.name for p in icons] == ["Icon_Hello", "Icon_Bye"]
    assert len(panel.enteranims) == 2 and panel.anim.name == "Puff"
    # An icon is drawn once its timer has reached `iconappear` (0.15 s after two frames).
    panel.Update(0.05)
    panel.Update(0.1)
    assert not panel.active and [p.draws for p in icons] == [0, 0]
    panel.Update(0.2)
    assert panel.active and [p.draws for p in icons] == [1, 1]          # the puff is over
    stackless.schedule()
    game.mouse.pos, game.mouse.clicks = (540, 700), 1
    stackless.schedule()
    assert panel.close and [c.anim for c in panel.enteranims] == ["Off", "Off"]
    before = [p.draws for p in icons]
    panel.Update(0.05)
    panel.Update(0.1)
    assert [p.draws for p in icons] == [b + 2 for b in before]         # until iconappear
    panel.Update(0.2)
    assert [p.draws for p in icons] == [b + 2 for b in before]
    assert not panel.show and not panel.active
    stackless.schedule()
    assert result == [1] and not t.alive
