"""The music of the harbour-town story, written with kavtools.music.compose.

`kavtool music render music/score.py music/` renders every piece whose composition changed
into music/NAME.ogg (FluidSynth, General MIDI) and records its hash in music/renders.txt;
the build copies the renders into the data folder.  Background themes loop seamlessly; the
chapter jingles, the credits and the movie music play once.

PIECES maps a piece's name to the function that writes it.
"""
from kavtools.music.compose import (Key, Piece, arpeggio, bassline, block_chords, drums,
                                    melody, progression)

def beats(prog):
    return sum(b for _, b in prog)


# General MIDI programs (0-based) by name.
PIANO, CELESTA, MUSIC_BOX, MARIMBA, TUBULAR_BELLS = 0, 8, 10, 12, 14
CHURCH_ORGAN, ACCORDION = 19, 21
NYLON_GUITAR, STEEL_GUITAR = 24, 25
ACOUSTIC_BASS, FRETLESS_BASS = 32, 35
VIOLIN, CELLO, CONTRABASS, TREMOLO_STRINGS, PIZZICATO, HARP, TIMPANI = 40, 42, 43, 44, 45, 46, 47
STRINGS, SLOW_STRINGS = 48, 49
TRUMPET, TUBA, FRENCH_HORN, BRASS = 56, 58, 60, 61
OBOE, BASSOON, CLARINET, FLUTE = 68, 70, 71, 73


# --- Harbour Lights: the main theme (menu, credits, intro) ------------------------------

HARBOUR_A = ("3:1.5 2:0.5 1:1 5,:1 | 6,:1 1:1 3:1.5 2:0.5 | 4:1.5 3:0.5 4:1 6:1 | 5:3 -:1 |"
             "3:1.5 2:0.5 1:1 5:1 | 3:1 5:1 7:1 5:1 | 6:1.5 5:0.5 4:1 2:1 | 2:2 -:1 5,:1")
HARBOUR_A_CHORDS = progression("I vi IV V I iii IV V7")
HARBOUR_B = ("6:2 5:1 4:1 | 5:2 7,:1 2:1 | 3:1.5 5:0.5 7:2 | 6:3 -:1 |"
             "4:1 2:1 6,:1 2:1 | 5:1.5 4:0.5 3:1 2:1 | 1:1 3:1 5:1 1':1 | 7:2 5:1 -:1")
HARBOUR_B_CHORDS = progression("IV V iii vi ii V I V7")


def menu():
    key = Key("D", "major")
    p = Piece("menu", 80, key=key)
    harp = p.part("harp", HARP, volume=90, pan=44, reverb=60)
    pad = p.part("strings", STRINGS, volume=70, pan=84, reverb=70)
    bass = p.part("bass", ACOUSTIC_BASS, volume=90)
    flute = p.part("flute", FLUTE, volume=105, pan=70, reverb=50)
    oboe = p.part("oboe", OBOE, volume=95, pan=58, reverb=50)
    bells = p.part("triangle", 0, volume=60, drums=True)
    intro = progression("I:4 V:4")
    song = intro + HARBOUR_A_CHORDS + HARBOUR_B_CHORDS
    arpeggio(harp, key, song, 0, "1 5 8 10 12 10 8 5", step=0.5, octave=3, velocity=62)
    block_chords(pad, key, song, 0, "0:4", octave=4, velocity=48)
    bassline(bass, key, song, 0, "1:2 5:2", octave=2, velocity=78)
    melody(flute, key, 8, HARBOUR_A, octave=5, velocity=84)
    melody(oboe, key, 40, HARBOUR_B, octave=5, velocity=80)
    for bar in (2, 10, 18):
        drums(bells, bar * 4, 1, {"opentriangle": "x..............."}, velocity=50)
    p.beats = beats(song)
    return p


def credits():
    """Harbour Lights in C for the whole band, with the square's tune between, played once."""
    key = Key("C", "major")
    p = Piece("credits", 104, key=key, loop=False, tail=12)
    piano = p.part("piano", PIANO, volume=85, pan=50, reverb=50)
    pad = p.part("strings", STRINGS, volume=75, pan=80, reverb=70)
    bass = p.part("bass", ACOUSTIC_BASS, volume=92)
    flute = p.part("flute", FLUTE, volume=100, pan=70, reverb=50)
    horn = p.part("horn", FRENCH_HORN, volume=92, pan=40, reverb=60)
    clarinet = p.part("clarinet", CLARINET, volume=95, pan=60, reverb=50)
    kit = p.part("kit", 0, volume=70, drums=True)
    intro = progression("I:4 V:4")
    square = progression("I IV I V I IV V I")
    ending = progression("IV:4 V7:4 I:8")
    song = intro + HARBOUR_A_CHORDS + HARBOUR_B_CHORDS + square + HARBOUR_A_CHORDS + ending
    arpeggio(piano, key, song, 0, "1 5 8 5 10 5 8 5", step=0.5, octave=3, velocity=58)
    block_chords(pad, key, song, 0, "0:4", octave=4, velocity=50)
    bassline(bass, key, song, 0, "1:2 5:1 8:1", octave=2, velocity=78)
    melody(flute, key, 8, HARBOUR_A, octave=5, velocity=84)
    melody(horn, key, 40, HARBOUR_B, octave=4, velocity=84)
    melody(clarinet, key, 72, SQUARE_A, octave=5, velocity=84)
    t = melody(flute, key, 104, HARBOUR_A, octave=5, velocity=90)
    melody(horn, key, 104, HARBOUR_A, octave=4, velocity=66)
    melody(flute, key, t, "4:2 6:2 | 5:2 2:2 | 1:8", octave=5, velocity=90)
    drums(kit, 40, 26, {"kick": "x.......x.......", "ride": "x...x.x.x...x.x.",
                        "rim": "....x.......x..."}, velocity=55)
    drums(kit, 144, 1, {"crash": "x...............", "timpani": "x..............."},
          velocity=70)
    p.beats = beats(song)
    return p


# --- the square: morning, afternoon, evening --------------------------------------------

SQUARE_A = ("1:0.5 2:0.5 3:1 5:1 3:1 | 4:0.5 5:0.5 6:1 4:1 6:1 | 5:1.5 3:0.5 1:1 3:1 |"
            "2:2 5,:1 7,:1 | 1:0.5 2:0.5 3:1 5:1 1':1 | 6:1 4:1 6:0.5 5:0.5 4:1 |"
            "5:1 2:1 4:1 7,:1 | 1:3 -:1")


def square_morning():
    key = Key("G", "major")
    p = Piece("square_morning", 112, key=key)
    pizz = p.part("pizzicato", PIZZICATO, volume=90, pan=40, reverb=40)
    guitar = p.part("guitar", STEEL_GUITAR, volume=80, pan=90, reverb=40)
    bass = p.part("bass", ACOUSTIC_BASS, volume=95)
    clarinet = p.part("clarinet", CLARINET, volume=100, pan=64, reverb=45)
    flute = p.part("flute", FLUTE, volume=95, pan=75, reverb=50)
    kit = p.part("kit", 0, volume=75, drums=True)
    a = progression("I IV I V I IV V I")
    b = progression("vi IV I V vi ii V V7")
    song = a + b + a
    arpeggio(pizz, key, song, 0, "1 5 8 5", step=0.5, octave=4, velocity=70)
    block_chords(guitar, key, song, 0, "0:0.5 1:0.5 1.5:0.5 2.5:0.5 3:0.5", octave=4,
                 velocity=52)
    bassline(bass, key, song, 0, "1:1 5:1 8:1 5:1", octave=2, velocity=80)
    melody(clarinet, key, 0, SQUARE_A, octave=5, velocity=86)
    melody(flute, key, 32, "6:1.5 5:0.5 3:2 | 4:1 6:1 1':2 | 7:0.5 1':0.5 7:1 5:2 |"
           "2:1 5:1 7:2 | 3':1.5 2':0.5 1':1 6:1 | 1':1 6:1 2:1 4:1 | 5:1 4:1 3:1 2:1 |"
           "2:2 7,:1 2:1", octave=5, velocity=84)
    melody(clarinet, key, 64, SQUARE_A, octave=5, velocity=86)
    melody(flute, key, 64, SQUARE_A, octave=6, velocity=60)
    drums(kit, 0, 24, {"kick": "x.......x.......", "shaker": "x.x.x.x.x.x.x.x.",
                       "tambourine": "....x.......x..."}, velocity=60)
    p.beats = beats(song)
    return p


def square_afternoon():
    """A harbour waltz on the accordion."""
    key = Key("F", "major")
    p = Piece("square_afternoon", 120, meter=3, key=key)
    accordion = p.part("accordion", ACCORDION, volume=95, pan=60, reverb=45)
    guitar = p.part("guitar", NYLON_GUITAR, volume=85, pan=85, reverb=40)
    tuba = p.part("tuba", TUBA, volume=85, pan=50)
    clarinet = p.part("clarinet", CLARINET, volume=90, pan=70, reverb=50)
    kit = p.part("kit", 0, volume=60, drums=True)
    a1 = progression("I:3 I:3 V:3 V7:3 V7:3 V7:3 I:3 I:3")
    a2 = progression("I:3 I:3 IV:3 IV:3 I:3 V7:3 I:3 I:3")
    b = progression("vi:3 vi:3 ii:3 ii:3 V:3 V7:3 I:3 V7:3")
    song = a1 + a2 + b + a2
    block_chords(guitar, key, song, 0, "1:1 2:1", octave=4, velocity=55)
    bassline(tuba, key, song, 0, "1:3 5:3", octave=2, velocity=80)
    tune_a1 = "5:2 3:1 | 1:2 3:1 | 2:2 7,:1 | 5,:3 | 4:2 2:1 | 7,:2 2:1 | 1:2 3:1 | 5:3"
    tune_a2 = "5:2 6:1 | 5:2 3:1 | 1':2 6:1 | 4:3 | 3:2 5:1 | 2:2 4:1 | 3:2 2:1 | 1:3"
    tune_b = "3':2 2':1 | 1':2 6:1 | 2':2 1':1 | 6:3 | 7:2 2':1 | 5:2 4:1 | 3:2 5:1 | 5:2 -:1"
    t = melody(accordion, key, 0, tune_a1, octave=5, velocity=84)
    t = melody(accordion, key, t, tune_a2, octave=5, velocity=84)
    t = melody(clarinet, key, t, tune_b, octave=5, velocity=86)
    melody(accordion, key, t, "1':3 | 1':3 | -:3 | 6:3 | 5:3 | 4:3 | 5:3 | 3:3", octave=4,
           velocity=55)
    melody(accordion, key, t, tune_a2, octave=5, velocity=86)
    drums(kit, 0, 32, {"triangle": "x.....", "rim": "..x.x."}, meter=3, step=0.5,
          velocity=45)
    p.beats = beats(song)
    return p


def square_evening():
    key = Key("A", "minor")
    p = Piece("square_evening", 72, key=key)
    guitar = p.part("guitar", NYLON_GUITAR, volume=90, pan=45, reverb=60)
    pad = p.part("strings", SLOW_STRINGS, volume=70, pan=85, reverb=80)
    bass = p.part("bass", FRETLESS_BASS, volume=85)
    flute = p.part("flute", FLUTE, volume=95, pan=70, reverb=70)
    song = progression("i VI III VII i iv V V VI VII III VI iv i V V7")
    arpeggio(guitar, key, song, 0, "1 5 8 10 12 10 8 5", step=0.5, octave=3, velocity=60)
    block_chords(pad, key, song, 0, "0:4", octave=4, velocity=42)
    bassline(bass, key, song, 0, "1:3 5:1", octave=2, velocity=70)
    melody(flute, key, 0, "5:2 3:1 1:1 | 1:1 3:1 6,:2 | 5:1.5 3:0.5 7,:2 | 4:1 2:1 7,:2 |"
           "1:1 3:1 5:1 1':1 | 1':2 6:1 4:1 | #7,:1 2:1 5:2 | 5:3 -:1 |"
           "6:1.5 1':0.5 3':2 | 4':1.5 3':0.5 2':2 | 3':1 2':0.5 1':0.5 7:2 | 6:2 1':1 6:1 |"
           "4:1.5 6:0.5 1':2 | 5:1 3:1 1:2 | 2:1 #7,:1 5,:2 | #7,:2 -:2", octave=5, velocity=78)
    p.beats = beats(song)
    return p


# --- places -----------------------------------------------------------------------------

def clock_tower():
    """Tick and tock of the clockwork under a chime on the bells."""
    key = Key("D", "minor")
    p = Piece("clock_tower", 96, key=key)
    bells = p.part("bells", TUBULAR_BELLS, volume=85, pan=60, reverb=70)
    celesta = p.part("celesta", CELESTA, volume=80, pan=80, reverb=60)
    organ = p.part("organ", CHURCH_ORGAN, volume=55, pan=64, reverb=80)
    pizz = p.part("pizzicato", PIZZICATO, volume=95, pan=45, reverb=40)
    clock = p.part("clockwork", 0, volume=80, drums=True)
    song = progression("i VI iv V i III iv V VI VII III VI iv i V V7")
    melody(bells, key, 0, "3:1 2:1 1:1 5,:1 | 1:1 3:1 2:1 6,:1 | 4:2 6:1 1':1 |"
           "2:1 #7,:1 5,:2 | 1:1 3:1 5:1 3:1 | 3:1.5 5:0.5 7:2 | 6:1 4:1 1:1 4:1 |"
           "5:3 -:1 | 3':1 1':1 6:2 | 2':1 7:1 4:2 | 7:1 5:1 3:2 | 6:2 3:1 1':1 |"
           "4:1.5 6:0.5 1':2 | 5:1 3:1 1:2 | #7,:1 2:1 5:2 | 4:2 #7,:2", octave=5, velocity=76)
    arpeggio(celesta, key, song, 0, "1 5 8 5", step=0.5, octave=5, velocity=50)
    block_chords(organ, key, song, 0, "0:4", octave=3, velocity=45)
    bassline(pizz, key, song, 0, "1:1 5:1", octave=2, velocity=80)
    drums(clock, 0, 16, {"woodblock": "x.......x.......", "lowwoodblock": "....x.......x..."},
          velocity=70)
    p.beats = beats(song)
    return p


def workshop():
    """Busy hands: a marimba ostinato, a bassoon that hums along, claves and a shaker."""
    key = Key("E", "dorian")
    p = Piece("workshop", 126, key=key)
    marimba = p.part("marimba", MARIMBA, volume=85, pan=40, reverb=35)
    bassoon = p.part("bassoon", BASSOON, volume=100, pan=64, reverb=40)
    clarinet = p.part("clarinet", CLARINET, volume=92, pan=80, reverb=45)
    tuba = p.part("tuba", TUBA, volume=80, pan=55)
    kit = p.part("kit", 0, volume=72, drums=True)
    a = progression("i IV i IV III VII IV v")
    b = progression("VII IV III i VII IV v v")
    song = a + b + a
    arpeggio(marimba, key, song, 0, "1 5 8 5 10 5 8 5", step=0.25, octave=4, velocity=58,
             legato=1.0)
    bassline(tuba, key, song, 0, "1:1 -:1 5:1 -:1", octave=2, velocity=78)
    tune_a = ("1:0.5 -:0.5 1:0.5 3:0.5 5:1 3:1 | 4:0.5 -:0.5 4:0.5 6:0.5 1':1 6:1 |"
              "5:0.5 4:0.5 3:0.5 2:0.5 1:1 5,:1 | 6,:1 1:1 4:2 | 3:0.5 5:0.5 7:1 5:1 3:1 |"
              "7,:0.5 2:0.5 4:0.5 2:0.5 7,:2 | 6:1 4:1 1:1 6,:1 | 5:1 2:1 5,:2")
    melody(bassoon, key, 0, tune_a, octave=3, velocity=88)
    melody(clarinet, key, 32, "4:1 2:1 7,:1 2:1 | 1:1.5 6,:0.5 4,:2 | 3:0.5 5:0.5 7:1 5:2 |"
           "1':1 5:1 3:2 | 7:1.5 4:0.5 2:2 | 6:1 1':1 6:1 4:1 | 5:1 7:1 2':2 | 5:3 -:1",
           octave=5, velocity=86)
    melody(bassoon, key, 64, tune_a, octave=3, velocity=88)
    melody(clarinet, key, 64, tune_a, octave=5, velocity=62)
    drums(kit, 0, 24, {"claves": "x..x..x...x.x...", "shaker": "xxxxxxxxxxxxxxxx",
                       "kick": "x.......x.......", "woodblock": "..x...x...x...x."},
          velocity=55)
    p.beats = beats(song)
    return p


def inn():
    """A jig for the inn: fiddle and accordion, guitar, bass and a frame drum."""
    key = Key("D", "major")
    p = Piece("inn", 144, meter=3, key=key, signature=(6, 8))
    fiddle = p.part("fiddle", VIOLIN, volume=100, pan=55, reverb=45)
    accordion = p.part("accordion", ACCORDION, volume=62, pan=80, reverb=45)
    guitar = p.part("guitar", STEEL_GUITAR, volume=80, pan=35, reverb=40)
    bass = p.part("bass", ACOUSTIC_BASS, volume=90)
    kit = p.part("kit", 0, volume=75, drums=True)
    a = progression("I:3 I:3 IV:3 V:3 I:3 I:3 IV:1.5 V:1.5 I:3")
    b = progression("IV:3 IV:3 I:3 I:3 IV:3 IV:3 V:3 V:3")
    song = a + a + b + b + a
    tune_a = ("5:1 3:0.5 5:1 6:0.5 | 5:1 3:0.5 2:0.5 1:0.5 2:0.5 | 4:1 6:0.5 1':1 6:0.5 |"
              "5:1 2:0.5 7,:1 2:0.5 | 3:0.5 4:0.5 5:0.5 1':1 5:0.5 | 6:0.5 5:0.5 3:0.5 1:1 3:0.5 |"
              "4:1 6:0.5 5:0.5 4:0.5 2:0.5 | 1:2.5 -:0.5")
    tune_b = ("1':1 6:0.5 4:1 6:0.5 | 1':0.5 2':0.5 1':0.5 6:1 4:0.5 | 3':1 1':0.5 5:1 1':0.5 |"
              "3':0.5 2':0.5 1':0.5 5:1.5 | 4:0.5 6:0.5 1':0.5 2':1 1':0.5 | 6:1 4:0.5 6:1 1':0.5 |"
              "2':1 7:0.5 5:1 7:0.5 | 5:1.5 -:1.5")
    t = 0
    for tune in (tune_a, tune_a, tune_b, tune_b, tune_a):
        melody(accordion, key, t, tune, octave=4, velocity=70)
        t = melody(fiddle, key, t, tune, octave=5, velocity=88)
    block_chords(guitar, key, song, 0, "0:1 1.5:1", octave=4, velocity=58)
    bassline(bass, key, song, 0, "1:1.5 5:1.5", octave=2, velocity=82)
    drums(kit, 0, 40, {"lowtom": "X..x..", "tambourine": "...x.."}, meter=3, step=0.5,
          velocity=60)
    p.beats = beats(song)
    return p


# --- chapter jingles --------------------------------------------------------------------

def _jingle(name, key, tempo, tune, chords, lead, octave=5):
    p = Piece(name, tempo, key=key, loop=False, tail=6)
    horns = p.part("horns", FRENCH_HORN, volume=90, pan=45, reverb=60)
    strings = p.part("strings", TREMOLO_STRINGS, volume=75, pan=85, reverb=70)
    leader = p.part("lead", lead, volume=100, pan=64, reverb=55)
    bass = p.part("bass", CONTRABASS, volume=90)
    timp = p.part("timpani", 0, volume=85, drums=True)
    prog = progression(chords)
    end = melody(leader, key, 0, tune, octave=octave, velocity=96)
    block_chords(horns, key, prog, 0, "0:2", octave=4, velocity=70)
    block_chords(strings, key, prog, 0, "0:4", octave=4, velocity=60)
    bassline(bass, key, prog, 0, "1:4", octave=2, velocity=80)
    drums(timp, 0, 1, {"timpani": "x.x.x...x......."}, velocity=70)
    drums(timp, end - 4, 1, {"crash": "x...............", "timpani": "x..............."},
          velocity=75)
    p.beats = end
    return p


def chapter1():
    return _jingle("chapter1", Key("C", "major"), 100, "1:0.5 1:0.5 5:1 3:0.5 5:0.5 | 1':4",
                   "I:3 I:4", TRUMPET)


def chapter2():
    return _jingle("chapter2", Key("A", "minor"), 84, "1:1 3:1 #7,:1 2:1 | 1:4",
                   "i:2 V:2 i:4", CLARINET)


def chapter3():
    return _jingle("chapter3", Key("D", "major"), 108,
                   "5,:0.5 1:0.5 3:0.5 5:0.5 4:1 6:1 | 5:0.5 4:0.5 3:0.5 2:0.5 1:4",
                   "I:2 IV:2 V:2 I:4", TRUMPET)


# --- movie music ------------------------------------------------------------------------

def intro():
    """Under the intro movie (6 s): the theme's first phrase, as the camera comes in."""
    key = Key("D", "major")
    p = Piece("intro", 80, key=key, loop=False, tail=2)
    harp = p.part("harp", HARP, volume=90, pan=44, reverb=60)
    pad = p.part("strings", STRINGS, volume=75, pan=84, reverb=70)
    flute = p.part("flute", FLUTE, volume=105, pan=70, reverb=50)
    song = progression("I vi")
    arpeggio(harp, key, song, 0, "1 5 8 10 12 10 8 5", step=0.5, octave=3, velocity=62)
    block_chords(pad, key, song, 0, "0:4", octave=4, velocity=50)
    melody(flute, key, 0, "3:1.5 2:0.5 1:1 5,:1 | 6,:1 1:1 3:2", octave=5, velocity=84)
    p.beats = 8
    return p


def ending():
    """Under the ending movie (6 s): the theme's close, on a held tonic."""
    key = Key("D", "major")
    p = Piece("ending", 80, key=key, loop=False, tail=2)
    harp = p.part("harp", HARP, volume=90, pan=44, reverb=60)
    pad = p.part("strings", STRINGS, volume=75, pan=84, reverb=70)
    horn = p.part("horn", FRENCH_HORN, volume=90, pan=50, reverb=60)
    flute = p.part("flute", FLUTE, volume=105, pan=70, reverb=50)
    song = progression("IV:2 V7:2 I:4")
    arpeggio(harp, key, song, 0, "1 5 8 10", step=0.5, octave=3, velocity=62)
    block_chords(pad, key, song, 0, "0:2", octave=4, velocity=52)
    block_chords(horn, key, song, 0, "0:2", octave=3, velocity=60)
    melody(flute, key, 0, "4:1 6:1 5:1 2:1 | 1:4", octave=5, velocity=84)
    p.beats = 8
    return p


PIECES = {
    "menu": menu,
    "square_morning": square_morning,
    "square_afternoon": square_afternoon,
    "square_evening": square_evening,
    "clock_tower": clock_tower,
    "workshop": workshop,
    "inn": inn,
    "chapter1": chapter1,
    "chapter2": chapter2,
    "chapter3": chapter3,
    "credits": credits,
    "intro": intro,
    "ending": ending,
}
