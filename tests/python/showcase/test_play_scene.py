"""The showcase's play scene through the boot loop, twice in the same home folder: the first
run starts a new game, talks to the guide through icons (a nested selection hands out
objects), combines two objects on the inventory strip and saves from the menu; the second run,
a new process, loads the slot from the menu and finds the same state."""
import json
import os

from test_showcase_run import play


def _states(result):
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return [json.loads(line.split(" ", 2)[2]) for line in result.stdout.splitlines()
            if line.startswith("[Driver] state ")]


def test_talk_combine_save_quit_start_again_load(showcase_data, tmp_path):
    data = showcase_data[0]
    title = "Play%d" % os.getpid()
    saved, _ = play(data, tmp_path, KAVORIN_GAME="play_driver", PLAY_STEP="save",
                    KAVORIN_TITLE=title)
    before = _states(saved)
    out = saved.stdout
    assert '[Driver] panel ["Salve", "Addio"]' in out
    assert '[Driver] panel ["Gli oggetti", "Addio"]' in out
    assert ('[Driver] panel ["Una corda", "Un uncino", "Una chiave", "Basta cosi\'", "Addio"]'
            in out)
    assert '[Driver] panel ["Basta cosi\'", "Addio"]' in out     # the three used up
    assert "[Play] combined: Uncino + Corda = Rampino" in out
    assert "[Menu] slot 1 saved: Prova" in out
    assert "[Driver] slot 1: Prova, thumbnail %d bytes" % (204 * 153 * 3) in out
    assert before == [{"conditions": ["salutato"], "inventory": ["Chiave", "Rampino"],
                       "location": "Sala", "used": 4, "visited": ["Sala"], "visits": 1}]

    loaded, _ = play(data, tmp_path, KAVORIN_GAME="play_driver", PLAY_STEP="load",
                     KAVORIN_TITLE=title)
    assert _states(loaded) == before
    assert "EXCEPTION WHILE LOADING" not in loaded.stdout
