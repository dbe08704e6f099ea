"""Checks that the engine's static libraries are layered: no library refers to a symbol that
only a library above it defines (a reference the linker would resolve only in a program that
links the upper library too). Arguments: the libraries, lowest first."""
import subprocess
import sys

STRONG = set("TDBR")  # code and data defined once; weak and common symbols may repeat


def symbols(path):
    out = subprocess.run(["nm", "-g", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in STRONG:
            defined.add(parts[2])
    return defined, undefined


def main(libraries):
    tables = [(path, *symbols(path)) for path in libraries]
    failures = 0
    for i, (path, defined, undefined) in enumerate(tables):
        below = set().union(*(d for _, d, _ in tables[:i + 1]))
        for upper, upper_defined, _ in tables[i + 1:]:
            upward = sorted((undefined & upper_defined) - below)
            if upward:
                failures += 1
                print("%s refers to %d symbols of %s, e.g. %s" % (path, len(upward), upper, upward[:3]))
    print("%d libraries checked" % len(tables))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
