"""Save games: the slot files, their header and the game state inside them.

A slot file is "SAV1" followed by one gzip stream holding the slot name (16-bit length), the
thumbnail (32-bit length, 0 or a 204 x 153 picture of 3-byte pixels) and a binary pickle
(protocol 1) of the playing game.  All lengths are little-endian.

Writing never destroys the slot it replaces: the whole file is made in memory, written to a
temporary file beside the slot and moved over it.  Before that, the pickle is read back with
the loader's own checks, so a save the loader would refuse fails when it is made.

Reading runs no code from the file: the pickle goes through the restricted unpickler, which
creates only plain data and the framework's and the game's registered classes (never calling
them); the decompressed size is capped and every fault ends as `SaveGameError`.
"""
import gzip
import io
import os
import struct
import tempfile
import zlib

from Scripts.Engine import safe_pickle
# The classes a save may hold register themselves with the unpickler (module holder).
from Scripts.Engine import holder  # noqa: F401

MAGIC = b"SAV1"
FORMAT = 1                  # the state's own format number (SAVESTATE_format)
THUMB_W, THUMB_H = 204, 153
THUMB_SIZE = THUMB_W * THUMB_H * 3
MAX_NAME = 0xFFFF
# A game's state is a few megabytes; more than this decompressed is a damaged or hostile file.
MAX_DECOMPRESSED = 256 << 20

SLOT_PATTERN = "Save.%03d"
FIRST_SLOT, LAST_SLOT = 1, 120
SLOTS_PER_PAGE = 6
PAGES = (LAST_SLOT - FIRST_SLOT + 1) // SLOTS_PER_PAGE

# A save is written as ".save-XXXX.tmp" beside its slot, then moved over it.
TEMP_PREFIX, TEMP_SUFFIX = ".save-", ".tmp"

# Slot names are typed in the fonts' code page.
NAME_ENCODING = "cp1252"

INVALID = "EXCEPTION WHILE LOADING: Invalid savegame"


class SaveGameError(Exception):
    """A slot file that cannot be written or read; the text says why."""


# -- slots --------------------------------------------------------------------------------

def SlotNumber(page, index):
    """The slot number of entry `index` (from 0) of menu page `page` (from 0)."""
    if not (0 <= page < PAGES and 0 <= index < SLOTS_PER_PAGE):
        raise ValueError("no slot %d on page %d" % (index, page))
    return FIRST_SLOT + index + SLOTS_PER_PAGE * page


def SlotFileName(number):
    if not FIRST_SLOT <= number <= LAST_SLOT:
        raise ValueError("slot numbers go from %d to %d, not %d" % (FIRST_SLOT, LAST_SLOT, number))
    return SLOT_PATTERN % number


def SlotPath(folder, number):
    return os.path.join(folder, SlotFileName(number))


# -- writing ------------------------------------------------------------------------------

def _EncodeName(name):
    if isinstance(name, bytes):
        raw = name
    else:
        try:
            raw = name.encode(NAME_ENCODING)
        except UnicodeEncodeError:
            raise SaveGameError("the slot name has characters the game cannot write")
    if len(raw) > MAX_NAME:
        raise SaveGameError("the slot name is longer than %d bytes" % MAX_NAME)
    return raw


def _CheckThumb(thumb):
    if thumb is None:
        return b""
    thumb = bytes(thumb)
    if len(thumb) not in (0, THUMB_SIZE):
        raise SaveGameError("a thumbnail has %d x %d pixels of 3 bytes, not %d bytes"
                            % (THUMB_W, THUMB_H, len(thumb)))
    return thumb


def Dump(obj):
    """The pickle of `obj`, checked against the loader: what it would refuse fails here."""
    try:
        data = safe_pickle.dumps(obj)
    except Exception as e:
        raise SaveGameError("the game state cannot be saved: %s: %s" % (type(e).__name__, e))
    try:
        safe_pickle.check(data)
    except safe_pickle.UnpicklingError as e:
        raise SaveGameError("the save could not be loaded again: %s" % e)
    return data


def Pack(name, thumb, data):
    """The bytes of a slot file."""
    raw = _EncodeName(name)
    thumb = _CheckThumb(thumb)
    body = io.BytesIO()
    # An empty stored name and no time stamp: the same state gives the same file.
    with gzip.GzipFile(filename="", mode="wb", fileobj=body, compresslevel=9, mtime=0) as z:
        z.write(struct.pack("<H", len(raw)))
        z.write(raw)
        z.write(struct.pack("<I", len(thumb)))
        z.write(thumb)
        z.write(data)
    return MAGIC + body.getvalue()


def WriteFile(filename, content):
    """Writes `content` as `filename` through a temporary file in the same folder, so the old
    file stays whole until the new one is complete."""
    folder = os.path.dirname(os.path.abspath(filename))
    fd, temp = tempfile.mkstemp(prefix=TEMP_PREFIX, suffix=TEMP_SUFFIX, dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(content)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, filename)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def SaveObject(filename, name, thumb, obj):
    """Saves `obj` under the slot name; raises SaveGameError (the old file is kept)."""
    content = Pack(name, thumb, Dump(obj))
    try:
        WriteFile(filename, content)
    except OSError as e:
        raise SaveGameError("%s cannot be written: %s" % (filename, e.strerror or e))


# -- reading ------------------------------------------------------------------------------

class _CappedReader(io.RawIOBase):
    """The decompressed stream, refused once it grows past `limit` bytes; a damaged stream
    (bad CRC, truncated, not gzip) becomes SaveGameError."""

    def __init__(self, raw, limit):
        self._z = gzip.GzipFile(fileobj=raw, mode="rb")
        self._left = limit

    def readable(self):
        return True

    def readinto(self, buf):
        want = min(len(buf), self._left + 1)
        try:
            data = self._z.read(want)
        except (OSError, EOFError, zlib.error) as e:
            raise SaveGameError("the save is damaged: %s" % e)
        if len(data) > self._left:
            raise SaveGameError("the save decompresses to more than %d bytes" % MAX_DECOMPRESSED)
        self._left -= len(data)
        buf[:len(data)] = data
        return len(data)


def _Exact(stream, n):
    data = stream.read(n)
    if len(data) != n:
        raise SaveGameError("the save is truncated")
    return data


class _Body(object):
    """The slot file opened and its magic checked; `stream` is the decompressed rest, read on
    demand, so a header costs only the header and a large junk file only its first bytes."""

    def __init__(self, filename):
        try:
            self._file = open(filename, "rb")
        except OSError as e:
            raise SaveGameError("%s cannot be read: %s" % (filename, e.strerror or e))
        try:
            magic = self._file.read(4)
        except OSError as e:
            self._file.close()
            raise SaveGameError("%s cannot be read: %s" % (filename, e.strerror or e))
        if magic != MAGIC:
            self._file.close()
            if len(magic) == 4 and magic[:3] == b"SAV" and magic[3:].isdigit():
                raise SaveGameError("the save was made by a newer version of the game "
                                    "(format %s)" % magic[3:].decode())
            raise SaveGameError("not a save game")
        self.stream = io.BufferedReader(_CappedReader(self._file, MAX_DECOMPRESSED))

    def __enter__(self):
        return self.stream

    def __exit__(self, *exc):
        self._file.close()


def _ReadHeader(stream):
    (n,) = struct.unpack("<H", _Exact(stream, 2))
    name = _Exact(stream, n).decode(NAME_ENCODING, errors="replace")
    (t,) = struct.unpack("<I", _Exact(stream, 4))
    if t not in (0, THUMB_SIZE):
        raise SaveGameError("the thumbnail length %d is neither 0 nor %d" % (t, THUMB_SIZE))
    thumb = _Exact(stream, t) if t else None
    return name, thumb


def ReadHeader(filename):
    """(slot name, thumbnail bytes or None); raises SaveGameError."""
    try:
        with _Body(filename) as stream:
            return _ReadHeader(stream)
    except SaveGameError:
        raise
    except Exception as e:
        raise SaveGameError("the save is damaged: %s" % e)


def ReadObject(filename):
    """(slot name, thumbnail or None, the saved object); raises SaveGameError.  The object is
    rebuilt by the restricted unpickler: no code named by the file runs."""
    try:
        with _Body(filename) as stream:
            name, thumb = _ReadHeader(stream)
            obj = safe_pickle.load(stream)
            if stream.read(1):
                raise SaveGameError("the save has data after the game state")
    except SaveGameError:
        raise
    except safe_pickle.UnpicklingError as e:
        raise SaveGameError(str(e))
    except Exception as e:
        raise SaveGameError("the save is damaged: %s: %s" % (type(e).__name__, e))
    return name, thumb, obj


def RemoveStaleTemps(folder):
    """Removes the temporary files of saves that never finished (the program was killed while
    writing one); called at start-up, when no other instance can be saving.  Returns the names
    removed."""
    removed = []
    try:
        names = os.listdir(folder)
    except OSError:
        return removed
    for name in names:
        if name.startswith(TEMP_PREFIX) and name.endswith(TEMP_SUFFIX):
            try:
                os.unlink(os.path.join(folder, name))
                removed.append(name)
            except OSError:
                pass
    return removed


def ReadSlotNameThumb(filename):
    """(slot name, thumbnail bytes or None), or (None, None) for a missing or damaged file."""
    try:
        return ReadHeader(filename)
    except SaveGameError:
        return None, None
