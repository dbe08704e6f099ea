"""The engine module against the list of its script-visible flat names."""
import os

import _Kavorin

# Subsystems whose names must all be bound; the others come with their subsystems.
REQUIRED = {"frame", "render", "display", "binding", "input", "resources", "location"}
# Names that return a class of a later subsystem: required once that class is bound.
NEEDS_CLASS = {"GetBSound": "BSound"}

CONSTANTS = {
    "cText_HOTSPOT_LEFT": 0, "cText_HOTSPOT_CENTER": 1, "cText_HOTSPOT_RIGHT": 2,
    "cText_HOTSPOT_TOP": 0, "cText_HOTSPOT_BOTTOM": 2,
    "PS_SPRAY": 0, "PS_SNOW": 1, "PS_EXPLOSION": 2,
    "FORMAT_CENTER": 0, "FORMAT_LEFT": 1, "FORMAT_RIGHT": 2, "FORMAT_JUSTIFIED": 3,
    "BSOUND_USE_EAX": 0, "BSOUND_USE_ZLIB": 0, "BSOUND_USE_SHAREDPTR": 0,
    "BSOUND_USE_SPEEX": 1, "BSOUND_USE_VORBIS": 1, "DIRECT_SOUND_VERSION": 0x700,
    "SPEAKER_HEADPHONE": 0, "SPEAKER_MONO": 1, "SPEAKER_QUADS": 2, "SPEAKER_STEREO": 3,
    "SPEAKER_SURROUND": 4, "ST3D_NORMAL": 0, "ST3D_MEDIUM": 1, "ST3D_ENHANCED": 2,
}


def expected_names():
    path = os.path.join(os.path.dirname(__file__), "expected_names.txt")
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                group, name = line.split()
                rows.append((group, name))
    return rows


def flat_functions():
    return {name for name in dir(_Kavorin)
            if not name.startswith("_") and callable(getattr(_Kavorin, name))
            and type(getattr(_Kavorin, name)).__name__ == "builtin_function_or_method"}


def test_name_list_has_510_distinct_names():
    names = [name for _, name in expected_names()]
    assert len(names) == 510
    assert len(set(names)) == 510


def test_every_required_name_is_bound():
    rows = expected_names()
    present = flat_functions()
    missing = [(group, name) for group, name in rows if name not in present]
    print("\n%d of %d flat names bound" % (len(rows) - len(missing), len(rows)))
    by_group = {}
    for group, name in missing:
        by_group.setdefault(group, []).append(name)
    for group in sorted(by_group):
        print("missing (%s, %d): %s" % (group, len(by_group[group]), " ".join(by_group[group])))
    required_missing = [name for group, name in missing if group in REQUIRED
                        and not (name in NEEDS_CLASS and "new_" + NEEDS_CLASS[name] not in present)]
    assert required_missing == []


# Names this engine adds to the list: the scripts' way into the engine's log and error box, and
# the recording and replay of a session's input.
ADDED_NAMES = {"DebugOutput", "GetDebugLogPath", "GetDebugLogProblem", "ShowErrorBox",
               "InputRecordStart", "InputRecordTake", "InputReplayStart", "InputReplayFrame",
               "InputRecordStop", "InputRecordSize"}


def test_no_flat_function_outside_the_list():
    known = {name for _, name in expected_names()} | ADDED_NAMES
    assert sorted(flat_functions() - known) == []


def test_constants_have_their_values():
    for name, value in CONSTANTS.items():
        assert getattr(_Kavorin, name) == value, name
        assert type(getattr(_Kavorin, name)) is int


def test_proxy_module_reexports_functions_and_constants():
    import Scripts.Engine.Kavorin as K
    for name in ("Init", "Update", "GetResX", "PythonPrint", "SearchFile", "MouseGetX"):
        assert getattr(K, name) is getattr(_Kavorin, name)
    for name, value in CONSTANTS.items():
        assert getattr(K, name) == value
    for cls in ("Area", "UnsignedIntVector", "StringVector", "AreaVector", "PySwigIterator"):
        assert isinstance(getattr(K, cls), type)
