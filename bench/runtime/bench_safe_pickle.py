#!/usr/bin/python3
"""The restricted pickle reader: what a large real file costs against the standard unpickler,
and what the hostile files cost before they are refused (time, and the peak memory of a process
that does nothing else).

    /usr/bin/python3 bench/runtime/bench_safe_pickle.py [--objects 100000] [--repeat 3]

The hostile files are the ones that brought the standard unpickler down: a million-deep tuple
used as a dict key, 40,000 int keys sharing one hash, a memo index of 2**26 and a call of
bytearray(10**9).  Each is refused in milliseconds within a few megabytes.
"""
import argparse
import os
import pickle
import resource
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from Scripts.Engine import safe_pickle  # noqa: E402


def _long1(n):
    raw = n.to_bytes((n.bit_length() + 8) // 8, "little", signed=True)
    return b"\x8a" + bytes([len(raw)]) + raw


HOSTILE = {
    "million-deep tuple key": b"\x80\x02})" + b"\x85" * 1000000 + b"K\x01s.",
    "40000 colliding int keys": b"\x80\x02}(" + b"".join(
        _long1(k * (2 ** 61 - 1)) + b"K\x00" for k in range(1, 40001)) + b"u.",
    "memo index 2**26": b"\x80\x02Nr" + (1 << 26).to_bytes(4, "little") + b".",
    "bytearray(1e9)": b"c__builtin__\nbytearray\nJ\x00\xca\x9a;\x85R.",
}

CHILD = """
import os, resource, sys, time
sys.path.insert(0, %r)
from Scripts.Engine import safe_pickle
data = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
try:
    safe_pickle.loads(data)
    outcome = "LOADED"
except safe_pickle.UnpicklingError as e:
    outcome = str(e)[:60]
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print("%%.1f ms, peak +%%d KiB: %%s" %% (elapsed * 1000, peak - before, outcome))
"""


def game_like(n):
    """Roughly the shape of a save: objects as dicts of small values, lists, shared strings."""
    names = ["item%d" % i for i in range(100)]
    return {"items": [{"name": names[i % 100], "pos": (i * 0.5, i * 0.25), "flags": [i % 2 == 0],
                       "count": i} for i in range(n // 8)],
            "index": {i: [("Quarlo", i * 7)] for i in range(n // 8)}}


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objects", type=int, default=100000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()

    data = pickle.dumps(game_like(args.objects), 1)
    assert safe_pickle.loads(data) == pickle.loads(data)
    ours = best(lambda: safe_pickle.loads(data), args.repeat)
    std = best(lambda: pickle.loads(data), args.repeat)
    print("plain data, %d bytes: restricted reader %.1f ms, standard unpickler %.1f ms (x%.0f)"
          % (len(data), ours * 1000, std * 1000, ours / std))

    scratch = os.path.join(os.environ.get("TMPDIR", "/tmp"), "bench_safe_pickle.%d" % os.getpid())
    try:
        for name, payload in HOSTILE.items():
            with open(scratch, "wb") as f:
                f.write(payload)
            out = subprocess.run([sys.executable, "-c", CHILD % os.path.join(ROOT, "scripts"),
                                  scratch], capture_output=True, text=True, timeout=120)
            print("%-26s %7d bytes: %s" % (name, len(payload),
                                          (out.stdout or out.stderr).strip()))
    finally:
        if os.path.exists(scratch):
            os.remove(scratch)


if __name__ == "__main__":
    main()
