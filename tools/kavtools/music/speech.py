"""Spoken lines from Debian's speech synthesisers, one voice per character.

A voice is written `ENGINE:VOICE [pitch=SEMITONES] [speed=FACTOR]`:

    flite:slt, flite:rms, flite:awb, flite:kal16      English (flite's voices)
    festival:kal_diphone                             English
    festival:pc_diphone, festival:lp_diphone         Italian (festvox-itapc16k, -italp16k)
    espeak-ng:it+m3, espeak-ng:en+f2, ...            any language espeak-ng knows

`pitch` moves the voice up or down (sox, keeping its length), `speed` makes it talk faster or
slower (keeping its pitch).  The line is then made 16 kHz mono, levelled, its silent ends cut,
and encoded as wide-band Ogg Speex, what the voice database holds.

A cast maps the game's speaker names to voices per language, in an INI file:

    [en]
    Narratore = flite:rms pitch=-1 speed=0.95
    [it]
    Narratore = festival:pc_diphone

Synthesised lines are cached by a hash of (voice, language, text, SETTINGS_VERSION), so
a line that did not change is never synthesised again.
"""
import configparser
import hashlib
import os
import subprocess
import tempfile

SETTINGS_VERSION = 1        # raise when the steps below change how a line sounds
ENGINES = ("flite", "festival", "espeak-ng")


class SpeechError(Exception):
    """A voice or cast that cannot be used, or a synthesiser that failed; one line."""


class Voice(object):
    def __init__(self, spec):
        self.spec = " ".join(spec.split())
        words = self.spec.split()
        if not words or ":" not in words[0]:
            raise SpeechError("voice %r: expected ENGINE:VOICE (e.g. flite:slt, "
                              "festival:pc_diphone, espeak-ng:it+m3)" % spec)
        self.engine, _, self.name = words[0].partition(":")
        if self.engine not in ENGINES or not self.name:
            raise SpeechError("voice %r: the engine must be one of %s" % (spec, ", ".join(ENGINES)))
        self.pitch, self.speed = 0.0, 1.0
        for w in words[1:]:
            key, _, value = w.partition("=")
            try:
                if key == "pitch":
                    self.pitch = float(value)
                elif key == "speed":
                    self.speed = float(value)
                else:
                    raise ValueError
            except ValueError:
                raise SpeechError("voice %r: %r is not pitch=SEMITONES or speed=FACTOR" % (spec, w))
        if not -12 <= self.pitch <= 12 or not 0.5 <= self.speed <= 2:
            raise SpeechError("voice %r: pitch must be -12..12 and speed 0.5..2" % spec)


def read_cast(path):
    """{language: {speaker: Voice}} of a cast file."""
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str
    try:
        with open(path, encoding="utf-8") as f:
            parser.read_file(f)
    except FileNotFoundError:
        raise SpeechError("%s: no such cast file" % path)
    except (configparser.Error, UnicodeDecodeError) as e:
        raise SpeechError("%s: %s" % (path, str(e).splitlines()[0]))
    cast = {}
    for language in parser.sections():
        voices = {}
        for speaker, spec in parser.items(language):
            try:
                voices[speaker] = Voice(spec)
            except SpeechError as e:
                raise SpeechError("%s [%s] %s: %s" % (path, language, speaker, e))
        cast[language] = voices
    return cast


def _run(cmd, **kw):
    try:
        done = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              **kw)
    except FileNotFoundError:
        raise SpeechError("%s is not installed" % cmd[0])
    except subprocess.CalledProcessError as e:
        raise SpeechError("%s failed: %s" % (cmd[0], e.stderr.decode(errors="replace").strip()
                                            or "exit %d" % e.returncode))
    return done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")


_FLITE_VOICES = []


def flite_voices():
    if not _FLITE_VOICES:
        listed = _run(["flite", "-lv"]).split(":", 1)[-1]
        _FLITE_VOICES.extend(listed.split())
    return _FLITE_VOICES


def raw_wav(voice, text, wav, tmp):
    """The synthesiser's own WAV of `text`."""
    if voice.engine == "flite":
        # flite speaks an unknown voice's lines in its default voice: refuse it instead.
        if voice.name not in flite_voices():
            raise SpeechError("flite has no voice '%s' (%s)"
                              % (voice.name, ", ".join(flite_voices())))
        _run(["flite", "-voice", voice.name, "-t", text, "-o", wav])
    elif voice.engine == "festival":
        src = os.path.join(tmp, "text.txt")
        # Festival reads 8-bit text: Latin-1 carries the Italian and German letters.
        with open(src, "wb") as f:
            f.write(text.encode("latin-1", "replace"))
        said = _run(["text2wave", "-eval", "(voice_%s)" % voice.name, "-o", wav, src])
        if "SIOD ERROR" in said:        # festival reports a missing voice but exits with 0
            raise SpeechError("festival has no voice '%s' (Debian: festvox-* packages)"
                              % voice.name)
    else:
        _run(["espeak-ng", "-v", voice.name, "-w", wav, text])
    if not os.path.exists(wav) or os.path.getsize(wav) <= 44:
        raise SpeechError("%s made no sound for %r (is the voice %s installed?)"
                          % (voice.engine, text, voice.name))


def line_wav(voice, text, wav):
    """`text` spoken by `voice` as a 16 kHz mono WAV: pitch and speed applied, levelled, the
    silence before and after cut to 50 ms."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        raw_wav(voice, text, raw, tmp)
        effects = []
        if voice.pitch:
            effects += ["pitch", "%d" % round(voice.pitch * 100)]
        if voice.speed != 1.0:
            effects += ["tempo", "-s", "%g" % voice.speed]
        effects += ["silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%",
                    "reverse", "pad", "0.05", "0.05", "gain", "-n", "-1"]
        _run(["sox", raw, "-r", "16000", "-c", "1", "-b", "16", wav] + effects)


def encode_speex(wav, spx):
    _run(["speexenc", "-w", "--quality", "8", wav, spx])


def cache_key(voice, language, text):
    h = hashlib.sha256()
    h.update(("%d\n%s\n%s\n%s" % (SETTINGS_VERSION, voice.spec, language, text)).encode())
    return h.hexdigest()


def speak(voice, language, text, cache=None):
    """(Ogg Speex bytes, True when it came from the cache) of one line."""
    path = None
    if cache:
        path = os.path.join(cache, cache_key(voice, language, text) + ".spx")
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read(), True
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "line.wav")
        spx = os.path.join(tmp, "line.spx")
        line_wav(voice, text, wav)
        encode_speex(wav, spx)
        with open(spx, "rb") as f:
            data = f.read()
    if path:
        os.makedirs(cache, exist_ok=True)
        tmp_path = path + ".part"
        with open(tmp_path, "wb") as f:
            f.write(data)
        os.replace(tmp_path, path)
    return data, False
