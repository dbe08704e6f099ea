"""Replay files: written frame by frame and read back whole; every damaged or truncated file is
the reader's error naming it (never a crash or a read past its end); the toolchain writes one
from a description and dumps it; the switches of the boot script."""
import json
import os
import struct
import subprocess

import pytest

from Scripts.Engine import replay

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")
SIZE = 56
HEADER = {"seed": 7, "step": None, "event_size": SIZE, "title": "T"}


def _event(kind, fill=0):
    return struct.pack("<I", kind) + bytes([fill]) * (SIZE - 4)


def _frames():
    return [([1.0, 1.02], b"", None),
            ([1.05], _event(0x400) + _event(0x401, 1), {"inventory": ["Corda"]}),
            ([], _event(0x303, 65), {"inventory": []})]


def test_written_frame_by_frame_and_read_back(tmp_path):
    path = str(tmp_path / "s.krp")
    writer = replay.Writer(path, HEADER)
    for frame in _frames():
        writer.Frame(*frame)
    writer.Close()
    with open(path, "rb") as f:
        assert f.read() == replay.Pack(HEADER, _frames())
    header, frames = replay.Read(path)
    assert header == HEADER
    assert [(f.readings, f.events, f.state) for f in frames] == _frames()


def _damaged():
    good = replay.Pack(HEADER, _frames())
    head = json.dumps(HEADER, sort_keys=True).encode()
    first = 8 + len(head)
    cases = [("XXXX" + good[4:].decode("latin-1")).encode("latin-1"), b"KRP",
             replay.MAGIC + struct.pack("<I", 5) + b"{bad}",
             replay.MAGIC + struct.pack("<I", 2) + b"[]",
             replay.Pack(dict(HEADER, step=-1), []),
             replay.Pack(dict(HEADER, event_size=0), []),
             replay.Pack(HEADER, [([], _event(0x400)[:30], None)]),
             replay.Pack(HEADER, [([], b"", None)])[:-2],
             good[:first + 6],
             replay.MAGIC + struct.pack("<I", 1 << 30)]
    # Every cut of a good file inside a frame is truncation.
    cases += [good[:n] for n in range(first + 1, len(good), 7)]
    return cases


@pytest.mark.parametrize("data", _damaged())
def test_a_damaged_file_is_the_readers_error(data):
    cut = len(data)
    try:
        replay.Parse(data, "s.krp")
    except replay.ReplayError as e:
        assert str(e).startswith("s.krp ")
    else:
        # Only a cut exactly between two frames is a whole (shorter) recording.
        header, frames = replay.Parse(data, "s.krp")
        assert replay.Pack(header, [(f.readings, f.events, f.state) for f in frames]) == \
            data[:cut]


def test_toolchain_writes_and_dumps_a_replay(tmp_path):
    desc = {"seed": 3, "step": 0.05, "event_size": SIZE,
            "frames": [{"events": _event(0x401).hex(), "state": {"a": 1}}, {}]}
    src = tmp_path / "d.json"
    src.write_text(json.dumps(desc))
    out = str(tmp_path / "s.krp")
    subprocess.run([KAVTOOL, "replay", str(src), out], check=True, capture_output=True)
    dump = subprocess.run([KAVTOOL, "dump", out], check=True, capture_output=True, text=True)
    lines = dump.stdout.splitlines()
    assert lines[0] == "replay %s: 2 frames, seed 3, fixed step 0.05 s" % out
    assert lines[1] == '     0  clock -  events button-down  state {"a": 1}'
    assert lines[2] == "     1  clock -  events -"
    # A description the game could not replay is refused, and nothing is written.
    desc["frames"][0]["events"] = "00ff"
    src.write_text(json.dumps(desc))
    bad = subprocess.run([KAVTOOL, "replay", str(src), str(tmp_path / "b.krp")],
                         capture_output=True, text=True)
    assert bad.returncode == 2 and "partial input event" in bad.stderr
    assert not os.path.exists(str(tmp_path / "b.krp"))


def test_switches_name_the_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    environ = {}
    replay.TakeSwitches(["boot.py", "--record", "a.krp"], environ)
    assert environ == {"KAVORIN_RECORD": str(tmp_path / "a.krp")}
    environ = {}
    replay.TakeSwitches(["boot.py", "--replay", "b.krp", "--record"], environ)
    assert environ == {"KAVORIN_REPLAY": str(tmp_path / "b.krp")}
    with pytest.raises(replay.ReplayError):
        replay.FromEnvironment(None, environ={"KAVORIN_RECORD_STEP": "fast"})
    assert replay.FromEnvironment(None, environ={}) is None
