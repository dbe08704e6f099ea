"""`kavtool sfx KIND OUT.wav`: a synthesised sound effect (kavtools/music/sfx.py).

Kinds: steps on wood and on stone, a door opening and closing, picking something up, a click,
harbour water and wind (the last two loop seamlessly).  `--variant NAME` seeds another take
of the same kind (several steps that do not all sound alike)."""
from kavtools.userio import UserError, write_output


def make_wav(kind, variant=None):
    from kavtools.music import sfx
    if kind not in sfx.EFFECTS:
        raise UserError("unknown sound effect '%s' (%s)" % (kind, ", ".join(sorted(sfx.EFFECTS))))
    return sfx.wav_bytes(sfx.make(kind, variant))


def _cmd_sfx(args):
    data = make_wav(args.kind, args.variant)
    write_output(args.output, data)
    print("%s: %d bytes" % (args.output, len(data)))
    return 0


def register(sub):
    p = sub.add_parser("sfx", help="synthesise a sound effect as a WAV file")
    p.add_argument("kind", help="step_wood, step_stone, door_open, door_close, pick_up, click, "
                   "water or wind")
    p.add_argument("output", help="the WAV file to write")
    p.add_argument("--variant", help="a name that seeds another take of the same kind")
    p.set_defaults(func=_cmd_sfx)
