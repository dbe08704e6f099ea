"""Credits: a card's lines and headings, its opacity over its 6 s, a card on the real engine timed
on the stepped clock (its pixels at each age, centred at x 800 around y 384), the whole sequence
skipped with Escape (black screen, saving allowed again), and the menu's rolling credits (30
pixels a second, the next line joining 30 pixels below, lines leaving at y 10)."""
import pytest

from Scripts.Engine.credits import CardAlpha, CardLines

from layer_engine import run_layer


@pytest.mark.parametrize("text, lines", [
    ("REGIA*Mario Rossi**MUSICA*Anna Bianchi",
     [("REGIA", True), ("Mario Rossi", False), ("", False), ("MUSICA", True),
      ("Anna Bianchi", False)]),
    ("FINE", [("FINE", True)]),
    ("*Dopo", [("", False), ("Dopo", True)]),
    ("A*B*C", [("A", True), ("B", False), ("C", False)]),
])
def test_card_lines_and_headings(text, lines):
    assert CardLines(text) == lines


@pytest.mark.parametrize("t, alpha", [
    (0.0, 0), (1.0, 150), (1.7, 255), (3.9, 255), (4.0, 255), (4.5, 180), (5.0, 105),
    (5.6, 15), (5.8, 0), (5.99, 0), (6.0, None), (9.0, None)])
def test_card_opacity_over_its_life(t, alpha):
    assert CardAlpha(t) == alpha


SCENE = """
from Scripts.Engine.credits import CreditCard, RollingCredits
from testkit.sdl_events import SDLK_ESCAPE

HEADING_Y = 384 - 30 * 2        # the first of five lines


def scenario(game):
    game.SetMainCharacter(Hero(game))
    loc = game.LoadLocation(Start, entrance=((0.5, 0.5), None))
    loc.SetView("card1")
    game.fade = None
    loc.card = CreditCard(game, Start.cards[0][1], "PARLATO")
    seen = {}
    targets = [1.0, 2.5, 4.5, 5.8]
    while loc.card.Age() < 6.2:
        if targets and loc.card.drawn is not None and loc.card.drawn[0] >= targets[0] - 1e-6:
            # The frame last presented is the one the card drew last.
            image = grab()
            age, alpha = loc.card.drawn
            seen[str(targets.pop(0))] = {
                "age": age, "alpha": alpha,
                "heading": brightest(image, (700, HEADING_Y - 8, 900, HEADING_Y + 8)),
                "columns": bright_columns(image, (600, HEADING_Y - 8, 1000, HEADING_Y + 8)),
                "rows": [brightest(image, (700, y - 8, 900, y + 8))
                         for y in (HEADING_Y + 30, HEADING_Y + 60, HEADING_Y + 90)]}
        game.WaitFrameEnd()
    out["card"] = seen
    out["done"] = [loc.card.IsDone(), loc.card.alpha]
    loc.card = None

    # The whole sequence, skipped in the second card.
    game.engine.at(game.engine.frames + int(8.5 / STEP), lambda: push_key(SDLK_ESCAPE))
    during = []
    game.ScheduleEvent(1.0, lambda: during.append(game.cansave))
    out["skipped"] = loc.PlayCredits()
    out["after"] = [game.cansave, type(game.fade).__name__, loc.card is None,
                    game.skipping_tasklet is None, loc.GetView(), during]

    roll = RollingCredits(game, [("Uno", (255, 255, 0)), ("Due", (255, 255, 255)),
                                 ("Tre", (255, 255, 255))])
    steps = []
    for n in range(60 * 30):
        if n % 30 == 0:
            steps.append([[text, round(y, 1)] for text, y in roll.Positions()])
        if roll.IsFinished():
            break
        roll.Update(1.0 / 30)
    out["roll"] = steps
    out["roll frames"] = n

play(scenario)
"""


def _blend(alpha, colour, background=40):
    return [round((c * alpha + background * (255 - alpha)) / 255.0) for c in colour]


def test_a_card_on_the_screen_the_sequence_skipped_and_the_roll(layer):
    out = run_layer(layer, SCENE)
    card = out["card"]
    # At each age (within a tick of the target): the alpha of the card's curve, and its heading
    # in yellow at that alpha.
    assert sorted(card) == ["1.0", "2.5", "4.5", "5.8"]
    for target, c in card.items():
        assert float(target) <= c["age"] + 1e-6 < float(target) + 0.15, (target, c)
        assert c["alpha"] == CardAlpha(c["age"])
    assert [card[t]["alpha"] > 0 for t in ("1.0", "2.5", "4.5", "5.8")] == [True] * 3 + [False]
    assert card["2.5"]["alpha"] == 255
    for age, c in card.items():
        expected = _blend(c["alpha"], (255, 255, 0))
        # (The back buffer keeps 5 bits of red and blue: within 8 of the exact colour.)
        assert all(abs(a - b) <= 9 for a, b in zip(c["heading"], expected)), (age, c)
        if c["alpha"]:
            first, last = c["columns"]
            assert abs((first + last) / 2.0 - 800) <= 3, (age, c["columns"])
    full = card["2.5"]
    # A white name, an empty line (the background), a yellow heading after it.
    assert all(abs(a - 255) <= 9 for a in full["rows"][0])
    assert all(abs(a - 40) <= 9 for a in full["rows"][1])
    assert full["rows"][2][2] < 60 and full["rows"][2][0] > 230
    assert out["done"] == [True, None]

    skipped, cansave, fade, card_gone, not_skipping, view, during = \
        [out["skipped"]] + out["after"]
    assert skipped and cansave and card_gone and not_skipping
    assert fade == "BlackScreen" and view == "card2" and during == [False]

    steps = out["roll"]
    assert steps[0] == [["Uno", 738.0]]
    # "Due" joined 30 px below "Uno" when that reached 738, "Tre" below "Due" likewise.
    assert steps[1] == [["Uno", 708.0], ["Due", 738.0], ["Tre", 768.0]]
    assert steps[2] == [["Uno", 678.0], ["Due", 708.0], ["Tre", 738.0]]
    assert steps[24] == [["Uno", 18.0], ["Due", 48.0], ["Tre", 78.0]]
    assert steps[25] == [["Due", 18.0], ["Tre", 48.0]]      # "Uno" went at y 10
    # The last line leaves 30 px after the one before it: then the roll is over.
    assert steps[-1] == [["Tre", 18.0]] and out["roll frames"] == 788
