"""A 3D main character through a save and a load, in two processes through the boot loop: the
toolchain's humanoid walks in the scene's hall to a clicked point and turns to the cabinet, the
guard turns to the door, the game is saved from the menu; the program started again loads the
slot from the menu.  The hero has its model, stands where it stood and faces where it faced,
the guard too; walking and a verb work afterwards."""
import json
import os

from test_showcase_run import play


def _line(result, prefix):
    for line in result.stdout.splitlines():
        if line.startswith(prefix):
            return line[len(prefix):]
    raise AssertionError("no %r in:\n%s\n%s" % (prefix, result.stdout[-3000:],
                                                result.stderr[-3000:]))


def _near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def test_the_humanoid_comes_back_from_a_save_where_and_as_it_was(showcase_data, tmp_path):
    data = showcase_data[0]
    title = "Hero%d" % os.getpid()
    saved, _ = play(data, tmp_path, KAVORIN_GAME="hero_driver", PLAY_STEP="save",
                    KAVORIN_TITLE=title)
    assert saved.returncode == 0, saved.stdout[-3000:] + saved.stderr[-3000:]
    before = json.loads(_line(saved, "[Driver] saved "))
    assert before["model"] and before["location"] == "SceneHall"
    assert "[Menu] slot 1 saved: Eroe" in saved.stdout

    loaded, _ = play(data, tmp_path, KAVORIN_GAME="hero_driver", PLAY_STEP="load",
                     KAVORIN_TITLE=title)
    out = loaded.stdout + loaded.stderr
    assert "EXCEPTION WHILE LOADING" not in out and "Traceback" not in out, out[-3000:]
    after = json.loads(_line(loaded, "[Driver] loaded "))
    assert after["model"] is True and after["location"] == "SceneHall"
    assert _near(after["position"], before["position"], 0.005)
    assert _near(after["facing"], before["facing"], 0.02)
    assert _near(after["guard"], before["guard"], 0.02)
    walked = json.loads(_line(loaded, "[Driver] walked again to "))
    assert _near(walked, (0.6, 0.75), 0.05)
    assert _line(loaded, "[Driver] verb ") == "Examine on Armadio"
    assert "examine cabinet" in json.loads(_line(loaded, "[Driver] log "))
    assert loaded.returncode == 0
