"""Cost of one flat call of _Kavorin against a bare C function of the same module.

Run: /usr/bin/python3 bench/binding/bench_calls.py   (KAVORIN_BUILD selects the build folder)
Prints nanoseconds per call (best of several rounds) and the ratio to the bare function.
The goal for a call without arguments (GetResX) is at most twice the bare call.
"""
import os
import sys
import timeit

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("KAVORIN_BUILD", os.path.join(ROOT, "build")))
sys.path.insert(0, os.path.join(BUILD, "python"))
os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")

import _Kavorin  # noqa: E402
import Scripts.Engine.Kavorin as K  # noqa: E402

CALLS = 1_000_000
ROUNDS = 7


def measure(cases, names):
    """Best time per call of each statement; the rounds interleave the cases so that a busy
    machine slows them alike."""
    timers = [timeit.Timer(stmt, globals=names) for _, stmt in cases]
    best = [float("inf")] * len(cases)
    for _ in range(ROUNDS):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(number=CALLS) / CALLS * 1e9)
    return best


def main():
    vector = K.UnsignedIntVector([1, 2, 3])
    names = {"_Kavorin": _Kavorin, "K": K, "vector": vector,
             "bare": _Kavorin._bare, "GetResX": _Kavorin.GetResX,
             "SetClearColor": _Kavorin.SetClearColor, "size": _Kavorin.UnsignedIntVector_size}
    cases = [
        ("bare C function, no arguments", "bare()"),
        ("GetResX()", "GetResX()"),
        ("SetClearColor(10, 20, 30)", "SetClearColor(10, 20, 30)"),
        ("UnsignedIntVector_size(vector) (flat, object argument)", "size(vector)"),
        ("vector.size() (proxy method)", "vector.size()"),
    ]
    print("%-58s %10s %8s" % ("call", "ns/call", "ratio"))
    times = measure(cases, names)
    base = times[0]
    results = {}
    for (label, _), ns in zip(cases, times):
        results[label] = ns
        print("%-58s %10.1f %8.2f" % (label, ns, ns / base))
    ratio = results["GetResX()"] / base
    print("no-argument call ratio %.2f (goal <= 2.00): %s" % (ratio, "met" if ratio <= 2.0 else "NOT met"))


if __name__ == "__main__":
    main()
