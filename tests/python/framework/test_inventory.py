"""The inventory: adding and removing with the objects' own rules, the got-object display, the
strip opening and closing with the pointer, its rows, the locked strip, hover, taking and
combining objects."""
import pytest

import stackless
from Scripts.Engine.inventory import Inventory, InventoryItem

from framework_support import ManualClock


@pytest.fixture
def game(play_game):
    play_game.EnableInteraction()
    return play_game


def inventory(game, **params):
    base = dict(game.inventory_parameters)
    base.update(params)
    inv = Inventory(game, base)
    game.main_character.inventory = inv
    return inv


def settle(inv, ticks=25):
    """Lets the got-object display end."""
    for _ in range(ticks):
        stackless.schedule()
    assert inv.gotobject is None


def objects(content, n):
    classes = []
    for i in range(n):
        classes.append(type("Thing%d" % i, (InventoryItem,), {"name": "thing %d" % i,
                                                             "__module__": content.MODULE}))
    return classes


def test_a_second_object_of_a_class_with_on_add_keeps_one_icon(game, content):
    inv = inventory(game)
    inv.Add(content.Rope, game.main_character)
    inv.Add(content.Rope, game.main_character)
    inv.Add(content.Key, None)
    inv.Add(content.Key, None)
    assert [type(i).__name__ for i in inv.items] == ["Rope", "Key", "Key"]
    assert inv.items[0].length == 3
    assert game.log == ["Rope.OnAdd ch=Hero", "Rope.OnAdd ch=Hero"]
    assert "ch" not in inv.items[0].__dict__
    assert inv.GetObject(content.Key) is inv.items[1] and inv.GetSize() == 3


def test_removing_obeys_on_remove_and_refuses_what_is_not_held(game, content):
    inv = inventory(game)
    inv.AddAll([content.Cake, content.Key])
    inv.Remove(content.Cake)
    assert [type(i).__name__ for i in inv.items] == ["Cake", "Key"]
    assert game.log == ["Cake.OnRemove"]
    inv.Remove(content.Key)
    assert [type(i).__name__ for i in inv.items] == ["Cake"]
    with pytest.raises(RuntimeError, match="Cannot remove Key from the inventory"):
        inv.Remove(content.Key)
    inv.Reset()
    assert inv.GetSize() == 0


def test_an_item_needs_a_name(game):
    class Nameless(InventoryItem):
        pass
    with pytest.raises(RuntimeError, match="Item 'Nameless' does not have a 'name' defined"):
        Nameless(game, inventory(game))


@pytest.mark.parametrize("locked, bottom, box", [
    (False, False, (462, 0)),        # centred: the top edge...
    (True, False, (462, 668)),       # ...unless a locked strip is there
    (False, True, (462, 0)),
])
def test_the_got_object_display_suspends_the_strip_for_its_delay(game, content, locked, bottom,
                                                                  box):
    game.options.values.update(inventorylock=locked, inventorypos=0 if bottom else 1)
    inv = inventory(game, gotdelay=1)
    inv.Add(content.Key, None)
    got = inv.gotobject
    assert (got.GetBox().GetX(), got.GetBox().GetY()) == box
    inv.Add(content.Rope, None)             # a new object restarts the display
    assert inv.gotobject is not got and type(inv.gotobject).__name__ == "Rope"
    game.mouse.pos = (500, 0 if not bottom else 767)
    inv.UpdateInteraction()
    inv.Update(0.1)
    assert inv.show == locked and not inv.canselect
    for _ in range(10):             # its timer starts in the first tick, then waits 10
        stackless.schedule()
    assert inv.gotobject is not None
    stackless.schedule()
    assert inv.gotobject is None


def test_23_objects_in_rows_of_10_each_centred_and_the_strip_closes_below_three_rows(
        game, content):
    inv = inventory(game, maxicons=10, multiline=True, center=True, bkgsize=92)
    inv.AddAll(objects(content, 23))
    settle(inv)
    game.mouse.pos = (500, 0)
    inv.UpdateInteraction()
    assert inv.show and game.ininventory
    inv.Update(0.1)
    rows = {}
    for item in inv.items:
        box = item.GetBox()
        rows.setdefault(box.GetY(), []).append(box.GetX())
    assert sorted(rows) == [0, 100, 200] and inv.nlines == 3
    assert [len(rows[y]) for y in (0, 100, 200)] == [10, 10, 3]
    assert rows[0][0] == 12 and rows[100][0] == 12 and rows[200] == [362, 462, 562]
    assert inv.canselect and len(inv.GetItems()) == 23
    game.mouse.pos = (500, 276)             # 3 x 92: still open
    inv.UpdateInteraction()
    assert inv.show
    game.mouse.pos = (500, 277)
    inv.UpdateInteraction()
    assert not inv.show and inv.exit and not game.ininventory
    inv.Update(0.1)
    assert not inv.draw and inv.posy == -92 and inv.GetItems() == []


def test_a_single_row_strip_scrolls_and_stops_at_its_ends(game, content):
    inv = inventory(game, multiline=False, maxicons=4, center=False)
    inv.AddAll(objects(content, 6))
    settle(inv)
    inv.ScrollLeft()
    assert inv.firstpos == 0
    for _ in range(5):
        inv.ScrollRight()
    assert inv.firstpos == 2
    assert all(i.GetBox().GetY() == 768 + 100 for i in inv.items)
    game.mouse.pos = (10, 0)
    inv.UpdateInteraction()
    inv.Update(0.1)
    assert [type(i).__name__ for i in inv.GetItems()] == ["Thing2", "Thing3", "Thing4", "Thing5"]
    assert inv.items[2].GetBox().GetX() == 0
    inv.Remove(type(inv.items[5]))
    assert inv.firstpos == 1        # no gap at the right end


def test_a_locked_strip_ignores_the_edge_and_stays_selectable(game, content):
    game.options.values.update(inventorylock=True, inventorypos=1)
    inv = inventory(game, fontplace=1, space=30)
    assert inv.show and inv.draw
    inv.AddAll([content.Key, content.Rope])
    settle(inv)
    inv.Update(0.1)
    assert inv.posy == 0 and inv.canselect
    game.mouse.pos = (500, 600)             # far from the strip
    inv.UpdateInteraction()
    inv.Update(0.1)
    assert inv.show and inv.canselect
    game.mouse.pos = (500, 0)
    inv.UpdateInteraction()
    assert inv.show and not game.ininventory
    # Hover: the icon under the pointer is selected, the text goes under it.
    x = inv.items[1].GetBox().GetX()
    game.mouse.pos = (x + 5, 5)
    inv.Update(0.1)
    assert inv.selected is inv.items[1] and inv.items[1].GetSelected()
    assert inv.GetTextPosition() == (x + 50, 100 + 30)
    game.mouse.pos = (5, 500)
    inv.Update(0.1)
    assert inv.selected is None and not inv.items[1].GetSelected()
    assert inv.GetTextPosition() == (0, 0)


def test_changing_the_strip_position_takes_it_off_screen(game, content):
    game.options.values.update(inventorylock=False, inventorypos=1)
    inv = inventory(game)
    inv.Add(content.Key)
    settle(inv)
    game.mouse.pos = (500, 0)
    inv.UpdateInteraction()
    inv.Update(0.1)
    assert inv.posy == 0 and inv.draw
    game.options.values["inventorypos"] = 0
    inv.Update(0.1)
    assert not inv.draw and not inv.show and inv.posy == 768


def test_the_strip_leaves_while_interaction_is_off_and_slides_with_the_option(game, content):
    game.options.values.update(inventoryscroll=True, inventorypos=0)
    inv = inventory(game, speed=460)
    inv.Add(content.Key)
    settle(inv)
    game.mouse.pos = (500, 767)
    inv.UpdateInteraction()
    inv.Update(0.1)
    assert inv.posy == 768 - 46 and not inv.canselect
    inv.Update(0.1)
    assert inv.posy == 768 - 92 and inv.canselect
    game.DisableInteraction()
    inv.Update(0.1)
    assert not inv.show and not inv.canselect and inv.posy == 768 - 46
    inv.Update(0.1)
    assert not inv.draw and inv.posy == 768


def test_take_then_combine_two_objects(game, content):
    inv = inventory(game)
    inv.AddAll([content.Rope, content.Hook, content.Key])
    settle(inv)
    rope, hook, key = inv.items
    game.log.clear()
    game.ininventory = True
    hook.OnTake()
    assert game.mouse.GetCombineItem() is hook
    rope.ch = game.main_character
    rope.OnCombine()
    assert game.log == ["joined hook and rope"]
    assert [type(i).__name__ for i in inv.items] == ["Key", "Grapple"]
    assert game.mouse.GetCombineItem() is None and not game.ininventory
    # No rule for these two: the character refuses.
    key.OnTake()
    inv.items[1].OnCombine()
    assert game.log[-1] == "Hero refuses"


def test_icons_appear_with_their_animation_and_hover_plays_mouse_over(tmp_path, content):
    engine = content.PictureEngine(str(tmp_path))
    game = content.PlayGame(engine=engine, clock=ManualClock())
    game.main_character = content.Hero(game)
    game.EnableInteraction()
    inv = inventory(game, anim="Puff", iconappear=0.1)
    inv.AddAll([content.Key, content.Rope])
    settle(inv)
    key, rope = inv.items
    assert key.item2d.name == "Key" and inv.anim.name == "Puff"
    game.mouse.pos = (500, 0)
    inv.UpdateInteraction()
    assert len(inv.enteranims) == 2
    inv.Update(0.05)
    inv.Update(0.1)
    assert not inv.canselect and key.item2d.draws == 0      # its timer is below 0.1 still
    inv.Update(0.2)
    assert inv.canselect and key.item2d.draws == 1
    box = rope.GetBox()
    game.mouse.pos = (box.GetX() + 5, box.GetY() + 5)
    inv.Update(0.05)
    assert inv.selected is rope and rope.curanim == "MouseOver"
    rope.OnTake()
    assert game.mouse.GetCombineItem() is rope and "clone Rope" in engine.log
    game.mouse.pos = (500, 400)
    inv.UpdateInteraction()
    assert [c.anim for c in inv.enteranims] == ["Off", "Off"] and not inv.show
    inv.Update(0.05)
    assert inv.draw                          # leaves once the first icon's puff is over
    inv.Update(0.3)                          # the puff ends in this frame...
    inv.Update(0.05)                         # ...and the strip is gone in the next
    assert not inv.draw and inv.posy == -92 and rope.curanim is None


class StripPart(object):
    """A background or arrow object: its box, animations and draws recorded."""

    def __init__(self, game, inventory):
        self.box = None
        self.anims = []
        self.draws = 0

    def PlayAnimation(self, name):
        self.anims.append(name)

    def SetBox(self, box):
        self.box = box

    def GetBox(self):
        return self.box

    def Update(self, dt):
        self.draws += 1


class LeftArrow(StripPart):
    pass


class RightArrow(StripPart):
    pass


def test_background_and_arrows_frame_a_single_row_strip(game, content):
    with pytest.raises(RuntimeError, match="both arrows or neither"):
        inventory(game, leftarrow=LeftArrow)
    inv = inventory(game, multiline=False, maxicons=0, center=False, bkgsize=92,
                    bkgobject=StripPart, leftarrow=LeftArrow, rightarrow=RightArrow)
    assert inv.maxicons == 1024 // 100 - 2          # the arrows take a cell each
    inv.AddAll(objects(content, 10))
    settle(inv)
    game.mouse.pos = (500, 0)
    inv.UpdateInteraction()
    inv.Update(0.1)
    left, right = inv.arrows
    bkg = inv.bkg
    box = bkg.GetBox()
    assert (box.GetX(), box.GetY(), box.end[0], box.end[1]) == (0, inv.posy, 1024, inv.posy + 92)
    assert bkg.draws == left.draws == right.draws == 1
    assert left.anims[-1] == "Off" and right.anims[-1] == "On"      # two icons hidden right
    assert (left.GetBox().GetX(), right.GetBox().GetX()) == (0, 900)
    assert [i.GetBox().GetX() for i in inv.items[:8]] == [100 * (n + 1) for n in range(8)]
    # The arrows lead the hover list but are never hovered themselves.
    assert inv.GetItems()[:2] == [left, right] and len(inv.GetItems()) == 2 + 8
    game.mouse.pos = (5, 5)
    inv.Update(0.1)
    assert inv.selected is None
    inv.ScrollRight()
    inv.ScrollRight()
    inv.Update(0.1)
    assert left.anims[-1] == "On" and right.anims[-1] == "Off"
    assert inv.items[2].GetBox().GetX() == 100
