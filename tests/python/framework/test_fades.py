"""Screen fades on the real engine: values, their end, and what reaches the screen."""
import pytest

from Scripts.Engine import fades


def _pixel(engine):
    thumb = engine.GetThumb()           # B, G, R of (0, 0) after the last frame
    return thumb[2], thumb[1], thumb[0]


@pytest.mark.parametrize("seconds, steps, values", [
    (1.0, [0.5, 0.5], [127.5, 255.0]),          # lands exactly on its end: finished then
    (1.0, [0.4, 0.4, 0.4], [102.0, 204.0, 255.0]),  # passes its end: clamped to it
    (0.0, [0.1], [255.0]),                       # no time: at the end at once
])
def test_a_solid_fade_moves_and_finishes_on_its_end(engine_window, seconds, steps, values):
    fade = fades.FadeOutScreen(seconds, (0, 0, 0), 4, engine_window)
    seen = []
    for dt in steps:
        assert not fade.IsFinished() or seconds == 0.0
        fade.Update(dt)
        seen.append(fade.cur)
    assert seen == pytest.approx(values)
    assert fade.IsFinished()


def test_solid_fade_reaches_the_screen(engine_window):
    engine_window.Update()              # empties what earlier tests queued
    engine_window.SetClearColor(200, 100, 50)
    fade = fades.FadeOutScreen(1.0, (0, 0, 0), 4, engine_window)
    fade.Update(0.5)                    # half-way: alpha 127 of black over the clear colour
    engine_window.Update()
    r, g, b = _pixel(engine_window)
    assert abs(r - 100) <= 3 and abs(g - 50) <= 3 and abs(b - 25) <= 3
    fade.Update(0.5)
    engine_window.Update()
    assert _pixel(engine_window) == (0, 0, 0)


def test_black_screen_draws_until_killed(engine_window):
    engine_window.Update()
    engine_window.SetClearColor(255, 255, 255)
    black = fades.BlackScreen(1, engine=engine_window)
    black.Update(0.1)
    engine_window.Update()
    assert _pixel(engine_window) == (0, 0, 0)
    black.Kill()
    assert black.IsFinished()
    black.Update(0.1)
    engine_window.Update()
    assert _pixel(engine_window) == (255, 255, 255)


def _run_fade(game, engine, call, seen=None):
    """Runs `call(game)` in a tasklet, a frame of 0.1 s per tick, as the frame loop would;
    returns what the tasklet raised (or None).  `seen` gets the pixel of each frame drawn with
    the fade."""
    import stackless
    raised = []

    def script():
        try:
            call(game)
        except Exception as e:          # noqa: BLE001  (the test looks at it)
            raised.append(e)
    t = stackless.tasklet(script)()
    for _ in range(50):
        if not t.alive:
            break
        stackless.schedule()
        fading = game.fade is not None
        if fading:
            game.fade.Update(0.1)
        engine.Update()
        if fading and seen is not None:
            seen.append(_pixel(engine))
    assert not t.alive
    return raised[0] if raised else None


def test_a_game_without_a_fade_file_fades_solid_and_says_what_a_mask_needs(engine_window):
    from testkit.quiet_game import QuietGame
    game = QuietGame(engine=engine_window, bootfromexe=True)
    assert game.fadefile is None
    engine_window.Update()
    engine_window.SetClearColor(255, 255, 255)
    seen = []
    assert _run_fade(game, engine_window, lambda g: g.FadeOut(None, 0.3), seen) is None
    assert seen[0] != (0, 0, 0) and seen[-1] == (0, 0, 0)  # the solid fade covered the screen
    error = _run_fade(game, engine_window, lambda g: g.FadeIn("Circle", 0.3))
    assert isinstance(error, RuntimeError)
    assert str(error) == ("'fadefile' not specified in 'QuietGame', cannot fade with the mask "
                          "'Circle' (set fadefile to the fade archive that holds it, or fade "
                          "with the mask None)")
