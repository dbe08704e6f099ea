#!/usr/bin/python3
"""Cost of the frame loop's own work per frame: `Game.main()` running frames of one logic tick
each over N tasklets waiting with `WaitFrameEnd()` (engine update left out: a stand-in that
only moves the clock), against a bare loop doing one `stackless.schedule()` round per frame
over the same tasklets, in the same run.

    /usr/bin/python3 bench/framework/bench_frame_loop.py [--tasklets 200] [--frames 2000] [--repeat 5]

Prints the best time per frame of each and their ratio.
"""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import stackless  # noqa: E402
from Scripts.Engine.Options import Options  # noqa: E402
from Scripts.Engine.game import Game  # noqa: E402


class Clock(object):
    def __init__(self):
        self.now = 0.0

    def __call__(self):
        return self.now


class Engine(object):
    """Only what the loop calls: each update is 0.1 s of real time, so one tick per frame."""

    def __init__(self, clock, frames, docpath):
        self.clock, self.frames, self.docpath, self.count = clock, frames, docpath, 0
        self.game = None

    def Update(self, *args):
        self.count += 1
        self.clock.now += 0.1
        if self.count >= self.frames:
            self.game.run = False
        return True

    def KeyPressed(self):
        return 0

    def IsFKey(self):
        return False

    def ResetKeyPressed(self):
        pass

    def GetDocumentPath(self, name):
        return self.docpath


class BenchGame(Game):
    name = "Bench"
    optionsclass = Options
    inventory = dialog = fadefile = default_shadow = default_font = mouseclass = None
    fonts = {}


def kill_all():
    while stackless.getruncount() > 1:
        stackless.getcurrent().next.kill()


def frame_loop(n, frames, docpath):
    clock = Clock()
    engine = Engine(clock, frames, docpath)
    game = BenchGame(None, engine=engine, clock=clock)
    game.bootfromexe = True
    engine.game = game

    def waiter():
        while True:
            game.WaitFrameEnd()
    for _ in range(n):
        stackless.tasklet(waiter)()
    start = time.perf_counter()
    game.main()
    elapsed = time.perf_counter() - start
    game.KillContext()
    kill_all()
    return elapsed / frames


def bare_loop(n, frames):
    def waiter():
        while True:
            stackless.schedule()
    for _ in range(n):
        stackless.tasklet(waiter)()
    start = time.perf_counter()
    for _ in range(frames):
        stackless.schedule()
    elapsed = time.perf_counter() - start
    kill_all()
    return elapsed / frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tasklets", type=int, default=200)
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    sys.stdout.flush()
    with tempfile.TemporaryDirectory() as docpath:
        quiet = open(os.devnull, "w")
        real, sys.stdout = sys.stdout, quiet     # the contexts log every switch
        try:
            loop = min(frame_loop(args.tasklets, args.frames, docpath) for _ in range(args.repeat))
            bare = min(bare_loop(args.tasklets, args.frames) for _ in range(args.repeat))
        finally:
            sys.stdout = real
    print("frame loop: %.2f us/frame, bare tick: %.2f us/frame, ratio %.2f"
          % (loop * 1e6, bare * 1e6, loop / bare))


if __name__ == "__main__":
    main()
