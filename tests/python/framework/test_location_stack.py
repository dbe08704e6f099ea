"""The location stack's sound rules: a restored record's location gets the effects volume and
its object sounds back before it is entered (or left), on both branches."""
import pytest

from framework_support import KeyEngine, ManualClock, QuietGame, Recorder


class Music(object):
    sfxvolume = 40

    def TriggerEvent(self, *args):
        pass


def _stacked(tmp_path):
    log = []
    game = QuietGame(Music(), engine=KeyEngine(str(tmp_path)), clock=ManualClock())
    loc = Recorder(log, "stacked", Items=list)
    loc.cloc = Recorder(log, "cloc")
    loc.curview = None
    game.saved_loc_and_pos.append({"loc": loc, "main_ch": None, "view": None})
    return game, loc, log


@pytest.mark.parametrize("restore, other, expected", [
    # Coming back with nothing current: a partial entry after the sounds.
    (True, False, ["stacked.SetObjectSoundVolume", "stacked.SetObjectSoundPause",
                   "stacked.Entering", "cloc.RestoreParameters"]),
    # Another location current: it leaves, the stacked one enters fully, after the sounds.
    (True, True, ["stacked.SetObjectSoundVolume", "stacked.SetObjectSoundPause",
                  "other.Exiting", "stacked.Entering", "cloc.RestoreParameters"]),
    # Not restored: the volume is still applied, then the location leaves.
    (False, False, ["stacked.SetObjectSoundVolume", "stacked.SetObjectSoundPause",
                    "stacked.Exiting"]),
])
def test_volume_and_sounds_come_before_the_entry_on_both_branches(tmp_path, restore, other,
                                                                   expected):
    game, loc, log = _stacked(tmp_path)
    if other:
        game.current_location = Recorder(log, "other", Items=list)
    game.RestoreLocationAndPosition(restore)
    assert [e for e in log if not e.endswith(".Items")] == expected
    assert loc.calls[0] == ("SetObjectSoundVolume", (40,), {})
    assert loc.calls[1] == ("SetObjectSoundPause", (0,), {})
