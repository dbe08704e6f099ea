"""MIDI -> FluidSynth -> Ogg Vorbis, and the hash that says whether a render is up to date.

FluidSynth plays the MIDI file with a General MIDI soundfont into a WAV file (faster than
real time, no sound device).  A loop is made seamless: the piece is rendered with its tail and
the tail (the reverb and the last notes ringing) is mixed onto the start, then the audio is cut
to the loop's exact length, so the end flows into the start with no click and no gap.  The
level is set by the peak, the same for every piece, and oggenc encodes with a fixed serial
number, so the same WAV gives the same Ogg bytes.

The render hash covers what the sound depends on: the MIDI bytes, the soundfont (name and
size), the render settings and the version of this module's settings (RENDER_VERSION).
"""
import hashlib
import json
import os
import subprocess
import tempfile
import wave

import numpy as np

SOUNDFONTS = ("/usr/share/sounds/sf2/FluidR3_GM.sf2",)
RATE = 44100
QUALITY = 0              # oggenc -q: about 64 kbit/s, plenty for a game's background music
PEAK = 0.7               # of full scale; the engine mixes 3 dB under full scale on top
RENDER_VERSION = 1       # raise when the steps below change how a render sounds


class RenderError(Exception):
    """A tool is missing or failed; the message says which and why."""


def find_soundfont(path=None):
    candidates = [path] if path else [os.environ.get("KAVORIN_SOUNDFONT")] + list(SOUNDFONTS)
    for c in candidates:
        if c and os.path.isfile(c):
            return c
    raise RenderError("no General MIDI soundfont: %s not found (Debian: fluid-soundfont-gm)"
                      % (path or SOUNDFONTS[0]))


def _run(cmd):
    try:
        return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except FileNotFoundError:
        raise RenderError("%s is not installed" % cmd[0])
    except subprocess.CalledProcessError as e:
        raise RenderError("%s failed: %s" % (cmd[0], e.stderr.decode(errors="replace").strip()
                                            or "exit %d" % e.returncode))


def render_hash(midi, soundfont, loop, seconds):
    """The hash a committed render is checked against."""
    h = hashlib.sha256()
    h.update(hashlib.sha256(midi).digest())
    h.update(json.dumps([os.path.basename(soundfont), os.path.getsize(soundfont), RATE, QUALITY,
                         PEAK, RENDER_VERSION, bool(loop), round(seconds, 6)]).encode())
    return h.hexdigest()


def read_wav(path):
    """(rate, float array frames x channels) of a 16-bit PCM WAV file."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise RenderError("%s: expected 16-bit samples" % path)
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.float64) / 32768.0
        return w.getframerate(), data.reshape(-1, w.getnchannels())


def write_wav(path, rate, samples):
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    if pcm.ndim == 1:
        pcm = pcm[:, None]
    with wave.open(path, "wb") as w:
        w.setnchannels(pcm.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def synthesise(midi, soundfont, wav):
    """FluidSynth renders the MIDI bytes into `wav` (stereo, RATE, 16 bit)."""
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "piece.mid")
        with open(mid, "wb") as f:
            f.write(midi)
        _run(["fluidsynth", "-n", "-i", "-q", "-R", "1", "-C", "1", "-g", "0.5",
              "-r", str(RATE), "-T", "wav", "-O", "s16", "-F", wav, soundfont, mid])


def shape(samples, rate, seconds, loop, fade=1.5):
    """A loop gets its tail folded onto its start and is cut to `seconds`; a piece that plays
    once keeps its tail, faded out over its last `fade` seconds.  Then the peak is set."""
    n = int(round(seconds * rate))
    if loop:
        out = np.zeros((n, samples.shape[1]))
        head = samples[:n]
        out[:len(head)] = head
        tail = samples[n:n + n]
        out[:len(tail)] += tail
    else:
        # Trim silence after the tail, then fade its end.
        loud = np.nonzero(np.abs(samples).max(axis=1) > 1e-3)[0]
        end = max(n, int(loud[-1]) + 1 if len(loud) else n)
        out = samples[:end].copy()
        k = min(len(out), int(fade * rate))
        if k:
            out[-k:] *= np.linspace(1.0, 0.0, k)[:, None]
    peak = np.abs(out).max()
    if peak <= 0:
        raise RenderError("the render is silent (is the soundfont a General MIDI one?)")
    return out * (PEAK / peak)


def encode_ogg(wav, ogg):
    _run(["oggenc", "-Q", "-q", str(QUALITY), "-s", "1", "-o", ogg, wav])


def render(midi, soundfont, seconds, loop):
    """Ogg Vorbis bytes of the MIDI bytes."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        synthesise(midi, soundfont, raw)
        rate, samples = read_wav(raw)
        shaped = os.path.join(tmp, "shaped.wav")
        write_wav(shaped, rate, shape(samples, rate, seconds, loop))
        ogg = os.path.join(tmp, "piece.ogg")
        encode_ogg(shaped, ogg)
        with open(ogg, "rb") as f:
            return f.read()
