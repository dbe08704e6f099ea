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


def test_the_played_game_package_is_allowed_like_scripts_and_no_other(content_module,
                                                                        monkeypatch):
    # A game folder "questgame" with a content class derived from a framework base, and a
    # package that is not the game.
    monkeypatch.setattr(safe_pickle, "_game_package", None)
    safe_pickle.allow_subclasses(content_module.Base)
    made = {}
    for package in ("questgame", "stranger"):
        mod = types.ModuleType(package)
        cls = type("Hero", (content_module.Base,), {"__module__": package})
        mod.Hero = cls
        monkeypatch.setitem(sys.modules, package, mod)
        made[package] = pickle.dumps(cls(), 1)
    with pytest.raises(UnpicklingError, match="questgame.Hero"):
        safe_pickle.loads(made["questgame"])
    safe_pickle.allow_game_package("questgame")
    assert type(safe_pickle.loads(made["questgame"])).__module__ == "questgame"
    with pytest.raises(UnpicklingError, match="stranger.Hero"):
        safe_pickle.loads(made["stranger"])
    with pytest.raises(ValueError):
        safe_pickle.allow_game_package("stranger")      # one game per run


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


# -- hostile files ------------------------------------------------------------------------------

def _u32(n):
    return n.to_bytes(4, "little")


def _long1(n):
    raw = n.to_bytes((n.bit_length() + 8) // 8, "little", signed=True)
    return b"\x8a" + bytes([len(raw)]) + raw


def _colliding_keys(count=40000):
    # Multiples of 2**61 - 1 all hash to 0: every insertion probes all keys before it.
    items = b"".join(_long1(k * (2 ** 61 - 1)) + b"K\x00" for k in range(1, count + 1))
    return b"\x80\x02}(" + items + b"u."


V2D = b"cScripts.Engine.geometry\nVector2D\n"

HOSTILE = {
    # nesting: the standard unpickler builds these, then hashing or the stack gives out
    "million-deep-tuple-key": b"\x80\x02})" + b"\x85" * 1000000 + b"K\x01s.",
    "deep-lists": b"]" * 100000 + b"a" * 99999 + b".",
    "deep-dicts": b"}K\x00" * 99999 + b"}" + b"s" * 99999 + b".",
    "open-marks": b"(" * 100000 + b"N.",
    # sizes claimed by a few bytes
    "memo-index-2^26": b"\x80\x02Nr" + _u32(1 << 26) + b".",
    "memo-text-index": b"Np99999999999\n.",
    "bytearray(1e9)": b"c__builtin__\nbytearray\nJ\x00\xca\x9a;\x85R.",
    "bytes-of-2^40": b"\x8e" + (1 << 40).to_bytes(8, "little") + b"x.",
    "text-of-2^31": b"X" + _u32(1 << 31) + b"abc.",
    "long-of-1GB": b"\x8b" + _u32(1 << 30) + b"\x01.",
    "colliding-int-keys": _colliding_keys(),
    "colliding-set-items": b"c__builtin__\nset\n]("
                           + b"".join(_long1(k * (2 ** 61 - 1)) for k in range(1, 200))
                           + b"e\x85R.",
    # classes: never called, never changed
    "build-on-class-slots": b"\x80\x02" + V2D + b"N}X\x07\x00\x00\x00__add__K\x01s\x86b.",
    "build-on-class-dict": V2D + b"}X\x07\x00\x00\x00__add__K\x01sb.",
    "build-on-list": b"]N}X\x01\x00\x00\x00aK\x01s\x86b.",
    "build-special-attribute": b"ccopy_reg\n_reconstructor\n(" + V2D
                               + b"c__builtin__\nobject\nNtR}X\t\x00\x00\x00__class__"
                               + V2D + b"sb.",
    "reduce-allowed-class": V2D + b"(K\x01K\x02tR.",
    "newobj-with-arguments": b"\x80\x02" + V2D + b"K\x01K\x02\x86\x81.",
    "inst": b"(iScripts.Engine.geometry\nVector2D\n.",
    "obj": b"(" + V2D + b"o.",
    "reconstructor-with-base": b"ccopy_reg\n_reconstructor\n(" + V2D
                               + b"c__builtin__\nlist\nNtR.",
    "reconstructor-with-state": b"ccopy_reg\n_reconstructor\n(" + V2D
                                + b"c__builtin__\nobject\nK\x01tR.",
    "reconstructor-of-dict": b"ccopy_reg\n_reconstructor\n(c__builtin__\ndict\n"
                             b"c__builtin__\nobject\nNtR.",
    # functions and other ways out
    "getattr": b"c__builtin__\ngetattr\n(" + V2D + b"X\x07\x00\x00\x00__add__tR.",
    "function-as-data": b"]c_codecs\nencode\na.",
    "codec": b"c_codecs\nencode\n(X\x01\x00\x00\x00xX\x04\x00\x00\x00zlibtR.",
    "call-a-type": b"c__builtin__\nlist\n)R.",
    "persistent-id": b"Pdoor\n.",
    "binary-persistent-id": b"K\x01Q.",
    "extension-code": b"\x80\x02\x82\x01.",
    "out-of-band-buffer": b"\x80\x05\x97.",
    # damaged: every error is UnpicklingError
    "empty": b"",
    "truncated": b"\x80\x02]q\x00(K\x01",
    "unknown-opcode": b"\xff.",
    "stack-underflow": b"a.",
    "memo-miss": b"h\x05.",
    "protocol-6": b"\x80\x06N.",
    "unhashable-key": b"}]K\x01s.",
    "bad-string-escape": b"S'\\x1'\n.",
    "bad-unicode-escape": b"V\\u12\n.",
    "bad-int": b"Ifoo\n.",
    "bad-utf8": b"X\x01\x00\x00\x00\xff.",
    "unknown-codec-name": b"c_codecs\nencode\n(X\x01\x00\x00\x00xX\x06\x00\x00\x00nosuchtR.",
}


@pytest.fixture
def frozen_classes():
    """Whatever a hostile file tries, the allowed classes stay as they were."""
    from Scripts.Engine.geometry import Rect, Vector2D
    before = {cls: dict(cls.__dict__) for cls in (Vector2D, Rect)}
    yield
    for cls, attributes in before.items():
        assert dict(cls.__dict__) == attributes


@pytest.mark.parametrize("name", HOSTILE)
def test_hostile_pickles_are_refused(name, frozen_classes):
    with pytest.raises(UnpicklingError):
        safe_pickle.loads(HOSTILE[name])


@pytest.fixture
def no_engine(monkeypatch):
    """Records what the options hand to the engine (nothing, for a refused file)."""
    calls = []
    fake = types.ModuleType("Scripts.Engine.Kavorin")
    fake.SetGlobalVolumeSfx = lambda v: calls.append(("SetGlobalVolumeSfx", v))
    fake.SetAntialiasType = lambda t: calls.append(("SetAntialiasType", t))
    monkeypatch.setitem(sys.modules, "Scripts.Engine.Kavorin", fake)
    return calls


def _options_file(tmp_path, payload):
    import gzip
    (tmp_path / "options").write_bytes(b"OPT" + gzip.compress(payload))


@pytest.mark.parametrize("name", HOSTILE)
def test_every_reader_keeps_its_defaults_on_a_hostile_file(tmp_path, name, frozen_classes,
                                                           no_engine, capsys):
    from Scripts.Engine.Options import DEFAULTS, ReadFullScreen
    from Scripts.Engine.voices import END_TAG, INDEX_TAG, U32, VoiceDatabase, VoiceDatabaseError
    import zlib
    payload = HOSTILE[name]

    _options_file(tmp_path, payload)
    opts = Options(str(tmp_path))
    assert opts.values == DEFAULTS and no_engine == []
    assert "Options file not found or invalid" in capsys.readouterr().out

    (tmp_path / "fullscreen").write_bytes(payload)
    assert ReadFullScreen(str(tmp_path), "default") == "default"

    packed = zlib.compress(payload)
    (tmp_path / "voices.vdb").write_bytes(INDEX_TAG + packed + U32.pack(len(packed)) + END_TAG)
    with pytest.raises(VoiceDatabaseError, match="index unreadable"):
        VoiceDatabase(str(tmp_path / "voices.vdb"))


@pytest.mark.parametrize("name", ["million-deep-tuple-key", "colliding-int-keys",
                                  "build-on-class-slots", "memo-index-2^26", "bytearray(1e9)"])
def test_the_watched_movies_list_survives_a_hostile_file(tmp_path, name, frozen_classes):
    showcase = pytest.importorskip("Scripts.Showcase.showcasegame")
    (tmp_path / "movies").write_bytes(showcase.MOVIES_MAGIC + HOSTILE[name])
    assert showcase.ReadWatchedMovies(str(tmp_path)) == []


def test_a_million_deep_options_file_starts_with_the_defaults_in_a_process_of_its_own(tmp_path):
    _options_file(tmp_path, HOSTILE["million-deep-tuple-key"])
    assert len((tmp_path / "options").read_bytes()) < 2048
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = os.path.join(here, "..", "..", "..", "scripts")
    code = ("import sys; sys.path.insert(0, %r)\n"
            "sys.modules['Scripts.Engine.Kavorin'] = None\n"     # the script side alone
            "from Scripts.Engine.Options import DEFAULTS, Options\n"
            "print(Options(%r).values == DEFAULTS)\n" % (scripts, str(tmp_path)))
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == ["Options file not found or invalid", "True"]


# -- what real files hold still loads --------------------------------------------------------

def test_limits_leave_room_for_real_data():
    many = {k: [("Quarlo", k * 7)] for k in range(40000)}         # a large voice index
    assert safe_pickle.loads(pickle.dumps(many, 1)) == many
    # The deepest list the standard pickler writes (it stops at the recursion limit) loads.
    for levels in range(sys.getrecursionlimit(), 0, -10):
        deep = "leaf"
        for _ in range(levels):
            deep = [deep]
        try:
            data = pickle.dumps(deep, 1)
        except RecursionError:
            continue
        break
    assert levels > 100 and safe_pickle.loads(data) == deep
    shared = [1, 2]
    loaded = safe_pickle.loads(pickle.dumps({"a": shared, "b": shared}, 1))
    assert loaded["a"] is loaded["b"]
    cycle = []
    cycle.append(cycle)
    loaded = safe_pickle.loads(pickle.dumps(cycle, 1))
    assert loaded[0] is loaded


@pytest.mark.parametrize("protocol", [0, 1, 2, 4])
def test_allowed_instances_keep_identity_and_state_in_every_protocol(protocol):
    from Scripts.Engine.geometry import Rect, Vector2D
    v = Vector2D(1, 2)
    data = {"a": v, "b": v, "r": Rect(0, 0, 10, 10), "cls": Vector2D}
    loaded = safe_pickle.loads(pickle.dumps(data, protocol))
    assert loaded["a"] is loaded["b"] and loaded["a"].value == v.value
    assert loaded["r"].Contains(Vector2D(9.9, 9.9)) and loaded["cls"] is Vector2D


def test_set_state_is_the_class_method_not_an_instance_attribute(content_module):
    class WithState(content_module.Base):
        def __setstate__(self, state):
            self.restored = state
    WithState.__module__ = content_module.__name__
    WithState.__qualname__ = "WithState"
    content_module.WithState = WithState
    safe_pickle.allow(WithState)
    obj = WithState()
    obj.x = 1
    loaded = safe_pickle.loads(pickle.dumps(obj, 2))
    assert loaded.restored == {"x": 1}


@pytest.mark.parametrize("data, refused", [
    (b"N" * safe_pickle.MAX_OBJECTS + b".", False),
    (b"N" * (safe_pickle.MAX_OBJECTS + 1) + b".", True),
    (b"Nr" + _u32(safe_pickle.MAX_MEMO - 1) + b".", False),
    (b"Nr" + _u32(safe_pickle.MAX_MEMO) + b".", True),
    (b"(" * (safe_pickle.MAX_DEPTH - 1) + b"N" + b"t" * (safe_pickle.MAX_DEPTH - 1) + b".",
     False),
    (b"(" * safe_pickle.MAX_DEPTH + b"N" + b"t" * safe_pickle.MAX_DEPTH + b".", True),
    (b"(N" + b"2" * (safe_pickle.MAX_CONTAINER - 1) + b"t.", False),
    (b"(N" + b"2" * safe_pickle.MAX_CONTAINER + b"t.", True),
    (b"\x8e" + safe_pickle.MAX_BYTES.to_bytes(8, "little") + b"x.", False),  # truncated
    (b"\x8e" + (safe_pickle.MAX_BYTES + 1).to_bytes(8, "little") + b"x.", True),
], ids=["objects", "objects+1", "memo", "memo+1", "depth", "depth+1", "container",
        "container+1", "bytes", "bytes+1"])
def test_each_limit_is_where_it_says(data, refused):
    try:
        safe_pickle.loads(data)
        outcome = "loaded"
    except UnpicklingError as e:
        outcome = str(e)
    assert outcome.startswith("refused") is refused, outcome


def test_mutated_real_files_load_or_are_refused():
    # Byte flips, cuts and repeats of real files (fixed seed): each loads or raises
    # UnpicklingError; none crashes, hangs or leaks another exception.
    import random
    from Scripts.Engine.geometry import Rect, Vector2D
    from Scripts.Engine.Options import DEFAULTS
    seeds = [pickle.dumps(DEFAULTS, 1), pickle.dumps(DEFAULTS, 0),
             pickle.dumps({"pos": [Vector2D(1, 2), Rect(0, 0, 4, 4)], "set": {1, b"x"}}, 2),
             pickle.dumps({7: [("Quarlo", 12), ("Jessica", 40)]}, 1)]
    rng = random.Random(1234)
    outcomes = {"loaded": 0, "refused": 0}
    for _ in range(4000):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(len(data))
            kind = rng.random()
            if kind < 0.6:
                data[at] = rng.randrange(256)
            elif kind < 0.8:
                del data[at:at + rng.randint(1, 8)]
            else:
                data[at:at] = data[at:at + rng.randint(1, 16)] * rng.randint(1, 50)
        try:
            safe_pickle.loads(bytes(data))
            outcomes["loaded"] += 1
        except UnpicklingError:
            outcomes["refused"] += 1
    assert outcomes["loaded"] > 0 and outcomes["refused"] > 0
