#!/usr/bin/python3
"""Cost of one logic tick: the main tasklet's schedule() round over N waiting tasklets, against
a bare greenlet loop that switches to the same number of greenlets and back, in the same run.

    /usr/bin/python3 bench/runtime/bench_tick.py [--tasklets 1000] [--rounds 300] [--repeat 5]

Prints the best time per round of each and their ratio (the goal is at most 2x).
"""
import argparse
import os
import sys
import time

import greenlet

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import stackless  # noqa: E402


def waiter():
    while True:
        stackless.schedule()


def tick_round(n, rounds):
    for _ in range(n):
        stackless.tasklet(waiter)()
    stackless.schedule()                      # start them all outside the measurement
    start = time.perf_counter()
    for _ in range(rounds):
        stackless.schedule()
    elapsed = time.perf_counter() - start
    while stackless.getruncount() > 1:
        stackless.getcurrent().next.kill()
    return elapsed / rounds


def greenlet_round(n, rounds):
    main = greenlet.getcurrent()

    def body():
        while True:
            main.switch()

    gs = [greenlet.greenlet(body) for _ in range(n)]
    for g in gs:
        g.switch()
    start = time.perf_counter()
    for _ in range(rounds):
        for g in gs:
            g.switch()
    elapsed = time.perf_counter() - start
    for g in gs:
        g.throw(greenlet.GreenletExit)
    return elapsed / rounds


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tasklets", type=int, default=1000)
    ap.add_argument("--rounds", type=int, default=300)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    tick = min(tick_round(args.tasklets, args.rounds) for _ in range(args.repeat))
    bare = min(greenlet_round(args.tasklets, args.rounds) for _ in range(args.repeat))
    print("tasklets: %d, rounds: %d, best of %d" % (args.tasklets, args.rounds, args.repeat))
    print("logic tick (stackless.schedule round): %8.1f us" % (tick * 1e6))
    print("bare greenlet switch loop:             %8.1f us" % (bare * 1e6))
    print("ratio: %.2fx (goal <= 2x)" % (tick / bare))


if __name__ == "__main__":
    main()
