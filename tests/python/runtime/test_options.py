"""The options file, the full-screen file and their fall-backs."""
import gzip
import os
import pickle
import sys
import types

import pytest

from Scripts.Engine import Options as options_module
from Scripts.Engine.Options import DEFAULTS, Options, ReadFullScreen


def test_missing_file_gives_the_defaults(tmp_path, capsys):
    opts = Options(str(tmp_path))
    assert opts.values == DEFAULTS
    assert opts.values is not DEFAULTS
    assert capsys.readouterr().out == "Options file not found or invalid\n"
    assert os.listdir(tmp_path) == []                  # defaults are not written until saved


def test_save_and_load_round_trip_with_the_file_layout(tmp_path):
    opts = Options(str(tmp_path))
    opts.values.update(musicvol=0.25, subtitles=True, antialias="Antialias 4 samples",
                       viewmode=False, entrance_dialog=3)
    opts.SetSfxVolume(0.5)
    opts.SetMusicVolume(0.3)
    opts.Save()

    data = (tmp_path / "options").read_bytes()
    assert data[:3] == b"OPT"
    gz = data[3:]
    assert gz[:2] == b"\x1f\x8b" and gz[3] & 0x08 == 0     # gzip, no stored file name
    assert gz[8] == 2                                       # maximum compression
    payload = gzip.decompress(gz)
    assert payload[:1] != b"\x80"                           # binary protocol 1: no PROTO opcode
    assert pickle.loads(payload) == opts.values
    assert (tmp_path / "fullscreen").read_bytes() == pickle.dumps(False, 1) == b"I00\n."

    again = Options(str(tmp_path))
    assert again.values == opts.values
    assert again.values["sfxvol"] == 0.5 and again.values["musicvol"] == 0.3
    assert ReadFullScreen(str(tmp_path), True) is False


def write_options(tmp_path, data):
    (tmp_path / "options").write_bytes(data)
    return str(tmp_path)


class Evil:
    def __reduce__(self):
        return (os.system, ("echo unsafe > %s" % os.devnull,))


@pytest.mark.parametrize("data", [
    b"XYZ" + gzip.compress(pickle.dumps(dict(DEFAULTS, musicvol=0.1), 1)),   # bad magic
    b"OPT" + gzip.compress(pickle.dumps(dict(DEFAULTS, musicvol=0.1), 1))[:20],  # truncated
    b"OPT" + b"not gzip at all",
    b"OP",
    b"OPT" + gzip.compress(pickle.dumps([1, 2, 3], 1)),                      # not a dictionary
    b"OPT" + gzip.compress(pickle.dumps({"sfxvol": "loud"}, 1)),            # not a volume
    b"OPT" + gzip.compress(pickle.dumps({"sfxvol": Evil()}, 1)),            # would run code
], ids=["magic", "truncated", "not-gzip", "short", "list", "bad-volume", "code"])
def test_invalid_files_fall_back_to_the_defaults(tmp_path, capsys, data):
    opts = Options(write_options(tmp_path, data))
    assert opts.values == DEFAULTS
    assert "Options file not found or invalid" in capsys.readouterr().out
    assert opts.Load() is False


def test_settings_missing_from_an_older_file_get_their_defaults(tmp_path):
    data = b"OPT" + gzip.compress(pickle.dumps({"sfxvol": 0.2, "music": False}, 1))
    opts = Options(write_options(tmp_path, data))
    assert opts.values == dict(DEFAULTS, sfxvol=0.2, music=False)


@pytest.mark.parametrize("content, expected", [
    (None, "default"),
    (pickle.dumps(True, 1), True),
    (pickle.dumps(False, 1), False),
    (b"garbage", "default"),
    (pickle.dumps(1, 1), "default"),                   # not a boolean
    (pickle.dumps(Evil(), 1), "default"),
])
def test_fullscreen_flag(tmp_path, content, expected):
    if content is not None:
        (tmp_path / "fullscreen").write_bytes(content)
    assert ReadFullScreen(str(tmp_path), "default") == expected


def test_save_failure_is_reported(tmp_path, capsys):
    opts = Options(str(tmp_path / "no such folder"))
    capsys.readouterr()
    opts.Save()
    assert capsys.readouterr().out == "Cannot write options file\n"


@pytest.fixture
def engine(monkeypatch):
    """Stands in for the engine module, which this side of the tree does not build, to see
    what the options hand to it."""
    calls = []
    fake = types.ModuleType("Scripts.Engine.Kavorin")
    fake.SetGlobalVolumeSfx = lambda v: calls.append(("SetGlobalVolumeSfx", v))
    fake.SetAntialiasType = lambda t: calls.append(("SetAntialiasType", t))
    fake.IsFullScreen = lambda: True
    monkeypatch.setitem(sys.modules, "Scripts.Engine.Kavorin", fake)
    return calls


def test_loading_applies_volume_and_antialiasing_and_saving_reads_the_screen_mode(tmp_path,
                                                                                  engine):
    data = b"OPT" + gzip.compress(pickle.dumps(dict(DEFAULTS, sfxvol=0.5, viewmode=False,
                                                    antialias="Antialias 2 samples"), 1))
    opts = Options(write_options(tmp_path, data))
    assert engine == [("SetGlobalVolumeSfx", 31), ("SetAntialiasType", "Antialias 2 samples")]
    opts.Save()
    assert opts.values["viewmode"] is True
    assert ReadFullScreen(str(tmp_path), False) is True
    assert options_module._engine() is sys.modules["Scripts.Engine.Kavorin"]
