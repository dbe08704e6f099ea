"""The music manager inside the game's frame loop: cross-fades step once per logic tick on the
game clock, and event handlers run in music-manager tasklets that go on while a game's
context is pushed aside."""
import os
import sys

import pytest

import stackless

from Scripts.Engine.bMuse import FX_CROSSFADE, Tasklet, bMuse

from music_support import SpySound

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "framework"))
from framework_support import KeyEngine, ManualClock, QuietGame  # noqa: E402


TICK = 0.1000001


def make_game(tmp_path, music, frames, hook=None, name="Game"):
    """A game on an engine stand-in whose every frame moves the clock by a hair more than one
    tick, so that from the second frame on every frame runs exactly one logic tick; the loop
    ends after `frames` frames.  `hook(game)` runs at the end of every frame."""
    clock = ManualClock()
    state = {}

    def frame(engine, args):
        game = state["game"]
        if hook is not None:
            hook(game)
        if len(engine.updates) >= frames:
            game.run = False
    engine = KeyEngine(str(tmp_path), clock=clock, step=TICK, frame_hook=frame)
    game = type(name, (QuietGame,), {})(music, engine=engine, clock=clock)
    state["game"] = game
    return game


def test_a_cross_fade_moves_both_volumes_over_the_requested_time(muse, tmp_path):
    muse.maxvolume = 1.0
    muse.PlayMusic("BKG", "tone")
    old = muse.music_channels["BKG"]
    old.SetVolume(45)
    seen = []
    done = []

    def fade():
        muse.PlayMusic("BKG", "other", FX_CROSSFADE, 9, 7)
        done.append(game.timer.Read())

    def hook(game):
        new = muse.music_channels["BKG"]
        seen.append((round(game.timer.Read(), 3), old.GetVolume(),
                     new.GetVolume() if new is not old else None))
    game = make_game(tmp_path, muse, frames=14, hook=hook)
    stackless.tasklet(fade)()
    game.main()
    new = muse.music_channels["BKG"]
    assert new is not old and new.IsPlaying()
    # One step per tick: 45 -> 0 by 9 takes 5 ticks, 0 -> 63 by 7 takes 9.
    volumes = [(v_old, v_new) for _, v_old, v_new in seen]
    assert volumes[:9] == [(max(45 - 9 * n, 0), min(7 * n, 63)) for n in range(1, 10)]
    # The fade started in the loop's first tick (game time 0) and ended 9 ticks later.
    assert round(done[0], 3) == 0.9
    # Afterwards the new track carries on at the channel's volume; the old one has stopped.
    assert [v for _, _, v in seen[9:]] == [45] * 5
    assert not old.IsPlaying()
    assert new.IsLooping()


def test_a_cross_fade_without_progress_is_refused(muse):
    muse.PlayMusic("BKG", "tone")
    old = muse.music_channels["BKG"]
    with pytest.raises(ValueError):
        muse.PlayMusic("BKG", "other", FX_CROSSFADE, 0, 1)
    assert muse.music_channels["BKG"] is old and old.IsPlaying()


def test_a_cross_fade_may_start_from_the_new_volume(muse):
    muse.maxvolume = 0.5
    log = []
    muse.bsound = SpySound(muse.bsound, log)
    muse.PlayMusic("BKG", "tone")

    def fade():
        muse.PlayMusic("BKG", "other", FX_CROSSFADE, step=100, stepin=100, newvol=40)
    stackless.tasklet(fade)()
    stackless.schedule()
    stackless.schedule()
    volumes = [(e[0], e[2]) for e in log if e[1] == "SetVolume"]
    # Starts at 40 x 0.5, reaches 63 x 0.5 (whole: 31) in one tick, then keeps the channel's 31.
    assert volumes == [("stream0", 31), ("stream1", 20), ("stream0", 0), ("stream1", 31),
                       ("stream1", 31)]
    assert not muse.bsound.streams[0].IsPlaying() and muse.IsMusicPlaying("BKG")


class EventMusic(bMuse):
    def OnCount(self, n, log):
        for i in range(n):
            log.append(("event", i))
            stackless.schedule()

    def OnFadeOut(self, log):
        stream = self.music_channels["BKG"]
        while stream.GetVolume() > 0:
            stream.SetVolume(max(stream.GetVolume() - 20, 0))
            log.append(("volume", stream.GetVolume()))
            stackless.schedule()

    events = {"COUNT": OnCount, "FADE_OUT": OnFadeOut, "BY_NAME": "OnCount"}


def test_events_run_in_music_tasklets_with_the_manager_and_arguments(engine):
    music = EventMusic(engine=engine)
    log = []
    t = music.TriggerEvent("COUNT", 3, log)
    assert music.event_tasklet is t and isinstance(t, Tasklet)
    assert log == []                                # the caller is not blocked
    for _ in range(4):
        stackless.schedule()
    assert log == [("event", 0), ("event", 1), ("event", 2)] and not t.alive
    music.TriggerEvent("BY_NAME", 1, log)
    stackless.schedule()
    assert log[-1] == ("event", 0)


def test_an_event_without_a_handler_is_an_error(engine):
    with pytest.raises(RuntimeError) as e:
        EventMusic(engine=engine).TriggerEvent("NO_SUCH_EVENT")
    assert str(e.value) == "Music event 'NO_SUCH_EVENT' is not scripted"
    with pytest.raises(RuntimeError):
        bMuse(engine=engine).TriggerEvent("COUNT")


def test_events_go_on_while_the_game_is_pushed_aside(engine, tmp_path):
    music = EventMusic(engine=engine)
    music.PlayMusic("BKG", "tone")
    log = []

    def cutscene():
        while True:
            log.append("cutscene")
            stackless.schedule()

    def start(game):
        # In the playing game's first frame: a cut-scene starts and the music starts fading.
        if len(game.engine.updates) == 1:
            stackless.tasklet(cutscene)()
            game.TriggerMusicEvent("FADE_OUT", log)
    playing = make_game(tmp_path, music, frames=2, hook=start, name="Playing")
    menu = make_game(tmp_path, music, frames=3, name="Menu")
    playing.main()                                  # two frames, then its context is pushed
    assert log == ["cutscene", ("volume", 43)]
    assert len(playing.all_tasklets) == 1           # the cut-scene waits aside
    menu.main()                                     # the menu runs three ticks meanwhile
    assert log[2:] == [("volume", 23), ("volume", 3), ("volume", 0)]
    assert music.music_channels["BKG"].GetVolume() == 0
    playing.PopContext()
    stackless.schedule()
    assert log[-1] == "cutscene"                    # the playing game's tasklets come back
    playing.PushContext()
    playing.KillContext()
