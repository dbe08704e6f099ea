"""Sound effects synthesised from physical models of what makes the sound, with numpy.

- Knocks and thuds (steps, doors) are *modal*: an impact excites a few resonances of the
  struck body (a wooden board rings low and hollow, a stone slab barely rings at all but its
  grit scuffs bright), each a decaying sine.
- Creaks are stick-slip: a train of sharp pulses at a slowly changing rate, coloured by the
  door's wooden resonances.
- Rustle, water and wind are noise shaped in frequency over time (short-time spectra
  multiplied by a moving band), with bubbles (rising chirps) for water.

Every effect is seeded by its name, so a build makes the same samples every time.  Effects
are mono, 22050 Hz, 16 bit: what the engine's 3D effects and sound banks play.
"""
import io
import wave
import zlib

import numpy as np

RATE = 22050


def _rng(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def _t(seconds):
    return np.arange(int(seconds * RATE)) / RATE


def modes(seconds, partials, rng=None, jitter=0.0):
    """Sum of decaying sines: partials are (frequency Hz, amplitude, decay time s)."""
    t = _t(seconds)
    out = np.zeros_like(t)
    for f, a, decay in partials:
        if rng is not None and jitter:
            f *= 1 + rng.uniform(-jitter, jitter)
        phase = rng.uniform(0, 2 * np.pi) if rng is not None else 0.0
        out += a * np.exp(-t / decay) * np.sin(2 * np.pi * f * t + phase)
    return out


def band_noise(seconds, rng, low, high, slope=0.0):
    """White noise kept between `low` and `high` Hz (soft edges); `slope` dB/octave tilt."""
    n = int(seconds * RATE)
    spec = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    f[0] = 1.0
    gain = 1 / (1 + (low / f) ** 4) / (1 + (f / high) ** 4)
    gain *= (f / 1000.0) ** (slope / 6.02)
    out = np.fft.irfft(spec * gain, n)
    return out / (np.abs(out).max() or 1)


def moving_band(seconds, rng, centre, width, frame=1024):
    """Noise through a band whose centre (Hz, one value a frame) moves: overlap-added short
    spectra.  `centre(k)` gives the centre of frame k."""
    n = int(seconds * RATE)
    hop = frame // 2
    window = np.hanning(frame)
    out = np.zeros(n + frame)
    f = np.fft.rfftfreq(frame, 1.0 / RATE)
    for k, start in enumerate(range(0, n, hop)):
        c = centre(k)
        spec = np.fft.rfft(rng.standard_normal(frame) * window)
        gain = np.exp(-0.5 * ((f - c) / (width * c)) ** 2)
        out[start:start + frame] += np.fft.irfft(spec * gain, frame) * window
    out = out[:n]
    return out / (np.abs(out).max() or 1)


def envelope(n, attack, decay):
    """Exponential decay after a short linear attack (seconds), n samples."""
    t = np.arange(n) / RATE
    env = np.exp(-np.maximum(t - attack, 0) / decay)
    a = max(1, int(attack * RATE))
    env[:a] *= np.linspace(0, 1, a)
    return env


def place(out, sound, at):
    i = int(at * RATE)
    k = min(len(sound), len(out) - i)
    if k > 0:
        out[i:i + k] += sound[:k]


def _finish(x, peak=0.8, fade=0.01):
    k = int(fade * RATE)
    if k and len(x) > k:
        x[-k:] *= np.linspace(1, 0, k)
    m = np.abs(x).max()
    return x * (peak / m) if m > 0 else x


def _loop(x, overlap=0.5):
    """A seamless loop: the last `overlap` seconds cross-faded into the start."""
    k = int(overlap * RATE)
    head, body, tail = x[:k], x[k:len(x) - k], x[len(x) - k:]
    ramp = np.linspace(0, 1, k)
    return np.concatenate([head * ramp + tail * (1 - ramp), body])


# --- the effects ------------------------------------------------------------------------

def step_wood(name="step_wood"):
    """A shoe on floorboards: a heel thud on the board's low, hollow modes, then the sole."""
    rng = _rng(name)
    out = np.zeros(int(0.35 * RATE))
    heel = modes(0.3, [(95, 1.0, 0.05), (182, 0.8, 0.04), (317, 0.5, 0.03), (540, 0.3, 0.02),
                       (860, 0.15, 0.012)], rng, jitter=0.06)
    tap = band_noise(0.3, rng, 300, 3000) * envelope(int(0.3 * RATE), 0.001, 0.008)
    place(out, heel + 0.5 * tap, 0.0)
    sole = band_noise(0.2, rng, 400, 4000) * envelope(int(0.2 * RATE), 0.004, 0.02)
    place(out, 0.35 * sole + 0.4 * modes(0.2, [(182, 0.6, 0.03), (317, 0.4, 0.02)], rng), 0.07)
    return _finish(out)


def step_stone(name="step_stone"):
    """A shoe on paving: a hard click with little ring, grit scuffing bright, a dull thud."""
    rng = _rng(name)
    out = np.zeros(int(0.3 * RATE))
    click = band_noise(0.3, rng, 1500, 8000) * envelope(int(0.3 * RATE), 0.0005, 0.006)
    thud = modes(0.3, [(70, 0.6, 0.02), (140, 0.3, 0.015)], rng, jitter=0.05)
    place(out, click + 0.6 * thud, 0.0)
    grit = band_noise(0.15, rng, 2000, 9000, slope=-3) * envelope(int(0.15 * RATE), 0.01, 0.03)
    grit *= 1 + 0.8 * (rng.random(len(grit)) > 0.97)        # grains cracking
    place(out, 0.45 * grit, 0.05)
    return _finish(out)


def _creak(seconds, rng, rate_from, rate_to):
    """Stick-slip of a hinge: pulses whose rate glides, through the door's resonances."""
    n = int(seconds * RATE)
    rate = np.linspace(rate_from, rate_to, n) * (1 + 0.08 * np.sin(np.linspace(0, 9, n)))
    phase = np.cumsum(rate / RATE)
    pulses = np.zeros(n)
    hits = np.nonzero(np.diff(np.floor(phase)) > 0)[0]
    pulses[hits] = 1 + 0.3 * rng.standard_normal(len(hits))
    body = modes(0.05, [(620, 1.0, 0.006), (1250, 0.7, 0.004), (2400, 0.4, 0.003)])
    out = np.convolve(pulses, body)[:n]
    env = np.sin(np.linspace(0, np.pi, n)) ** 0.6
    return out * env


def latch(rng, at, out, level=0.8):
    """The latch: two quick metal ticks."""
    metal = modes(0.12, [(2300, 1.0, 0.02), (3900, 0.6, 0.012), (5600, 0.4, 0.008)], rng, 0.03)
    place(out, level * metal, at)
    place(out, 0.6 * level * metal, at + 0.035)


def door_open(name="door_open"):
    rng = _rng(name)
    out = np.zeros(int(1.4 * RATE))
    latch(rng, 0.02, out)
    place(out, 0.7 * _creak(1.1, rng, 40, 140), 0.15)
    return _finish(out)


def door_close(name="door_close"):
    rng = _rng(name)
    out = np.zeros(int(0.9 * RATE))
    place(out, 0.35 * _creak(0.35, rng, 120, 60), 0.0)
    slam = modes(0.6, [(62, 1.0, 0.12), (118, 0.8, 0.09), (205, 0.5, 0.06), (410, 0.25, 0.03)],
                 rng, jitter=0.03)
    hit = band_noise(0.6, rng, 100, 2500) * envelope(int(0.6 * RATE), 0.001, 0.015)
    place(out, slam + 0.5 * hit, 0.33)
    latch(rng, 0.36, out, 0.6)
    return _finish(out)


def pick_up(name="pick_up"):
    """Cloth and a hand: a rustle, and a small object ringing as it is lifted."""
    rng = _rng(name)
    out = np.zeros(int(0.6 * RATE))
    rustle = moving_band(0.35, rng, lambda k: 2500 + 1200 * np.sin(k * 0.7), 0.5)
    rustle *= np.sin(np.linspace(0, np.pi, len(rustle))) ** 2
    place(out, 0.8 * rustle, 0.0)
    place(out, 0.3 * modes(0.4, [(1850, 1.0, 0.05), (4420, 0.7, 0.04), (6900, 0.5, 0.03)], rng),
          0.18)
    return _finish(out)


def click(name="click"):
    """A menu click: a small switch, a sharp tick with a short body."""
    rng = _rng(name)
    n = int(0.06 * RATE)
    tick = band_noise(0.06, rng, 2000, 9000) * envelope(n, 0.0003, 0.002)
    body = modes(0.06, [(1400, 0.25, 0.003), (2900, 0.2, 0.002), (5100, 0.15, 0.002)], rng)
    return _finish(tick + body)


def water(name="water", seconds=6.0):
    """Harbour water against stone: low lapping swells and bubbles, loops seamlessly."""
    rng = _rng(name)
    total = seconds + 0.5
    n = int(total * RATE)
    base = band_noise(total, rng, 80, 1200, slope=-4)
    t = np.arange(n) / RATE
    swell = 0.55 + 0.45 * np.sin(2 * np.pi * 0.37 * t) * np.sin(2 * np.pi * 0.13 * t + 1.0)
    splash = band_noise(total, rng, 800, 5000) * np.clip(np.sin(2 * np.pi * 0.37 * t), 0, 1) ** 6
    out = 0.6 * base * swell + 0.25 * splash
    for _ in range(int(total * 7)):
        f0 = rng.uniform(350, 1100)
        dur = rng.uniform(0.02, 0.06)
        tt = _t(dur)
        chirp = np.sin(2 * np.pi * f0 * tt * (1 + 3 * tt / dur)) * np.sin(np.pi * tt / dur) ** 2
        place(out, rng.uniform(0.05, 0.2) * chirp, rng.uniform(0, total - dur))
    return _finish(_loop(out), fade=0)


def wind(name="wind", seconds=6.0):
    """Wind round the tower: a whistling band that wanders, gusts of broad noise, loops."""
    rng = _rng(name)
    total = seconds + 0.5
    frames = int(total * RATE / 512) + 2
    wander = np.cumsum(rng.standard_normal(frames)) * 0.04
    wander = np.convolve(wander, np.ones(15) / 15, "same")
    whistle = moving_band(total, rng, lambda k: 420 * np.exp(wander[min(k, frames - 1)]), 0.12)
    rush = band_noise(total, rng, 60, 900, slope=-3)
    t = np.arange(len(rush)) / RATE
    gust = 0.5 + 0.5 * np.sin(2 * np.pi * 0.21 * t) * np.sin(2 * np.pi * 0.07 * t + 0.5)
    out = (0.6 * whistle + 0.7 * rush) * (0.35 + 0.65 * gust)
    return _finish(_loop(out), peak=0.6, fade=0)


EFFECTS = {
    "step_wood": step_wood,
    "step_stone": step_stone,
    "door_open": door_open,
    "door_close": door_close,
    "pick_up": pick_up,
    "click": click,
    "water": water,
    "wind": wind,
}


def make(kind, name=None):
    """The effect's samples (float, -1..1) by its kind; `name` seeds a variant."""
    if kind not in EFFECTS:
        raise KeyError(kind)
    return EFFECTS[kind](name or kind)


def wav_bytes(samples, rate=RATE):
    pcm = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())
    return buf.getvalue()
