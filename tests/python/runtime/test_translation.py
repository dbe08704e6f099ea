"""Sentence keys and the translation file."""
import gzip
import zlib

import pytest

from Scripts.Engine.translation import Translation, TranslationError, SentenceKey


def write(tmp_path, text, compress=True, name="translation.dat"):
    data = text.encode("utf-8")
    path = tmp_path / name
    path.write_bytes(gzip.compress(data) if compress else data)
    return str(path)


def test_key_is_adler32_of_the_reduced_lower_case_text():
    assert SentenceKey("Hello, World!") == zlib.adler32(b"helloworld!")
    assert SentenceKey("") == 1                       # Adler-32 starts at 1
    assert SentenceKey("Ciao, Città 2?") == zlib.adler32(b"ciaocitt2?")


@pytest.mark.parametrize("a, b, same", [
    ("Where is the key?", "where IS the   key?", True),
    ("Yes, sir, at once.", "yes sir at once", True),
    ("perché", "perch", True),                         # accents are dropped
    ("Really?", "Really!", False),
    ("Door 1", "Door 2", False),
])
def test_texts_share_a_key_only_when_their_letters_digits_and_marks_agree(a, b, same):
    assert (SentenceKey(a) == SentenceKey(b)) is same
    assert (Translation()._ComputeChecksum(a) == SentenceKey(b)) is same


SOURCE = """\
## header, ignored
# note for the next entry
%08x|Ciao a tutti | e a tutte
%08X|Dov'è?
draft line to be reviewed @@@

%08x|Orphan
"""


def make_file(tmp_path, compress=True):
    text = SOURCE % (SentenceKey("Hello everybody"), SentenceKey("Where is it?"),
                     SentenceKey("orphan"))
    return write(tmp_path, text, compress)


@pytest.mark.parametrize("compress", [True, False])
def test_translate_reads_gzip_or_plain_files(tmp_path, compress):
    tr = Translation(make_file(tmp_path, compress))
    assert tr.translate("hello,  EVERYBODY") == ("Ciao a tutti | e a tutte",
                                                 SentenceKey("Hello everybody"))
    assert tr.translate("where, is it?") == ("Dov'è?", SentenceKey("Where is it?"))
    assert tr.translate("Unknown text.") == ("Unknown text.", SentenceKey("Unknown text."))
    assert tr.translateStrict("Unknown text.") == (None, SentenceKey("Unknown text."))
    assert len(tr.posDict) == 3


def test_comments_attach_to_the_next_entry_only_when_stored(tmp_path):
    path = make_file(tmp_path)
    assert Translation(path, storecomments=True).findcomment("hello everybody") == \
        "note for the next entry"
    tr = Translation(path, storecomments=True)
    assert tr.findcomment("Orphan") == "" and tr.findcomment("Where is it?") == ""
    assert Translation(path).findcomment("hello everybody") == ""


@pytest.mark.parametrize("bad_line", ["zz12|text", "12 34|text", "no separator", "|empty key",
                                      "-1f|negative"])
def test_a_bad_key_stops_loading_with_its_line_number(tmp_path, bad_line):
    text = "# c\n\n%08x|ok\n%s\n" % (SentenceKey("ok"), bad_line)
    with pytest.raises(TranslationError) as e:
        Translation(write(tmp_path, text))
    assert str(e.value) == "ERROR while parsing the translation file, at line 4"


def test_keys_are_read_in_either_case_and_with_surrounding_spaces(tmp_path):
    tr = Translation(write(tmp_path, "  ABCdef01 |x\n0x1f|y\n", compress=False))
    assert tr.posDict == {0xabcdef01: "x", 0x1f: "y"}


@pytest.mark.parametrize("path", [None, "", "missing.dat"])
def test_without_a_file_texts_stay_in_the_source_language(tmp_path, path):
    tr = Translation(str(tmp_path / path) if path else path)
    assert tr.translate("Hello!") == ("Hello!", SentenceKey("hello!"))
    assert tr.translate == tr.translate_none


@pytest.mark.parametrize("encoded", [
    "\ufeff%08x|Perché\n".encode("utf-8"),
    "%08x|Perché\n".encode("cp1252"),
], ids=["utf8-bom", "windows-1252"])
def test_text_encodings(tmp_path, encoded):
    path = tmp_path / "t.dat"
    path.write_bytes(encoded % SentenceKey("why"))
    assert Translation(str(path)).translate("Why")[0] == "Perché"


def test_damaged_gzip_file_leaves_texts_untranslated(tmp_path, capsys):
    good = gzip.compress(("%08x|Ciao\n" % SentenceKey("hi")).encode() * 50)
    path = tmp_path / "t.dat"
    path.write_bytes(good[:len(good) // 2])
    tr = Translation(str(path))
    assert tr.translate("hi") == ("hi", SentenceKey("hi"))
    assert "cannot be read" in capsys.readouterr().out


def test_statistics_are_printed_on_request(tmp_path, capsys):
    Translation(write(tmp_path, "1|Una frase breve.\n2|Due  parole\n"), stats=True)
    out = capsys.readouterr().out.splitlines()
    assert out == ["Statistics for translation file:",
                   "Words=5, chars w/ spaces=27, chars w/o spaces=23, sentences=2"]


@pytest.mark.parametrize("inside", ["\x0b", "\x0c", "\x1c", "\x1d", "\x1e", "\x85", "\u2028",
                                    "\u2029"],
                         ids=["VT", "FF", "FS", "GS", "RS", "NEL", "LS", "PS"])
@pytest.mark.parametrize("compress", [True, False])
def test_only_line_feeds_end_lines(tmp_path, inside, compress):
    # Characters that Python counts as line breaks stay inside an entry's text (a file of
    # Windows line ends still reads as before).
    text = "%08x|one%stwo\r\n%08x|next\r\n" % (SentenceKey("a"), inside, SentenceKey("b"))
    tr = Translation(write(tmp_path, text, compress))
    assert tr.translate("a")[0] == "one%stwo" % inside
    assert tr.translate("b")[0] == "next"
    assert len(tr.posDict) == 2
