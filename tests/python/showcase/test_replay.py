"""A session recorded and played again: the play scene's first half (a new game, the talk with
the guide, the objects combined, a save from the menu) is recorded by the boot loop on a fixed
clock step; another process, in another home, replays the file with no driver at all and reaches
the same state at every frame (the menu's page, the pointer, the inventory, the dialogue's
conditions, the location), and the same save."""
import glob
import os

from Scripts.Engine import replay
from Scripts.Engine.game import ReadSlotNameThumb

from test_play_scene import _states
from test_showcase_run import play


def test_a_recorded_session_replays_frame_for_frame(showcase_data, tmp_path):
    data = showcase_data[0]
    record = str(tmp_path / "session.krp")
    first, second = tmp_path / "first", tmp_path / "second"
    first.mkdir()
    second.mkdir()
    title = "Replay%d" % os.getpid()
    recorded, _ = play(data, first, KAVORIN_GAME="play_driver", PLAY_STEP="save",
                       KAVORIN_TITLE=title, KAVORIN_RECORD=record, KAVORIN_RECORD_STEP="0.05")
    state = _states(recorded)[0]
    assert "[Replay] recording %s" % record in recorded.stdout
    header, frames = replay.Read(record)
    assert header["step"] == 0.05 and len(frames) > 300
    # The recording saw the game change: input, and the state moving on.
    assert sum(len(f.events) for f in frames) > 0
    menus = [f.state["menu"] for f in frames if f.state]
    assert [True, 3] in menus and menus[-1] == [False, 0]      # the save page; left at the end
    assert any(f.state and f.state.get("inventory") == state["inventory"] for f in frames)

    again, _ = play(data, second, KAVORIN_GAME="play_driver", PLAY_STEP="replay",
                    KAVORIN_TITLE=title, KAVORIN_REPLAY=record)
    assert again.returncode == 0, again.stdout[-3000:] + again.stderr[-3000:]
    assert "[Driver]" not in again.stdout
    n = len(frames)
    assert "[Replay] replayed %d of %d frames, %d states equal, no divergence" % (n, n, n) \
        in again.stdout, again.stdout[-3000:]
    assert "REPLAY DIVERGED" not in again.stdout
    # The same save, typed by the replayed keys.
    saved = [ReadSlotNameThumb(glob.glob(os.path.join(str(home), "**", title, "Save.001"),
                                         recursive=True)[0])[0] for home in (first, second)]
    assert saved == ["Prova", "Prova"], saved
