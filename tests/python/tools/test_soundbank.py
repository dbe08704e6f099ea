"""The SND/S3D bank writers and dumpers of the toolchain."""
import os
import struct
import subprocess
import sys

import pytest

TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools")
sys.path.insert(0, os.path.abspath(TOOLS))

from kavtools.formats import soundbank  # noqa: E402

WAV = b"RIFF\x24\x00\x00\x00WAVEfmt " + b"\x00" * 20
OGG = b"OggS" + b"\x00" * 24 + b"\x01vorbis"
SPX = b"OggS" + b"\x00" * 24 + b"Speex   "


def kavtool(*args):
    return subprocess.run(["sh", os.path.join(TOOLS, "kavtool"), *args],
                          capture_output=True, text=True)


def test_snd_layout_is_exact():
    data = soundbank.write_bank([soundbank.Entry("a.wav", WAV), soundbank.Entry("B.OGG", OGG)])
    expected = (b"\x00\x00SND" + struct.pack("<i", 2)
                + struct.pack("<H", 5) + b"a.wav" + struct.pack("<I", len(WAV)) + WAV
                + struct.pack("<H", 5) + b"B.OGG" + struct.pack("<I", len(OGG)) + OGG)
    assert data == expected


def test_s3d_entries_carry_placement_after_the_data():
    e = soundbank.Entry("x.spx", SPX, (1.5, -2.0, 3.0), 10.0, 400.0, True)
    data = soundbank.write_bank([e], three_d=True)
    assert data[2:5] == b"S3D"
    tail = data[-21:]
    assert struct.unpack("<5fB", tail) == (1.5, -2.0, 3.0, 10.0, 400.0, 1)
    tag, entries = soundbank.read_bank(data)
    assert tag == "S3D"
    assert entries[0].position == (1.5, -2.0, 3.0)
    assert entries[0].loop is True
    assert entries[0].data == SPX


@pytest.mark.parametrize("name", ["music.mp3", "noext", "x" * 70000 + ".wav"])
def test_names_the_engine_cannot_decode_are_refused(name):
    with pytest.raises(ValueError):
        soundbank.write_bank([soundbank.Entry(name, WAV)])


@pytest.mark.parametrize("drop", [1, 21, 22, 40, 60])
def test_reading_a_cut_bank_fails(drop):
    data = soundbank.write_bank([soundbank.Entry("a.wav", WAV)], three_d=True)
    assert soundbank.read_bank(data)[1][0].data == WAV
    with pytest.raises(ValueError):
        soundbank.read_bank(data[:len(data) - drop])


def test_command_line_writes_and_dumps(tmp_path):
    wav = tmp_path / "step.wav"
    wav.write_bytes(WAV)
    spx = tmp_path / "line.spx"
    spx.write_bytes(SPX)
    out = tmp_path / "loc.s3d"
    r = kavtool("s3d", str(out), "%s:1,2,3,4,5,1" % wav, str(spx))
    assert r.returncode == 0, r.stderr
    tag, entries = soundbank.read_bank(out.read_bytes())
    assert [e.name for e in entries] == ["step.wav", "line.spx"]
    assert entries[0].min_distance == 4.0 and entries[0].max_distance == 5.0
    assert entries[1].min_distance == 160.0 and entries[1].max_distance == 2000.0
    dump = kavtool("dump", str(out))
    assert dump.returncode == 0, dump.stderr
    assert "S3D bank, 2 sounds" in dump.stdout
    assert "step.wav: %d bytes, WAV, position (1, 2, 3), distance 4..5, loop" % len(WAV) in dump.stdout
    assert "line.spx" in dump.stdout and "Ogg Speex" in dump.stdout

    snd = tmp_path / "obj.snd"
    assert kavtool("snd", str(snd), str(wav)).returncode == 0
    assert kavtool("dump", str(snd)).stdout.startswith("SND bank, 1 sounds")


def test_bad_placement_is_an_error(tmp_path):
    wav = tmp_path / "a.wav"
    wav.write_bytes(WAV)
    r = kavtool("s3d", str(tmp_path / "o.s3d"), "%s:1,2,3" % wav)
    assert r.returncode != 0
