"""What a recording sounds like, measured: for the tests that check that music is music, that
voices differ and that effects are what they claim, and for `kavtool music analyse`.

Every function takes mono float samples (-1..1) and their rate."""
import subprocess

import numpy as np


def decode(path, rate=22050):
    """Mono float samples of any file FFmpeg reads (Ogg Vorbis, Ogg Speex, WAV, ...)."""
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(path),
                          "-f", "s16le", "-ac", "1", "-ar", str(rate), "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, "<i2").astype(np.float64) / 32768.0


def frames(x, size, hop):
    if len(x) < size:
        x = np.concatenate([x, np.zeros(size - len(x))])
    n = max(0, (len(x) - size) // hop + 1)
    if n == 0:
        return np.zeros((0, size))
    idx = np.arange(size)[None, :] + hop * np.arange(n)[:, None]
    return x[idx] * np.hanning(size)[None, :]


def rms_db(x):
    return 20 * np.log10(max(np.sqrt(np.mean(x ** 2)) if len(x) else 0.0, 1e-12))


def spectral_centroid(x, rate, size=2048):
    """Hz: the centre of mass of the spectrum over the loud frames (brightness)."""
    f = frames(x, size, size // 2)
    mag = np.abs(np.fft.rfft(f, axis=1))
    energy = mag.sum(axis=1)
    loud = energy > 0.05 * energy.max() if len(energy) else energy > 0
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    return float((mag[loud] * freqs).sum() / mag[loud].sum())


def spectral_flatness(x, size=2048):
    """Geometric over arithmetic mean of the power spectrum, median over loud frames: 0 for a
    pure tone, 1 for white noise."""
    f = frames(x, size, size // 2)
    p = np.abs(np.fft.rfft(f, axis=1)) ** 2 + 1e-20
    energy = p.sum(axis=1)
    loud = energy > 0.05 * energy.max()
    flat = np.exp(np.log(p[loud]).mean(axis=1)) / p[loud].mean(axis=1)
    return float(np.median(flat))


def peak_share(x, rate, width=0.03):
    """The share of the energy within `width` (relative) of the strongest frequency: about 1
    for a beep (a pure tone), small for noises and struck bodies with several partials."""
    p = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
    f0 = freqs[int(np.argmax(p))]
    near = np.abs(freqs - f0) <= max(width * f0, 2 * rate / len(x))
    return float(p[near].sum() / p.sum())


def note_histogram(x, rate, size=8192, peaks=3):
    """{MIDI note: frames} of the strongest spectral peaks per frame between 80 Hz and 2 kHz,
    counting each frame's `peaks` strongest notes: which pitches a piece plays."""
    f = frames(x, size, size // 2)
    mag = np.abs(np.fft.rfft(f, axis=1))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    band = (freqs > 80) & (freqs < 2000)
    counts = {}
    for spectrum in mag:
        s = np.where(band, spectrum, 0)
        if s.max() <= 0:
            continue
        # Local maxima, strongest first.
        local = np.nonzero((s[1:-1] > s[:-2]) & (s[1:-1] > s[2:]) & (s[1:-1] > 0.1 * s.max()))[0] + 1
        seen = set()
        for i in local[np.argsort(s[local])[::-1]]:
            note = int(round(69 + 12 * np.log2(freqs[i] / 440.0)))
            if note not in seen:
                seen.add(note)
                counts[note] = counts.get(note, 0) + 1
            if len(seen) >= peaks:
                break
    return counts


def dominant_frequency(x, rate):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
    spectrum[freqs < 50] = 0
    return float(freqs[int(np.argmax(spectrum))])


def fundamental(x, rate, low=60.0, high=400.0, size=1024):
    """Median F0 in Hz of the voiced frames (autocorrelation), or 0 when nothing is voiced."""
    f = frames(x, size, size // 2)
    lo, hi = int(rate / high), int(rate / low)
    found = []
    level = np.sqrt((f ** 2).mean(axis=1))
    for frame, rms in zip(f, level):
        if rms < 0.1 * level.max():
            continue
        ac = np.fft.irfft(np.abs(np.fft.rfft(frame, 2 * size)) ** 2)[:size]
        if ac[0] <= 0:
            continue
        lag = lo + int(np.argmax(ac[lo:hi]))
        if ac[lag] / ac[0] > 0.4:              # clearly periodic: a voiced frame
            found.append(rate / lag)
    return float(np.median(found)) if found else 0.0


def seam_jump(x):
    """How much larger the step from the last sample to the first is than a typical step
    between neighbours (a seamless loop gives about 1; a cut gives tens)."""
    steps = np.abs(np.diff(x))
    typical = np.percentile(steps, 99) + 1e-9
    return float(abs(x[0] - x[-1]) / typical)
