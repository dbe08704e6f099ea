"""Command line of the toolchain: `kavtool <command> ...`.

Every module in kavtools.formats plugs in its own commands; `dump` finds the dumper for a
file by its first bytes (the three-letter tag) or its extension.

Adding a command (a new format module, say kavtools/formats/particles.py):

    def _cmd_write(args):
        data = make_something(read_input(args.source, "particle definition"))
        write_output(args.output, data)          # never a half-written file
        return 0

    def register(sub):
        p = sub.add_parser("prt", help="write a particle definition file")
        p.add_argument("source", help="...")     # every argument says what it is
        p.add_argument("output", help="...")
        p.set_defaults(func=_cmd_write)

    DUMPERS = {"PRT": dump, "prt": dump}

A command raises `userio.UserError` for a mistake the user can fix (binio.FormatError for a
damaged input does as well); `main` prints it as one line, "kavtool CMD: message", and exits
with 2. Anything else is a fault of the tool and keeps its traceback.
"""
import argparse
import importlib
import pkgutil
import sys

from kavtools import formats
from kavtools.binio import FormatError
from kavtools.userio import UserError, describe_os_error, read_input

EXIT_USER_ERROR = 2


class ArgumentParser(argparse.ArgumentParser):
    """Usage mistakes in one line, like every other user error."""

    def error(self, message):
        self.exit(EXIT_USER_ERROR, "%s: %s (see %s --help)\n" % (self.prog, message, self.prog))


def _format_modules():
    for info in pkgutil.iter_modules(formats.__path__):
        yield importlib.import_module("kavtools.formats." + info.name)


def find_dumper(path):
    head = read_input(path)[:16]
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
        raise UserError("no dumper knows %s (not a file kind of the toolchain)" % args.file)
    try:
        text = dumper(args.file)
    except UserError:
        raise
    except Exception as e:      # a damaged file of a known kind, whatever its reader tripped on
        raise UserError("%s is damaged: %s" % (args.file, e or type(e).__name__))
    sys.stdout.write(text)
    return 0


def make_parser():
    parser = ArgumentParser(prog="kavtool", description="The content toolchain: writes the "
                            "game's data files and prints them. `kavtool COMMAND --help` shows "
                            "a command's arguments; docs/making-a-game.md shows them at work.")
    sub = parser.add_subparsers(dest="command", required=True, metavar="COMMAND",
                                parser_class=ArgumentParser)
    d = sub.add_parser("dump", help="print any supported file readably")
    d.add_argument("file", help="a data file of any kind the toolchain writes")
    d.set_defaults(func=_dump)
    for mod in _format_modules():
        if hasattr(mod, "register"):
            mod.register(sub)
    return parser


def main(argv=None):
    parser = make_parser()
    args = parser.parse_args(argv)
    name = " ".join(["kavtool", args.command] + ([args.action] if getattr(args, "action", None)
                                                  else []))
    try:
        return args.func(args) or 0
    except (UserError, FormatError) as e:
        message = str(e)
    except OSError as e:        # a file named on the command line cannot be read or written
        message = describe_os_error(e)
    except KeyboardInterrupt:
        message = "interrupted"
    print("%s: %s" % (name, message), file=sys.stderr)
    return EXIT_USER_ERROR


if __name__ == "__main__":
    sys.exit(main())
