"""Compiles the scripts and appends them, as a zip of .pyc files, to the launcher program.

    pack_scripts.py LAUNCHER OUTPUT SCRIPT_ROOT [SCRIPT_ROOT ...]

Every .py file under each root is compiled with its path relative to the root (later roots
add to earlier ones, so the build's generated modules join the sources). The result is the
launcher's bytes followed by the zip: one file that carries the program and its scripts.
"""
import importlib.util
import io
import marshal
import os
import stat
import sys
import zipfile


def compiled(source_path, archive_name):
    with open(source_path, "rb") as f:
        source = f.read()
    code = compile(source, archive_name, "exec", dont_inherit=True)
    # An unchecked hash-based .pyc: valid whatever the archive's time stamps say.
    header = importlib.util.MAGIC_NUMBER + (3).to_bytes(4, "little") + importlib.util.source_hash(source)
    return header + marshal.dumps(code)


def collect(roots):
    modules = {}
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for name in sorted(files):
                if name.endswith(".py"):
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, root).replace(os.sep, "/")
                    modules[rel[:-3] + ".pyc"] = path
    return modules


def main(argv):
    launcher, output, roots = argv[1], argv[2], argv[3:]
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name, path in sorted(collect(roots).items()):
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, compiled(path, name[:-4] + ".py"))
    with open(launcher, "rb") as f:
        program = f.read()
    with open(output, "wb") as f:
        f.write(program + archive.getvalue())
    os.chmod(output, os.stat(output).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
