"""The player's settings, kept in the per-user folder.

"options": 3 bytes "OPT", then a gzip stream (level 9, empty stored name) of the binary pickle
(protocol 1) of the values dictionary.  "fullscreen": the binary pickle of the full-screen flag
alone, read before the engine starts.
"""
import gzip
import io
import os

from Scripts.Engine import log
from Scripts.Engine import safe_pickle
from Scripts.Engine.binding import EngineOrNone

MAGIC = b"OPT"
OPTIONS_FILE = "options"
FULLSCREEN_FILE = "fullscreen"
# The pickled settings take a few hundred bytes; a file that unpacks to more is not ours.
MAX_OPTIONS_BYTES = 1 << 16

DEFAULTS = {
    "inventorypos": 1,
    "inventorylock": False,
    "inventoryscroll": False,
    "dialogscroll": False,
    "viewmode": True,
    # A line without a voice stays 1 s + 0.067 s a character (speed s: (100 - s) * 0.042 / 50):
    # about 15 characters a second, time for an unhurried reader.  100 keeps it until clicked.
    "speechspeed": 20,
    "subtitles": False,
    "antialias": "none",
    "musicvol": 0.8,
    "sfxvol": 0.7,
    "dubbingvol": 1.0,
    "music": True,
    "sfx": True,
    "dubbing": True,
    "entrance_dialog": 0,
    "shadowtype": 1,
}


def _flag(v):
    return type(v) is bool or (type(v) is int and v in (0, 1))


def _number(low, high):
    # NaN fails both comparisons, so it is refused with the rest.
    return lambda v: type(v) in (int, float, bool) and low <= v <= high


def _whole(low, high):
    return lambda v: type(v) in (int, bool) and low <= v <= high


# What each setting may hold; a file with anything else in them is damaged.
VALID = {
    "inventorypos": _whole(0, 1),
    "inventorylock": _flag,
    "inventoryscroll": _flag,
    "dialogscroll": _flag,
    "viewmode": _flag,
    "speechspeed": _number(0, 100),
    "subtitles": _flag,
    "antialias": lambda v: type(v) is str,
    "musicvol": _number(0.0, 1.0),
    "sfxvol": _number(0.0, 1.0),
    "dubbingvol": _number(0.0, 1.0),
    "music": _flag,
    "sfx": _flag,
    "dubbing": _flag,
    "entrance_dialog": _whole(0, 2 ** 31 - 1),
    "shadowtype": _whole(0, 2 ** 31 - 1),
}


class NotAnOptionsFile(ValueError):
    """The file does not start with the options magic: it is ignored without a word."""


# The antialiasing the engine was last given in this process: it starts without any.
_antialias_applied = ["none"]


def ApplyAntialias(name, engine=None):
    """Gives the engine the antialiasing `name` when it is not the one it already has: every
    change resets the display device, so the options read again by each game object at
    start-up cost nothing."""
    engine = engine if engine is not None else EngineOrNone()
    if engine is None or name == _antialias_applied[0]:
        return
    engine.SetAntialiasType(name)
    _antialias_applied[0] = name


def EncodeOptions(values):
    """The bytes of an options file holding `values`."""
    out = io.BytesIO()
    out.write(MAGIC)
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=out, mtime=0) as z:
        z.write(safe_pickle.dumps(values))
    return out.getvalue()


def DecodeOptions(data):
    """The values dictionary of an options file's bytes, every setting checked; raises
    NotAnOptionsFile when the file is not an options file, and ValueError,
    safe_pickle.UnpicklingError or a gzip error when it is damaged."""
    if data[:3] != MAGIC:
        raise NotAnOptionsFile("not an options file")
    with gzip.GzipFile(fileobj=io.BytesIO(data[3:]), mode="rb") as z:
        payload = z.read(MAX_OPTIONS_BYTES + 1)
    if len(payload) > MAX_OPTIONS_BYTES:
        raise ValueError("options file unpacks to more than %d bytes" % MAX_OPTIONS_BYTES)
    values = safe_pickle.loads(payload)
    if not isinstance(values, dict):
        raise ValueError("options file holds %s, not a dictionary" % type(values).__name__)
    for key, valid in VALID.items():
        if key in values and not valid(values[key]):
            raise ValueError("options file holds %r for %s" % (values[key], key))
    return values


def ReadFullScreen(path, default):
    """The full-screen flag stored in the folder `path`, or `default` when the file is missing
    or unreadable."""
    try:
        with open(os.path.join(path, FULLSCREEN_FILE), "rb") as f:
            flag = safe_pickle.load(f)
    except (OSError, safe_pickle.UnpicklingError):
        return default
    return flag if isinstance(flag, bool) else default


class Options(object):
    def __init__(self, path):
        self.path = path
        self.values = {}
        if not self.Load():
            self.SetDefault()

    def SetDefault(self):
        self.values = dict(DEFAULTS)

    def Load(self):
        previous = self.values
        try:
            with open(os.path.join(self.path, OPTIONS_FILE), "rb") as f:
                values = DecodeOptions(f.read())
            # A file written before a setting existed still loads; the new one gets its default.
            self.values = dict(DEFAULTS)
            self.values.update(values)
            self.SetSfxVolume(self.values["sfxvol"])
            ApplyAntialias(self.values["antialias"])
        except NotAnOptionsFile:
            return False
        except Exception:
            self.values = previous
            log.Log("Options file not found or invalid")
            return False
        return True

    def Save(self):
        engine = EngineOrNone()
        if engine is not None:
            self.values["viewmode"] = bool(engine.IsFullScreen())
        try:
            data = EncodeOptions(self.values)
            with open(os.path.join(self.path, OPTIONS_FILE), "wb") as f:
                f.write(data)
            with open(os.path.join(self.path, FULLSCREEN_FILE), "wb") as f:
                safe_pickle.dump(bool(self.values["viewmode"]), f)
        except Exception:
            log.Log("Cannot write options file")

    def SaveFullScreen(self, flag):
        """Keeps the display mode for the next start without touching the other settings."""
        self.values["viewmode"] = bool(flag)
        try:
            with open(os.path.join(self.path, FULLSCREEN_FILE), "wb") as f:
                safe_pickle.dump(bool(flag), f)
        except OSError as e:
            print("WARNING: the display mode could not be kept for the next start: %s" % e)

    def SetSfxVolume(self, val):
        self.values["sfxvol"] = val
        engine = EngineOrNone()
        if engine is not None:
            engine.SetGlobalVolumeSfx(int(63 * val))

    def SetMusicVolume(self, val):
        self.values["musicvol"] = val
