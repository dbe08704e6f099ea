"""`kavtool movie`: movies rendered by Blender from a scene script, encoded by FFmpeg.

A movie list (INI) names each movie and what makes it:

    [intro]
    scene = harbour.py
    shot = intro
    music = ../music/intro.ogg
    seconds = 6
    fps = 6
    size = 320x240
    samples = 16

scene: a Blender Python script (argv after "--": SHOT OUT W H FPS SECONDS SAMPLES) that
writes OUT/frame_NNNN.png; shot: passed to it; music: the sound track (cut or padded to the
movie's length); fps: frames rendered a second (FFmpeg interpolates them to 24); samples:
Cycles samples a pixel.

    kavtool movie render LIST [--movie NAME]   renders what is stale to NAME.wmv beside LIST
    kavtool movie check LIST                   fails when a movie does not match its sources

Movies are Windows Media Video 8 with Windows Media Audio 2 in ASF (".wmv"), the files the
engine's movie player reads through FFmpeg.  Rendering takes minutes, so the movies are
committed beside the list with renders.txt: name, seconds, "once", the hash of the sources
(scene script, shot, settings, the music's bytes, ENCODE_VERSION) and the SHA-256 of the file.
"""
import configparser
import glob
import hashlib
import json
import os
import subprocess
import tempfile
import time

from kavtools.userio import UserError, write_output

MANIFEST = "renders.txt"
ENCODE_VERSION = 2
OUTPUT_FPS = 24          # frames rendered at a lower rate are interpolated up to this
FIELDS = ("scene", "shot", "music", "seconds", "fps", "size", "samples")


def read_list(path):
    """{name: settings} of a movie list; paths made absolute."""
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    try:
        with open(path, encoding="utf-8") as f:
            parser.read_file(f)
    except FileNotFoundError:
        raise UserError("%s: no such movie list" % path)
    except configparser.Error as e:
        raise UserError("%s: %s" % (path, str(e).splitlines()[0]))
    base = os.path.dirname(os.path.abspath(path))
    movies = {}
    for name in parser.sections():
        opts = dict(parser.items(name))
        missing = [f for f in FIELDS if not opts.get(f)]
        if missing:
            raise UserError("%s [%s]: missing %s" % (path, name, ", ".join(missing)))
        try:
            w, h = (int(v) for v in opts["size"].lower().split("x"))
            settings = {"scene": os.path.join(base, opts["scene"]), "shot": opts["shot"],
                        "music": os.path.join(base, opts["music"]),
                        "seconds": float(opts["seconds"]), "fps": int(opts["fps"]),
                        "width": w, "height": h, "samples": int(opts["samples"])}
        except ValueError:
            raise UserError("%s [%s]: seconds, fps and samples are numbers, size is WxH"
                            % (path, name))
        for key in ("scene", "music"):
            if not os.path.isfile(settings[key]):
                raise UserError("%s [%s]: %s not found" % (path, name, settings[key]))
        movies[name] = settings
    if not movies:
        raise UserError("%s: no movies" % path)
    return movies


def source_hash(settings):
    h = hashlib.sha256()
    for key in ("scene", "music"):
        with open(settings[key], "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    h.update(json.dumps([ENCODE_VERSION] + [settings[k] for k in
                                            ("shot", "seconds", "fps", "width", "height",
                                             "samples")]).encode())
    return h.hexdigest()


def _run(cmd, what):
    try:
        subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except FileNotFoundError:
        raise UserError("%s is not installed" % cmd[0])
    except subprocess.CalledProcessError as e:
        text = (e.stderr or e.stdout).decode(errors="replace").strip().splitlines()
        raise UserError("%s failed (%s): %s" % (cmd[0], what, text[-1] if text else e.returncode))


def render_frames(settings, folder):
    _run(["blender", "-b", "--factory-startup", "-noaudio", "-P", settings["scene"], "--",
          settings["shot"], folder, str(settings["width"]), str(settings["height"]),
          str(settings["fps"]), str(settings["seconds"]), str(settings["samples"])],
         "rendering %s" % settings["shot"])
    frames = sorted(glob.glob(os.path.join(folder, "frame_*.png")))
    if not frames:
        raise UserError("blender wrote no frames for %s" % settings["shot"])
    return frames


def encode(settings, folder, out):
    """Frames and music -> WMV 8 + WMA 2 in ASF; the sound is cut or padded to the picture,
    and fades out over the last half second."""
    seconds = settings["seconds"]
    # A light temporal and spatial denoise first: a few path-tracing samples leave grain, which
    # would also cost the encoder most of its bits.
    video = "[0:v]hqdn3d=6:4:8:6," + ("minterpolate=fps=%d:mi_mode=mci[v]" % OUTPUT_FPS
                                       if settings["fps"] < OUTPUT_FPS
                                       else "fps=%d[v]" % OUTPUT_FPS)
    _run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
          "-framerate", str(settings["fps"]), "-start_number", "1",
          "-i", os.path.join(folder, "frame_%04d.png"), "-i", settings["music"],
          "-filter_complex", "%s;[1:a]apad,atrim=0:%s,afade=t=out:st=%s:d=0.5[a]"
          % (video, seconds, max(0.0, seconds - 0.5)),
          "-map", "[v]", "-map", "[a]", "-c:v", "wmv2", "-b:v", "600k", "-pix_fmt", "yuv420p",
          "-c:a", "wmav2", "-b:a", "96k", "-ar", "44100", "-ac", "2", "-t", str(seconds),
          "-fflags", "+bitexact", "-map_metadata", "-1", out], "encoding")


def read_manifest(folder):
    path = os.path.join(folder, MANIFEST)
    entries = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                p = line.split()
                if len(p) == 5 and not p[0].startswith("#"):
                    entries[p[0]] = p
    return entries


def write_manifest(folder, entries):
    lines = ["# Movies of the list: name, seconds, once, source hash, SHA-256 of NAME.wmv.",
             "# Written by `kavtool movie render`; checked by `kavtool movie check`."]
    lines += [" ".join(entries[n]) for n in sorted(entries)]
    write_output(os.path.join(folder, MANIFEST), ("\n".join(lines) + "\n").encode())


def _sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def stale_movies(list_path):
    folder = os.path.dirname(os.path.abspath(list_path))
    movies = read_list(list_path)
    manifest = read_manifest(folder)
    out = []
    for name, settings in sorted(movies.items()):
        wmv = os.path.join(folder, name + ".wmv")
        entry = manifest.get(name)
        if entry is None:
            out.append((name, "never rendered"))
        elif entry[3] != source_hash(settings):
            out.append((name, "its scene, music or settings changed since the render"))
        elif not os.path.exists(wmv) or _sha(wmv) != entry[4]:
            out.append((name, "%s is not the file that was rendered" % wmv))
    return out


def _cmd_render(args):
    folder = os.path.dirname(os.path.abspath(args.list))
    movies = read_list(args.list)
    names = args.movie or sorted(movies)
    for n in names:
        if n not in movies:
            raise UserError("%s: no movie '%s' (%s)" % (args.list, n, ", ".join(sorted(movies))))
    manifest = read_manifest(folder)
    for n in names:
        settings = movies[n]
        digest = source_hash(settings)
        wmv = os.path.join(folder, n + ".wmv")
        entry = manifest.get(n)
        if not args.force and entry and entry[3] == digest and os.path.exists(wmv) \
                and _sha(wmv) == entry[4]:
            continue
        frames = int(round(settings["seconds"] * settings["fps"]))
        print("%s: rendering %d frames at %dx%d, %d samples..." % (
            n, frames, settings["width"], settings["height"], settings["samples"]), flush=True)
        start = time.monotonic()
        with tempfile.TemporaryDirectory() as tmp:
            render_frames(settings, tmp)
            took = time.monotonic() - start
            out = os.path.join(tmp, "movie.wmv")
            encode(settings, tmp, out)
            with open(out, "rb") as f:
                data = f.read()
        write_output(wmv, data)
        manifest[n] = [n, "%.3f" % settings["seconds"], "once", digest,
                       hashlib.sha256(data).hexdigest()]
        write_manifest(folder, manifest)
        print("%s: %d bytes, rendered in %.0f s (%.1f s a frame)" % (wmv, len(data), took,
                                                                     took / frames))
    return 0


def _cmd_check(args):
    stale = stale_movies(args.list)
    if stale:
        raise UserError("%d movie(s) out of date: %s (run kavtool movie render)"
                        % (len(stale), "; ".join("%s: %s" % s for s in stale)))
    print("kavtool movie check: every movie matches its sources")
    return 0


def register(sub):
    p = sub.add_parser("movie", help="movies rendered by Blender and encoded by FFmpeg")
    s = p.add_subparsers(dest="action", required=True)
    r = s.add_parser("render", help="render the stale movies of a movie list (minutes each)")
    r.add_argument("list", help="the movie list (INI: scene, shot, music, seconds, fps, size, "
                   "samples per movie)")
    r.add_argument("--movie", action="append", help="render only this movie (repeatable)")
    r.add_argument("--force", action="store_true", help="render even what is up to date")
    r.set_defaults(func=_cmd_render)
    c = s.add_parser("check", help="fail when a committed movie does not match its sources")
    c.add_argument("list", help="the movie list")
    c.set_defaults(func=_cmd_check)
