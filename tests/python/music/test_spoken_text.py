"""Spoken text through the game object: the voice comes from the music manager on real sound,
the subtitle from the engine's text layer when the engine has one."""
import os
import sys

import pytest

from Scripts.Engine.bMuse import bMuse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "framework"))
from framework_support import KeyEngine, ManualClock, QuietGame  # noqa: E402

from music_support import ticks_until  # noqa: E402


class TextEngine(KeyEngine):
    """The engine stand-in of the game object, with a text layer that records what it shows."""
    FORMAT_CENTER = 0

    def __init__(self, *args, **kwargs):
        KeyEngine.__init__(self, *args, **kwargs)
        self.texts = []

    def WriteText(self, font, text, width, format):
        self.texts.append((font, text, width, format))
        return ("text", text)


class SlowMusic(bMuse):
    """Decoding a line takes 5 s of the process clock here."""
    clock = None

    def PlayDubbing(self, chname, checksum, bkg=False):
        self.clock.advance(5.0)
        return bMuse.PlayDubbing(self, chname, checksum, bkg)


@pytest.fixture
def game(engine, tmp_path):
    clock = ManualClock()
    music = SlowMusic(engine=engine)
    music.clock = clock
    music.OpenVoiceDatabase("voices/voices.vdb", False)
    g = QuietGame(music, engine=TextEngine(str(tmp_path)), clock=clock)
    yield g
    music.MusicStop()
    music.CloseVoiceDatabase()


@pytest.mark.parametrize("dubbing, subtitles, speaker, voiced, shown", [
    (True, False, "Jessica", True, False),
    (True, True, "Jessica", True, True),
    (True, False, "Nobody", True, False),         # another speaker: the first recording
    (False, False, "Jessica", False, True),
])
def test_voice_and_subtitle(game, dubbing, subtitles, speaker, voiced, shown):
    game.options.values.update(dubbing=dubbing, subtitles=subtitles)
    before = game.timer.Read()
    text, handle = game.WriteTextDub("PARLATO", "Hello there!", dub=speaker)
    assert (handle is not None) == voiced
    assert (text is not None) == shown
    if shown:
        assert game.engine.texts == [("PARLATO", "Hello there!", 500, 0)]
    if voiced:
        assert game.all_dubs == [handle] and not handle.IsFinished()
        assert game.timer.Read() == before            # decoding was no game time
        handle.Kill()


def test_an_unrecorded_text_is_shown(game, capsys):
    text, handle = game.WriteTextDub("PARLATO", "Nobody recorded this.", 300, dub="Quarlo")
    assert handle is None and text == ("text", "Nobody recorded this.")
    assert game.engine.texts == [("PARLATO", "Nobody recorded this.", 300, 0)]
    assert capsys.readouterr().out.startswith("Dubbing not found for checksum 0x")


def test_finished_lines_leave_the_list(game):
    first = game.WriteTextDub("PARLATO", "Hello there!", dub="Quarlo")[1]
    ticks_until(first.IsFinished)
    second = game.WriteTextDub("PARLATO", "Goodbye.", dub="Bartolo")[1]
    assert game.all_dubs == [second]
    second.Kill()
