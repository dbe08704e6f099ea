"""The voice database "voices.vdb" and the start times of music streams.

Layout of the database (integers little-endian):
    at each offset named in the index: "VHD", u32 size S, S bytes of a zlib-compressed Ogg Speex
    file of one spoken line;
    at the end: "RTD", D bytes of the zlib-compressed pickle of the index, u32 D, "VDB".
The index maps a sentence key (the translation key of the spoken text) to a list of
(speaker name, offset of its "VHD" block); several speakers may record the same text.
"""
import math
import numbers
import struct
import zlib

from Scripts.Engine import safe_pickle

BLOCK_TAG = b"VHD"
INDEX_TAG = b"RTD"
END_TAG = b"VDB"
U32 = struct.Struct("<I")
TRAILER_SIZE = 7          # u32 D + "VDB"
MAX_INDEX_BYTES = 1 << 26  # the unpacked index; a larger one is not a database of ours


class VoiceDatabaseError(Exception):
    """The database or one of its recordings cannot be read."""


def _check_index(index):
    if not isinstance(index, dict):
        return False
    for key, entries in index.items():
        if not isinstance(key, int) or not isinstance(entries, (list, tuple)) or not entries:
            return False
        for entry in entries:
            if (not isinstance(entry, (list, tuple)) or len(entry) != 2
                    or not isinstance(entry[0], str) or not isinstance(entry[1], int)):
                return False
    return True


def _contains(name, chname):
    # The engine's speaker-name comparison: the searched name occurs in the recorded one.
    return chname in name


def SelectRecording(entries, chname, checksum, match=None, log=print):
    """The (speaker, offset) pair to play for `chname` among the recordings of one text: the
    first whose speaker equals `chname` or matches it (`match(name, chname)`, by default the
    engine's substring rule); when none does, the first one, with a warning."""
    if len(entries) == 1:
        return tuple(entries[0])
    match = match or _contains
    for name, offset in entries:
        if name == chname or match(name, chname):
            return name, offset
    log("WARNING: Text with checksum %s can be said by the following characters:" % hex(checksum))
    log(", ".join(name for name, _ in entries))
    log("We were looking for character '%s' here, so one random voice will be played" % chname)
    return tuple(entries[0])


class VoiceDatabase(object):
    """An open voice database: `index`, `Find` and `ReadRecording`."""

    def __init__(self, path):
        self.file = open(path, "rb")
        try:
            self.index = self._ReadIndex()
        except BaseException:
            self.file.close()
            raise

    def _ReadIndex(self):
        f = self.file
        f.seek(0, 2)
        self.size = size = f.tell()
        if size < TRAILER_SIZE:
            raise VoiceDatabaseError("VDB file wrong (VDB not found)")
        f.seek(size - TRAILER_SIZE)
        trailer = f.read(TRAILER_SIZE)
        if trailer[4:] != END_TAG:
            raise VoiceDatabaseError("VDB file wrong (VDB not found)")
        (length,) = U32.unpack(trailer[:4])
        rtd = size - TRAILER_SIZE - length - len(INDEX_TAG)
        if rtd < 0:
            raise VoiceDatabaseError("VDB file wrong (RTD not found)")
        f.seek(rtd)
        if f.read(len(INDEX_TAG)) != INDEX_TAG:
            raise VoiceDatabaseError("VDB file wrong (RTD not found)")
        self.blocks_end = rtd
        try:
            unpack = zlib.decompressobj()
            packed = unpack.decompress(f.read(length), MAX_INDEX_BYTES + 1)
            if len(packed) > MAX_INDEX_BYTES or not unpack.eof:
                raise zlib.error("the index is cut short or unpacks to more than %d bytes"
                                 % MAX_INDEX_BYTES)
            index = safe_pickle.loads(packed)
        except (zlib.error, safe_pickle.UnpicklingError) as e:
            raise VoiceDatabaseError("VDB file wrong (index unreadable: %s)" % e) from e
        if not _check_index(index):
            raise VoiceDatabaseError("VDB file wrong (index unreadable: unexpected layout)")
        return index

    def Find(self, checksum, chname, match=None, log=print):
        """(speaker, offset) of the recording to play, or None (logged) when the text has none."""
        entries = self.index.get(checksum)
        if not entries:
            log("Dubbing not found for checksum %s" % hex(checksum))
            return None
        return SelectRecording(entries, chname, checksum, match, log)

    def ReadRecording(self, offset):
        """The Ogg Speex bytes of the block at `offset`."""
        f = self.file
        if not 0 <= offset <= self.blocks_end - 7:
            raise VoiceDatabaseError("VHD not found")
        f.seek(offset)
        head = f.read(7)
        if len(head) != 7 or head[:3] != BLOCK_TAG:
            raise VoiceDatabaseError("VHD not found")
        (length,) = U32.unpack(head[3:])
        if offset + 7 + length > self.blocks_end:
            raise VoiceDatabaseError("VHD block truncated")
        try:
            return zlib.decompress(f.read(length))
        except zlib.error as e:
            raise VoiceDatabaseError("VHD block damaged: %s" % e) from e

    def close(self):
        self.file.close()


TIME_FORMAT_ERROR = ('Time must be specified as "mm:ss" string, or a floating point number '
                     '(expressed in seconds)')


def ParseStartTime(value):
    """Seconds of a music start time: None (0), a number of seconds, or "mm:ss" with ":" (or,
    without any ":", ".") between the parts and an optional third part of 3 digits (thousandths)
    or 2 digits (hundredths): "1:30:250" is 90.25 s, "1.30" is 90 s."""
    if value is None:
        return 0.0
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        seconds = float(value)
        if not math.isfinite(seconds) or seconds < 0:
            raise ValueError(TIME_FORMAT_ERROR)
        return seconds
    if not isinstance(value, str):
        raise ValueError(TIME_FORMAT_ERROR)
    parts = value.split(":" if ":" in value else ".")
    if len(parts) not in (2, 3) or not all(p.isascii() and p.isdigit() for p in parts):
        raise ValueError(TIME_FORMAT_ERROR)
    seconds = int(parts[0]) * 60 + int(parts[1])
    if len(parts) == 3:
        fraction = parts[2]
        if len(fraction) == 3:
            seconds += int(fraction) / 1000.0
        elif len(fraction) == 2:
            seconds += int(fraction) / 100.0
        else:
            raise ValueError(TIME_FORMAT_ERROR)
    return float(seconds)
