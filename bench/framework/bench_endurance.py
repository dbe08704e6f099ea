#!/usr/bin/python3
"""Endurance of a scripted play: the main character (the toolchain's humanoid) walks between
random points and the game changes location again and again (two locations made by the
toolchain, each with 20 2D items and a second walking character), for a given time, on the
real engine, headless.  Reports:

- memory: the process's resident size sampled every few seconds, its growth per minute (a
  least-squares line through the samples after the first fifth, the warm-up) and the range;
- frame times of the whole frame (scripts and the engine's Update): percentiles, and the worst
  frame with what the play was doing during it (location change, walk start, ...).

    SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null KAVORIN_BUILD=build \\
        /usr/bin/python3 bench/framework/bench_endurance.py [--seconds 600] [--walks 3]
"""
import argparse
import gc
import importlib.util
import os
import random
import re
import resource
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
sys.path[:0] = [os.path.join(BUILD, "python"), os.path.join(ROOT, "scripts"),
                os.path.join(ROOT, "tests", "python")]
STEP = 0.05             # game seconds per frame
SAMPLE_EVERY = 2.0      # wall seconds between memory samples


def _world_frame_module():
    spec = importlib.util.spec_from_file_location("bench_world_frame",
                                                  os.path.join(HERE, "bench_world_frame.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def resident_mb():
    with open("/proc/self/statm") as f:
        pages = int(f.read().split()[1])
    return pages * resource.getpagesize() / float(1 << 20)


def slope_per_minute(samples):
    """Least-squares slope of (seconds, MB) in MB per minute."""
    n = len(samples)
    if n < 2:
        return 0.0
    mt = sum(t for t, _ in samples) / n
    mm = sum(m for _, m in samples) / n
    var = sum((t - mt) ** 2 for t, _ in samples)
    if var == 0:
        return 0.0
    return 60.0 * sum((t - mt) * (m - mm) for t, m in samples) / var


def percentile(sorted_values, p):
    if not sorted_values:
        return 0.0
    k = min(len(sorted_values) - 1, max(0, int(round(p / 100.0 * (len(sorted_values) - 1)))))
    return sorted_values[k]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=600.0, help="wall time of the play")
    parser.add_argument("--walks", type=int, default=3, help="walks per location visit")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="kavbench-endurance-")
    world = _world_frame_module()
    world.make_data(folder)
    shutil.copy(os.path.join(folder, "Locs", "Bench.loc"), os.path.join(folder, "Locs", "Other.loc"))
    os.chdir(folder)
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("ALSOFT_DRIVERS", "null")
    import Scripts.Engine.Kavorin as K
    import stackless
    from Scripts.Engine.character import Character
    from Scripts.Engine.game import Game
    from Scripts.Engine.item import Item
    from Scripts.Engine.location import Location
    from Scripts.Engine.mouse import Mouse
    from Scripts.Engine.Options import Options
    K.Init(False, "KavBenchEndurance", False, "bench", 320, 240)

    class Clock(object):
        now = 0.0

        def __call__(self):
            return self.now

    class Recorder(object):
        """The engine; each Update closes a frame: its wall time, and what the play did."""

        def __init__(self, clock, seconds):
            self.clock, self.seconds = clock, seconds
            self.start = self.last = time.perf_counter()
            self.last_cpu = time.process_time()
            self.next_sample = self.start
            self.frames = []            # (seconds, what happened)
            self.samples = []           # (seconds since start, MB)
            self.events = []
            self.game = None

        def Update(self, *a):
            ok = K.Update(*a)
            now, cpu = time.perf_counter(), time.process_time()
            wall = now - self.last
            what = ", ".join(self.events) or "walking"
            # Most of a frame without running: another process had the CPU.
            waited = wall > 0.01 and cpu - self.last_cpu < 0.5 * wall
            self.frames.append((wall, what, cpu - self.last_cpu if waited else None))
            self.events = []
            self.last, self.last_cpu = now, cpu
            self.clock.now += STEP
            if now >= self.next_sample:
                self.samples.append((now - self.start, resident_mb()))
                self.next_sample = now + SAMPLE_EVERY
            if now - self.start >= self.seconds:
                self.game.run = False
            return ok

        def __getattr__(self, name):
            return getattr(K, name)

    class BenchMouse(Mouse):
        filename = "Data/mouse.itm"

    class BenchGame(Game):
        name = "KavBenchEndurance"
        optionsclass = Options
        inventory = dialog = fadefile = default_shadow = None
        fonts = {"TEXT": "Data/text.fnt"}
        default_font = "TEXT"
        consolemanager = None
        mouseclass = BenchMouse

    class Hero(Character):
        name = "Hero"
        filename = "Walker"

    class Stroller(Character):
        name = "Stroller"
        filename = "Walker"

        def run(self):
            rnd = random.Random(7)
            if self.curpos is None:
                self.SetPosition((0.3, 0.3))
            while True:
                self.MoveTo((rnd.uniform(0.1, 0.9), rnd.uniform(0.1, 0.9)))
                self.game.WaitFrameEnd()

    items = [type("O%d" % i, (Item,), {"name": "Item %d" % i, "editor_name": "o%d" % i})
             for i in range(world.ITEMS)]
    places = [type(name, (Location,), {"items": items + [Stroller]}) for name in ("Bench", "Other")]

    clock = Clock()
    engine = Recorder(clock, args.seconds)
    game = BenchGame(None, engine=engine, clock=clock)
    game.bootfromexe = True
    engine.game = game
    counts = {"changes": 0, "walks": 0}

    def play():
        rnd = random.Random(1177)
        while True:
            for place in places:
                engine.events.append("location change to %s" % place.__name__)
                game.LoadLocation(place, ((0.5, 0.5),))
                counts["changes"] += 1
                for _ in range(args.walks):
                    engine.events.append("walk start")
                    hero.MoveTo((rnd.uniform(0.1, 0.9), rnd.uniform(0.1, 0.9)))
                    counts["walks"] += 1

    game.SetMainCharacter(None)
    game.LoadLocation(places[0], ((0.5, 0.5),))
    hero = Hero(game)
    hero.SetPosition((0.5, 0.5))
    game.SetMainCharacter(hero)
    game.EnableInteraction()
    stackless.tasklet(play)()

    def collected(phase, info):
        if phase == "start":
            engine.gc_start = time.perf_counter()
        else:
            engine.events.append("garbage collection of generation %d (%.1f ms)"
                                 % (info["generation"], 1e3 * (time.perf_counter() - engine.gc_start)))
    gc.callbacks.append(collected)
    quiet = open(os.devnull, "w")
    real, sys.stdout = sys.stdout, quiet
    try:
        game.main()
    finally:
        sys.stdout = real
    game.KillContext()
    while stackless.getruncount() > 1:
        stackless.getcurrent().next.kill()

    samples = engine.samples
    steady = samples[len(samples) // 5:]
    times = sorted(f[0] for f in engine.frames[1:])
    worst = max(engine.frames[1:], key=lambda f: f[0])
    minutes = (samples[-1][0] if samples else 0.0) / 60.0
    print("played %.1f min: %d location changes, %d walks, %d frames"
          % (minutes, counts["changes"], counts["walks"], len(engine.frames)))
    print("memory: %.1f MB at the start, %.1f MB at the end, %.1f to %.1f MB after warm-up; "
          "growth %.3f MB/min (least squares over %d samples after the first fifth)"
          % (samples[0][1], samples[-1][1], min(m for _, m in steady), max(m for _, m in steady),
             slope_per_minute(steady), len(steady)))
    print("frame time ms: p50 %.2f, p90 %.2f, p99 %.2f, p99.9 %.2f, max %.2f"
          % tuple(1e3 * percentile(times, p) for p in (50, 90, 99, 99.9, 100)))
    print("worst frame: %.2f ms during: %s%s"
          % (1e3 * worst[0], worst[1], "" if worst[2] is None else
             " (the process ran only %.0f ms of it: another process had the CPU)"
             % (1e3 * worst[2])))
    slow = [f for f in engine.frames[1:] if f[0] >= percentile(times, 99)]
    causes = {}
    for _, what, waited in slow:
        key = what if waited is None else what + " (waiting for the CPU)"
        key = re.sub(r" \([\d.]+ ms\)", "", key)        # collections grouped by generation
        causes[key] = causes.get(key, 0) + 1
    print("frames at or above p99 by activity: %s"
          % "; ".join("%s: %d" % kv for kv in sorted(causes.items(), key=lambda kv: -kv[1])[:8]))
    K.Quit()


if __name__ == "__main__":
    main()
