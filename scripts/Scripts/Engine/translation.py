"""Translation table: every shown or spoken text is looked up under a key computed from the
source-language text itself, so punctuation, spaces and letter case never change the key.

The same key selects the recorded voice of a sentence.
"""
import gzip
import zlib

from Scripts.Engine import log

SEPARATOR = "|"

# Only these characters count for the key; everything else (spaces, punctuation, accents) is
# dropped so that small edits of a script text keep its translation and its voice.
_KEY_CHARS = frozenset("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?")
_HEX_DIGITS = frozenset("0123456789abcdefABCDEF")


class TranslationError(Exception):
    """The translation file has a line that cannot be read."""


def SentenceKey(text):
    """The unsigned 32-bit key of a text (Adler-32 of its reduced, lower-case characters)."""
    if isinstance(text, (bytes, bytearray)):
        text = bytes(text).decode("latin-1")
    reduced = "".join(c for c in text if c in _KEY_CHARS).lower()
    return zlib.adler32(reduced.encode("ascii"), 1) & 0xFFFFFFFF


def ParseKey(part):
    """The key of an entry line's key part, or None when it is not hexadecimal."""
    part = part.strip()
    if part[:2] in ("0x", "0X"):
        part = part[2:]
    if not part or not all(c in _HEX_DIGITS for c in part):
        return None
    return int(part, 16)


def ReadTranslationLines(data):
    """Decoded text lines of a translation file's bytes, gzip-compressed or plain, in UTF-8 or,
    for files made by the old Windows tools, Windows-1252.

    Raises OSError (or EOFError, zlib.error) for damaged gzip data."""
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    # Only line feeds end lines (a CR before one goes with the stripping of each line); the
    # other characters str.splitlines() breaks at (form feed, U+0085, U+2028...) are text.
    return text.split("\n")


def ParseTranslationLines(lines, storecomments=False):
    """Entries {key: text} and comments {key: comment} of the file's lines."""
    entries = {}
    comments = {}
    comment = None
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("##") or line.endswith("@@@"):
            continue
        if line.startswith("#"):
            if storecomments:
                comment = line[2:].strip()
            continue
        keypart, sep, text = line.partition(SEPARATOR)
        key = ParseKey(keypart) if sep else None
        if key is None:
            raise TranslationError("ERROR while parsing the translation file, at line %d" % number)
        entries[key] = text
        if comment is not None:
            comments[key] = comment
            comment = None
    return entries, comments


class Translation(object):
    def __init__(self, translationFile=None, stats=False, storecomments=False):
        self.posDict = {}
        self.commentsDict = {}
        if not translationFile:
            self.translate = self.translate_none
            return
        try:
            with open(translationFile, "rb") as f:
                data = f.read()
        except OSError:
            self.translate = self.translate_none
            return
        try:
            lines = ReadTranslationLines(data)
        except (OSError, EOFError, zlib.error, UnicodeDecodeError):
            log.Warning("translation file %s cannot be read, texts stay untranslated"
                        % translationFile)
            self.translate = self.translate_none
            return
        self.posDict, self.commentsDict = ParseTranslationLines(lines, storecomments)
        if stats:
            self.lines = list(self.posDict.values())
            self._PrintStatistics()
            del self.lines

    def _PrintStatistics(self):
        words = sum(len(t.split()) for t in self.lines)
        chars = sum(len(t) for t in self.lines)
        spaces = sum(1 for t in self.lines for c in t if c.isspace())
        print("Statistics for translation file:")
        print("Words=%d, chars w/ spaces=%d, chars w/o spaces=%d, sentences=%d"
              % (words, chars, chars - spaces, len(self.lines)))

    def _ComputeChecksum(self, s):
        return SentenceKey(s)

    def translate(self, text):
        key = SentenceKey(text)
        return self.posDict.get(key, text), key

    def translateStrict(self, text):
        key = SentenceKey(text)
        return self.posDict.get(key), key

    def translate_none(self, text):
        return text, SentenceKey(text)

    def findcomment(self, text):
        return self.commentsDict.get(SentenceKey(text), "")
