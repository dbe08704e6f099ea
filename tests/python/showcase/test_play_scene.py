"""The showcase's play scene through the boot loop, twice in the same home folder: the first
run starts a new game, talks to the guide through icons (a nested selection hands out
objects), combines two objects on the inventory strip and saves from the menu; the second run,
a new process, loads the slot from the menu and finds the same state, then goes through the
slot pages (thumbnails, the next page, overwriting and deleting with their questions) and the
options page."""
import json
import os

from PIL import Image

from Scripts.Engine.Options import Options

from test_showcase_run import play


def _mean(image, box):
    pixels = list(image.crop(box).getdata())
    return tuple(round(sum(p[i] for p in pixels) / len(pixels)) for i in range(3))


def _room(view):
    return Image.open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "game",
                                   "location", "showcase.renders", view + ".day.png")).convert("RGB")


def _states(result):
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return [json.loads(line.split(" ", 2)[2]) for line in result.stdout.splitlines()
            if line.startswith("[Driver] state ")]


def test_talk_combine_save_quit_start_again_load(showcase_data, tmp_path):
    data = showcase_data[0]
    title = "Play%d" % os.getpid()
    saved, shots = play(data, tmp_path, KAVORIN_GAME="play_driver", PLAY_STEP="save",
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
    # The icon row at the bottom, centred: five icons of 100 pixels, the first one hovered
    # (its "MouseOver" picture, lit) and the background on either side.
    shot = Image.open(shots[-1]).convert("RGB")
    cells = [_mean(shot, (262 + 100 * i + 20, 688, 262 + 100 * i + 80, 748)) for i in range(5)]
    background = _mean(shot, (100, 688, 200, 748))
    assert all(sum(abs(a - b) for a, b in zip(c, background)) > 60 for c in cells)
    assert sum(cells[0]) > sum(cells[1]) + 150              # lit
    assert cells[1] == cells[2]                              # two of the same icon
    # Nothing left of the row: the room's rendered picture (of the view the camera-view map
    # chose) shows there.
    left = _mean(shot, (150, 688, 250, 748))
    assert any(max(abs(a - b) for a, b in zip(left, _mean(_room(view), (150, 688, 250, 748)))) <= 2
               for view in ("hall", "side")), left
    assert before == [{"conditions": ["salutato"], "inventory": ["Chiave", "Rampino"],
                       "location": "Sala", "used": 4, "visited": ["Sala"], "visits": 1}]

    loaded, shots = play(data, tmp_path, KAVORIN_GAME="play_driver", PLAY_STEP="load",
                     KAVORIN_TITLE=title)
    assert _states(loaded) == before
    assert "[Menu] slot 2 saved: Bis" in loaded.stdout
    assert "[Driver] back in the game, message shown: True" in loaded.stdout
    assert "EXCEPTION WHILE LOADING" not in loaded.stdout
    _check_slot_pages(loaded.stdout, shots)
    # The kept options are in the player's folder for the next start.
    folder = os.path.dirname(shots[-1])
    stored = Options(folder).values
    assert (stored["musicvol"], stored["subtitles"], stored["dubbing"]) == (0.78, True, True)


def _check_slot_pages(out, shots):
    # Both thumbnails drawn where their slots are, as the saved pictures; the empty third slot
    # shows the page's background.
    shot = Image.open(shots[-1]).convert("RGB")
    means = {}
    for line in out.splitlines():
        if line.startswith("[Driver] slot ") and " thumbnail mean " in line:
            number, mean = line.split()[2], line.split(" thumbnail mean ")[1]
            means[int(number)] = tuple(json.loads(mean))
    assert means[3] == (0, 0, 0) and means[1] != (0, 0, 0) and means[2] != (0, 0, 0)
    background = _mean(shot, (20, 140, 90, 270))
    for number, left in ((1, 110), (2, 410)):
        drawn = _mean(shot, (left + 10, 140, left + 194, 273))
        assert all(abs(a - b) <= 12 for a, b in zip(drawn, means[number])), (number, drawn)
        assert sum(abs(a - b) for a, b in zip(drawn, background)) > 30
    assert _mean(shot, (720, 140, 904, 273)) == background
    assert "[Menu] page load 2" in out and '[Driver] page 2 names [null, null, null, null, ' \
        'null, null]' in out
    # Overwriting asks first; "no" types nothing, "yes" saves under the new name.
    assert out.count("[Menu] asking: Sovrascrivere la partita 001?") == 2
    assert "[Menu] answered no: Sovrascrivere la partita 001?" in out
    assert "[Menu] answered yes: Sovrascrivere la partita 001?" in out
    assert "[Menu] slot 1 saved: Terzo" in out
    assert "[Menu] answered yes: Cancellare la partita 002?" in out
    assert "[Menu] slot 2 deleted" in out
    assert '[Driver] page 1 names ["Terzo", null, null, null, null, null]' in out
    # The options: voices switched off and dropped, then the music two steps down and the
    # subtitles on, kept.
    assert "[Menu] options dropped" in out and "[Menu] options kept" in out
    assert '[Driver] options {"dubbing": true, "musicvol": 0.78, "subtitles": true}' in out
    # Leaving asks first.
    assert "[Menu] answered yes: Uscire dal gioco?" in out
