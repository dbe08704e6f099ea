"""What every command shares with the user: reading its inputs, writing its outputs, and the
error that names a user's mistake.

A command raises `UserError` (or lets an OSError about a named file through) for anything the
user can fix: a missing input, a file of the wrong kind, a bad option. The command line turns
it into one line on stderr and exit code 2. Outputs are written through `write_output`, which
never leaves a half-written or empty file behind: the data goes to a temporary file beside the
target, which replaces the target only once it is complete.
"""
import os
import tempfile


class UserError(Exception):
    """A mistake the user can fix; the message is the whole explanation."""


def describe_os_error(e):
    """An OSError as a user reads it: "missing.png: no such file or directory"."""
    if not e.strerror:
        return str(e)
    text = e.strerror[0].lower() + e.strerror[1:]
    return text if e.filename is None else "%s: %s" % (e.filename, text)


def read_input(path, what="file"):
    """The bytes of an input file; a missing or unreadable file is a UserError."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except IsADirectoryError:
        raise UserError("%s: is a folder, not a %s" % (path, what))
    except FileNotFoundError:
        raise UserError("%s: no such %s" % (path, what))
    except OSError as e:
        raise UserError(describe_os_error(e))


def text_lines(text):
    """The lines of a source text. Only line feeds end a line (a CR before one is dropped): the
    other breaks str.splitlines() knows (form feed, U+0085, U+2028...) are text, as the game's
    own readers take them."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def write_output(path, content):
    """Writes `content` (bytes, or a function called with the open binary file) to `path`.

    The target changes only when everything was written: an error or an interruption while
    writing leaves the previous file as it was and no temporary file."""
    path = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        raise UserError("%s: is a folder, not an output file" % path)
    if not os.path.isdir(folder):
        raise UserError("%s: the folder %s does not exist" % (path, folder))
    try:
        fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part",
                                   dir=folder)
    except OSError as e:
        raise UserError("%s: cannot write here (%s)" % (path, describe_os_error(e)))
    try:
        with os.fdopen(fd, "wb") as f:
            if callable(content):
                content(f)
            else:
                f.write(content)
        os.chmod(tmp, 0o666 & ~_umask())     # as an ordinary new file; mkstemp made it 0600
        os.replace(tmp, path)
    except BaseException as e:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        if isinstance(e, OSError) and e.filename is None:
            e.filename = path       # "out.tex: no space left on device"
        raise
