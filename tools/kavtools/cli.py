"""Command line of the toolchain: `kavtool <command> ...`.

Every module in kavtools.formats plugs in its own commands; `dump` finds the dumper for a
file by its first bytes (the three-letter tag) or its extension.
"""
import argparse
import importlib
import pkgutil
import sys

from kavtools import formats


def _format_modules():
    for info in pkgutil.iter_modules(formats.__path__):
        yield importlib.import_module("kavtools.formats." + info.name)


def find_dumper(path):
    with open(path, "rb") as f:
        head = f.read(16)
    ext = path.rsplit(".", 1)[-1].lower() if "." in path else ""
    dumpers = {}
    for mod in _format_modules():
        dumpers.update(getattr(mod, "DUMPERS", {}))
    for key in (head[:3].decode("latin-1"), head[:4].decode("latin-1"), ext):
        if key in dumpers:
            return dumpers[key]
    return None


def _dump(args):
    dumper = find_dumper(args.file)
    if dumper is None:
        print("kavtool: no dumper knows %s" % args.file, file=sys.stderr)
        return 2
    sys.stdout.write(dumper(args.file))
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="kavtool", description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("dump", help="print any supported file readably")
    d.add_argument("file")
    d.set_defaults(func=_dump)
    for mod in _format_modules():
        if hasattr(mod, "register"):
            mod.register(sub)
    args = parser.parse_args(argv)
    return args.func(args) or 0


if __name__ == "__main__":
    sys.exit(main())
