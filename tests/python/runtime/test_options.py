"""The options file, the full-screen file and their fall-backs."""
import gzip
import os
import pickle
import sys
import types

import pytest

from Scripts.Engine import Options as options_module
from Scripts.Engine import binding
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


def packed(values):
    return b"OPT" + gzip.compress(pickle.dumps(values, 1))


@pytest.mark.parametrize("data", [
    packed(dict(DEFAULTS, musicvol=0.1))[:23],                               # truncated
    b"OPT" + b"not gzip at all",
    b"OPT",
    packed([1, 2, 3]),                                                       # not a dictionary
    packed({"sfxvol": Evil()}),                                              # would run code
    b"OPT" + gzip.compress(b"\x80\x02}" + b"K\x01" * 3 + b"s."),             # SETITEM on an int
    b"OPT" + gzip.compress(b"N" * options_module.MAX_OPTIONS_BYTES + b"."),   # unpacks too big
], ids=["truncated", "not-gzip", "empty", "list", "code", "setitem-on-int", "too-big"])
def test_invalid_files_fall_back_to_the_defaults(tmp_path, capsys, data):
    opts = Options(write_options(tmp_path, data))
    assert opts.values == DEFAULTS
    assert capsys.readouterr().out == "Options file not found or invalid\n"
    assert opts.Load() is False


@pytest.mark.parametrize("data", [
    b"XYZ" + packed(dict(DEFAULTS, musicvol=0.1))[3:],
    b"OP",
    b"",
    b"opt" + packed(DEFAULTS)[3:],
], ids=["magic", "short", "empty", "lower-case"])
def test_a_file_without_the_magic_is_ignored_quietly(tmp_path, capsys, data):
    opts = Options(write_options(tmp_path, data))
    assert opts.values == DEFAULTS
    assert capsys.readouterr().out == ""
    assert opts.Load() is False


BAD_VALUES = [
    ("sfxvol", "loud"), ("sfxvol", 1e300), ("sfxvol", 1e18), ("sfxvol", -5.0),
    ("sfxvol", float("nan")), ("sfxvol", float("inf")), ("sfxvol", None),
    ("antialias", 5), ("antialias", None), ("antialias", b"none"),
    ("musicvol", 1.5), ("dubbingvol", -0.1), ("speechspeed", 101), ("speechspeed", "50"),
    ("music", 2), ("subtitles", "yes"), ("viewmode", None), ("inventorypos", 2),
    ("inventorypos", 0.5), ("entrance_dialog", -1), ("entrance_dialog", 2 ** 40),
    ("shadowtype", "1"),
]


@pytest.mark.parametrize("key, value", BAD_VALUES, ids=["%s=%r" % kv for kv in BAD_VALUES])
def test_a_bad_setting_gives_the_defaults_and_touches_no_engine_state(tmp_path, capsys,
                                                                      engine, key, value):
    opts = Options(write_options(tmp_path, packed(dict(DEFAULTS, **{key: value}))))
    assert opts.values == DEFAULTS
    assert capsys.readouterr().out == "Options file not found or invalid\n"
    assert engine == []


@pytest.mark.parametrize("key, value", [("sfxvol", 0), ("sfxvol", 1), ("music", 0),
                                        ("speechspeed", 100.0), ("inventorypos", False)])
def test_settings_at_their_limits_load(tmp_path, key, value):
    opts = Options(write_options(tmp_path, packed(dict(DEFAULTS, **{key: value}))))
    assert opts.values[key] == value and opts.Load() is True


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
    assert binding.EngineOrNone() is sys.modules["Scripts.Engine.Kavorin"]


def test_an_engine_error_while_applying_keeps_the_defaults(tmp_path, engine, monkeypatch,
                                                           capsys):
    def refuse(name):
        raise RuntimeError("KAVORIN: zuravave(1): no device")
    monkeypatch.setattr(sys.modules["Scripts.Engine.Kavorin"], "SetAntialiasType", refuse)
    opts = Options(write_options(tmp_path, packed(dict(DEFAULTS, sfxvol=0.2))))
    assert opts.values == DEFAULTS
    assert capsys.readouterr().out == "Options file not found or invalid\n"
