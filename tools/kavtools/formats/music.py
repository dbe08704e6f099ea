"""`kavtool music`: music composed in code, rendered once, committed with its hash.

A score is a Python file that defines PIECES, {name: function returning a
kavtools.music.compose.Piece} (the showcase's is game/music/score.py).

    kavtool music midi SCORE PIECE OUT.mid     the piece's Standard MIDI File
    kavtool music render SCORE DIR             DIR/NAME.ogg of every piece whose render is stale
    kavtool music check SCORE DIR              fails when a render does not match its piece

Rendering (FluidSynth, then oggenc) takes seconds a piece, so the renders are committed beside
the score with DIR/renders.txt, one line a piece: name, seconds, loop or once, the render hash
(MIDI bytes, soundfont, settings) and the SHA-256 of the Ogg file.  The game build only copies
the renders; `check` (and a test) tells when a piece changed and was not rendered again.
"""
import hashlib
import importlib.util
import os
import sys

from kavtools.userio import UserError, read_input, write_output

MANIFEST = "renders.txt"


def load_score(path):
    """{name: piece function} of a score file."""
    if not os.path.isfile(path):
        raise UserError("%s: no such score file" % path)
    tools = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if tools not in sys.path:
        sys.path.insert(0, tools)
    spec = importlib.util.spec_from_file_location("kavtool_score", path)
    module = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(module)
    except SyntaxError as e:
        raise UserError("%s:%s: %s" % (path, e.lineno, e.msg))
    pieces = getattr(module, "PIECES", None)
    if not isinstance(pieces, dict) or not pieces:
        raise UserError("%s: the score defines no PIECES {name: function}" % path)
    return pieces


def compose_piece(pieces, name, score):
    from kavtools.music import compose
    if name not in pieces:
        raise UserError("%s: no piece '%s' (%s)" % (score, name, ", ".join(sorted(pieces))))
    try:
        piece = pieces[name]()
        return piece, compose.to_midi(piece)
    except compose.CompositionError as e:
        raise UserError("%s: piece '%s': %s" % (score, name, e))


def read_manifest(folder):
    """{name: (seconds, loop, render hash, ogg sha256)} of DIR/renders.txt (empty if none)."""
    path = os.path.join(folder, MANIFEST)
    entries = {}
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 5 or parts[2] not in ("loop", "once"):
                raise UserError("%s:%d: expected 'name seconds loop|once render-hash sha256'"
                                % (path, number))
            entries[parts[0]] = (float(parts[1]), parts[2] == "loop", parts[3], parts[4])
    return entries


def write_manifest(folder, entries):
    lines = ["# Renders of the score: name, seconds, loop or once, render hash, SHA-256 of "
             "NAME.ogg.", "# Written by `kavtool music render`; checked by `kavtool music check`."]
    for name in sorted(entries):
        seconds, loop, digest, sha = entries[name]
        lines.append("%s %.3f %s %s %s" % (name, seconds, "loop" if loop else "once", digest, sha))
    write_output(os.path.join(folder, MANIFEST), ("\n".join(lines) + "\n").encode())


def sha256_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def stale_pieces(score, folder, soundfont=None):
    """[(name, why)] of the pieces whose committed render does not match the score."""
    from kavtools.music import render
    pieces = load_score(score)
    manifest = read_manifest(folder)
    sf = render.find_soundfont(soundfont)
    out = []
    for name in sorted(pieces):
        piece, midi = compose_piece(pieces, name, score)
        digest = render.render_hash(midi, sf, piece.loop, piece.seconds())
        ogg = os.path.join(folder, name + ".ogg")
        if name not in manifest:
            out.append((name, "never rendered"))
        elif manifest[name][2] != digest:
            out.append((name, "the piece changed since its render"))
        elif not os.path.exists(ogg) or sha256_file(ogg) != manifest[name][3]:
            out.append((name, "%s is not the file that was rendered" % ogg))
    for name in sorted(set(manifest) - set(pieces)):
        out.append((name, "rendered, but no longer in the score"))
    return out


def _cmd_midi(args):
    pieces = load_score(args.score)
    _, midi = compose_piece(pieces, args.piece, args.score)
    write_output(args.output, midi)
    print("%s: %d bytes" % (args.output, len(midi)))
    return 0


def _cmd_render(args):
    from kavtools.music import render
    pieces = load_score(args.score)
    if not os.path.isdir(args.folder):
        raise UserError("%s: no such folder" % args.folder)
    names = args.piece or sorted(pieces)
    for name in names:
        if name not in pieces:
            raise UserError("%s: no piece '%s' (%s)" % (args.score, name, ", ".join(sorted(pieces))))
    try:
        sf = render.find_soundfont(args.soundfont)
        manifest = read_manifest(args.folder)
        made = 0
        for i, name in enumerate(names, 1):
            piece, midi = compose_piece(pieces, name, args.score)
            digest = render.render_hash(midi, sf, piece.loop, piece.seconds())
            ogg = os.path.join(args.folder, name + ".ogg")
            entry = manifest.get(name)
            if (not args.force and entry and entry[2] == digest and os.path.exists(ogg)
                    and sha256_file(ogg) == entry[3]):
                continue
            print("[%d/%d] %s: %.1f s, rendering..." % (i, len(names), name, piece.seconds()),
                  flush=True)
            data = render.render(midi, sf, piece.seconds(), piece.loop)
            write_output(ogg, data)
            manifest[name] = (piece.seconds(), piece.loop, digest,
                              hashlib.sha256(data).hexdigest())
            write_manifest(args.folder, manifest)
            made += 1
    except render.RenderError as e:
        raise UserError(str(e))
    print("kavtool music render: %d of %d piece(s) rendered" % (made, len(names)))
    return 0


def _cmd_check(args):
    from kavtools.music import render
    try:
        stale = stale_pieces(args.score, args.folder, args.soundfont)
    except render.RenderError as e:
        raise UserError(str(e))
    if stale:
        raise UserError("%d render(s) out of date: %s (run kavtool music render)"
                        % (len(stale), "; ".join("%s: %s" % s for s in stale)))
    print("kavtool music check: every render matches its piece")
    return 0


def dump_midi(path):
    from kavtools.music import compose
    try:
        return compose.describe(read_input(path, "MIDI file"))
    except compose.CompositionError as e:
        raise UserError("%s: %s" % (path, e))


DUMPERS = {"MThd": dump_midi, "mid": dump_midi}


def register(sub):
    p = sub.add_parser("music", help="music composed in code: MIDI files and their renders")
    s = p.add_subparsers(dest="action", required=True)
    m = s.add_parser("midi", help="write one piece of a score as a Standard MIDI File")
    m.add_argument("score", help="the score: a Python file defining PIECES")
    m.add_argument("piece", help="the name of the piece")
    m.add_argument("output", help="the MIDI file to write (.mid)")
    m.set_defaults(func=_cmd_midi)
    r = s.add_parser("render", help="render the stale pieces of a score to Ogg Vorbis "
                     "(FluidSynth, General MIDI soundfont)")
    r.add_argument("score", help="the score: a Python file defining PIECES")
    r.add_argument("folder", help="where NAME.ogg and renders.txt are kept")
    r.add_argument("--piece", action="append", help="render only this piece (repeatable)")
    r.add_argument("--soundfont", help="the .sf2 file (default: Debian's FluidR3_GM.sf2)")
    r.add_argument("--force", action="store_true", help="render even what is up to date")
    r.set_defaults(func=_cmd_render)
    c = s.add_parser("check", help="fail when a committed render does not match its piece")
    c.add_argument("score", help="the score: a Python file defining PIECES")
    c.add_argument("folder", help="where NAME.ogg and renders.txt are kept")
    c.add_argument("--soundfont", help="the .sf2 file the renders were made with")
    c.set_defaults(func=_cmd_check)
