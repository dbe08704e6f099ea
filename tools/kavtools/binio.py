"""Little-endian binary helpers shared by the format modules."""
import struct


class FormatError(Exception):
    """A file does not follow its format (wrong tag, cut short, bad field)."""


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def i8(v):
    return struct.pack("<b", v)


def load_bytes(path_or_bytes):
    """Dumpers take a path or the file's bytes."""
    if isinstance(path_or_bytes, (bytes, bytearray, memoryview)):
        return bytes(path_or_bytes)
    with open(path_or_bytes, "rb") as f:
        return f.read()


class BinReader:
    """Reads fields in order from a byte string; running past the end raises FormatError."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def remaining(self):
        return len(self.data) - self.pos

    def read(self, n, what="data"):
        if n < 0 or self.pos + n > len(self.data):
            raise FormatError("%s cut short at offset %d (%d bytes wanted, %d left)"
                              % (what, self.pos, n, self.remaining()))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def _unpack(self, fmt, what):
        size = struct.calcsize(fmt)
        return struct.unpack(fmt, self.read(size, what))[0]

    def u8(self, what="u8"):
        return self._unpack("<B", what)

    def u16(self, what="u16"):
        return self._unpack("<H", what)

    def u32(self, what="u32"):
        return self._unpack("<I", what)

    def i8(self, what="i8"):
        return self._unpack("<b", what)

    def tag(self, expected):
        got = self.read(len(expected), "tag '%s'" % expected)
        if got != expected.encode("ascii"):
            raise FormatError("expected tag '%s' at offset %d, found %r"
                              % (expected, self.pos - len(expected), got))
        return got
