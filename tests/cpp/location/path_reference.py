"""A plain reference of the path finder, written from its description alone: quad tree with
thin-strip clearing, neighbour scans, A* with its heap, leaves to points, two straightening
passes. Every float is numpy float32, operation by operation, so the engine must agree bit
for bit.

`reference_table(out_dir, count, seed)` writes random maps as COL files (the toolchain's
writer) and `paths.txt`, one block per map:
    map NAME.col
    cleared <W*H characters 0/1: the map after the build>
    path sx sy ex ey : n x0 y0 x1 y1 ...    (floats as the hex of their float32 bits)
"""
import os
import random
import struct

import numpy as np

F = np.float32
HALF = F(0.5)
BLOCKED = F(1000.0)


def fbits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def cell(v):
    return int(F(v) + HALF)  # int() truncates toward zero


class Node:
    def __init__(self, ident, x0, y0, x1, y1):
        self.id, self.x0, self.y0, self.x1, self.y1 = ident, x0, y0, x1, y1
        self.children = []
        self.free = False
        self.nbrs = []

    def contains(self, c, r):
        return self.x0 <= c < self.x1 and self.y0 <= r < self.y1

    def centre(self):
        return self.x0 + (self.x1 - self.x0) // 2, self.y0 + (self.y1 - self.y0) // 2

    def area(self):
        return (self.x1 - self.x0) * (self.y1 - self.y0)


class Finder:
    def __init__(self, cells):
        self.cells = cells  # list of rows of 0/1, changed by the build
        self.h, self.w = len(cells), len(cells[0])
        self.nodes = []
        self.leaves = []
        self.root = self.new(0, 0, self.w, self.h)
        self.build(self.root)
        for leaf in self.leaves:
            found = set()
            if leaf.y0 > 0:
                self.scan_row(leaf.y0 - 1, leaf, found)
            if leaf.y1 < self.h:
                self.scan_row(leaf.y1, leaf, found)
            if leaf.x0 > 0:
                self.scan_col(leaf.x0 - 1, leaf, found)
            if leaf.x1 < self.w:
                self.scan_col(leaf.x1, leaf, found)
            leaf.nbrs = sorted(found, key=lambda n: n.id)

    def new(self, x0, y0, x1, y1):
        n = Node(len(self.nodes), x0, y0, x1, y1)
        self.nodes.append(n)
        return n

    def build(self, n):
        values = [self.cells[y][x] for y in range(n.y0, n.y1) for x in range(n.x0, n.x1)]
        if n.x1 - n.x0 < 2 or n.y1 - n.y0 < 2:
            n.free = all(values)
            if not n.free:
                for y in range(n.y0, n.y1):
                    for x in range(n.x0, n.x1):
                        self.cells[y][x] = 0
            self.leaves.append(n)
            return
        if all(v == values[0] for v in values):
            n.free = bool(values[0])
            self.leaves.append(n)
            return
        mx = n.x0 + (n.x1 - n.x0) // 2
        my = n.y0 + (n.y1 - n.y0) // 2
        for rect in ((mx, n.y0, n.x1, my), (n.x0, n.y0, mx, my), (n.x0, my, mx, n.y1),
                     (mx, my, n.x1, n.y1)):
            child = self.new(*rect)
            n.children.append(child)
            self.build(child)

    def lookup_cell(self, c, r):
        n = self.root
        if not n.contains(c, r):
            return None
        while n.children:
            n = next((ch for ch in n.children if ch.contains(c, r)), None)
            if n is None:
                return None
        return n

    def lookup(self, p):
        return self.lookup_cell(cell(p[0]), cell(p[1]))

    def scan_row(self, row, leaf, found):
        x = leaf.x0
        stop = leaf.x1 if leaf.x1 < self.w else self.w - 1
        if x >= stop:
            return
        while True:
            n = self.lookup_cell(x, row)
            found.add(n)
            x = n.x1
            if not x < stop:
                break

    def scan_col(self, col, leaf, found):
        y = leaf.y0
        stop = leaf.y1 if leaf.y1 < self.h else self.h - 1
        if y >= stop:
            return
        while True:
            n = self.lookup_cell(col, y)
            found.add(n)
            y = n.y1
            if not y < stop:
                break

    # ---- search --------------------------------------------------------------------------

    @staticmethod
    def dist(a, b):
        (ax, ay), (bx, by) = a.centre(), b.centre()
        dx, dy = F(bx - ax), F(by - ay)
        return np.sqrt(dx * dx + dy * dy)

    @staticmethod
    def cost(a, b):
        t = Finder.dist(a, b)
        aa, ab = F(a.area()), F(b.area())
        u = t * aa / (aa + ab)
        return (u if a.free else BLOCKED * u) + ((t - u) if b.free else BLOCKED * (t - u))

    @staticmethod
    def push(heap, v):
        heap.append(v)
        hole = len(heap) - 1
        while hole > 0 and heap[(hole - 1) // 2].f > v.f:
            heap[hole] = heap[(hole - 1) // 2]
            hole = (hole - 1) // 2
        heap[hole] = v

    @staticmethod
    def pop(heap):
        # The hole goes down to a slot without two children (the smaller child, the right
        # one on ties, moves up), takes a lone left child, then the last element fills it.
        top, value = heap[0], heap[-1]
        n = len(heap) - 1  # the slots left after the pop
        hole = 0
        while 2 * hole + 2 < n:
            left, right = 2 * hole + 1, 2 * hole + 2
            child = left if heap[right].f > heap[left].f else right
            heap[hole] = heap[child]
            hole = child
        if 2 * hole + 1 < n:
            heap[hole] = heap[2 * hole + 1]
            hole = 2 * hole + 1
        while hole > 0 and heap[(hole - 1) // 2].f > value.f:
            heap[hole] = heap[(hole - 1) // 2]
            hole = (hole - 1) // 2
        heap[hole] = value
        heap.pop()
        return top

    def astar(self, s, g):
        for n in self.leaves:
            n.parent, n.f, n.g, n.h, n.open, n.closed = None, F(0), F(0), F(0), False, False
        s.g = F(0)
        s.h = self.dist(s, g)
        s.f = s.h
        heap = []
        self.push(heap, s)
        s.open = True
        while heap:
            n = self.pop(heap)
            n.open = False
            if n is g:
                out = []
                while n is not None:
                    out.append(n)
                    n = n.parent
                return out[::-1]
            for m in n.nbrs:
                c = n.g + self.cost(n, m)
                if (not m.open and not m.closed) or c < m.g:
                    m.parent, m.g = n, c
                    m.h = self.dist(m, g)
                    m.f = m.h + c
                    m.closed = False
                    if not m.open:
                        self.push(heap, m)
                        m.open = True
            n.closed = True
        return None

    def points(self, leaves, start, end):
        cx, cy = leaves[0].centre()
        pts = [(F(cx), F(cy))]
        portal = (F(0), F(0))
        for a, b in zip(leaves, leaves[1:]):
            if not b.free:
                break
            if a.x1 == b.x0 or a.x0 == b.x1:
                portal = (F(a.x1 if a.x1 == b.x0 else a.x0),
                          F((max(a.y0, b.y0) + min(a.y1, b.y1)) // 2))
            elif a.y1 == b.y0 or a.y0 == b.y1:
                portal = (F((max(a.x0, b.x0) + min(a.x1, b.x1)) // 2),
                          F(a.y1 if a.y1 == b.y0 else a.y0))
            pts.append(portal)
            bx, by = b.centre()
            pts.append((F(bx), F(by)))
        pts.insert(0, start)
        if leaves[-1].free:
            pts.append(end)
        return pts

    def sight(self, a, b):
        leaf = self.lookup(a)
        if leaf is None or not leaf.free:
            return False
        if a == b:
            return True
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = np.sqrt(dx * dx + dy * dy)
        if not length > F(0):
            return True
        sx, sy = dx / length, dy / length
        px, py = a
        while True:
            c, r = cell(px), cell(py)
            if not leaf.contains(c, r):
                leaf = self.lookup_cell(c, r)
                if leaf is None or not leaf.free:
                    return False
            px, py = px + sx, py + sy
            if not (b[0] - px) * dx + (b[1] - py) * dy > F(0):
                return True

    def straighten(self, pts):
        result = []
        while pts:
            last = pts.pop()
            result.insert(0, last)
            for i, q in enumerate(pts):
                if self.sight(q, last):
                    del pts[i + 1:]
                    break
        path = [result[0]]
        for p in result[1:]:
            if not self.sight(path[-1], p):
                break
            path.append(p)
        return path

    def compute_min_path(self, start, end):
        """Collision-map coordinates in and out; None without a path."""
        sw, sh = F(self.w - 1), F(self.h - 1)
        s = (sw * F(start[0]), sh * F(start[1]))
        e = (sw * F(end[0]), sh * F(end[1]))
        ls, le = self.lookup(s), self.lookup(e)
        if ls is None or le is None:
            return None
        leaves = self.astar(ls, le)
        if leaves is None:
            return None
        return [(x / sw, y / sh) for x, y in self.straighten(self.points(leaves, s, e))]


# ---- random maps -------------------------------------------------------------------------

def pillar_map(rng):
    """A hall of regular pillars: many leaves of equal size at equal distances, so the
    open list sees ties."""
    size = rng.choice((16, 24, 32))
    step = rng.choice((4, 8))
    cells = [[1] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if x % step in (1, 2) and y % step in (1, 2):
                cells[y][x] = 0
    return cells


def random_map(rng):
    """Rooms, walls with doors, furniture and a little noise; now and then a pillar hall."""
    if rng.random() < 0.25:
        return pillar_map(rng)
    w, h = rng.randint(2, 48), rng.randint(2, 48)
    cells = [[1] * w for _ in range(h)]
    for _ in range(rng.randint(0, 4)):  # walls with a door
        if rng.random() < 0.5:
            x = rng.randrange(w)
            door = rng.randrange(h)
            for y in range(h):
                if abs(y - door) > 1:
                    cells[y][x] = 0
        else:
            y = rng.randrange(h)
            door = rng.randrange(w)
            for x in range(w):
                if abs(x - door) > 1:
                    cells[y][x] = 0
    for _ in range(rng.randint(0, 6)):  # furniture
        x0, y0 = rng.randrange(w), rng.randrange(h)
        x1, y1 = min(w, x0 + rng.randint(1, 8)), min(h, y0 + rng.randint(1, 8))
        for y in range(y0, y1):
            for x in range(x0, x1):
                cells[y][x] = 0
    noise = rng.choice((0.0, 0.0, 0.02, 0.1, 0.4))
    for y in range(h):
        for x in range(w):
            if rng.random() < noise:
                cells[y][x] ^= 1
    return cells


def reference_table(out_dir, count=60, seed=20261214, queries=16):
    import sys
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "..", "..", "tools"))
    from kavtools.formats.location_maps import make_col

    rng = random.Random(seed)
    lines = []
    for index in range(count):
        cells = random_map(rng)
        name = "ref%02d.col" % index
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(make_col(np.array(cells, dtype=bool)))
        finder = Finder([row[:] for row in cells])
        lines.append("map " + name)
        lines.append("cleared " + "".join("1" if c else "0" for row in finder.cells for c in row))
        for q in range(queries):
            # Cell centres, arbitrary points and the map's corners.
            if q == 0:
                start, end = (F(0), F(0)), (F(1), F(1))
            else:
                start = (F(rng.random()), F(rng.random()))
                end = (F(rng.random()), F(rng.random()))
            path = finder.compute_min_path(start, end)
            head = "path %s %s %s %s :" % tuple(fbits(v) for v in (*start, *end))
            if path is None:
                lines.append(head + " none")
            else:
                lines.append(head + " %d " % len(path) +
                             " ".join(fbits(v) for p in path for v in p))
    with open(os.path.join(out_dir, "paths.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
