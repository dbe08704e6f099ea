"""Game timers on the real engine across a save: one process starts three timers in the hall and
saves 2 s later; another loads the save.  The postman's timer (the first kind) fires right
after loading; the wax timer (restarting, in the hall) starts again with its full 15 s; the
plaster timer (restarting, only in the cellar) is dropped.  A save that names a timer the game
does not declare is refused."""
from layer_engine import run_layer

PRELUDE = """
from Scripts.Engine import game as framework
"""


def test_both_kinds_of_timer_survive_a_save(layer):
    saved = run_layer(layer, PRELUDE + """
def scenario(game):
    game.SetMainCharacter(Hero(game))
    game.LoadLocation(Hall)
    game.EnableInteraction()
    game.RunTimerPostino()
    game.RunTimerCera()
    game.RunTimerGesso()
    game.RunTimerCera()             # again: one timer, its delay from now
    out["started"] = game.Now()
    game.Sleep(2.0)
    out["running"] = sorted(game.running_timers)
    out["saved"] = game.Save("timers.sav", "Timer")
    game.ResetTimerGesso()
    out["after reset"] = sorted(n for n in game.running_timers if game.IsTimerRunning(n))
    game.running_timers["Bogus"] = game.ScheduleEvent(100, game.PostinoVaVia)
    out["bogus saved"] = game.Save("bogus.sav", "Bogus")
    del game.running_timers["Bogus"]
    game.Sleep(14.0)                # the wax timer of this run fires 15 s after its start
    out["log"] = game.log

play(scenario)
""")
    assert saved["running"] == ["Cera", "Gesso", "Postino"]
    assert saved["saved"] and saved["bogus saved"]
    assert saved["after reset"] == ["Cera", "Postino"]
    (what, when), = saved["log"]
    # (An event runs in the ticks after its delay: within 0.3 s of game time.)
    assert what == "cera" and 0 <= when - (saved["started"] + 15) <= 0.3

    loaded = run_layer(layer, PRELUDE + """
clock = Clock()
out["bogus"] = framework.Load("bogus.sav", LayerGame, engine=SteppedEngine(clock), clock=clock)
clock = Clock()
game = framework.Load("timers.sav", LayerGame, engine=SteppedEngine(clock), clock=clock)
start = game.timer.Read()
out["running"] = sorted(game.running_timers)
game.AfterLoad(None)

def watch():
    while game.timer.Read() < start + 25:
        stackless.schedule()
    game.run = False

stackless.tasklet(watch)()
game.main()
out["log"] = [[what, round(t - start, 2)] for what, t in game.log]
""")
    assert loaded["bogus"] is None
    assert loaded["running"] == ["Cera", "Postino"]
    postino, cera = loaded["log"]
    assert postino[0] == "postino" and postino[1] <= 0.3          # at once
    assert cera[0] == "cera" and 15.0 <= cera[1] <= 15.3           # the full delay again
