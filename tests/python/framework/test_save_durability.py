"""A slot survives a kill at any moment of a save, the temporary files that kills leave are
removed at the next start, and reading slot headers costs the header only."""
import gzip
import json
import os
import random
import signal
import struct
import sys
import tracemalloc

import pytest

from Scripts.Engine import savegame

KILLS = 60


def _temps(folder):
    return sorted(n for n in os.listdir(folder)
                  if n.startswith(savegame.TEMP_PREFIX) and n.endswith(savegame.TEMP_SUFFIX))


def _LiveTasklets():
    import stackless
    main, t = stackless.getmain(), stackless.getmain().next
    while t is not main:
        yield t
        t = t.next


def _profile_events(game, slot, name):
    """The profiler events of one whole save in a forked child (a child saves differently:
    the temporary names' generator reseeds after a fork): [(event, function name)], and the
    index range of those inside WriteFile (temporary file made, written, synced, moved)."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        events = []
        sys.setprofile(lambda frame, event, arg: events.append(
            (event, arg.__name__ if event.startswith("c_") else frame.f_code.co_name)))
        try:
            game.Save(slot, name)
        finally:
            sys.setprofile(None)
            os.write(write, json.dumps(events).encode())
            os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        events = [tuple(e) for e in json.loads(f.read().decode())]
    os.waitpid(pid, 0)
    inside = [i for i, (event, fn) in enumerate(events) if fn == "WriteFile"]
    return events, range(inside[0], inside[-1] + 1)


def _save_killed_at(game, slot, name, anchor, at):
    """Forks a child that saves and SIGKILLs itself at the profiler event `at` counted from
    the event `anchor` ((event, function name), or None: the start of the save).  Returns
    what it was doing then ("event function"), or None when the save ended first."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        count = [0 if anchor is None else None]

        def hook(frame, event, arg):
            fn = arg.__name__ if event.startswith("c_") else frame.f_code.co_name
            if count[0] is None:
                if (event, fn) == anchor:
                    count[0] = 0
                return
            count[0] += 1
            if count[0] > at:
                os.write(write, ("%s %s" % (event, fn)).encode())
                os.kill(os.getpid(), signal.SIGKILL)
        sys.setprofile(hook)
        try:
            game.Save(slot, name)
        finally:
            sys.setprofile(None)
            os._exit(0)
    os.close(write)
    _, status = os.waitpid(pid, 0)
    with os.fdopen(read, "rb") as f:
        said = f.read().decode()
    killed = os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL
    return said if killed else None


def test_a_kill_at_any_moment_of_a_save_leaves_the_old_or_the_new_slot(tmp_path, content):
    """A child (a fork of this process, so each try costs little) saves and is killed at a
    random moment (a profiler event of the save): anywhere, in the writing of the file, or
    once its temporary file exists, where a kill leaves it behind or comes after the move.  After each kill the slot holds the old or
    the new save whole, and the next start removes what the kill left."""
    from framework_support import ManualClock
    game = content.PlayGame(engine=content.Engine(str(tmp_path)), clock=ManualClock())
    game.ballast = os.urandom(256 << 10)
    slot = str(tmp_path / "Save.001")
    assert game.Save(slot, "state 0")      # the first save imports what later ones reuse
    events, writing = _profile_events(game, slot, "state 0")
    rng = random.Random(20261214)
    current, tries = 0, {"killed": 0, "temp left": 0, "new slot": 0}
    for n in range(1, KILLS + 1):
        game.counter = n
        # A third anywhere, a third in the writing (mostly making the temporary file), a
        # third once the temporary file exists (written, synced, moved, or just after).
        anchor, at = [(None, rng.randrange(len(events))),
                      (("call", "WriteFile"), rng.randrange(len(writing))),
                      (("return", "mkstemp"), rng.randrange(30))][n % 3]
        during = _save_killed_at(game, slot, "state %d" % n, anchor, at)
        tries["killed"] += during is not None
        name, _, obj = savegame.ReadObject(slot)
        for t in list(_LiveTasklets()):
            t.kill()
        assert name in ("state %d" % current, "state %d" % n), (n, at, name)
        if name == "state %d" % n:
            assert obj.counter == n
            current = n
            tries["new slot"] += 1
        tries["temp left"] += bool(_temps(str(tmp_path)))
        savegame.RemoveStaleTemps(str(tmp_path))         # what the next start does
        assert _temps(str(tmp_path)) == []
    print("%d tries, %d events per save, %d in the writing: %s"
          % (KILLS, len(events), len(writing), tries))
    # The kills did land inside the writing, before and after the slot was replaced.
    assert tries["killed"] >= KILLS // 2
    assert tries["temp left"] > 0 and 0 < tries["new slot"] < KILLS


def test_start_up_cleaning_removes_only_unfinished_saves(tmp_path):
    names = [".save-abc123.tmp", ".save-.tmp", "Save.001", "save-x.tmp", ".save-x.tmp.keep",
             "notes.tmp"]
    for n in names:
        (tmp_path / n).write_bytes(b"x")
    removed = savegame.RemoveStaleTemps(str(tmp_path))
    assert sorted(removed) == [".save-.tmp", ".save-abc123.tmp"]
    assert sorted(os.listdir(tmp_path)) == sorted(set(names) - set(removed))
    assert savegame.RemoveStaleTemps(str(tmp_path / "no such folder")) == []


def _slot(tmp_path, rest, name=b"big slot"):
    path = tmp_path / "Save.002"
    header = struct.pack("<H", len(name)) + name + struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(b"SAV1")
        with gzip.GzipFile(fileobj=f, mode="wb", compresslevel=1, mtime=0) as z:
            z.write(header)
            rest(z)
    return str(path)


@pytest.mark.parametrize("kind", ["junk after the header", "junk file", "sparse file"])
def test_reading_a_header_of_a_large_slot_costs_little_memory(tmp_path, kind):
    size = 600 << 20
    if kind == "junk after the header":
        chunk = os.urandom(1 << 20)
        path = _slot(tmp_path, lambda z: [z.write(chunk) for _ in range(64)])
        expected = ("big slot", None)
    else:
        path = str(tmp_path / "Save.003")
        with open(path, "wb") as f:
            f.write(b"SAV1" if kind == "sparse file" else os.urandom(4))
            f.truncate(size)        # holes: a large file that costs no disk
        expected = (None, None)
    tracemalloc.start()
    try:
        assert savegame.ReadSlotNameThumb(path) == expected
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 4 << 20, peak


def test_a_large_slot_is_refused_without_reading_it_whole(tmp_path, capsys):
    """A sparse 600 MB slot behind a valid magic: the gzip reader fails at its first bytes."""
    path = str(tmp_path / "Save.004")
    with open(path, "wb") as f:
        f.write(b"SAV1")
        f.truncate(600 << 20)
    tracemalloc.start()
    try:
        with pytest.raises(savegame.SaveGameError):
            savegame.ReadObject(path)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 4 << 20, peak
