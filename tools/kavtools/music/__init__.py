"""Music, sound effects and voices made by the toolchain.

- `compose`: pieces written in code (keys, chords, melodies in scale degrees, accompaniment and
  drum patterns) and their Standard MIDI File, byte for byte the same for the same piece.
- `render`: MIDI -> FluidSynth with a General MIDI soundfont -> Ogg Vorbis, with seamless
  loops, and the hash of everything a render depends on.
- `sfx`: sound effects synthesised with numpy (steps, doors, pick up, clicks, water, wind).
- `speech`: spoken lines from Debian's speech synthesisers, one voice per character.
"""
