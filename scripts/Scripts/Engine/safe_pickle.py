"""Reading pickles without letting them run code.

Options, the full-screen flag, the watched-movies list, the voice index and save games are
pickles.  A pickle names the callables that rebuild its objects, so loading an untrusted one
with the plain unpickler can import any module and call anything in it.  `loads` and `load`
accept only plain data (containers and scalars) plus the classes of the `Scripts` package
that the framework registers with `allow` (or whose base it registers with
`allow_subclasses`); any other name in the pickle is refused with UnpicklingError before it is
imported.

The files keep their formats: `dumps`/`dump` write binary protocol 1 like the original game.
"""
import _compat_pickle
import builtins
import copyreg
import importlib
import io
import pickle

from pickle import UnpicklingError

PROTOCOL = 1

_PACKAGE = "Scripts"

# Names that rebuild plain data.  Protocols 0 to 2 spell builtins as "__builtin__" and copyreg
# as "copy_reg"; names are mapped to Python 3 first, as the standard unpickler does (no Python 3
# module bears those old names, so the mapping is applied whatever the protocol).
_PLAIN = {
    ("builtins", name): getattr(builtins, name) for name in ("object", "set", "frozenset", "list", "dict", "tuple", "int", "float",
                 "complex", "bool", "str", "bytes", "bytearray")
}
_PLAIN[("copyreg", "_reconstructor")] = copyreg._reconstructor


def _latin1_bytes(text, encoding="latin1"):
    # Protocols below 3 store bytes as _codecs.encode(text, "latin1"); other codecs are refused
    # so a pickle cannot reach the decompressing or transforming codecs.
    if encoding not in ("latin1", "latin-1") or not isinstance(text, str):
        raise UnpicklingError("refused to decode bytes with codec %r" % (encoding,))
    return text.encode("latin-1")


_PLAIN[("_codecs", "encode")] = _latin1_bytes

_allowed = {}            # (module, qualified name) -> class
_allowed_bases = ()      # classes whose Scripts subclasses are allowed too


def _check_scripts_class(cls):
    module = getattr(cls, "__module__", "") or ""
    if not isinstance(cls, type) or not (module == _PACKAGE or module.startswith(_PACKAGE + ".")):
        raise ValueError("only classes of the %s package can be allowed in pickles, not %r"
                         % (_PACKAGE, cls))


def allow(*classes):
    """Let pickles rebuild instances of these classes (from the Scripts package).
    Returns the last class, so it also works as a class decorator."""
    for cls in classes:
        _check_scripts_class(cls)
        _allowed[(cls.__module__, cls.__qualname__)] = cls
    return classes[-1] if classes else None


def allow_subclasses(*bases):
    """Let pickles rebuild instances of any class of the Scripts package derived from one of
    `bases` (the framework's base classes, so content classes need no registration)."""
    global _allowed_bases
    for base in bases:
        _check_scripts_class(base)
    _allowed_bases = _allowed_bases + tuple(b for b in bases if b not in _allowed_bases)


def _lookup_subclass(module, name):
    if not _allowed_bases or not (module == _PACKAGE or module.startswith(_PACKAGE + ".")):
        return None
    try:
        obj = importlib.import_module(module)
        for part in name.split("."):
            obj = getattr(obj, part)
    except (ImportError, AttributeError):
        return None
    if isinstance(obj, type) and issubclass(obj, _allowed_bases) and obj.__module__ == module:
        return obj
    return None


class RestrictedUnpickler(pickle.Unpickler):
    def find_class(self, module, name):
        if (module, name) in _compat_pickle.NAME_MAPPING:
            module, name = _compat_pickle.NAME_MAPPING[(module, name)]
        elif module in _compat_pickle.IMPORT_MAPPING:
            module = _compat_pickle.IMPORT_MAPPING[module]
        found = _PLAIN.get((module, name)) or _allowed.get((module, name))
        if found is None:
            found = _lookup_subclass(module, name)
        if found is None:
            raise UnpicklingError("refused to load '%s.%s': only plain data and allowed %s "
                                  "classes may be unpickled" % (module, name, _PACKAGE))
        return found

    def persistent_load(self, pid):
        raise UnpicklingError("refused persistent id %r" % (pid,))


def load(file):
    """Unpickle from a binary file object, allowing only plain data and allowed classes.
    Refused or damaged data raises UnpicklingError."""
    try:
        return RestrictedUnpickler(file).load()
    except UnpicklingError:
        raise
    except (EOFError, ValueError, TypeError, KeyError, IndexError, AttributeError,
            OverflowError, MemoryError, UnicodeDecodeError) as e:
        # Damaged data: one error type for every loader.
        raise UnpicklingError("damaged pickle: %s: %s" % (type(e).__name__, e)) from e


def loads(data):
    return load(io.BytesIO(data))


def dumps(obj):
    return pickle.dumps(obj, PROTOCOL)


def dump(obj, file):
    pickle.dump(obj, file, PROTOCOL)
