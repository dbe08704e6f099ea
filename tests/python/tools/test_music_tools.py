"""The music, effect and voice tools: composition read back note by note, deterministic MIDI,
the whole render path on a tiny score (FluidSynth, oggenc, the hash check), effects that sound
like what they are, and the user's mistakes answered in one line."""
import io
import os
import subprocess

import mido
import numpy as np
import pytest

from kavtools.music import analysis, compose, sfx
from kavtools.music.compose import (CompositionError, Key, Piece, block_chords, chord, drums,
                                    melody, progression, to_midi)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")


def kavtool(*args, check=True):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True,
                            timeout=600)
    if check:
        assert result.returncode == 0, result.stderr
    return result


def notes_of(data):
    """[(channel, program, start tick, pitch)] of MIDI bytes, as a reader sees them."""
    mid = mido.MidiFile(file=io.BytesIO(data))
    out = []
    for track in mid.tracks:
        now, program = 0, {}
        for msg in track:
            now += msg.time
            if msg.type == "program_change":
                program[msg.channel] = msg.program
            elif msg.type == "note_on" and msg.velocity:
                out.append((msg.channel, program.get(msg.channel), now, msg.note))
    return sorted(out)


# --- composition ------------------------------------------------------------------------

@pytest.mark.parametrize("key, mode, text, octave, pitches", [
    ("C", "major", "1:1 2:1 3:1 4:1 5:1 6:1 7:1 1':1", 4, [60, 62, 64, 65, 67, 69, 71, 72]),
    ("D", "major", "3:1.5 2:0.5 1:1 5,:1", 5, [78, 76, 74, 69]),
    ("A", "minor", "1:1 3:1 #7,:1 b2:1", 4, [69, 72, 68, 70]),
    ("E", "dorian", "6:1 -:1 3:1", 3, [61, 55]),
    ("F", "major", "4:1 8:1 0:1", 4, [70, 77, 64]),
])
def test_melody_degrees_become_the_pitches_of_the_key(key, mode, text, octave, pitches):
    p = Piece("t", 120, key=Key(key, mode))
    part = p.part("lead", 73)
    melody(part, p.key, 0, text, octave=octave)
    assert [n[2] for n in part.notes] == pitches


def test_melody_lengths_and_rests_place_the_notes():
    p = Piece("t", 120, key=Key("C"))
    part = p.part("lead", 0)
    end = melody(part, p.key, 2, "1:0.5 2 -:1 | 3:1/2 5:2")
    assert [n[0] for n in part.notes] == [2.0, 2.5, 4.0, 4.5]
    assert end == 6.5


@pytest.mark.parametrize("key, mode, symbol, pitches", [
    ("C", "major", "I", [60, 64, 67]),
    ("C", "major", "vi", [69, 72, 76]),
    ("C", "major", "V7", [67, 71, 74, 77]),
    ("C", "major", "IVmaj7", [65, 69, 72, 76]),
    ("C", "major", "bVII", [70, 74, 77]),
    ("C", "major", "iio", [62, 65, 68]),
    ("A", "minor", "V", [76, 80, 83]),          # the raised leading tone
    ("A", "minor", "III", [72, 76, 79]),
    ("D", "major", "Isus4", [62, 67, 69]),
])
def test_chord_symbols(key, mode, symbol, pitches):
    assert chord(Key(key, mode), symbol, octave=4) == pitches


def test_the_midi_file_holds_what_was_composed():
    p = Piece("t", 96, key=Key("G"))
    flute = p.part("flute", 73)
    strings = p.part("strings", 48)
    kit = p.part("kit", 0, drums=True)
    melody(flute, p.key, 0, "1:1 3:1 5:2", octave=5)
    block_chords(strings, p.key, progression("I:4"), 0, "0:4", octave=4, inversion=False)
    drums(kit, 0, 1, {"kick": "x.......x.......", "snare": "....x.......x..."})
    data = to_midi(p)
    mid = mido.MidiFile(file=io.BytesIO(data))
    assert mid.ticks_per_beat == compose.TICKS and len(mid.tracks) == 4
    tempo = [m.tempo for m in mid.tracks[0] if m.type == "set_tempo"]
    assert tempo == [mido.bpm2tempo(96)]
    notes = notes_of(data)
    assert [(c, pr, t, n) for c, pr, t, n in notes if c == flute.channel] == [
        (0, 73, 0, 79), (0, 73, 480, 83), (0, 73, 960, 86)]
    assert sorted(n for c, _, _, n in notes if c == strings.channel) == [67, 71, 74]
    assert sorted((t, n) for c, _, t, n in notes if c == 9) == [
        (0, 36), (480, 38), (960, 36), (1440, 38)]
    # The tracks end after the tail, so a renderer lets the last notes ring.
    assert abs(mid.length - (p.length() + p.tail) * 60 / 96) < 0.01


def test_the_same_piece_gives_the_same_bytes_and_a_changed_one_others():
    from kavtools.formats.music import load_score
    pieces = load_score(os.path.join(ROOT, "game", "music", "score.py"))
    for name, make in pieces.items():
        assert to_midi(make()) == to_midi(make()), name
    menu = pieces["menu"]()
    melody(menu.parts[-1], menu.key, 0, "1:1")
    assert to_midi(menu) != to_midi(pieces["menu"]())


@pytest.mark.parametrize("call, message", [
    (lambda: Key("H"), "not a note name"),
    (lambda: Key("C", "lydian"), "unknown mode"),
    (lambda: melody(Piece("t", 90).part("a", 0), Key("C"), 0, "1:1/0"), "bad length"),
    (lambda: melody(Piece("t", 90).part("a", 0), Key("C"), 0, "q:1"), "bad melody token"),
    (lambda: chord(Key("C"), "VIII"), "bad chord symbol"),
    (lambda: drums(Piece("t", 90).part("d", 0, drums=True), 0, 1, {"gong": "x" * 16}),
     "unknown drum"),
    (lambda: drums(Piece("t", 90).part("d", 0, drums=True), 0, 1, {"kick": "x..."}),
     "has 4 steps"),
    (lambda: to_midi(Piece("t", 90)), "no parts"),
])
def test_composition_mistakes_say_what_is_wrong(call, message):
    with pytest.raises(CompositionError, match=message):
        call()


# --- the render path on a tiny score ----------------------------------------------------

TINY = '''
from kavtools.music.compose import Key, Piece, melody

def tiny():
    p = Piece("tiny", 120, key=Key("A", "minor"), loop=%s, tail=2)
    flute = p.part("flute", 73, reverb=0)
    melody(flute, p.key, 0, "1:2 5:2", octave=4)
    p.beats = 4
    return p

PIECES = {"tiny": tiny}
'''


@pytest.fixture
def tiny_score(tmp_path):
    score = tmp_path / "score.py"
    score.write_text(TINY % "True")
    out = tmp_path / "music"
    out.mkdir()
    return score, out


def test_a_tiny_score_is_rendered_checked_and_kept_until_it_changes(tiny_score):
    score, out = tiny_score
    first = kavtool("music", "render", score, out).stdout
    assert "1 of 1 piece(s) rendered" in first
    ogg = out / "tiny.ogg"
    assert ogg.read_bytes()[:4] == b"OggS"
    assert "every render matches" in kavtool("music", "check", score, out).stdout
    # The loop is exactly its two seconds; it plays A4 and then E5.
    x = analysis.decode(ogg, 22050)
    assert abs(len(x) / 22050.0 - 2.0) < 0.02
    assert abs(analysis.dominant_frequency(x[2205:19845], 22050) - 440) < 8
    assert abs(analysis.dominant_frequency(x[24255:39690], 22050) - 659) < 10
    # Unchanged: nothing is rendered again.
    assert "0 of 1 piece(s) rendered" in kavtool("music", "render", score, out).stdout
    # Changed: the check names the piece, in one line, until it is rendered again.
    score.write_text(TINY.replace("1:2 5:2", "1:2 3:2") % "True")
    result = kavtool("music", "check", score, out, check=False)
    assert result.returncode == 2
    assert result.stderr.strip().splitlines() == [
        "kavtool music check: 1 render(s) out of date: tiny: the piece changed since its "
        "render (run kavtool music render)"]
    kavtool("music", "render", score, out)
    kavtool("music", "check", score, out)
    # A render file that was replaced by hand is caught too.
    ogg.write_bytes(ogg.read_bytes()[:-10])
    assert "is not the file that was rendered" in kavtool("music", "check", score, out,
                                                          check=False).stderr


def test_the_same_midi_renders_to_the_same_ogg(tiny_score, tmp_path):
    from kavtools.music import render
    score, _ = tiny_score
    from kavtools.formats.music import compose_piece, load_score
    piece, midi = compose_piece(load_score(str(score)), "tiny", str(score))
    sf = render.find_soundfont()
    assert render.render(midi, sf, piece.seconds(), True) == \
        render.render(midi, sf, piece.seconds(), True)


def test_midi_command_and_dump(tiny_score, tmp_path):
    score, _ = tiny_score
    mid = tmp_path / "tiny.mid"
    kavtool("music", "midi", score, "tiny", mid)
    assert mid.read_bytes()[:4] == b"MThd"
    dump = kavtool("dump", mid).stdout
    assert "MIDI file: format 1, 480 ticks a beat, 2 tracks" in dump
    assert "flute" in dump and "programs [73]" in dump


# --- sound effects ----------------------------------------------------------------------

def effect(kind):
    return sfx.make(kind)


def test_effects_are_deterministic_and_variants_differ():
    for kind in sfx.EFFECTS:
        assert np.array_equal(effect(kind), effect(kind)), kind
    assert not np.array_equal(sfx.make("step_wood"), sfx.make("step_wood", "step_wood2"))


@pytest.mark.parametrize("kind, low, high", [
    ("step_wood", 0.1, 0.5), ("step_stone", 0.1, 0.5), ("door_open", 0.8, 2.0),
    ("door_close", 0.4, 1.5), ("pick_up", 0.2, 1.0), ("click", 0.01, 0.1),
    ("water", 4.0, 8.0), ("wind", 4.0, 8.0),
])
def test_each_effect_is_a_noise_of_its_length_not_a_beep(kind, low, high):
    x = effect(kind)
    assert low <= len(x) / sfx.RATE <= high
    assert np.abs(x).max() > 0.5
    # A beep has all its energy at one frequency; these spread it over many.
    assert analysis.peak_share(x, sfx.RATE) < 0.6, kind


def test_stone_steps_are_brighter_than_wooden_ones_and_doors_boom_low():
    wood = analysis.spectral_centroid(effect("step_wood"), sfx.RATE)
    stone = analysis.spectral_centroid(effect("step_stone"), sfx.RATE)
    assert stone > 2 * wood, (wood, stone)
    # The slam of the closing door: most of its energy below 300 Hz.
    close = effect("door_close")
    slam = close[int(0.33 * sfx.RATE):int(0.6 * sfx.RATE)]
    assert analysis.dominant_frequency(slam, sfx.RATE) < 300


def test_water_and_wind_loop_without_a_click():
    for kind in ("water", "wind"):
        x = effect(kind)
        assert analysis.seam_jump(x) < 3, kind
        # ... and they move: the level is not flat over the loop.
        level = [analysis.rms_db(c) for c in np.array_split(x, 12)]
        assert max(level) - min(level) > 2, kind


def test_the_sfx_command_writes_a_wav(tmp_path):
    out = tmp_path / "door.wav"
    kavtool("sfx", "door_open", out)
    import wave
    with wave.open(str(out)) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, sfx.RATE)


# --- voices -------------------------------------------------------------------------------

SCRIPT = "# key | speaker | text\nCiao! | Anna |\n0x1234abcd | Bruno | Good evening.\n"
CAST = "[en]\nAnna = flite:slt\nBruno = flite:rms pitch=-3\n[it]\nAnna = espeak-ng:it+f2\n"


@pytest.fixture
def voice_files(tmp_path):
    (tmp_path / "lines.txt").write_text(SCRIPT, encoding="utf-8")
    (tmp_path / "cast.ini").write_text(CAST, encoding="utf-8")
    (tmp_path / "tr.txt").write_text("Ciao! | Hello!\n", encoding="utf-8")
    return tmp_path


def test_voices_synth_speaks_each_line_once_and_reuses_the_cache(voice_files):
    d = voice_files
    args = ["voices", "synth", d / "lines.txt", d / "cast.ini", d / "v.vdb",
            "--translation", d / "tr.txt", "--cache", d / "cache", "--files", d]
    first = kavtool(*args).stdout
    assert "2 line(s), 2 synthesised, 0 from the cache" in first
    assert "Anna: Hello!" in first            # the translation of the key text is spoken
    dump = kavtool("dump", d / "v.vdb").stdout
    from Scripts.Engine.translation import SentenceKey
    assert "%08x  Anna" % SentenceKey("Ciao!") in dump and "1234abcd  Bruno" in dump
    assert dump.count("Ogg Speex") == 2
    assert (d / ("Anna_%08x.spx" % SentenceKey("Ciao!"))).exists()
    again = kavtool(*args).stdout
    assert "2 line(s), 0 synthesised, 2 from the cache" in again


@pytest.mark.parametrize("script, cast, extra, message", [
    (SCRIPT, CAST, ["--language", "de"], "no voices for the language 'de' (it has en, it)"),
    (SCRIPT, CAST, ["--language", "it"], "the cast has no [it] voice for 'Bruno'"),
    (SCRIPT, "[en]\nAnna = flite\n", [], "expected ENGINE:VOICE"),
    (SCRIPT, "[en]\nAnna = sam:x\n", [], "the engine must be one of flite, festival, espeak-ng"),
    (SCRIPT, "[en]\nAnna = flite:slt pitch=high\n", [], "is not pitch=SEMITONES"),
    (SCRIPT, "[en]\nAnna = flite:slt pitch=30\n", [], "pitch must be -12..12"),
    ("Ciao | Anna\n", CAST, [], "lines.txt:1: expected 'key | speaker | text'"),
    ("0xzz | Anna | Hi\n", CAST, [], "lines.txt:1: '0xzz' is not a hexadecimal key"),
    ("Ciao | Anna |\n", "[en]\nAnna = flite:nobody\n", [],
     "lines.txt:1: flite has no voice 'nobody'"),
    ("Ciao | Anna |\n", "[en]\nAnna = festival:nobody\n", [], "festival has no voice 'nobody'"),
    ("Ciao | Anna |\n", "[en]\nAnna = espeak-ng:zz\n", [], "espeak-ng failed"),
])
def test_voice_mistakes_are_one_line_and_write_nothing(voice_files, script, cast, extra, message):
    d = voice_files
    (d / "lines.txt").write_text(script, encoding="utf-8")
    (d / "cast.ini").write_text(cast, encoding="utf-8")
    result = kavtool("voices", "synth", d / "lines.txt", d / "cast.ini", d / "v.vdb",
                     "--no-cache", *extra, check=False)
    assert result.returncode == 2, result.stderr
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("kavtool voices synth: ")
    assert message in lines[0], lines[0]
    assert not (d / "v.vdb").exists()


@pytest.mark.parametrize("args, message", [
    (["music", "midi", "nowhere.py", "x", "o.mid"], "nowhere.py: no such score file"),
    (["music", "midi", "{score}", "nocturne", "o.mid"], "no piece 'nocturne' (tiny)"),
    (["music", "render", "{score}", "nowhere"], "nowhere: no such folder"),
    (["music", "render", "{score}", "{out}", "--soundfont", "none.sf2"],
     "no General MIDI soundfont: none.sf2 not found"),
    (["sfx", "thunder", "o.wav"], "unknown sound effect 'thunder'"),
    (["movie", "check", "nowhere.ini"], "nowhere.ini: no such movie list"),
    (["movie", "check", "{movies}"], "[intro]: missing music"),
])
def test_tool_mistakes_are_one_line(tiny_score, tmp_path, args, message):
    score, out = tiny_score
    movies = tmp_path / "movies.ini"
    movies.write_text("[intro]\nscene = s.py\nshot = intro\n")
    args = [a.format(score=score, out=out, movies=movies) for a in args]
    result = subprocess.run([KAVTOOL] + args, capture_output=True, text=True, cwd=str(tmp_path))
    assert result.returncode == 2
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1 and message in lines[0], result.stderr
    assert not (tmp_path / "o.mid").exists() and not (tmp_path / "o.wav").exists()
