"""The voice database reader, the choice of a speaker's recording and music start times."""
import pickle
import struct
import zlib

import pytest

from kavtools.formats import voices as vdb_tool
from Scripts.Engine.translation import SentenceKey
from Scripts.Engine.voices import (ParseStartTime, SelectRecording, VoiceDatabase,
                                   VoiceDatabaseError)

HELLO = SentenceKey("Hello there!")
BYE = SentenceKey("Goodbye.")


def recordings():
    return [(HELLO, "Quarlo", b"OggS quarlo hello"),
            (BYE, "Bartolo", b"OggS bartolo bye"),
            (HELLO, "Jessica", b"OggS jessica hello" * 50)]


@pytest.fixture
def db_path(tmp_path):
    path = tmp_path / "voices.vdb"
    path.write_bytes(vdb_tool.encode(recordings()))
    return str(path)


def test_layout_and_round_trip(db_path):
    data = open(db_path, "rb").read()
    assert data[:3] == b"VHD" and data[-3:] == b"VDB"
    (d,) = struct.unpack("<I", data[-7:-3])
    assert data[-10 - d:-7 - d] == b"RTD"
    db = VoiceDatabase(db_path)
    try:
        assert [s for s, _ in db.index[HELLO]] == ["Quarlo", "Jessica"]
        assert db.index[HELLO][0][1] == 0
        for key, speaker, payload in recordings():
            offset = dict(db.index[key])[speaker]
            assert db.ReadRecording(offset) == payload
    finally:
        db.close()


def test_the_speakers_own_recording_is_chosen(db_path):
    log = []
    db = VoiceDatabase(db_path)
    assert db.Find(HELLO, "Jessica", log=log.append)[0] == "Jessica"
    assert db.Find(HELLO, "Quarlo", log=log.append)[0] == "Quarlo"
    assert db.Find(BYE, "Someone else", log=log.append)[0] == "Bartolo"   # only one: no warning
    assert log == []
    db.close()


def test_another_speaker_gets_the_first_recording_with_the_warning(db_path):
    log = []
    db = VoiceDatabase(db_path)
    assert db.Find(HELLO, "Philip", log=log.append) == db.index[HELLO][0]
    db.close()
    assert log == ["WARNING: Text with checksum %s can be said by the following characters:"
                   % hex(HELLO),
                   "Quarlo, Jessica",
                   "We were looking for character 'Philip' here, so one random voice will be "
                   "played"]


def test_names_match_by_the_engine_rule_or_a_given_one():
    entries = [("Quarlo", 10), ("JessicaYoung", 20)]
    assert SelectRecording(entries, "Jessica", 1, log=pytest.fail) == ("JessicaYoung", 20)
    assert SelectRecording(entries, "jessicayoung", 1,
                           match=lambda a, b: a.lower() == b.lower(),
                           log=pytest.fail) == ("JessicaYoung", 20)


def test_a_text_without_recording_is_reported(db_path):
    log = []
    db = VoiceDatabase(db_path)
    assert db.Find(12345, "Quarlo", log=log.append) is None
    db.close()
    assert log == ["Dubbing not found for checksum 0x3039"]


def tail(index_bytes, tag=b"RTD", end=b"VDB", length=None):
    n = len(index_bytes) if length is None else length
    return tag + index_bytes + struct.pack("<I", n) + end


@pytest.mark.parametrize("content, message", [
    (b"", "VDB file wrong (VDB not found)"),
    (b"VDB", "VDB file wrong (VDB not found)"),
    (tail(zlib.compress(pickle.dumps({}, 1)), end=b"XXX"), "VDB file wrong (VDB not found)"),
    (tail(zlib.compress(pickle.dumps({}, 1)), tag=b"RTX"), "VDB file wrong (RTD not found)"),
    (tail(b"", length=1000), "VDB file wrong (RTD not found)"),
    (tail(b"not zlib"), "VDB file wrong (index unreadable"),
    (tail(zlib.compress(b"cos\nsystem\n(S'true'\ntR.")), "VDB file wrong (index unreadable"),
    (tail(zlib.compress(pickle.dumps([1, 2], 1))), "VDB file wrong (index unreadable"),
    (tail(zlib.compress(pickle.dumps({1: [("a", "b")]}, 1))), "VDB file wrong (index unreadable"),
], ids=["empty", "short", "no-vdb", "no-rtd", "long-index", "zlib", "code", "list", "layout"])
def test_damaged_databases_are_refused_with_their_error(tmp_path, content, message):
    path = tmp_path / "bad.vdb"
    path.write_bytes(content)
    with pytest.raises(VoiceDatabaseError) as e:
        VoiceDatabase(str(path))
    assert str(e.value).startswith(message)


def test_every_truncation_gives_the_loaders_error(tmp_path, db_path):
    data = open(db_path, "rb").read()
    path = tmp_path / "cut.vdb"
    for n in range(len(data)):
        path.write_bytes(data[:n])
        with pytest.raises(VoiceDatabaseError):
            VoiceDatabase(str(path))


def test_damaged_blocks(tmp_path):
    good = vdb_tool.encode([(HELLO, "Quarlo", b"x" * 100)])
    index_at = good.index(b"RTD")
    block = bytearray(good[:index_at])
    cases = {
        "offset": (good, 3, "VHD not found"),
        "beyond": (good, len(good), "VHD not found"),
        "negative": (good, -7, "VHD not found"),
        "size": (bytes(block[:3]) + struct.pack("<I", 10 ** 6) + bytes(block[7:]) + good[index_at:],
                 0, "VHD block truncated"),
        "data": (bytes(block[:7]) + b"\x00" * (len(block) - 7) + good[index_at:], 0,
                 "VHD block damaged"),
    }
    for name, (data, offset, message) in cases.items():
        path = tmp_path / (name + ".vdb")
        path.write_bytes(data)
        db = VoiceDatabase(str(path))
        with pytest.raises(VoiceDatabaseError, match=message):
            db.ReadRecording(offset)
        db.close()


@pytest.mark.parametrize("value, seconds", [
    ("1:30:250", 90.25),
    ("1.30", 90.0),
    ("1:30", 90.0),
    ("1:30:25", 90.25),
    ("0:05:007", 5.007),
    ("1.30.250", 90.25),
    ("10:00", 600.0),
    (None, 0.0),
    (12, 12.0),
    (2.5, 2.5),
])
def test_start_times(value, seconds):
    assert ParseStartTime(value) == pytest.approx(seconds)


@pytest.mark.parametrize("value", ["1:30:5", "1:30.250", "1.30:250", "1:30:2500", "90", "",
                                   "a:30", "1:-3", "1::30", " 1:30", "1:30:25:0", True, [1, 30],
                                   -1, float("nan")])
def test_bad_start_times(value):
    with pytest.raises(ValueError) as e:
        ParseStartTime(value)
    assert str(e.value) == ('Time must be specified as "mm:ss" string, or a floating point '
                            'number (expressed in seconds)')
