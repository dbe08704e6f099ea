"""translation.dat: the translation table, written from a source text file.

Source file (UTF-8), one entry per line:

    ## ignored line
    # note for translators, attached to the next entry (consecutive notes are joined)
    Source-language text | translated text

The key of an entry is computed from the source text exactly as the game does, so the source
text must be written as the scripts write it (punctuation, spaces and case do not matter).
"""
import gzip
import io
import os
import sys

from kavtools.userio import text_lines


def use_scripts():
    """Make the game's script package importable: the formats are read by its own code."""
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = os.path.normpath(os.path.join(here, "..", "..", "..", "scripts"))
    if scripts not in sys.path:
        sys.path.insert(0, scripts)


use_scripts()
from Scripts.Engine.translation import (SEPARATOR, ParseTranslationLines,  # noqa: E402
                                        ReadTranslationLines, SentenceKey)


class SourceError(Exception):
    pass


def parse_source(text, name="<source>"):
    """[(key, translation, comment or None)] of a source file's text, in file order."""
    entries = []
    seen = {}                        # key -> (line number, translation)
    notes = []
    for number, line in enumerate(text_lines(text), 1):
        line = line.strip()
        if not line or line.startswith("##"):
            continue
        if line.startswith("#"):
            notes.append(line[1:].strip())
            continue
        source, sep, translated = line.partition(SEPARATOR)
        source, translated = source.strip(), translated.strip()
        where = "%s:%d" % (name, number)
        if not sep:
            raise SourceError("%s: expected 'source text | translated text'" % where)
        if not any(c.isascii() and (c.isalnum() or c in "!?") for c in source):
            raise SourceError("%s: the source text has no letter, digit, '!' or '?' to make "
                              "its key from" % where)
        if translated.endswith("@@@"):
            raise SourceError("%s: a translated text must not end with '@@@'" % where)
        key = SentenceKey(source)
        if key in seen:
            first, before = seen[key]
            if before != translated:
                raise SourceError("%s: same key %08x as line %d with another translation"
                                  % (where, key, first))
            notes = []
            continue
        seen[key] = (number, translated)
        entries.append((key, translated, " ".join(notes) if notes else None))
        notes = []
    return entries


def encode(entries, compress=True):
    """The bytes of translation.dat for parsed source entries."""
    out = io.StringIO()
    for key, translated, comment in entries:
        if comment:
            out.write("# %s\n" % comment)
        out.write("%08x%s%s\n" % (key, SEPARATOR, translated))
    data = out.getvalue().encode("utf-8")
    if not compress:
        return data
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=buf, mtime=0) as z:
        z.write(data)
    return buf.getvalue()


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    entries, comments = ParseTranslationLines(ReadTranslationLines(data), storecomments=True)
    lines = ["translation table: %d entries (%s)"
             % (len(entries), "gzip" if data[:2] == b"\x1f\x8b" else "plain")]
    for key, text in entries.items():
        if key in comments:
            lines.append("# %s" % comments[key])
        lines.append("%08x%s%s" % (key, SEPARATOR, text))
    return "\n".join(lines) + "\n"


DUMPERS = {"dat": dump}


def _build(args):
    from kavtools.userio import UserError, read_input, write_output
    try:
        entries = parse_source(read_input(args.source, "source text").decode("utf-8"),
                               args.source)
    except UnicodeDecodeError as e:
        raise UserError("%s is not UTF-8 text (byte %d)" % (args.source, e.start))
    except SourceError as e:
        raise UserError(str(e))
    write_output(args.output, encode(entries, compress=not args.plain))
    print("%s: %d entries" % (args.output, len(entries)))
    return 0


def _key(args):
    for text in args.text:
        print("%08x %s" % (SentenceKey(text), text))
    return 0


def register(subparsers):
    p = subparsers.add_parser("translation", help="write translation.dat from a source text")
    sub = p.add_subparsers(dest="action", required=True)
    b = sub.add_parser("build", help="source text file -> translation.dat")
    b.add_argument("source", help="the source text: 'source text | translated text' lines (UTF-8)")
    b.add_argument("output", help="the translation table to write (translation.dat)")
    b.add_argument("--plain", action="store_true", help="write it uncompressed")
    b.set_defaults(func=_build)
    k = sub.add_parser("key", help="print the sentence key of texts")
    k.add_argument("text", nargs="+", help="texts as the scripts write them")
    k.set_defaults(func=_key)
