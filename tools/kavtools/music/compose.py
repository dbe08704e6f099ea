"""Pieces of music written in code, and their Standard MIDI File.

A `Piece` has a tempo, a meter, a key and parts; a `Part` is one General MIDI instrument on a
channel with its notes (start and length in beats, MIDI pitch, velocity).  The helpers write
what a composer writes by hand:

    key = Key("D", "major")
    prog = progression("I:4 vi:4 IV:4 V7:4")            # chord symbol : beats
    melody(flute, key, 0, "3:1 5:1 6:2 | 5:1 3:1 2:2", octave=5)
    arpeggio(harp, key, prog, 0, "1 5 8 10", step=0.5, octave=3)
    bassline(bass, key, prog, 0, "1:2 5:2", octave=2)
    drums(kit, 0, 4, {"kick": "x...x...", "snare": "....x..."})

Melodies are scale degrees of the key: `5:1` is the fifth for one beat, `#4`/`b7` alter by a
semitone, `'` and `,` move an octave up or down (`1'`), `-:2` is a rest, `|` is only for the
eye.  Chord symbols are Roman numerals on the key's degrees: upper case major, lower case
minor, `o` diminished, `7` a minor seventh on top (`maj7` a major one), `b`/`#` before the
numeral alters the root (`bVII`).

`to_midi(piece)` writes format 1 with 480 ticks a beat; the same piece always gives the same
bytes (no time stamps, no randomness but the piece's own seeded one).
"""
import io
import random
import re

import mido

TICKS = 480
DRUM_CHANNEL = 9

SCALES = {
    "major": (0, 2, 4, 5, 7, 9, 11),
    "minor": (0, 2, 3, 5, 7, 8, 10),
    "dorian": (0, 2, 3, 5, 7, 9, 10),
    "mixolydian": (0, 2, 4, 5, 7, 9, 10),
}
_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# General MIDI percussion keys (channel 10) by the names patterns use.
DRUMS = {
    "kick": 36, "rim": 37, "snare": 38, "clap": 39, "lowtom": 45, "midtom": 47, "hitom": 50,
    "hat": 42, "pedalhat": 44, "openhat": 46, "crash": 49, "ride": 51, "tambourine": 54,
    "cowbell": 56, "bongo": 60, "lowbongo": 61, "conga": 63, "shaker": 70, "claves": 75,
    "woodblock": 76, "lowwoodblock": 77, "triangle": 81, "opentriangle": 81, "mutetriangle": 80,
    "timpani": 41,
}


class CompositionError(ValueError):
    """A melody, chord or pattern that cannot be read; the message quotes it."""


def note_number(name):
    """MIDI number of a note name: "C4" is 60, "F#3" 54, "Bb2" 46."""
    m = re.fullmatch(r"([A-Ga-g])([#b]?)(-?\d)", name.strip())
    if not m:
        raise CompositionError("not a note name: %r (for example C4, F#3, Bb2)" % name)
    pitch = _NAMES[m.group(1).upper()] + {"#": 1, "b": -1, "": 0}[m.group(2)]
    return 12 * (int(m.group(3)) + 1) + pitch


class Key(object):
    def __init__(self, tonic, mode="major"):
        if mode not in SCALES:
            raise CompositionError("unknown mode %r (%s)" % (mode, ", ".join(sorted(SCALES))))
        self.tonic = note_number(tonic + "0") % 12
        self.scale = SCALES[mode]
        self.mode = mode

    def pitch(self, degree, octave, alter=0):
        """MIDI pitch of a 1-based scale degree (8 is the tonic an octave up, 0 the seventh
        below) in the octave of the tonic `octave` (C4 = 60's octave)."""
        d = degree - 1
        return 12 * (octave + 1) + self.tonic + 12 * (d // 7) + self.scale[d % 7] + alter


class Part(object):
    def __init__(self, name, program, channel, volume=100, pan=64, reverb=40, chorus=0):
        self.name = name
        self.program = program
        self.channel = channel
        self.volume = volume
        self.pan = pan
        self.reverb = reverb
        self.chorus = chorus
        self.notes = []     # (start beat, length in beats, pitch, velocity)

    def add(self, start, length, pitch, velocity=90):
        if not 0 <= pitch <= 127:
            raise CompositionError("%s: pitch %d out of the MIDI range" % (self.name, pitch))
        self.notes.append((float(start), float(length), int(pitch),
                           max(1, min(127, int(velocity)))))

    def end(self):
        return max((s + l for s, l, _, _ in self.notes), default=0.0)


class Piece(object):
    """A piece: `beats` long (a loop's length; a tail of `tail` beats lets the last notes and the
    reverb ring out), `loop` when it is background music that repeats."""

    def __init__(self, name, tempo, meter=4, key=None, loop=True, tail=8.0, signature=None):
        self.name = name
        self.tempo = float(tempo)       # quarter notes a minute
        self.meter = meter              # quarter notes a bar
        self.signature = signature or (meter, 4)    # as written: (6, 8) for a jig
        self.key = key
        self.loop = loop
        self.tail = tail
        self.parts = []
        self.beats = None
        self.random = random.Random(name)      # the piece's own, so the same piece is the same

    def part(self, name, program, volume=100, pan=64, reverb=40, chorus=0, drums=False):
        if drums:
            channel = DRUM_CHANNEL
        else:
            used = {p.channel for p in self.parts}
            channel = next(c for c in range(16) if c != DRUM_CHANNEL and c not in used)
        p = Part(name, program, channel, volume, pan, reverb, chorus)
        self.parts.append(p)
        return p

    def length(self):
        """Beats of the piece itself (without the tail)."""
        if self.beats is not None:
            return float(self.beats)
        return max((p.end() for p in self.parts), default=0.0)

    def seconds(self):
        return self.length() * 60.0 / self.tempo

    def pitches(self):
        return sorted({n[2] for p in self.parts if p.channel != DRUM_CHANNEL for n in p.notes})


# --- writing notes ----------------------------------------------------------------------

_TOKEN = re.compile(r"^(-|([#b]?)([0-9]+)([',]*))(?::([0-9./]+))?$")


def _length(text, token):
    try:
        if "/" in text:
            a, b = text.split("/")
            return float(a) / float(b)
        return float(text)
    except (ValueError, ZeroDivisionError):
        raise CompositionError("bad length in melody token %r" % token)


def melody(part, key, start, text, octave=5, velocity=90, accent=10, legato=0.95):
    """Writes a melody of scale-degree tokens from beat `start`; returns the beat after it.
    A token without a length keeps the previous one."""
    t = float(start)
    length = 1.0
    for token in text.replace("|", " ").split():
        m = _TOKEN.match(token)
        if not m:
            raise CompositionError("bad melody token %r (degree:beats, e.g. 5:1, #4:0.5, 1':2, -:1)"
                                   % token)
        if m.group(5):
            length = _length(m.group(5), token)
        if m.group(1) != "-":
            alter = {"#": 1, "b": -1, "": 0}[m.group(2)]
            shift = m.group(4).count("'") - m.group(4).count(",")
            pitch = key.pitch(int(m.group(3)), octave + shift, alter)
            on_beat = abs(t - round(t)) < 1e-6
            v = velocity + (accent if on_beat else 0) + part_jitter(part, key)
            part.add(t, length * legato, pitch, v)
        t += length
    return t


def part_jitter(part, key):
    # A little life in the velocities; seeded by the part's name so it repeats exactly.
    rnd = getattr(part, "_rnd", None)
    if rnd is None:
        rnd = part._rnd = random.Random(part.name)
    return rnd.randint(-6, 6)


_CHORD = re.compile(r"^([#b]?)(VII|VI|IV|V|III|II|I|vii|vi|iv|v|iii|ii|i)(o|\+)?(maj7|7|sus4|6)?$")
_ROMAN = {"i": 1, "ii": 2, "iii": 3, "iv": 4, "v": 5, "vi": 6, "vii": 7}


def chord(key, symbol, octave=4):
    """MIDI pitches of a chord symbol from its root in `octave`, root position."""
    m = _CHORD.match(symbol)
    if not m:
        raise CompositionError("bad chord symbol %r (for example I, vi, V7, bVII, iio, IVmaj7)"
                               % symbol)
    alter = {"#": 1, "b": -1, "": 0}[m.group(1)]
    numeral = m.group(2)
    root = key.pitch(_ROMAN[numeral.lower()], octave, alter)
    minor = numeral.islower()
    quality, extra = m.group(3), m.group(4)
    third = 3 if minor or quality == "o" else 4
    fifth = 6 if quality == "o" else (8 if quality == "+" else 7)
    if extra == "sus4":
        third = 5
    tones = [root, root + third, root + fifth]
    if extra == "7":
        tones.append(root + 10)
    elif extra == "maj7":
        tones.append(root + 11)
    elif extra == "6":
        tones.append(root + 9)
    return tones


def progression(text):
    """[(chord symbol, beats)] of "I:4 vi:4 IV:2 V:2" (`|` ignored)."""
    out = []
    for token in text.replace("|", " ").split():
        symbol, _, beats = token.partition(":")
        out.append((symbol, _length(beats or "4", token)))
    return out


def _chord_tone(tones, index):
    """Chord tone by the names players use: 1 root, 3 third, 5 fifth, 7 seventh (the sixth
    of the chord when it has only three tones: the octave), 8 root up, 10 third up, 12 fifth up."""
    names = {1: 0, 3: 1, 5: 2, 7: 3}
    octave, name = 0, index
    while name > 7:
        name -= 7
        octave += 12
    if name not in names:
        raise CompositionError("chord tone %d is not one of 1 3 5 7 (8 10 12 an octave up)" % index)
    i = names[name]
    if i >= len(tones):
        return tones[0] + 12 + octave
    return tones[i] + octave


def arpeggio(part, key, prog, start, pattern, step=0.5, octave=4, velocity=70, legato=1.6):
    """Chord tones in the order of `pattern` ("1 5 8 10"), one every `step` beats, over each
    chord of the progression; returns the beat after the progression."""
    order = [int(x) for x in pattern.split()]
    t = float(start)
    for symbol, beats in prog:
        tones = chord(key, symbol, octave)
        n = int(round(beats / step))
        for i in range(n):
            pitch = _chord_tone(tones, order[i % len(order)])
            part.add(t + i * step, step * legato, pitch, velocity + part_jitter(part, key))
        t += beats
    return t


def block_chords(part, key, prog, start, rhythm="0:4", octave=4, velocity=60, inversion=True):
    """The chords held or struck in `rhythm` ("offset:length" within each chord's span,
    repeated every bar of it); close voicing near `octave` when `inversion`."""
    hits = []
    for token in rhythm.split():
        off, _, ln = token.partition(":")
        hits.append((_length(off, token), _length(ln or "1", token)))
    span = max(o + ln for o, ln in hits)
    t = float(start)
    centre = 12 * (octave + 1) + 7
    for symbol, beats in prog:
        tones = chord(key, symbol, octave)
        if inversion:
            # Fold every tone into the octave around the centre: smooth voice leading.
            tones = sorted(p - 12 * round((p - centre) / 12.0) for p in tones)
        k = 0.0
        while k < beats - 1e-6:
            for off, ln in hits:
                if k + off < beats - 1e-6:
                    for p in tones:
                        part.add(t + k + off, min(ln, beats - k - off), p,
                                 velocity + part_jitter(part, key))
            k += span
        t += beats
    return t


def bassline(part, key, prog, start, pattern="1:4", octave=2, velocity=85):
    """Chord tones with lengths ("1:2 5:1 8:1"), repeated over each chord's span."""
    steps = []
    for token in pattern.split():
        tone, _, ln = token.partition(":")
        steps.append((int(tone) if tone != "-" else None, _length(ln or "1", token)))
    t = float(start)
    for symbol, beats in prog:
        tones = chord(key, symbol, octave)
        k, i = 0.0, 0
        while k < beats - 1e-6:
            tone, ln = steps[i % len(steps)]
            ln = min(ln, beats - k)
            if tone is not None:
                part.add(t + k, ln * 0.9, _chord_tone(tones, tone),
                         velocity + (8 if i == 0 else 0) + part_jitter(part, key))
            k += ln
            i += 1
        t += beats
    return t


def drums(part, start, bars, patterns, meter=4, step=0.25, velocity=80):
    """Percussion: each pattern is a string over one bar in `step` beats: `x` a hit, `X` an
    accent, `.` nothing (e.g. "x...x..." is two beats of 16ths).  Returns the beat after."""
    per_bar = int(round(meter / step))
    for name, pattern in patterns.items():
        if name not in DRUMS:
            raise CompositionError("unknown drum %r (%s)" % (name, ", ".join(sorted(DRUMS))))
        cells = pattern.replace(" ", "").replace("|", "")
        if len(cells) != per_bar:
            raise CompositionError("drum pattern %r of %s has %d steps, a bar has %d"
                                   % (pattern, name, len(cells), per_bar))
        for bar in range(bars):
            for i, c in enumerate(cells):
                if c in "xX":
                    v = velocity + (20 if c == "X" else 0) + part_jitter(part, None)
                    part.add(start + bar * meter + i * step, step, DRUMS[name], v)
                elif c != ".":
                    raise CompositionError("drum pattern %r: use x, X and ." % pattern)
    return start + bars * meter


# --- the MIDI file ----------------------------------------------------------------------

def _tick(beat):
    return int(round(beat * TICKS))


def _track(events, end_tick, name):
    """A track of (tick, order, message) events: delta times, sorted, note-offs first."""
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("track_name", name=name, time=0))
    now = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - now))
        now = tick
    track.append(mido.MetaMessage("end_of_track", time=max(0, end_tick - now)))
    return track


def to_midi(piece):
    """The piece as Standard MIDI File bytes (format 1: a conductor track, one per part).
    The tracks end after the tail, so a renderer lets the last notes ring out."""
    if not piece.parts:
        raise CompositionError("%s: the piece has no parts" % piece.name)
    mid = mido.MidiFile(type=1, ticks_per_beat=TICKS)
    end = _tick(piece.length() + piece.tail)
    conductor = [
        (0, 0, mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(piece.tempo))),
        (0, 1, mido.MetaMessage("time_signature", numerator=piece.signature[0],
                                       denominator=piece.signature[1])),
    ]
    if piece.loop:
        conductor += [(0, 2, mido.MetaMessage("marker", text="loopStart")),
                      (_tick(piece.length()), 2, mido.MetaMessage("marker", text="loopEnd"))]
    mid.tracks.append(_track(conductor, end, piece.name))
    for part in piece.parts:
        ch = part.channel
        events = [
            (0, 0, mido.Message("control_change", channel=ch, control=7, value=part.volume)),
            (0, 1, mido.Message("control_change", channel=ch, control=10, value=part.pan)),
            (0, 2, mido.Message("control_change", channel=ch, control=91, value=part.reverb)),
            (0, 3, mido.Message("control_change", channel=ch, control=93, value=part.chorus)),
        ]
        if ch != DRUM_CHANNEL:
            events.append((0, 4, mido.Message("program_change", channel=ch, program=part.program)))
        for s, l, p, v in part.notes:
            on, off = _tick(s), max(_tick(s) + 1, _tick(s + l))
            # At one tick: note-offs (6) before note-ons (7), so a repeated note sounds again.
            events.append((on, 7, mido.Message("note_on", channel=ch, note=p, velocity=v)))
            events.append((off, 6, mido.Message("note_off", channel=ch, note=p, velocity=0)))
        mid.tracks.append(_track(events, end, part.name))
    buf = io.BytesIO()
    mid.save(file=buf)
    return buf.getvalue()


def describe(data):
    """A readable summary of MIDI bytes: tempo, tracks, programs, notes, length."""
    try:
        mid = mido.MidiFile(file=io.BytesIO(data))
    except (OSError, EOFError, ValueError, KeyError, IndexError) as e:
        raise CompositionError("not a readable MIDI file: %s" % e)
    lines = ["MIDI file: format %d, %d ticks a beat, %d tracks, %.2f s"
             % (mid.type, mid.ticks_per_beat, len(mid.tracks), mid.length)]
    for track in mid.tracks:
        notes = [m for m in track if m.type == "note_on" and m.velocity > 0]
        programs = sorted({m.program for m in track if m.type == "program_change"})
        channels = sorted({m.channel for m in notes})
        tempos = [round(mido.tempo2bpm(m.tempo), 1) for m in track if m.type == "set_tempo"]
        lines.append("  %-18s notes %4d  channels %s  programs %s%s"
                     % (track.name or "-", len(notes), channels or "-", programs or "-",
                        "  tempo %s" % tempos if tempos else ""))
    return "\n".join(lines) + "\n"
