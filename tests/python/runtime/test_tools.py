"""The toolchain's translation.dat and voices.vdb writers, read back by the game's readers, and
`kavtool dump` on their files."""
import os
import subprocess
import wave

import pytest

from Scripts.Engine.translation import SentenceKey, Translation
from Scripts.Engine.voices import VoiceDatabase


KAVTOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                       "kavtool")


def kavtool(*args, check=True):
    result = subprocess.run([KAVTOOL] + [str(a) for a in args], capture_output=True, text=True)
    if check:
        assert result.returncode == 0, result.stderr
    return result


SOURCE = """\
## Italian translation of the first chapter
# Quarlo, looking at the door
The door is locked. | La porta è chiusa.
# first note
# second note
Who's there?! | Chi è là?! | chi?
Hello | Ciao
hello!!! | Ciao!!!
HELLO | Ciao
"""


@pytest.mark.parametrize("plain", [False, True])
def test_translation_build_round_trips_and_dumps(tmp_path, plain):
    src = tmp_path / "it.txt"
    src.write_text(SOURCE, encoding="utf-8")
    out = tmp_path / "translation.dat"
    flags = ["--plain"] if plain else []
    assert "4 entries" in kavtool("translation", "build", src, out, *flags).stdout
    assert (out.read_bytes()[:2] == b"\x1f\x8b") is not plain

    tr = Translation(str(out), storecomments=True)
    assert tr.translate("the door is locked") == ("La porta è chiusa.",
                                                 SentenceKey("The door is locked."))
    assert tr.translate("Who's there?!")[0] == "Chi è là?! | chi?"
    assert tr.translate("hello")[0] == "Ciao" and tr.translate("Hello!!!")[0] == "Ciao!!!"
    assert tr.findcomment("The door is locked.") == "Quarlo, looking at the door"
    assert tr.findcomment("Who's there?!") == "first note second note"
    assert tr.findcomment("hello") == ""

    dump = kavtool("dump", out).stdout.splitlines()
    assert dump[0] == "translation table: 4 entries (%s)" % ("plain" if plain else "gzip")
    assert dump[1:4] == ["# Quarlo, looking at the door",
                         "%08x|La porta è chiusa." % SentenceKey("the door is locked"),
                         "# first note second note"]


def test_translation_texts_keep_characters_that_are_not_line_ends(tmp_path):
    # Form feed, the information separators, NEL and the Unicode line/paragraph separators are
    # text inside a line; only line feeds (with an optional CR) end one.
    odd = "\x0c\x1c\x1d\x1e\x85\u2028\u2029"
    src = tmp_path / "it.txt"
    src.write_bytes(("One%sTwo | Uno%sDue\r\nHello | Ciao\n" % (odd, odd)).encode("utf-8"))
    out = tmp_path / "translation.dat"
    assert "2 entries" in kavtool("translation", "build", src, out).stdout
    tr = Translation(str(out))
    assert tr.translate("One%sTwo" % odd)[0] == "Uno%sDue" % odd
    assert tr.translate("Hello")[0] == "Ciao"


@pytest.mark.parametrize("line, message", [
    ("no separator here", "it.txt:2: expected 'source text | translated text'"),
    ("Hello | Salve", "it.txt:2: same key %08x as line 1 with another translation"
     % SentenceKey("hello")),
    ("... | ...", "it.txt:2: the source text has no letter"),
    ("Draft | bozza @@@", "it.txt:2: a translated text must not end with '@@@'"),
])
def test_translation_source_errors_name_their_line(tmp_path, line, message):
    src = tmp_path / "it.txt"
    src.write_text("Hello | Ciao\n" + line + "\n", encoding="utf-8")
    result = kavtool("translation", "build", src, tmp_path / "t.dat", check=False)
    assert result.returncode == 2 and message in result.stderr
    assert not (tmp_path / "t.dat").exists()


def test_translation_key_command():
    out = kavtool("translation", "key", "Hello, world!").stdout
    assert out == "%08x Hello, world!\n" % SentenceKey("helloworld!")


def decoded_seconds(spx_bytes, tmp_path, name):
    spx = tmp_path / (name + ".spx")
    spx.write_bytes(spx_bytes)
    wav = tmp_path / (name + ".wav")
    subprocess.run(["speexdec", str(spx), str(wav)], check=True, capture_output=True)
    with wave.open(str(wav)) as w:
        return w.getnframes() / float(w.getframerate())


def test_voices_build_from_synthesised_wav_and_speex_lines(tmp_path):
    # One line recorded as WAV, one already encoded, two synthesised by the writer itself.
    subprocess.run(["espeak-ng", "-w", str(tmp_path / "door.wav"), "The door is locked."],
                   check=True)
    subprocess.run(["espeak-ng", "-w", str(tmp_path / "hi.wav"), "Hi"], check=True)
    subprocess.run(["sox", str(tmp_path / "hi.wav"), "-r", "16000", str(tmp_path / "hi16.wav")],
                   check=True)
    subprocess.run(["speexenc", "-w", str(tmp_path / "hi16.wav"), str(tmp_path / "hi.spx")],
                   check=True, capture_output=True)
    (tmp_path / "lines.txt").write_text(
        "# speaker | recording | text\n"
        "Quarlo | door.wav | The door is locked.\n"
        "Jessica | | The door is locked!\n"
        "Jessica | | The door is locked.\n"
        "Bartolo | hi.spx | Hi!\n", encoding="utf-8")
    out = tmp_path / "voices.vdb"
    assert "4 recordings" in kavtool("voices", "build", tmp_path / "lines.txt", out).stdout

    db = VoiceDatabase(str(out))
    try:
        door = SentenceKey("the door is locked")
        assert [s for s, _ in db.index[door]] == ["Quarlo", "Jessica"]
        assert [s for s, _ in db.index[SentenceKey("The door is locked!")]] == ["Jessica"]
        quarlo = db.ReadRecording(db.Find(door, "Quarlo")[1])
        jessica = db.ReadRecording(db.Find(door, "Jessica")[1])
        bartolo = db.ReadRecording(db.Find(SentenceKey("hi!"), "Bartolo")[1])
        assert bartolo == (tmp_path / "hi.spx").read_bytes()
        for data in (quarlo, jessica):
            assert data[:4] == b"OggS" and b"Speex   " in data[:128]
        assert 0.8 < decoded_seconds(quarlo, tmp_path, "q") < 4.0
        assert 0.8 < decoded_seconds(jessica, tmp_path, "j") < 4.0
    finally:
        db.close()

    dump = kavtool("dump", out).stdout.splitlines()
    assert dump[0] == "voice database: 3 texts, 4 recordings"
    assert sum("Ogg Speex" in line for line in dump[1:]) == 4
    assert any(line.startswith("%08x  Quarlo " % door) for line in dump)


def test_voices_manifest_errors(tmp_path):
    (tmp_path / "lines.txt").write_text("Quarlo | missing.spx | Hello\n", encoding="utf-8")
    result = kavtool("voices", "build", tmp_path / "lines.txt", tmp_path / "v.vdb", check=False)
    assert result.returncode == 2 and "missing.spx" in result.stderr
    (tmp_path / "lines.txt").write_text("Quarlo | Hello\n", encoding="utf-8")
    result = kavtool("voices", "build", tmp_path / "lines.txt", tmp_path / "v.vdb", check=False)
    assert result.returncode == 2 and "lines.txt:1: expected 'speaker | recording | text'" \
        in result.stderr
