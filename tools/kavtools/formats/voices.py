"""voices.vdb: the recorded lines, written from a manifest of recordings.

Manifest (UTF-8), one recording per line, paths relative to the manifest:

    # comment
    speaker | recording | spoken text (as the scripts write it)

The recording is an Ogg Speex file (.spx), a WAV file (encoded with speexenc), or empty to
synthesise the line with espeak-ng.  The key of a recording is the translation key of its text;
recordings of the same text keep the manifest's order (the first one is the fallback voice).
"""
import os
import subprocess
import tempfile
import zlib

from kavtools.formats.translation import SentenceKey, use_scripts
from kavtools.userio import text_lines

use_scripts()
from Scripts.Engine.voices import (BLOCK_TAG, END_TAG, INDEX_TAG, U32,  # noqa: E402
                                   VoiceDatabase, VoiceDatabaseError)
from Scripts.Engine import safe_pickle  # noqa: E402


class ManifestError(Exception):
    pass


def encode(recordings):
    """The bytes of a database holding `recordings`, a sequence of (key, speaker, speex bytes)."""
    out = bytearray()
    index = {}
    for key, speaker, data in recordings:
        index.setdefault(key, []).append((speaker, len(out)))
        block = zlib.compress(data, 9)
        out += BLOCK_TAG + U32.pack(len(block)) + block
    packed = zlib.compress(safe_pickle.dumps(index), 9)
    out += INDEX_TAG + packed + U32.pack(len(packed)) + END_TAG
    return bytes(out)


def _run(cmd):
    try:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    except FileNotFoundError:
        raise ManifestError("%s is not installed" % cmd[0])
    except subprocess.CalledProcessError as e:
        raise ManifestError("%s failed: %s" % (cmd[0], e.stderr.decode(errors="replace").strip()))


def speex_from_wav(wav_path):
    """Ogg Speex bytes of a WAV file (resampled to 16 kHz mono, speexenc's wide band)."""
    with tempfile.TemporaryDirectory() as tmp:
        wav16 = os.path.join(tmp, "line.wav")
        spx = os.path.join(tmp, "line.spx")
        _run(["sox", wav_path, "-r", "16000", "-c", "1", "-b", "16", wav16])
        _run(["speexenc", "-w", wav16, spx])
        with open(spx, "rb") as f:
            return f.read()


def synthesise(text, voice="en"):
    """Ogg Speex bytes of `text` spoken by espeak-ng."""
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "say.wav")
        _run(["espeak-ng", "-v", voice, "-w", wav, text])
        return speex_from_wav(wav)


def read_manifest(path):
    """[(key, speaker, speex bytes)] of a manifest file."""
    base = os.path.dirname(os.path.abspath(path))
    recordings = []
    with open(path, encoding="utf-8") as f:
        lines = text_lines(f.read())
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|", 2)]
        where = "%s:%d" % (path, number)
        if len(parts) != 3 or not parts[0] or not parts[2]:
            raise ManifestError("%s: expected 'speaker | recording | text'" % where)
        speaker, recording, text = parts
        if not recording:
            data = synthesise(text)
        else:
            file = os.path.join(base, recording)
            if recording.lower().endswith(".wav"):
                data = speex_from_wav(file)
            else:
                with open(file, "rb") as r:
                    data = r.read()
        recordings.append((SentenceKey(text), speaker, data))
    return recordings


def _kind(data):
    if data[:4] == b"OggS" and b"Speex   " in data[:128]:
        return "Ogg Speex"
    return "not Ogg Speex"


def dump(path):
    db = VoiceDatabase(path)
    try:
        lines = ["voice database: %d texts, %d recordings"
                 % (len(db.index), sum(len(v) for v in db.index.values()))]
        for key in sorted(db.index):
            for speaker, offset in db.index[key]:
                try:
                    data = db.ReadRecording(offset)
                    what = "%d bytes, %s" % (len(data), _kind(data))
                except VoiceDatabaseError as e:
                    what = "ERROR: %s" % e
                lines.append("%08x  %-16s @%-8d %s" % (key, speaker, offset, what))
    finally:
        db.close()
    return "\n".join(lines) + "\n"


DUMPERS = {"vdb": dump}


# --- synthesised lines: a script and a cast -----------------------------------------------

def read_script(path):
    """[(line number, key text or None, key, speaker, text or "")] of a voice script:

        # comment
        key | speaker | text

    key: the text as the game's scripts write it (its sentence key is the recording's key),
    or a key in hexadecimal (0x1a2b3c4d), or empty for the key of the text itself; text: what
    is spoken, or empty for the key text's translation (or the key text itself)."""
    from kavtools.userio import UserError
    out = []
    with open(path, encoding="utf-8") as f:
        lines = text_lines(f.read())
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|", 2)]
        where = "%s:%d" % (path, number)
        if len(parts) != 3 or not parts[1] or not (parts[0] or parts[2]):
            raise UserError("%s: expected 'key | speaker | text' (key or text may be empty, "
                            "not both)" % where)
        keytext, speaker, text = parts
        if keytext[:2].lower() == "0x":
            try:
                key = int(keytext, 16)
            except ValueError:
                raise UserError("%s: %r is not a hexadecimal key" % (where, keytext))
            if not text:
                raise UserError("%s: a line with a hexadecimal key needs its text" % where)
            keytext = None
        else:
            keytext = keytext or text
            key = SentenceKey(keytext)
        out.append((number, keytext, key, speaker, text))
    return out


def synthesise_script(script, cast_path, language, translation=None, cache=None, files=None,
                      log=print):
    """[(key, speaker, speex bytes)] of a voice script spoken by the cast's voices for
    `language`; `translation` is {key: text} for lines without their own text.  Lines found in
    `cache` are not synthesised again; `files`, a folder, gets each line as SPEAKER_KEY.spx."""
    from kavtools.music import speech
    from kavtools.userio import UserError
    try:
        cast = speech.read_cast(cast_path)
    except speech.SpeechError as e:
        raise UserError(str(e))
    if language not in cast:
        raise UserError("%s: no voices for the language '%s' (it has %s)"
                        % (cast_path, language, ", ".join(sorted(cast)) or "none"))
    voices = cast[language]
    lines = read_script(script)
    recordings = []
    fresh = 0
    for i, (number, keytext, key, speaker, text) in enumerate(lines, 1):
        if speaker not in voices:
            raise UserError("%s:%d: the cast has no [%s] voice for '%s'"
                            % (script, number, language, speaker))
        spoken = text or (translation or {}).get(key, keytext)
        try:
            data, cached = speech.speak(voices[speaker], language, spoken, cache)
        except speech.SpeechError as e:
            raise UserError("%s:%d: %s" % (script, number, e))
        if not cached:
            fresh += 1
            log("[%d/%d] %s: %s" % (i, len(lines), speaker, spoken))
        if files:
            from kavtools.userio import write_output
            write_output(os.path.join(files, "%s_%08x.spx" % (speaker, key)), data)
        recordings.append((key, speaker, data))
    log("%d line(s), %d synthesised, %d from the cache" % (len(lines), fresh, len(lines) - fresh))
    return recordings


def default_cache():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "kavtool", "voices")


def _synth(args):
    from kavtools.userio import UserError, describe_os_error, write_output
    translated = None
    if args.translation:
        from kavtools.formats import translation
        with open(args.translation, encoding="utf-8") as f:
            try:
                entries = translation.parse_source(f.read(), args.translation)
            except translation.SourceError as e:
                raise UserError(str(e))
        translated = {key: text for key, text, _ in entries}
    if args.files and not os.path.isdir(args.files):
        raise UserError("%s: no such folder" % args.files)
    try:
        recordings = synthesise_script(args.script, args.cast, args.language, translated,
                                       None if args.no_cache else (args.cache or default_cache()),
                                       args.files)
    except FileNotFoundError as e:
        raise UserError(describe_os_error(e))
    write_output(args.output, encode(recordings))
    print("%s: %d recordings" % (args.output, len(recordings)))
    return 0


def _build(args):
    from kavtools.userio import UserError, describe_os_error, write_output
    try:
        recordings = read_manifest(args.manifest)
    except ManifestError as e:
        raise UserError(str(e))
    except OSError as e:
        raise UserError(describe_os_error(e))
    write_output(args.output, encode(recordings))
    print("%s: %d recordings" % (args.output, len(recordings)))
    return 0


def register(subparsers):
    p = subparsers.add_parser("voices", help="write voices.vdb from recorded lines")
    sub = p.add_subparsers(dest="action", required=True)
    b = sub.add_parser("build", help="manifest of recordings -> voices.vdb")
    b.add_argument("manifest", help="the manifest: 'speaker | recording | text' lines (UTF-8)")
    b.add_argument("output", help="the voice database to write (voices.vdb)")
    b.set_defaults(func=_build)
    s = sub.add_parser("synth", help="speak a script of lines with the cast's voices -> "
                       "voices.vdb (unchanged lines come from the cache)")
    s.add_argument("script", help="the lines: 'key | speaker | text' (UTF-8)")
    s.add_argument("cast", help="the cast: [language] sections of 'speaker = engine:voice "
                   "[pitch=N] [speed=F]'")
    s.add_argument("output", help="the voice database to write (voices.vdb)")
    s.add_argument("--language", default="en", help="the cast section to speak with (default en)")
    s.add_argument("--translation", help="translation source ('source | translated' lines): "
                   "the text of lines that give none")
    s.add_argument("--cache", help="folder of synthesised lines (default ~/.cache/kavtool/voices)")
    s.add_argument("--no-cache", action="store_true", help="synthesise every line again")
    s.add_argument("--files", help="also write each line as FOLDER/SPEAKER_KEY.spx")
    s.set_defaults(func=_synth)
