"""The script-side readers of data files the toolchain makes (the voice database, the
translation file) against mutated copies of real files: every result is the file read or the
reader's own error, never another exception, whatever bytes changed.  (The engine's readers
have their libFuzzer targets in fuzz/; these two are Python.)"""
import gzip
import random

import pytest

from kavtools.formats import translation as translation_tool
from kavtools.formats import voices as vdb_tool
from Scripts.Engine.translation import SentenceKey, Translation, TranslationError
from Scripts.Engine.voices import VoiceDatabase, VoiceDatabaseError

MUTATIONS = 400


def _voices():
    lines = [(SentenceKey("Hello there!"), "Quarlo", b"OggS quarlo hello" * 20),
             (SentenceKey("Goodbye."), "Bartolo", b"OggS bartolo bye" * 7),
             (SentenceKey("Hello there!"), "Jessica", b"OggS jessica hello" * 50)]
    return vdb_tool.encode(lines)


def _translation(compress):
    source = ("# the greeting\nHello everybody | Ciao a tutti\nWhere is it? | Dov'e'?\n"
              "Goodbye. | Arrivederci\n")
    return translation_tool.encode(translation_tool.parse_source(source), compress=compress)


def _read_voices(path):
    db = VoiceDatabase(path)
    for key in (SentenceKey("Hello there!"), SentenceKey("Goodbye.")):
        found = db.Find(key, "Quarlo") if hasattr(db, "Find") else None
        if found:
            db.ReadRecording(found[1])


def _read_translation(path):
    Translation(path).translate("Hello everybody")


KINDS = {
    "voice database": (_voices, _read_voices, VoiceDatabaseError),
    "translation, gzip": (lambda: _translation(True), _read_translation, TranslationError),
    "translation, plain": (lambda: _translation(False), _read_translation, TranslationError),
    # Mutations inside the compressed stream: the gzip check passes, the text is damaged.
    "translation, damaged text": (lambda: gzip.compress(_translation(False), mtime=0),
                                  _read_translation, TranslationError),
}


def _mutate(rng, data, inner_gzip):
    if inner_gzip:
        body = bytearray(gzip.decompress(data))
        body = _mutate(rng, bytes(body), False)
        return gzip.compress(body, mtime=0)
    out = bytearray(data)
    how = rng.randrange(4)
    if how == 0 and out:                       # bytes changed
        for _ in range(rng.randint(1, 8)):
            out[rng.randrange(len(out))] = rng.randrange(256)
    elif how == 1:                             # cut short
        del out[rng.randrange(len(out) + 1):]
    elif how == 2 and out:                     # a run of bytes repeated or removed
        at = rng.randrange(len(out))
        n = rng.randint(1, 64)
        if rng.random() < 0.5:
            out[at:at] = out[at:at + n]
        else:
            del out[at:at + n]
    else:                                      # a length-like field made huge
        at = rng.randrange(max(1, len(out) - 4))
        out[at:at + 4] = rng.choice([b"\xff\xff\xff\x7f", b"\x00\x00\x00\x80", b"\xff\xff\xff\xff"])
    return bytes(out)


@pytest.mark.parametrize("kind", sorted(KINDS))
def test_mutated_files_are_read_or_refused_with_the_readers_error(tmp_path, kind):
    make, read, error = KINDS[kind]
    data = make()
    path = str(tmp_path / "file")
    rng = random.Random(kind)
    outcomes = {"read": 0, "refused": 0}
    for _ in range(MUTATIONS):
        with open(path, "wb") as f:
            f.write(_mutate(rng, data, kind == "translation, damaged text"))
        try:
            read(path)
            outcomes["read"] += 1
        except error:
            outcomes["refused"] += 1
    assert outcomes["refused"] > 0, outcomes
