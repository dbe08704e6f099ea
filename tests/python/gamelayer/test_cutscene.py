"""Cut-scenes on the real engine with 3D characters: a part that walks the hero, sends the guard
off in a parallel scheduled event and fades the screen, played to its end and skipped (Escape,
through SDL's event queue) half way.  Both leave every actor in the same place, facing and pose;
the skip leaves nothing running (no walk, no scheduled event, no half-drawn fade), and the main
character is set aside for the scene and given back."""
from layer_engine import run_layer

SCENE = """
from Scripts.Engine.cutscene import CutScene, End, SceneDispatcher
from testkit.sdl_events import SDLK_ESCAPE

HERO_END, GUARD_END = (0.7, 0.6), (0.85, 0.15)


class Yard(Location):
    filename = "Locs/Hall.loc"
    items = [Guard]


def GuardWalk(game):
    guard = game.current_location.GetItem(Guard)
    guard.MoveTo(GUARD_END)
    guard.LookAtNow((0.5, 0.15))
    game.log.append(("guard done", game.Now()))


def Walks(game):
    hero = game.hero
    guard = game.current_location.GetItem(Guard)
    guard_walk = game.ScheduleEvent(0.0, lambda: GuardWalk(game))
    game.FadeOut(None, 0.4)
    game.BlackScreen()
    game.FadeIn(None, 0.4)
    hero.MoveTo(HERO_END)
    hero.LookAtNow((0.7, 0.9))
    guard_walk.Wait()
    game.log.append(("part ended", game.Now()))


def Kitchen(game):
    guard = game.current_location.GetItem(Guard)
    with CutScene(game) as scene:
        game.log.append(("main during the scene", game.main_character is None))
        scene.Part(Walks, End(game.hero, HERO_END, (0.7, 0.9)),
                   End(guard, GUARD_END, (0.5, 0.15)))
    game.log.append(("skipped", scene.skipped))


RunFMV = SceneDispatcher({"01": Kitchen})


def facing(ch):
    x, _, z = ch.cchar.GetCurrentLookAt()
    return [round(x, 2), round(-z, 2)]


def actor(ch):
    return {"pos": [round(v, 3) for v in ch.curpos],
            "real": [round(v, 2) for v in ch.GetRealPosition()],
            # The pose: the animation it is in, or the one its next frame starts.
            "facing": facing(ch), "anim": ch.nextanimation or ch.curanim, "state": ch.state,
            "moving": ch.IsMoving()}


def run(skip_after):
    def scenario(game):
        game.hero = Hero(game)
        game.SetMainCharacter(game.hero)
        game.LoadLocation(Yard)
        game.EnableInteraction()
        if skip_after is not None:
            game.engine.at(game.engine.frames + skip_after, lambda: push_key(SDLK_ESCAPE))
        RunFMV(game, "01")
        guard = game.current_location.GetItem(Guard)
        now = {"hero": actor(game.hero), "guard": actor(guard)}
        game.Sleep(3.0)         # anything left running would go on meanwhile
        out[str(skip_after)] = {
            "now": now, "hero": actor(game.hero), "guard": actor(guard), "log": game.log,
            "main": game.main_character is game.hero,
            "interaction": game.IsInteractionEnabled(),
            "fade": type(game.fade).__name__ if game.fade is not None else None,
            "skipping": game.skipping_tasklet is not None}
        try:
            RunFMV(game, "02")
        except RuntimeError as e:
            out["unknown plate"] = str(e)
    play(scenario)


run(None)
run(4)          # 0.2 s in: the screen half faded out, the guard on its way
run(12)         # 0.6 s in: the screen half faded in
run(30)         # 1.5 s in: the guard and the hero both on their way
"""


def test_a_skipped_part_leaves_the_actors_where_the_whole_part_does(layer):
    out = run_layer(layer, SCENE)
    whole = out["None"]
    assert whole["log"][0] == ["main during the scene", True]
    assert whole["log"][-1] == ["skipped", [False]]
    assert "part ended" in [entry[0] for entry in whole["log"]]
    assert "guard done" in [entry[0] for entry in whole["log"]]
    assert whole["hero"]["pos"] == [0.7, 0.6] and whole["guard"]["pos"] == [0.85, 0.15]
    assert whole["fade"] is None
    # A fade cut short while closing leaves the screen black; while opening, open.
    for frame, fade in (("4", "BlackScreen"), ("12", None), ("30", None)):
        skipped = out[frame]
        assert skipped["log"][-1] == ["skipped", [True]], frame
        # The part's scheduled event was killed with it.
        assert "part ended" not in [entry[0] for entry in skipped["log"]]
        assert "guard done" not in [entry[0] for entry in skipped["log"]]
        assert skipped["fade"] == fade, frame
        # Right after the part, and 3 s later: nothing walks on.
        for name, a, b in [(n, whole["now"][n], skipped["now"][n]) for n in ("hero", "guard")] \
                + [(n, whole[n], skipped[n]) for n in ("hero", "guard")]:
            assert a["pos"] == b["pos"], (frame, name, a, b)
            assert all(abs(p - q) <= 0.01 for p, q in zip(a["real"], b["real"])), (frame, name)
            assert all(abs(p - q) <= 0.02 for p, q in zip(a["facing"], b["facing"])), \
                (frame, name, a, b)
            assert (a["anim"], a["state"], a["moving"]) == (b["anim"], b["state"], False), \
                (frame, name, a, b)
    for run in out.values():
        if isinstance(run, dict):
            assert run["main"] and run["interaction"] and not run["skipping"]
    assert out["unknown plate"] == "No cut-scene for plate '02' (the scenes are for 01)"
