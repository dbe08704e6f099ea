"""3D items, particles and speakers on the real engine: the animation queue, background scripts
and their restarts, the neck lock kept as its target, placement errors, particle boxes and
calls an emitter lacks, speech that cannot be skipped at once, and the orthography check."""
import pytest

from Scripts.Engine.character import CheckOrthographicErrors, SmoothRotation
from world_engine import run_world

SCENE = """
import pickle
import stackless
from Scripts.Engine.character import Character, Item3D, RunRestart
from Scripts.Engine.particles import Particle, PARTICLE_SPRAY, PARTICLE_EXPLOSION


class Hall(Location):
    pass


class Crate(Item3D):
    name = "Crate"
    filename = "Crate"
    restarts = 0

    def OnInit(self):
        self.SetPosition((0.2, 0.8))

    def run(self):
        self.game.log.append(("run", self.restarts))
        self.game.WaitFrameEnd()
        if self.restarts < 2:
            self.restarts += 1
            raise RunRestart()


class Guard(Character):
    name = "Guard"
    filename = "Hero"

    def OnInit(self):
        self.SetPosition((0.2, 0.3))


class Fountain(Particle):
    name = "Fountain"
    type = PARTICLE_SPRAY
    filename = "Data/Fountain.psb"

    def OnInit(self):
        self.SetPosition(0, 20, 0)
        self.Start()


class Burst(Particle):
    name = "Burst"
    type = PARTICLE_EXPLOSION
    filename = "Data/Explosion.psb"


class Untyped(Particle):
    name = "Untyped"
    filename = "Data/Fountain.psb"
    autocreate = False
"""


def test_items_3d_particles_and_background_scripts(world):
    out = run_world(world, SCENE + """
import contextlib, io


def scenario(game):
    loc = game.LoadLocation(Hall)
    crate, guard = loc.GetItem(Crate), loc.GetItem(Guard)
    fountain, burst = loc.GetItem(Fountain), loc.GetItem(Burst)
    next_frame(game, 10)
    out["run"] = game.log[:]
    out["crate"] = [[round(v, 3) for v in crate.curpos], crate.cchar is not None,
                    crate.GetBox() is not None, crate.IsAnimationFinished()]
    # The queue: nothing starts before the next update.
    guard.PlayAnimationAsync("idle")
    out["queued"] = [guard.IsAnimationPending(), guard.curanim]
    next_frame(game, 2)
    out["started"] = [guard.IsAnimationPending(), guard.curanim]
    # A smooth start waits for the end of a cycle.
    ticks = []

    def smooth():
        start = game.engine.frames
        guard.PlayAnimationAsync("walk", smooth_begin=True)
        ticks.append(game.engine.frames - start)
    stackless.tasklet(smooth)()
    until(game, lambda: ticks, "the smooth start")
    out["smooth"] = [ticks[0] > 0, guard.curanim]
    # The neck lock is saved as its target.
    guard.NeckLock("locator_start")
    next_frame(game, 2)
    state = guard.__getstate__()
    out["neck"] = [state["locked_neck"], state["neck_tasklet"], guard.neck_tasklet.alive]
    guard.NeckUnlockNow()
    out["unlocked"] = [guard.locked_neck, guard.neck_tasklet]
    # A placement the engine refuses is logged and ignored.
    printed = io.StringIO()
    before = list(guard.curpos)
    with contextlib.redirect_stdout(printed):
        guard.SetPosition((3.0, 3.0))
    out["placement"] = [list(guard.curpos) == before,
                        any(l.startswith("ERROR in __CalcPosition of Guard")
                            for l in printed.getvalue().splitlines())]
    fountain.UpdateScreenRect()         # after its first updates (and on request)
    out["particles"] = [fountain.show, fountain.GetBox() is not None, burst.show]
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        burst.SetRotation(1, 2, 3)
        fountain.SetScale(1, 1, 1)
        untyped = loc.AddItem(Untyped)
    out["calls"] = printed.getvalue().splitlines()
    out["untyped"] = untyped.type
    fountain.Stop()
    out["stopped"] = fountain.show
    game.LoadLocation(Cellar)
    out["left"] = [crate.cchar, fountain.particle, crate.run_tasklet, guard.idle_tasklet]


class Stairs(Item):
    name = "Stairs"
    editor_name = "stairs"
    autocreate = False


class Cellar(Location):
    items = [Stairs]


Hall.items = [Crate, Guard, Fountain, Burst]
play(scenario)
""")
    assert out["run"] == [["run", 0], ["run", 1], ["run", 2]]     # restarted twice, then ended
    assert out["crate"][0] == [0.2, 0.8] and out["crate"][1:3] == [True, True]
    assert out["queued"] == [True, "stand"]
    assert out["started"] == [False, "idle"]
    assert out["smooth"] == [True, "walk"]
    assert out["neck"] == ["locator_start", None, True]
    assert out["unlocked"] == [None, None]
    assert out["placement"] == [True, True]
    assert out["particles"] == [True, True, False]          # stopped and hidden until Start
    assert out["calls"] == ["Invalid call function <SetRotation> for Burst object",
                            "Particle type for Untyped not defined. Default type: spray"]
    assert out["untyped"] == 1
    assert out["stopped"] is False
    assert out["left"] == [None, None, None, None]


def test_a_line_cannot_be_skipped_in_its_first_half_second(world):
    out = run_world(world, """
import stackless


def speak(game):
    start = game.clock.now
    game.main_character.Say("Aspetta.")
    game.log.append(round(game.clock.now - start, 2))


def scenario(game):
    game.SetMainCharacter(Narrator(game))
    game.options.values["speechspeed"] = 100       # only a click ends it
    t = stackless.tasklet(speak)(game)
    next_frame(game, 2)
    click(game, 20, 20)                            # within the first 0.5 s: cleared
    next_frame(game, 20)
    out["after_early_click"] = t.alive
    click(game, 20, 20)
    until(game, lambda: not t.alive, "the end of the line")
    out["seconds"] = game.log[0]

play(scenario)
""")
    assert out["after_early_click"] is True
    assert 1.0 <= out["seconds"] <= 1.6


@pytest.mark.parametrize("sentence, rule", [
    ("L`uomo.", "apice inverso"),
    ("L\x92uomo.", "apice inverso"),
    ("\x93Ciao\x94", "virgolette al contrario"),
    ("Allora...no.", "puntini di sospensione senza spazio"),
    ("Ciao ", "spazio alla fine della frase"),
    (" Ciao", "spazio all'inizio della frase"),
    ("", "stringa vuota"),
    ("Allora\x85", "carattere di puntini di sospensione sbagliato"),
    ("Dell' uomo.", "spazio dopo l'apostrofo"),
    # The same characters as Python text holds them (typed or pasted), not their C1 forms.
    ("L\u2019uomo.", "apice inverso"),
    ("\u201cCiao\u201d", "virgolette al contrario"),
    ("Allora\u2026", "carattere di puntini di sospensione sbagliato"),
    ("Allora... no.", None),
    ('Disse "Allora..."', None),
    ("Un po' di pane.", None),
    ("E' vero.", None),
    ("L'uomo.", None),
])
def test_orthography_rules(sentence, rule):
    if rule is None:
        CheckOrthographicErrors(sentence)
        return
    with pytest.raises(RuntimeError) as e:
        CheckOrthographicErrors(sentence)
    assert str(e.value) == ("WARNING: Errore ortografico '%s' nella seguente frase:\n%s"
                            % (rule, sentence))


@pytest.mark.parametrize("start, end, perfect, finished, first", [
    ((0, 1), (1, 0), False, False, -0.5),     # a quarter turn: steps of speed x dt
    ((0, 1), (0.05, 0.9987), False, True, None),   # under 0.1 rad: no turn
    ((0, 1), (0.05, 0.9987), True, False, -0.05),  # perfect: turned to the end at once
])
def test_smooth_rotation(start, end, perfect, finished, first):
    r = SmoothRotation(start, end, 5.0, perfect)
    assert r.IsFinished() is finished
    if first is not None:
        assert r.Update(0.1) == pytest.approx(first, abs=2e-3)


def test_a_character_speaks_in_the_background_from_its_own_script(world):
    out = run_world(world, SCENE + """
import stackless


class Talker(Guard):
    def run(self):
        start = self.game.clock.now
        self.Say("Ciao a tutti.")
        self.game.log.append(("own script", round(self.game.clock.now - start, 2)))


def scenario(game):
    game.SetMainCharacter(Narrator(game))
    dubs = []
    write = game.WriteTextDub
    game.WriteTextDub = lambda *a, **k: (dubs.append(k.get("bkg")), write(*a, **k))[1]
    loc = game.LoadLocation(Hall)
    talker = loc.GetItem(Talker)
    next_frame(game, 14)
    click(game, 20, 20)                  # no click skipping in the background
    until(game, lambda: game.log, "the line", 600)

    def other():
        start = game.clock.now
        talker.Say("Ciao a tutti.")
        game.log.append(("other tasklet", round(game.clock.now - start, 2)))
    stackless.tasklet(other)()
    next_frame(game, 14)                 # past the first half second
    click(game, 20, 20)                  # in the foreground a click ends the line
    until(game, lambda: len(game.log) > 1, "the second line", 600)
    out["log"] = game.log
    out["bkg"] = dubs

Hall.items = [Talker]
play(scenario)
""")
    (who1, seconds1), (who2, seconds2) = out["log"]
    assert who1 == "own script" and 1.3 <= seconds1 <= 1.6     # 1 s + 13 x 0.042 s
    assert who2 == "other tasklet" and seconds2 < 1.0
    assert out["bkg"] == [True, False]
