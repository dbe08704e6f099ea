"""The restricted unpickler used for options, the full-screen flag, the movies list, the voice
index and save games."""
import builtins
import codecs
import os
import pickle
import subprocess
import sys
import types

import pytest

from Scripts.Engine import safe_pickle
from Scripts.Engine.Options import Options
from Scripts.Engine.safe_pickle import UnpicklingError


class Reduce:
    """Pickles as a call of `func(*args)`."""

    def __init__(self, func, *args):
        self.func, self.args = func, args

    def __reduce__(self):
        return self.func, self.args


@pytest.mark.parametrize("protocol", [0, 1, 2, 4])
@pytest.mark.parametrize("payload", [
    Reduce(os.system, "echo unsafe"),
    Reduce(builtins.eval, "1+1"),
    Reduce(builtins.exec, "import os"),
    Reduce(builtins.getattr, Reduce(builtins.__import__, "os"), "system"),
    Reduce(builtins.__import__, "os"),
    Reduce(subprocess.call, ["true"]),
    Reduce(codecs.encode, b"x", "zlib"),
], ids=["os.system", "eval", "exec", "getattr", "import", "subprocess", "codec"])
def test_code_running_pickles_are_refused(payload, protocol):
    data = pickle.dumps({"inside": [payload]}, protocol)
    with pytest.raises(UnpicklingError, match="refused"):
        safe_pickle.loads(data)


def test_a_refused_module_is_not_even_imported():
    sys.modules.pop("this", None)
    data = b"cthis\nd\n."                    # protocol 0: GLOBAL this.d (importing prints a poem)
    with pytest.raises(UnpicklingError, match=r"refused to load 'this\.d'"):
        safe_pickle.loads(data)
    assert "this" not in sys.modules


PLAIN = {"int": 7, "big": 2 ** 70, "neg": -3, "float": 0.8, "none": None, "flags": [True, False],
         "text": "Dov'è?", "bytes": b"\x00\xff", "empty": b"", "tuple": (1, (2, 3)),
         "set": {1, 2}, "frozen": frozenset("ab"), "nested": {5: [{"a": []}]},
         "array": bytearray(b"ab"), "complex": 1j}


@pytest.mark.parametrize("protocol", [0, 1, 2, 3, 4, 5])
def test_plain_data_loads_in_every_protocol(protocol):
    assert safe_pickle.loads(pickle.dumps(PLAIN, protocol)) == PLAIN


def test_dumps_writes_binary_protocol_1():
    data = safe_pickle.dumps({"a": 1})
    assert data == pickle.dumps({"a": 1}, 1) and data[:1] != b"\x80"


@pytest.mark.parametrize("data", [
    b"(dp0\nS'musicvol'\np1\nF0.8\ns.",                                  # Python 2, protocol 0
    b"}q\x00(U\x08musicvolq\x01G?\xe9\x99\x99\x99\x99\x99\x9aU\x03sfxq\x02I01\nu.",  # protocol 1
])
def test_files_written_by_the_old_interpreter_load(data):
    assert safe_pickle.loads(data)["musicvol"] == 0.8


@pytest.mark.parametrize("data", [b"", b"}q\x00(U\x08music", b"\x80\x02}q", b"garbage", b"(l\x00"])
def test_damaged_data_gives_unpickling_error(data):
    with pytest.raises(UnpicklingError):
        safe_pickle.loads(data)


@pytest.fixture
def content_module(monkeypatch):
    """A module of the Scripts package with a framework base class and a content class."""
    mod = types.ModuleType("Scripts.Engine.picklecase")

    class Base(object):
        pass

    class Content(Base):
        def __init__(self):
            self.state = {"door": "open"}

    class Unlisted(object):
        pass

    for cls in (Base, Content, Unlisted):
        cls.__module__ = mod.__name__
        cls.__qualname__ = cls.__name__
        setattr(mod, cls.__name__, cls)
    monkeypatch.setitem(sys.modules, mod.__name__, mod)
    saved = (dict(safe_pickle._allowed), safe_pickle._allowed_bases)
    yield mod
    safe_pickle._allowed.clear()
    safe_pickle._allowed.update(saved[0])
    safe_pickle._allowed_bases = saved[1]


def test_scripts_classes_load_only_once_allowed(content_module):
    data = pickle.dumps(content_module.Content(), 1)
    with pytest.raises(UnpicklingError, match="Scripts.Engine.picklecase.Content"):
        safe_pickle.loads(data)
    assert safe_pickle.allow(content_module.Content) is content_module.Content
    obj = safe_pickle.loads(data)
    assert type(obj) is content_module.Content and obj.state == {"door": "open"}


def test_subclasses_of_an_allowed_base_load(content_module):
    safe_pickle.allow_subclasses(content_module.Base)
    obj = safe_pickle.loads(pickle.dumps([content_module.Content()], 1))[0]
    assert obj.state == {"door": "open"}
    with pytest.raises(UnpicklingError, match="Unlisted"):
        safe_pickle.loads(pickle.dumps(content_module.Unlisted(), 1))


@pytest.mark.parametrize("cls", [os.stat_result, subprocess.Popen, dict, Reduce])
def test_only_classes_of_the_scripts_package_can_be_allowed(cls):
    with pytest.raises(ValueError):
        safe_pickle.allow(cls)
    with pytest.raises(ValueError):
        safe_pickle.allow_subclasses(cls)


def test_the_real_files_load(tmp_path):
    opts = Options(str(tmp_path))
    opts.Save()
    assert Options(str(tmp_path)).values == opts.values
    with open(tmp_path / "fullscreen", "rb") as f:
        assert safe_pickle.load(f) is opts.values["viewmode"]
    movies = b"MOV1" + pickle.dumps(["INTRO", "Finale"], 1)
    assert safe_pickle.loads(movies[4:]) == ["INTRO", "Finale"]
