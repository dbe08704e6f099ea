"""`kavtool render SCENE`: the pictures of a scene, rendered by Blender (Cycles, CPU) and kept
beside the description, in SCENE's folder NAME.renders/:

    CAMERA.TIME.png              the background of a view at a time of day, hotspots left out
    CAMERA.TIME.HOTSPOT.png      the hotspot alone, over a transparent film, where the view
                                 shows it (the rest of the scene hides it where it is in front)
    hashes                       "PICTURE HASH" lines: the hash of everything the picture was
                                 rendered from

A picture's hash covers what it depends on: the faces and materials of every object (so the
meshes), the texture files, the lights of its time of day, its camera, the render settings
and the render script. `kavtool render` renders only the pictures whose hash changed (or that
are missing); the pictures and the hashes are committed, so building a game never renders.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

from kavtools.scene import geometry
from kavtools.userio import UserError, read_input, write_output

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "blender_render.py")
HASHES = "hashes"
BLENDER = os.environ.get("KAVTOOL_BLENDER", "blender")


def folder_of(scene):
    return os.path.join(scene.folder, scene.name + ".renders")


def background_name(camera, time_name):
    return "%s.%s.png" % (camera, time_name)


def hotspot_name(camera, time_name, hotspot):
    return "%s.%s.%s.png" % (camera, time_name, hotspot)


def _file_hash(path):
    return hashlib.sha256(read_input(path, "file")).hexdigest()


def _materials(scene):
    out = {}
    for m in scene.materials.values():
        out[m.name] = {"colour": list(m.colour), "roughness": m.roughness, "repeat": m.repeat,
                       "texture": scene.file(m.texture) if m.texture else None,
                       "emission": list(m.emission) if m.emission else None}
    return out


def _objects(scene):
    objects = []
    for p in scene.pieces:
        mesh = geometry.piece_mesh(p, scene)
        objects.append({"name": p.name, "hotspot": p.hotspot, "materials": mesh["materials"],
                        "positions": [[round(c, 4) for c in v] for v in mesh["positions"]],
                        "faces": mesh["faces"], "smooth": mesh["smooth"],
                        "uvs": [[[round(c, 5) for c in uv] for uv in f] for f in mesh["uvs"]]})
    return objects


def _lights(t):
    return [{"kind": l.kind, "name": l.name, "values": list(l.values)} for l in t.lights]


class Plan:
    """Every picture of the scene with its hash, grouped by (camera, time)."""

    def __init__(self, scene):
        self.scene = scene
        self.folder = folder_of(scene)
        self.materials = _materials(scene)
        self.objects = _objects(scene)
        textures = {name: _file_hash(m["texture"]) for name, m in self.materials.items() if m["texture"]}
        common = {"script": _file_hash(SCRIPT), "size": scene.size, "samples": scene.samples,
                  "denoise": scene.denoise, "textures": textures,
                  "materials": {n: dict(m, texture=os.path.basename(m["texture"] or ""))
                                for n, m in self.materials.items()},
                  "objects": self.objects}
        base = hashlib.sha256(json.dumps(common, sort_keys=True).encode())
        self.jobs = []           # [(camera, time, [(file, hotspot or None, hash)])]
        for c in scene.cameras:
            cam = {"eye": list(c.eye), "target": list(c.target), "fov": c.fov}
            for t in scene.times:
                h = base.copy()
                h.update(json.dumps([cam, list(t.ambient), _lights(t)], sort_keys=True).encode())
                items = [(background_name(c.name, t.name), None)]
                items += [(hotspot_name(c.name, t.name, p.name), p.name) for p in scene.pieces if p.hotspot]
                pictures = []
                for file, hotspot in items:
                    one = h.copy()
                    one.update(json.dumps(hotspot).encode())
                    pictures.append((file, hotspot, one.hexdigest()))
                self.jobs.append((c, t, pictures))

    def expected(self):
        return {file: digest for _, _, pictures in self.jobs for file, _, digest in pictures}

    def stored(self):
        return read_hashes(self.folder)

    def stale(self):
        """The pictures to render: missing, or rendered from something else."""
        stored = self.stored()
        return [file for file, digest in sorted(self.expected().items())
                if stored.get(file) != digest or not os.path.isfile(os.path.join(self.folder, file))]


def read_hashes(folder):
    path = os.path.join(folder, HASHES)
    if not os.path.exists(path):
        return {}
    hashes = {}
    for line in read_input(path, "hash list").decode("utf-8").splitlines():
        parts = line.split()
        if len(parts) == 2:
            hashes[parts[0]] = parts[1]
    return hashes


def write_hashes(folder, hashes):
    text = "".join("%s %s\n" % (k, hashes[k]) for k in sorted(hashes))
    write_output(os.path.join(folder, HASHES), text.encode())


def check_current(scene):
    """UserError naming the stale pictures, for the build: it never renders."""
    stale = Plan(scene).stale()
    if stale:
        raise UserError("%s: %d render(s) out of date or missing (%s%s): run kavtool render %s"
                        % (scene.path, len(stale), ", ".join(stale[:3]), ", ..." if len(stale) > 3 else "",
                           scene.path))


def _job(plan, todo, folder, threads):
    return {"size": list(plan.scene.size), "samples": plan.scene.samples, "denoise": plan.scene.denoise,
            "threads": threads, "materials": plan.materials, "objects": plan.objects,
            "views": [{"ambient": list(t.ambient), "lights": _lights(t),
                       "camera": {"eye": list(c.eye), "target": list(c.target), "fov": c.fov},
                       "renders": [{"output": os.path.join(folder, file), "hotspot": hotspot}
                                   for file, hotspot, _ in pictures]}
                      for c, t, pictures in todo]}


def _run_blender(job_path, count, log, finished):
    """Runs Blender on the job; `finished(file, seconds)` as each picture is written."""
    cmd = [BLENDER, "-b", "--factory-startup", "-noaudio", "-P", SCRIPT, "--", job_path]
    try:
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except FileNotFoundError:
        raise UserError("%s is not installed (setup.sh installs Blender)" % BLENDER)
    tail, done = [], 0
    for line in proc.stdout:
        tail = (tail + [line.rstrip()])[-20:]
        if line.startswith("KAVTOOL-RENDER "):
            _, path, seconds = line.split()
            done += 1
            log("  %d/%d %s: %s s" % (done, count, os.path.basename(path), seconds))
            finished(os.path.basename(path), float(seconds))
        elif "Sample " in line and "|" in line:
            log.progress(line.rsplit("|", 1)[-1].strip())
    if proc.wait() != 0 or done != count:
        raise UserError("blender failed (exit %d):\n%s" % (proc.returncode, "\n".join(tail)))


class _Log:
    def __init__(self, quiet):
        self.quiet = quiet

    def __call__(self, text):
        if not self.quiet:
            sys.stdout.write(("\r\033[K" if sys.stdout.isatty() else "") + text + "\n")
            sys.stdout.flush()

    def progress(self, text):
        if not self.quiet and sys.stdout.isatty():
            sys.stdout.write("\r\033[K    " + text[:70])
            sys.stdout.flush()


def render(scene, force=False, only=None, threads=2, quiet=False):
    """Renders the stale pictures (all with force); returns {picture: seconds}."""
    log = _Log(quiet)
    plan = Plan(scene)
    stale = set(plan.expected()) if force else set(plan.stale())
    os.makedirs(plan.folder, exist_ok=True)
    hashes = {k: v for k, v in plan.stored().items() if k in plan.expected()}
    times = {}
    todo = [(c, t, [p for p in pictures if p[0] in stale]) for c, t, pictures in plan.jobs
            if only is None or c.name in only]
    todo = [j for j in todo if j[2]]
    count = sum(len(j[2]) for j in todo)
    log("%s: %d picture(s) to render in %d view(s) and time(s)" % (scene.path, count, len(todo)))
    if not todo:
        _prune(plan)
        return times
    digests = {file: digest for _, _, pictures in todo for file, _, digest in pictures}
    with tempfile.TemporaryDirectory(prefix="kavtool-render-") as tmp:
        job_path = os.path.join(tmp, "job.json")
        with open(job_path, "w") as f:
            json.dump(_job(plan, todo, tmp, threads), f)

        def finished(file, seconds):
            # Each picture is kept as soon as it is made: an interrupted run keeps its work.
            write_output(os.path.join(plan.folder, file), read_input(os.path.join(tmp, file), "render"))
            hashes[file] = digests[file]
            write_hashes(plan.folder, hashes)
            times[file] = seconds

        start = time.time()
        _run_blender(job_path, count, log, finished)
        log("%d picture(s) in %.1f s (Blender started once)" % (count, time.time() - start))
    write_hashes(plan.folder, hashes)
    _prune(plan)
    return times


def _prune(plan):
    """Removes the pictures of cameras, times and hotspots the scene no longer has."""
    for name in os.listdir(plan.folder):
        if name != HASHES and name.endswith(".png") and name not in plan.expected():
            os.remove(os.path.join(plan.folder, name))
