#!/usr/bin/python3
"""Per-frame cost of the framework's world: a location (made by the toolchain) with 20 2D
items, 4 active areas and N characters (the toolchain's humanoid) that keep walking between
random points, the main character among them, and the mouse moving over the items.  Measured
on the real engine, headless; the engine's own `Update` (drawing and presenting) is left out,
so the figure is the scripts' frame plus the engine calls they make (location and character
updates: animation, skinning, queueing).  The bare frame loop of bench_frame_loop.py (the
game object's loop with no location) is measured in the same process for comparison.

    SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null KAVORIN_BUILD=build \\
        /usr/bin/python3 bench/framework/bench_world_frame.py [--characters 3 10 30] [--frames 300]

Prints, per character count, the time per frame with and without the engine calls made by
the scripts, and the bare loop's time per frame.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build"))
sys.path[:0] = [os.path.join(BUILD, "python"), os.path.join(ROOT, "scripts"),
                os.path.join(ROOT, "tests", "python")]
KAVTOOL = os.path.join(ROOT, "tools", "kavtool")

ITEMS = 20
AREAS = 4
STEP = 0.05


def make_data(folder):
    import numpy as np
    from PIL import Image

    def png(name, array):
        Image.fromarray(np.asarray(array, np.uint8)).save(os.path.join(folder, name))
    png("bkg.png", np.tile([90, 80, 70], (240, 320, 1)))
    png("walk.png", np.full((32, 32), 255))
    png("cams.png", np.zeros((32, 32)))
    png("obj.png", np.tile([200, 180, 40, 255], (12, 12, 1)))
    lines = []
    for i in range(ITEMS):
        lines.append("[object o%d]\nviewpoint %.2f %.2f\ndirection 0 1\n" % (i, 0.1 + 0.04 * i, 0.5))
        with open(os.path.join(folder, "o%d.txt" % i), "w") as f:
            f.write("picture o obj.png %d %d\nanimation still 1\nframe o\n"
                    % (10 + (i % 10) * 30, 40 + (i // 10) * 60))
    lines.append("[view v]\npicture bkg.png\ncamera 0 400 400 0 0 0 60\nlights 0\n"
                 + "".join("object o%d o%d.txt\n" % (i, i) for i in range(ITEMS)))
    lines.append("[floor 0]\nmesh floor.obj\ncollision walk.png\ncameras cams.png v\n")
    lines.append("[lights 0]\nambient 0.5 0.5 0.5\nlight 1 sun 0 -1 0 1 1 1\n")
    lines.append("[locator locator_start]\npoints 0.5 0.5\n")
    for a in range(AREAS):
        mask = np.zeros((32, 32))
        mask[:, a * 8:a * 8 + 4] = 255
        png("area%d.png" % a, mask)
        lines.append("[area a%d]\nmask area%d.png\n" % (a, a))
    with open(os.path.join(folder, "floor.obj"), "w") as f:
        f.write("v -200 0 -200\nv 200 0 -200\nv 200 0 200\nv -200 0 200\nf 1 2 3\nf 1 3 4\n")
    with open(os.path.join(folder, "loc.txt"), "w") as f:
        f.write("\n".join(lines))
    os.makedirs(os.path.join(folder, "Locs"))
    os.makedirs(os.path.join(folder, "Characters"))
    os.makedirs(os.path.join(folder, "Data"))
    run = lambda *a: subprocess.run([KAVTOOL] + list(a), check=True, capture_output=True)
    run("location", os.path.join(folder, "loc.txt"), os.path.join(folder, "Locs", "Bench.loc"))
    run("humanoid", os.path.join(folder, "Characters", "Walker.chr"), "--height", "60", "--quiet")
    with open(os.path.join(folder, "cursor.txt"), "w") as f:
        f.write("picture arrow obj.png\n" + "".join("animation %s 1\nframe arrow\n" % v for v in
                                                     ("Goto", "Talk", "Examine", "Take", "Use")))
    run("itm", os.path.join(folder, "Data", "mouse.itm"), os.path.join(folder, "cursor.txt"))
    run("fnt", "LiberationSans-Regular", "14", os.path.join(folder, "Data", "text.fnt"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--characters", type=int, nargs="+", default=[3, 10, 30])
    parser.add_argument("--frames", type=int, default=300)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="kavbench-world-")
    make_data(folder)
    os.chdir(folder)
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ.setdefault("ALSOFT_DRIVERS", "null")
    import Scripts.Engine.Kavorin as K
    import stackless
    from testkit.sdl_events import push_mouse_motion
    from Scripts.Engine.character import Character
    from Scripts.Engine.game import Game
    from Scripts.Engine.item import Item
    from Scripts.Engine.location import Location
    from Scripts.Engine.mouse import Mouse
    from Scripts.Engine.Options import Options
    K.Init(False, "KavBenchWorld", False, "bench", 320, 240)

    class Clock(object):
        now = 0.0

        def __call__(self):
            return self.now

    class TimedEngine(object):
        """The engine; its Update moves the clock and is timed apart."""

        def __init__(self, clock, frames):
            self.clock, self.frames, self.count, self.inside = clock, frames, 0, 0.0
            self.game = None

        def Update(self, *a):
            # The pointer sweeps over the items (pumped by this update).
            f = self.count
            push_mouse_motion(20 + (f * 7) % 280, 50 + (f * 3) % 100, 1, 1)
            start = time.perf_counter()
            ok = K.Update(*a)
            self.inside += time.perf_counter() - start
            self.clock.now += STEP
            self.count += 1
            if self.count >= self.frames:
                self.game.run = False
            return ok

        def __getattr__(self, name):
            return getattr(K, name)

    class BenchMouse(Mouse):
        filename = "Data/mouse.itm"

    class BenchGame(Game):
        name = "KavBenchWorld"
        optionsclass = Options
        inventory = dialog = fadefile = default_shadow = None
        fonts = {"TEXT": "Data/text.fnt"}
        default_font = "TEXT"
        consolemanager = None

    class Walker(Character):
        name = "Walker"
        filename = "Walker"

        def run(self):
            rnd = random.Random(id(self))
            while True:
                self.MoveTo((rnd.uniform(0.05, 0.95), rnd.uniform(0.05, 0.95)))
                self.game.WaitFrameEnd()

    def run_world(n, frames, with_location):
        clock = Clock()
        engine = TimedEngine(clock, frames)
        BenchGame.mouseclass = BenchMouse if with_location else None
        game = BenchGame(None, engine=engine, clock=clock)
        game.bootfromexe = True
        engine.game = game
        if with_location:
            items = [type("O%d" % i, (Item,), {"name": "Item %d" % i, "editor_name": "o%d" % i})
                     for i in range(ITEMS)]
            walkers = [type("W%d" % i, (Walker,), {}) for i in range(n)]

            def area(loc):
                pass
            loc_class = type("Bench", (Location,), {
                "items": items + walkers, "Areas": {"a%d" % a: (area, area) for a in range(AREAS)}})
            game.SetMainCharacter(None)
            loc = game.LoadLocation(loc_class)
            chars = [i for i in loc.AllItems() if isinstance(i, Character)]
            for i, ch in enumerate(chars):
                ch.SetPosition((0.1 + 0.8 * i / max(1, n), 0.5))
            game.SetMainCharacter(chars[0])
            game.EnableInteraction()
        before = [list(c.curpos) for c in chars] if with_location else []
        start = time.perf_counter()
        game.main()
        total = time.perf_counter() - start
        moved = sum(1 for c, b in zip(chars, before) if list(c.curpos) != b) if with_location else 0
        game.KillContext()
        while stackless.getruncount() > 1:
            stackless.getcurrent().next.kill()
        if with_location:
            game.current_location.Exiting()
        return (total - engine.inside) / frames, engine.inside / frames, moved

    quiet = open(os.devnull, "w")
    real, sys.stdout = sys.stdout, quiet
    try:
        bare, bare_engine, _ = run_world(0, args.frames, False)
        rows = [(n,) + run_world(n, args.frames, True) for n in args.characters]
    finally:
        sys.stdout = real
    print("bare frame loop: %.3f ms/frame (engine Update %.3f ms)" % (bare * 1e3, bare_engine * 1e3))
    for n, scripts, engine, moved in rows:
        print("%2d characters (%d walked), %d items, %d areas: %.3f ms/frame without the engine's "
              "Update (+%.3f ms over the bare loop; engine Update %.3f ms)"
              % (n, moved, ITEMS, AREAS, scripts * 1e3, (scripts - bare) * 1e3, engine * 1e3))
    K.Quit()


if __name__ == "__main__":
    main()
