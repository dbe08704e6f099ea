"""The showcase's music, movies and voices as committed: each render matches its sources (so
nobody forgets to render again), each theme is music (several pitches, not a tone, not silent,
its length), the movies are what the movie player reads, and every character has a voice of
its own."""
import json
import os
import subprocess

import numpy as np
import pytest

from showcase_support import GAME
from kavtools.formats import movie as movie_tool
from kavtools.formats import music as music_tool
from kavtools.formats import voices as voice_tool
from kavtools.music import analysis, speech

SCORE = os.path.join(GAME, "music", "score.py")
MUSIC = os.path.join(GAME, "music")
MOVIES = os.path.join(GAME, "movies", "movies.ini")
VOICE_SCRIPT = os.path.join(GAME, "text", "voice_script.txt")
CAST = os.path.join(GAME, "text", "cast.ini")
VOICE_CACHE = os.path.join(GAME, "voices", "lines")
RATE = 22050
RENDERS = music_tool.read_manifest(MUSIC)
JINGLES = ("chapter1", "chapter2", "chapter3", "intro", "ending")


def test_every_music_render_matches_its_piece():
    assert music_tool.stale_pieces(SCORE, MUSIC) == []
    assert set(RENDERS) == set(music_tool.load_score(SCORE))


def test_every_movie_matches_its_scene_music_and_settings():
    assert movie_tool.stale_movies(MOVIES) == []


def test_every_spoken_line_is_in_the_committed_voice_cache():
    """So a fresh checkout builds the voice databases without synthesising anything."""
    cast = speech.read_cast(CAST)
    from kavtools.formats.translation import parse_source
    with open(os.path.join(GAME, "text", "showcase.txt"), encoding="utf-8") as f:
        english = {k: t for k, t, _ in parse_source(f.read())}
    missing = []
    for language, translated in (("en", english), ("it", {})):
        for number, keytext, key, speaker, text in voice_tool.read_script(VOICE_SCRIPT):
            spoken = text or translated.get(key, keytext)
            name = speech.cache_key(cast[language][speaker], language, spoken) + ".spx"
            if not os.path.exists(os.path.join(VOICE_CACHE, name)):
                missing.append("%s %s: %s" % (language, speaker, spoken))
    assert missing == []


@pytest.fixture(scope="module")
def decoded():
    return {name: analysis.decode(os.path.join(MUSIC, name + ".ogg"), RATE) for name in RENDERS}


@pytest.mark.parametrize("name", sorted(RENDERS))
def test_each_piece_is_music_of_its_length(decoded, name):
    x = decoded[name]
    seconds, loop = RENDERS[name][0], RENDERS[name][1]
    length = len(x) / float(RATE)
    if loop:
        assert abs(length - seconds) < 0.05            # a loop is exactly its bars
        assert 40 <= seconds <= 90
        assert analysis.seam_jump(x) < 3               # and its end flows into its start
    else:
        assert seconds <= length <= seconds + 14       # the last chord rings out
    if name not in JINGLES:
        assert 40 <= seconds <= 90, seconds
    assert analysis.rms_db(x) > -30
    # No hole: every two seconds of a theme sound (a jingle's tail may fade).
    windows = np.array_split(x[:int(seconds * RATE)], max(1, int(seconds / 2)))
    assert min(analysis.rms_db(w) for w in windows) > -45
    notes = {n for n, count in analysis.note_histogram(x, RATE).items() if count >= 3}
    classes = {n % 12 for n in notes}
    if name in JINGLES:
        assert len(notes) >= 5 and len(classes) >= 3, sorted(notes)
    else:
        assert len(notes) >= 15 and len(classes) >= 6, sorted(notes)
    # A pure tone has all its energy at one frequency (share about 1); a piece spreads it.
    assert analysis.peak_share(x, RATE) < (0.6 if name in JINGLES else 0.3)


def test_the_themes_are_different_pieces(decoded):
    loops = sorted(n for n in RENDERS if RENDERS[n][1])
    assert len(loops) >= 7
    profiles = {}
    for name in loops:
        hist = analysis.note_histogram(decoded[name], RATE)
        v = np.zeros(12)
        for note, count in hist.items():
            v[note % 12] += count
        profiles[name] = v / np.linalg.norm(v)
    for a in loops:
        for b in loops:
            if a < b:
                same_key = float(profiles[a] @ profiles[b]) > 0.995
                assert not same_key or abs(RENDERS[a][0] - RENDERS[b][0]) > 0.5, (a, b)


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                          "format=duration:stream=codec_name,width,height,sample_rate",
                          "-of", "json", path], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


@pytest.mark.parametrize("name", ["intro", "ending"])
def test_each_movie_is_wmv_with_moving_pictures_and_music(name, tmp_path):
    path = os.path.join(GAME, "movies", name + ".wmv")
    info = probe(path)
    codecs = [s["codec_name"] for s in info["streams"]]
    assert codecs == ["wmv2", "wmav2"]
    assert (info["streams"][0]["width"], info["streams"][0]["height"]) == (320, 240)
    assert abs(float(info["format"]["duration"]) - 6.0) < 0.2
    sound = analysis.decode(path, RATE)
    assert analysis.rms_db(sound) > -35
    assert len({n for n, c in analysis.note_histogram(sound, RATE).items() if c >= 2}) >= 4
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-vf",
                          "fps=2,scale=80:60", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                         capture_output=True, check=True).stdout
    frames = np.frombuffer(raw, np.uint8).reshape(-1, 60, 80).astype(float)
    assert len(frames) >= 10
    assert frames.mean() > 20                          # not a black screen
    moves = [np.abs(a - b).mean() for a, b in zip(frames, frames[1:])]
    assert min(moves) > 0.5                            # the camera moves all the time


def voice_profile(files):
    x = np.concatenate([analysis.decode(f, 16000) for f in files])
    return analysis.fundamental(x, 16000), analysis.spectral_centroid(x, 16000)


@pytest.mark.parametrize("language", ["en", "it"])
def test_each_character_has_a_voice_of_its_own(language):
    cast = speech.read_cast(CAST)[language]
    from kavtools.formats.translation import parse_source
    with open(os.path.join(GAME, "text", "showcase.txt"), encoding="utf-8") as f:
        translated = {k: t for k, t, _ in parse_source(f.read())} if language == "en" else {}
    files = {}
    for _, keytext, key, speaker, text in voice_tool.read_script(VOICE_SCRIPT):
        spoken = text or translated.get(key, keytext)
        files.setdefault(speaker, []).append(
            os.path.join(VOICE_CACHE, speech.cache_key(cast[speaker], language, spoken) + ".spx"))
    profiles = {s: voice_profile(f) for s, f in files.items()}
    assert len(profiles) >= 3
    names = sorted(profiles)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            (fa, ca), (fb, cb) = profiles[a], profiles[b]
            assert fa > 0 and fb > 0, profiles
            pitch_apart = abs(fa - fb) / min(fa, fb) > 0.08
            colour_apart = abs(ca - cb) / min(ca, cb) > 0.10
            assert pitch_apart or colour_apart, (language, a, b, profiles)
