"""The main character on the real engine: walking along computed paths through active areas,
verbs on items (walk to the viewpoint, turn, run the handler), running on a double click, a new
click cancelling a walk, verbs over a character, and entry points with a 3D character.  The
character is the toolchain's humanoid; the pointer and the buttons are SDL events."""
from world_engine import run_world

SCENE = """
import math
from Scripts.Engine.character import Character
from Scripts.Engine.geometry import Vector2D


class Hero(Character):
    name = "Hero"
    filename = "Hero"


def Arrived(loc):
    loc.game.log.append(("doorway", loc.ch.name, [round(v, 2) for v in loc.ch.curpos]))


class Hall(Location):
    Areas = {"doorway": (Arrived, None)}


class Cabinet(Item):
    name = "Cabinet"
    editor_name = "cabinet"


class Key(Item):
    name = "Key"
    editor_name = "key"

    def OnExamine(self):
        ch = self.ch
        self.game.log.append(("examine", [round(v, 2) for v in ch.curpos], facing(ch),
                              ch.IsMoving()))


class Door(Item):
    name = "Door"
    editor_name = "door"


class Guard(Character):
    name = "Guard"
    filename = "Hero"

    def OnInit(self):
        self.SetPosition((0.2, 0.3))


def facing(ch):
    # Where the model faces on the ground plane, in world x and z (the engine's look-at
    # vector has its z mirrored).
    x, _, z = ch.cchar.GetCurrentLookAt()
    return [round(x, 3), round(-z, 3)]


def start(game, where=None):
    hero = Hero(game)
    game.SetMainCharacter(hero)
    game.LoadLocation(Hall, entrance=where)
    game.EnableInteraction()
    return hero


def screen_point(game, target, avoid=()):
    \"\"\"A pixel of the current view whose floor point is nearest to `target`, off every box.\"\"\"
    cloc = game.current_location.cloc
    best = None
    for y in range(0, 240, 4):
        for x in range(0, 320, 4):
            if any(b.Contains((x, y)) for b in avoid):
                continue
            p = cloc.ConvertMouseToCMap(x, y)
            d = (p[0] - target[0]) ** 2 + (p[1] - target[1]) ** 2
            if best is None or d < best[0]:
                best = (d, x, y)
    return best[1], best[2]


def boxes(game):
    return [i.GetBox() for i in game.GetActiveItems() if i.GetBox() is not None]


def walk_log(game, hero, frames):
    track = []
    for _ in range(frames):
        next_frame(game)
        if hero.curpos is not None:
            track.append([round(v, 3) for v in hero.curpos])
    return track
"""


def test_floor_click_walks_the_path_through_an_active_area(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = start(game)
    out["start"] = [[round(v, 3) for v in hero.curpos], game.current_location.GetView()]
    x, y = screen_point(game, (0.9, 0.1), boxes(game))
    click(game, x, y)
    out["moving"] = [hero.IsMoving(), hero.IsRunning(), len(hero.curpath) >= 1]
    until(game, lambda: hero.state == 1, "the walk")     # the first turn is done
    before = Vector2D(hero.curpos)
    next_frame(game, 10)
    step = Vector2D(hero.curpos) - before
    out["heading"] = [facing(hero), [round(v, 3) for v in step.Normalize()]]
    until(game, lambda: not hero.IsMoving(), "the end of the walk", 4000)
    next_frame(game, 4)
    out["end"] = [[round(v, 2) for v in hero.curpos], game.current_location.GetView(),
                  hero.state == 0]
    out["log"] = game.log

play(scenario)
""")
    assert out["start"] == [[0.3, 0.5], "left"]
    assert out["moving"] == [True, False, True]
    # It faces where it walks (map y runs along world z).
    (fx, fz), (sx, sy) = out["heading"]
    assert fx * sx + fz * sy > 0.98
    end = out["end"]
    assert abs(end[0][0] - 0.9) < 0.06 and abs(end[0][1] - 0.1) < 0.06
    assert end[1:] == ["right", True]           # the camera map chose the other view
    assert len(out["log"]) == 1 and out["log"][0][:2] == ["doorway", "Hero"]
    x, y = out["log"][0][2]
    assert x >= 0.74 and y <= 0.26               # on the area's edge when it ran


def test_verb_walks_to_the_viewpoint_turns_and_runs_the_handler(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = start(game)
    point(game, 158, 158)
    out["verb"] = game.mouse.CurVerb()
    click(game, 158, 158)
    until(game, lambda: game.log, "the handler", 4000)
    out["log"] = game.log
    until(game, game.IsInteractionEnabled, "the end of the action")
    # The same verb once more, standing at the viewpoint: no walk this time.
    pause_clicks(game)
    point(game, 158, 158)
    click(game, 158, 158)
    until(game, lambda: len(game.log) > 1, "the second handler", 400)
    out["again"] = game.log[1]

play(scenario)
""")
    assert out["verb"] == "Examine"
    name, pos, facing, moving = out["log"][0]
    assert name == "examine" and not moving
    assert abs(pos[0] - 0.45) < 0.02 and abs(pos[1] - 0.7) < 0.02
    # The key's view direction is the point (0, -1) of the map: from (0.45, 0.7) that is
    # world (-0.45, -1.7) on the ground plane (map y runs along world z).
    want = (-0.45 / 1.7585, -1.7 / 1.7585)
    assert facing[0] * want[0] + facing[1] * want[1] > 0.99
    assert out["again"][1] == pos


def test_double_click_runs_and_a_new_click_cancels_the_walk(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = start(game)
    x, y = screen_point(game, (0.3, 0.9), boxes(game))
    click(game, x, y, double=True)
    next_frame(game, 6)
    out["running"] = [hero.IsRunning(), hero.WasRunning()]
    until(game, lambda: not hero.IsMoving(), "the run", 4000)
    pause_clicks(game)
    x1, y1 = screen_point(game, (0.05, 0.1), boxes(game))
    x2, y2 = screen_point(game, (0.05, 0.9), boxes(game))
    click(game, x1, y1)
    walk_log(game, hero, 16)
    middle = list(hero.curpos)
    click(game, x2, y2)
    out["walking"] = [hero.IsRunning(), hero.WasRunning()]
    track = walk_log(game, hero, 3000)
    until(game, lambda: not hero.IsMoving(), "the second walk", 4000)
    out["cancel"] = [middle, [round(v, 2) for v in hero.curpos], min(p[1] for p in track)]

play(scenario)
""")
    assert out["running"] == [True, True]
    assert out["walking"] == [False, False]
    middle, end, least_y = out["cancel"]
    assert 0.3 < middle[1] < 0.88             # on its way up when the second click came
    assert abs(end[0] - 0.05) < 0.06 and abs(end[1] - 0.9) < 0.06
    assert least_y >= middle[1] - 0.05         # it turned back, never reaching y = 0.1


def test_verbs_over_a_character_and_actions_that_cannot_move(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = start(game)
    guard = game.current_location.GetItem(Guard)
    box = guard.GetBox()
    x, y = int((box.start[0] + box.end[0]) / 2), int((box.start[1] + box.end[1]) / 2)
    out["guard"] = [game.mouse.SelectedItem() is None, verb_cycle(game, x, y, 3)]
    hero.DisableMove()
    pause_clicks(game)
    point(game, 158, 158)
    click(game, 158, 158)
    until(game, lambda: game.log, "the handler", 400)
    out["still"] = game.log[0]
    out["refuse"] = error(hero.MoveTo, (0.5, 0.5)) or hero.MoveTo((0.5, 0.5))

play(scenario)
""")
    assert out["guard"][1] == ["Talk", "Examine", "Use", "Talk"]
    # Cannot move: the action counts as reached and runs where the character stands.
    assert out["still"][0] == "examine" and out["still"][1] == [0.3, 0.5]
    assert out["refuse"] is None


def test_entry_points_with_a_3d_character(world):
    out = run_world(world, SCENE + """
class Attic(Location):
    items = []


def scenario(game):
    hero = start(game, ((0.8, 0.3), (0.8, 0.9)))
    out["placed"] = [[round(v, 3) for v in hero.curpos], game.current_location.GetView(),
                     facing(hero), hero.location is game.current_location]
    out["outside"] = error(game.LoadLocation, Attic, ((0.5, 0.5), None))

play(scenario)
""")
    assert out["placed"][:2] == [[0.8, 0.3], "right"]
    assert out["placed"][2] == [0.0, 1.0]      # looking at (0.8, 0.9): along +z
    assert out["placed"][3] is True
    assert out["outside"] == ["RuntimeError",
                              "(0.5, 0.5) is outside the collision map (0, 0)"]


def test_camera_map_switches(world):
    out = run_world(world, SCENE + """
def scenario(game):
    hero = start(game)
    views = []
    game.DisableCameraMap()
    hero.SetPosition((0.8, 0.5))                 # the right half of the camera map
    views.append(game.current_location.GetView())
    game.EnableCameraMap()
    hero.SetPosition((0.81, 0.5))
    views.append(game.current_location.GetView())
    out["views"] = views

play(scenario)
""")
    assert out["views"] == ["left", "right"]


def test_development_mode_names_a_game_function_on_the_stack_once_and_never_the_framework(world):
    # Clicks on the floor and on an item in development mode, where every wait checks the
    # waiting tasklet's stack for functions a save could not store.
    out = run_world(world, SCENE + """
import io, sys
import Scripts.Engine


def scenario(game):
    hero = start(game)
    printed = io.StringIO()
    sys.stdout, stdout = printed, sys.stdout
    try:
        for target in ((0.6, 0.6), (0.4, 0.6)):
            x, y = screen_point(game, target, boxes(game))
            click(game, x, y)
            until(game, lambda: not hero.IsMoving(), "the end of the walk", 4000)
            pause_clicks(game)
        click(game, 158, 158)
        until(game, lambda: game.log, "the handler", 4000)
    finally:
        sys.stdout = stdout
    lines = printed.getvalue().splitlines()
    framework = os.path.dirname(Scripts.Engine.__file__)
    out["named"] = [l for l in lines if "of function type was found" in l]
    out["framework"] = [l for l in out["named"] if framework in l]

play(scenario, dev=True)
""")
    assert out["framework"] == []
    # The waits of this test's own helpers hold their condition: each is named once.
    assert len(out["named"]) == len(set(out["named"])), out["named"]
