"""Reading pickles without letting them run code or exhaust the process.

Options, the full-screen flag, the watched-movies list, the voice index and save games are
pickles.  A pickle names the callables that rebuild its objects, so the standard unpickler
imports and calls whatever the file says; even with its imports restricted it hands a hostile
file the interpreter's own recursion (a deeply nested dictionary key crashes it), its memory
(a large memo index or buffer size is allocated up front) and its dictionaries' hashing.

This module reads pickles with its own opcode loop instead (protocols 0 to 5, without
out-of-band buffers).  What a pickle may produce:

- plain data: None, booleans, numbers, str, bytes, bytearray, tuples, lists, dicts, sets and
  frozensets (the last three through their standard pickled forms only);
- instances of the classes of the `Scripts` package (and of the game package the boot script
  played, `allow_game_package`) registered with `allow` (or derived from
  a base registered with `allow_subclasses`), created empty as the standard unpickler's
  default path does (`copyreg._reconstructor(cls, object, None)` or a NEWOBJ without
  arguments) - the class itself is never called - and filled by BUILD, through the class's
  `__setstate__` or its instance dictionary;
- those classes as values.

Everything else is refused: other globals, any call of a registered class, functions,
persistent ids, extension codes, BUILD on an object this reader did not create.  The sizes
below are bounded and the reader never recurses, so every refusal and every damaged file ends
as UnpicklingError before it costs much memory or time.

`dumps`/`dump` write binary protocol 1 with the standard pickler: the files keep their format.
"""
import _compat_pickle
import builtins
import codecs
import importlib
import io
import pickle
import struct
import sys

from pickle import UnpicklingError

PROTOCOL = 1

# Limits of one load.
MAX_DEPTH = 1000            # nesting of containers and instances (and open MARKs)
MAX_MEMO = 1 << 20          # memo indices are below this
MAX_CONTAINER = 1 << 19     # items of one list, tuple, dict or set
MAX_BYTES = 1 << 26         # bytes of one str, bytes or bytearray
MAX_INT_BYTES = 1 << 12     # bytes of one binary long (text longs: at most MAX_LINE digits)
MAX_LINE = 1 << 12          # one text line of protocol 0 other than a string
MAX_OBJECTS = 1 << 20       # values put on the stack in all (memo reads included)
MAX_SAME_HASH = 32          # keys of one dict or set that share one hash value

_PACKAGE = "Scripts"
_READ_CHUNK = 1 << 20


class _Callable(object):
    """A plain-data constructor named by a pickle; usable only as the callable of REDUCE."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return "<%s>" % self.name


_ENCODE = _Callable("_codecs.encode")
_RECONSTRUCTOR = _Callable("copyreg._reconstructor")

# Globals that name plain data.  Protocols 0 to 2 spell builtins as "__builtin__" and copyreg
# as "copy_reg"; names are mapped to Python 3 first, as the standard unpickler does.
_PLAIN = {("builtins", name): getattr(builtins, name)
          for name in ("object", "set", "frozenset", "list", "dict", "tuple", "int", "float",
                       "complex", "bool", "str", "bytes", "bytearray")}
_PLAIN[("_codecs", "encode")] = _ENCODE
_PLAIN[("copyreg", "_reconstructor")] = _RECONSTRUCTOR

_LATIN1 = ("latin1", "latin-1", "latin_1", "iso-8859-1", "iso8859-1")

_allowed = {}            # (module, qualified name) -> class
_allowed_bases = ()      # classes whose Scripts subclasses are allowed too
_game_package = None     # the package of a game played from outside Scripts (see allow_game_package)


def _in_packages(module):
    """True for a module of the Scripts package or of the game package the boot script loaded."""
    return any(module == p or module.startswith(p + ".")
               for p in (_PACKAGE, _game_package) if p)


def is_game_module(module):
    """True for a module whose classes a save may hold: Scripts, or the game package played."""
    return _in_packages(module)


def allow_game_package(name):
    """The boot script played the game package `name` (a game folder, a module outside Scripts):
    its classes are allowed like those of Scripts.  One game per run: naming another one is a
    mistake of the caller."""
    global _game_package
    if not (isinstance(name, str) and _plain_path(name) and "." not in name):
        raise ValueError("a game package is a top-level package name, not %r" % (name,))
    if _game_package not in (None, name):
        raise ValueError("the game package is already %s, not %s" % (_game_package, name))
    _game_package = name


def _check_scripts_class(cls):
    module = getattr(cls, "__module__", "") or ""
    if not isinstance(cls, type) or not _in_packages(module):
        raise ValueError("only classes of the %s package or of the game's package can be allowed "
                         "in pickles, not %r" % (_PACKAGE, cls))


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


def _plain_path(text):
    parts = text.split(".")
    return all(p.isidentifier() and not p.startswith("__") for p in parts)


def _lookup_subclass(module, name):
    if not _allowed_bases or not _in_packages(module):
        return None
    if not (_plain_path(module) and _plain_path(name)):
        return None
    try:
        obj = importlib.import_module(module)
        for part in name.split("."):
            obj = getattr(obj, part)
    except Exception:
        return None
    if (isinstance(obj, type) and issubclass(obj, _allowed_bases) and obj.__module__ == module
            and obj.__qualname__ == name):
        return obj
    return None


def _refuse(text, *args):
    raise UnpicklingError("refused " + (text % args if args else text))


def _damaged(text, *args):
    raise UnpicklingError("damaged pickle: " + (text % args if args else text))


_U8 = struct.Struct("<B")
_U16 = struct.Struct("<H")
_I32 = struct.Struct("<i")
_U32 = struct.Struct("<I")
_U64 = struct.Struct("<Q")
_F64 = struct.Struct(">d")

_STOP = object()


class Unpickler(object):
    """One load from a binary file object (`read` and `readline`)."""

    def __init__(self, file):
        self._file_read = file.read
        self._file_readline = file.readline

    # -- input -------------------------------------------------------------------------------

    def _read(self, n):
        if n > MAX_BYTES:
            _refuse("a value of %d bytes (at most %d)", n, MAX_BYTES)
        if n <= _READ_CHUNK:
            data = self._file_read(n)
        else:
            # A length field can claim far more than the file holds: never allocate by it.
            parts = []
            left = n
            while left:
                part = self._file_read(min(left, _READ_CHUNK))
                if not part:
                    break
                parts.append(part)
                left -= len(part)
            data = b"".join(parts)
        if len(data) != n:
            _damaged("pickle data was truncated")
        return data

    def _readline(self, limit=MAX_LINE):
        line = self._file_readline(limit + 1)
        if not line.endswith(b"\n"):
            if len(line) > limit:
                _refuse("a text line longer than %d bytes", limit)
            _damaged("pickle data was truncated")
        return line[:-1]

    def _length(self, st):
        (n,) = st.unpack(self._read(st.size))
        if n < 0:
            _damaged("negative length")
        return n

    # -- the stack ------------------------------------------------------------------------------

    def _push(self, value):
        self._count += 1
        if self._count > MAX_OBJECTS:
            _refuse("more than %d values", MAX_OBJECTS)
        self._stack.append(value)

    def _pop_mark(self):
        if not self._metastack:
            _damaged("no MARK on the stack")
        items = self._stack
        self._stack = self._metastack.pop()
        return items

    def _pop(self):
        if not self._stack:
            _damaged("stack underflow")
        return self._stack.pop()

    def _top(self):
        if not self._stack:
            _damaged("stack underflow")
        return self._stack[-1]

    # -- nesting and hashing ---------------------------------------------------------------------

    def _nest(self, items):
        """Depth of a container holding `items`; refuses a REDUCE callable used as data."""
        depth = self._depth
        d = 0
        for x in items:
            if type(x) is _Callable:
                _refuse("%r outside a call", x)
            dx = depth.get(id(x), 0)
            if dx > d:
                d = dx
        d += 1
        if d > MAX_DEPTH:
            _refuse("data nested deeper than %d", MAX_DEPTH)
        return d

    def _made(self, obj, d):
        # Every container stays referenced until the end of the load, so its id stays its own.
        self._depth[id(obj)] = d
        self._keep.append(obj)
        return obj

    def _deepen(self, obj, items):
        d = self._nest(items)
        if d > self._depth.get(id(obj), 0):
            self._depth[id(obj)] = d

    @staticmethod
    def _check_size(n):
        if n > MAX_CONTAINER:
            _refuse("a container of %d items (at most %d)", n, MAX_CONTAINER)

    def _counts(self, container):
        counts = self._hashes.get(id(container))
        if counts is None:
            counts = self._hashes[id(container)] = {}
        return counts

    def _count_hash(self, counts, h):
        # Keys that share their whole hash make every insertion probe all of them: refuse a
        # pile of them before it turns quadratic.
        c = counts.get(h, 0) + 1
        if c > MAX_SAME_HASH:
            _refuse("more than %d keys with one hash value", MAX_SAME_HASH)
        counts[h] = c

    def _set_items(self, d, items):
        if type(d) is not dict:
            _refuse("SETITEM on %s", type(d).__name__)
        if len(items) % 2:
            _damaged("odd number of items for a dict")
        self._check_size(len(d) + len(items) // 2)
        self._deepen(d, items)
        counts = self._counts(d)
        for i in range(0, len(items), 2):
            key = items[i]
            h = hash(key)
            before = len(d)
            d[key] = items[i + 1]
            if len(d) != before:
                self._count_hash(counts, h)

    def _add_items(self, s, items):
        self._check_size(len(s) + len(items))
        self._deepen(s, items)
        counts = self._counts(s)
        for item in items:
            h = hash(item)
            before = len(s)
            s.add(item)
            if len(s) != before:
                self._count_hash(counts, h)

    def _new_set(self, items, frozen):
        s = set()
        self._made(s, 1)
        self._add_items(s, items)
        if not frozen:
            return s
        return self._made(frozenset(s), self._depth[id(s)])

    def _tuple(self, items):
        self._check_size(len(items))
        if not items:
            return ()
        t = tuple(items)
        return self._made(t, self._nest(t))

    # -- globals and instances -----------------------------------------------------------------

    def _find_class(self, module, name):
        if (module, name) in _compat_pickle.NAME_MAPPING:
            module, name = _compat_pickle.NAME_MAPPING[(module, name)]
        elif module in _compat_pickle.IMPORT_MAPPING:
            module = _compat_pickle.IMPORT_MAPPING[module]
        found = _PLAIN.get((module, name))
        if found is not None:
            return found
        found = _allowed.get((module, name)) or _lookup_subclass(module, name)
        if found is None:
            _refuse("to load '%s.%s': only plain data and allowed classes of %s may be unpickled",
                    module, name, " and ".join(p for p in (_PACKAGE, _game_package) if p))
        self._classes.add(found)
        return found

    def _instance(self, cls):
        inst = object.__new__(cls)
        self._instances.add(id(inst))
        return self._made(inst, 1)

    def _call(self, func, args):
        if type(args) is not tuple:
            _damaged("REDUCE arguments are not a tuple")
        if func is _RECONSTRUCTOR:
            if (len(args) == 3 and args[0] in self._classes and args[1] is object
                    and args[2] is None):
                return self._instance(args[0])
            _refuse("copyreg._reconstructor other than (allowed class, object, None)")
        if func is _ENCODE:
            if len(args) == 2 and type(args[0]) is str and args[1] in _LATIN1:
                return args[0].encode("latin-1")
            _refuse("_codecs.encode other than (text, 'latin1')")
        if func is set or func is frozenset:
            if not args:
                return self._new_set((), func is frozenset)
            if len(args) == 1 and type(args[0]) in (list, tuple):
                return self._new_set(args[0], func is frozenset)
            _refuse("%s() of anything but a list", func.__name__)
        if func is bytearray:
            if not args:
                return bytearray()
            if len(args) == 1 and type(args[0]) is bytes:
                return bytearray(args[0])
            if len(args) == 2 and type(args[0]) is str and args[1] in _LATIN1:
                return bytearray(args[0].encode("latin-1"))
            _refuse("bytearray() of anything but bytes")
        if func is bytes:
            if not args:
                return b""
            _refuse("bytes() with arguments")
        if func is complex:
            return self._complex(args)
        if func in self._classes:
            _refuse("to call %s.%s", func.__module__, func.__qualname__)
        _refuse("to call %r", func)

    @staticmethod
    def _complex(args):
        if len(args) <= 2 and all(type(a) in (int, float) for a in args):
            return complex(*args)
        _refuse("complex() of anything but numbers")

    def _new_object(self, cls, args, kwargs=None):
        if type(args) is not tuple or (kwargs is not None and type(kwargs) is not dict):
            _damaged("NEWOBJ arguments are not a tuple")
        if kwargs:
            _refuse("NEWOBJ with keyword arguments")
        if isinstance(cls, type) and cls in self._classes:
            if args:
                _refuse("to call %s.%s with arguments", cls.__module__, cls.__qualname__)
            return self._instance(cls)
        if cls is complex:
            return self._complex(args)
        _refuse("to create %r", cls)

    def _build(self, inst, state):
        if id(inst) not in self._instances:
            _refuse("BUILD on %s, which this reader did not create", type(inst).__name__)
        self._deepen(inst, (state,))
        setstate = getattr(type(inst), "__setstate__", None)
        if setstate is not None:
            setstate(inst, state)
            return
        slotstate = None
        if type(state) is tuple and len(state) == 2:
            state, slotstate = state
        if state is not None:
            if type(state) is not dict:
                _damaged("instance state is not a dict")
            inst_dict = inst.__dict__
            for k, v in state.items():
                inst_dict[sys.intern(self._attribute(k))] = v
        if slotstate is not None:
            if type(slotstate) is not dict:
                _damaged("slot state is not a dict")
            for k, v in slotstate.items():
                setattr(inst, self._attribute(k), v)

    @staticmethod
    def _attribute(name):
        if type(name) is not str:
            _damaged("attribute name is not a str")
        if name.startswith("__") and name.endswith("__"):
            _refuse("to set the special attribute %s", name)
        return name

    # -- the loop --------------------------------------------------------------------------------

    def load(self):
        self._stack = []
        self._metastack = []
        self._memo = {}
        self._depth = {}
        self._keep = []
        self._hashes = {}
        self._classes = set()
        self._instances = set()
        self._count = 0
        dispatch = self._dispatch
        read = self._file_read
        try:
            while True:
                key = read(1)
                if not key:
                    _damaged("pickle data was truncated")
                op = dispatch.get(key[0])
                if op is None:
                    _damaged("unknown opcode %r", key)
                result = op(self)
                if result is _STOP:
                    value = self._pop()
                    self._nest((value,))
                    return value
        except UnpicklingError:
            raise
        except Exception as e:
            # Damaged data, whatever part of it noticed: one error type for every loader.
            raise UnpicklingError("damaged pickle: %s: %s" % (type(e).__name__, e)) from e
        finally:
            self._stack = self._metastack = self._memo = self._keep = None
            self._depth = self._hashes = self._classes = self._instances = None

    # Opcodes, by the byte that introduces them.

    def op_proto(self):
        proto = self._read(1)[0]
        if proto > 5:
            _damaged("unsupported pickle protocol %d", proto)

    def op_frame(self):
        self._read(8)           # a buffering hint only

    def op_stop(self):
        return _STOP

    def op_mark(self):
        if len(self._metastack) >= MAX_DEPTH:
            _refuse("more than %d open MARKs", MAX_DEPTH)
        self._metastack.append(self._stack)
        self._stack = []

    def op_pop(self):
        if self._stack:
            self._stack.pop()
        else:
            self._pop_mark()

    def op_pop_mark(self):
        self._pop_mark()

    def op_dup(self):
        self._push(self._top())

    # scalars
    def op_none(self):
        self._push(None)

    def op_true(self):
        self._push(True)

    def op_false(self):
        self._push(False)

    def op_int(self):
        line = self._readline()
        if line == b"00":
            self._push(False)
        elif line == b"01":
            self._push(True)
        else:
            self._push(int(line, 10))

    def op_binint(self):
        self._push(_I32.unpack(self._read(4))[0])

    def op_binint1(self):
        self._push(self._read(1)[0])

    def op_binint2(self):
        self._push(_U16.unpack(self._read(2))[0])

    def op_long(self):
        line = self._readline()
        if line.endswith(b"L"):
            line = line[:-1]
        self._push(int(line, 10))

    def _long(self, n):
        if n > MAX_INT_BYTES:
            _refuse("an integer of %d bytes (at most %d)", n, MAX_INT_BYTES)
        self._push(int.from_bytes(self._read(n), "little", signed=True))

    def op_long1(self):
        self._long(self._read(1)[0])

    def op_long4(self):
        self._long(self._length(_I32))

    def op_float(self):
        self._push(float(self._readline()))

    def op_binfloat(self):
        self._push(_F64.unpack(self._read(8))[0])

    # strings
    def _str8(self, data):
        return data.decode("ascii")     # a Python 2 str, as the standard unpickler reads it

    def op_string(self):
        data = self._readline(MAX_BYTES)
        if len(data) < 2 or data[0] != data[-1] or data[:1] not in (b'"', b"'"):
            _damaged("the STRING opcode argument must be quoted")
        self._push(self._str8(codecs.escape_decode(data[1:-1])[0]))

    def op_binstring(self):
        self._push(self._str8(self._read(self._length(_I32))))

    def op_short_binstring(self):
        self._push(self._str8(self._read(self._read(1)[0])))

    def op_unicode(self):
        self._push(str(self._readline(MAX_BYTES), "raw-unicode-escape"))

    def _unicode(self, n):
        self._push(str(self._read(n), "utf-8", "surrogatepass"))

    def op_binunicode(self):
        self._unicode(self._length(_U32))

    def op_short_binunicode(self):
        self._unicode(self._read(1)[0])

    def op_binunicode8(self):
        self._unicode(self._length(_U64))

    def op_binbytes(self):
        self._push(self._read(self._length(_U32)))

    def op_short_binbytes(self):
        self._push(self._read(self._read(1)[0]))

    def op_binbytes8(self):
        self._push(self._read(self._length(_U64)))

    def op_bytearray8(self):
        self._push(bytearray(self._read(self._length(_U64))))

    # containers
    def op_empty_tuple(self):
        self._push(())

    def op_tuple(self):
        self._push(self._tuple(self._pop_mark()))

    def _tuple_n(self, n):
        if len(self._stack) < n:
            _damaged("stack underflow")
        items = self._stack[-n:]
        del self._stack[-n:]
        self._push(self._tuple(items))

    def op_tuple1(self):
        self._tuple_n(1)

    def op_tuple2(self):
        self._tuple_n(2)

    def op_tuple3(self):
        self._tuple_n(3)

    def op_empty_list(self):
        self._push(self._made([], 1))

    def op_list(self):
        items = self._pop_mark()
        self._check_size(len(items))
        self._push(self._made(items, self._nest(items)))

    def _extend(self, items):
        target = self._top()
        if type(target) is not list:
            _refuse("APPEND to %s", type(target).__name__)
        self._check_size(len(target) + len(items))
        self._deepen(target, items)
        target.extend(items)

    def op_append(self):
        value = self._pop()
        self._extend([value])

    def op_appends(self):
        self._extend(self._pop_mark())

    def op_empty_dict(self):
        self._push(self._made({}, 1))

    def op_dict(self):
        items = self._pop_mark()
        d = self._made({}, 1)
        self._set_items(d, items)
        self._push(d)

    def op_setitem(self):
        value = self._pop()
        key = self._pop()
        self._set_items(self._top(), [key, value])

    def op_setitems(self):
        items = self._pop_mark()
        self._set_items(self._top(), items)

    def op_empty_set(self):
        self._push(self._made(set(), 1))

    def op_additems(self):
        items = self._pop_mark()
        target = self._top()
        if type(target) is not set:
            _refuse("ADDITEMS to %s", type(target).__name__)
        self._add_items(target, items)

    def op_frozenset(self):
        self._push(self._new_set(self._pop_mark(), True))

    # memo
    def _memo_index(self, index):
        if not 0 <= index < MAX_MEMO:
            _refuse("memo index %d (at most %d)", index, MAX_MEMO - 1)
        return index

    def _put(self, index):
        self._memo[self._memo_index(index)] = self._top()

    def _get(self, index):
        try:
            value = self._memo[index]
        except KeyError:
            _damaged("memo value %d not found", index)
        self._push(value)

    def op_put(self):
        self._put(int(self._readline(), 10))

    def op_binput(self):
        self._put(self._read(1)[0])

    def op_long_binput(self):
        self._put(_U32.unpack(self._read(4))[0])

    def op_memoize(self):
        self._put(len(self._memo))

    def op_get(self):
        self._get(int(self._readline(), 10))

    def op_binget(self):
        self._get(self._read(1)[0])

    def op_long_binget(self):
        self._get(_U32.unpack(self._read(4))[0])

    # globals, calls and instances
    def op_global(self):
        module = self._readline().decode("utf-8")
        name = self._readline().decode("utf-8")
        self._push(self._find_class(module, name))

    def op_stack_global(self):
        name = self._pop()
        module = self._pop()
        if type(name) is not str or type(module) is not str:
            _damaged("STACK_GLOBAL requires str")
        self._push(self._find_class(module, name))

    def op_reduce(self):
        args = self._pop()
        func = self._top()
        if type(func) is not _Callable and not isinstance(func, type):
            _refuse("to call %s", type(func).__name__)
        self._stack[-1] = self._call(func, args)

    def op_newobj(self):
        args = self._pop()
        cls = self._pop()
        self._push(self._new_object(cls, args))

    def op_newobj_ex(self):
        kwargs = self._pop()
        args = self._pop()
        cls = self._pop()
        self._push(self._new_object(cls, args, kwargs))

    def op_build(self):
        state = self._pop()
        self._build(self._top(), state)

    def op_inst(self):
        module = self._readline().decode("utf-8", "replace")
        name = self._readline().decode("utf-8", "replace")
        _refuse("INST of '%s.%s': instances are never created by calling their class",
                module, name)

    def op_obj(self):
        _refuse("OBJ: instances are never created by calling their class")

    def op_persid(self):
        _refuse("persistent ids")

    def op_ext(self):
        _refuse("extension codes")

    def op_buffer(self):
        _refuse("out-of-band buffers")

    _dispatch = {}


def _fill_dispatch():
    ops = {
        pickle.PROTO: "proto", pickle.FRAME: "frame", pickle.STOP: "stop", pickle.MARK: "mark",
        pickle.POP: "pop", pickle.POP_MARK: "pop_mark", pickle.DUP: "dup",
        pickle.NONE: "none", pickle.NEWTRUE: "true", pickle.NEWFALSE: "false",
        pickle.INT: "int", pickle.BININT: "binint", pickle.BININT1: "binint1",
        pickle.BININT2: "binint2", pickle.LONG: "long", pickle.LONG1: "long1",
        pickle.LONG4: "long4", pickle.FLOAT: "float", pickle.BINFLOAT: "binfloat",
        pickle.STRING: "string", pickle.BINSTRING: "binstring",
        pickle.SHORT_BINSTRING: "short_binstring", pickle.UNICODE: "unicode",
        pickle.BINUNICODE: "binunicode", pickle.SHORT_BINUNICODE: "short_binunicode",
        pickle.BINUNICODE8: "binunicode8", pickle.BINBYTES: "binbytes",
        pickle.SHORT_BINBYTES: "short_binbytes", pickle.BINBYTES8: "binbytes8",
        pickle.BYTEARRAY8: "bytearray8",
        pickle.EMPTY_TUPLE: "empty_tuple", pickle.TUPLE: "tuple", pickle.TUPLE1: "tuple1",
        pickle.TUPLE2: "tuple2", pickle.TUPLE3: "tuple3",
        pickle.EMPTY_LIST: "empty_list", pickle.LIST: "list", pickle.APPEND: "append",
        pickle.APPENDS: "appends", pickle.EMPTY_DICT: "empty_dict", pickle.DICT: "dict",
        pickle.SETITEM: "setitem", pickle.SETITEMS: "setitems", pickle.EMPTY_SET: "empty_set",
        pickle.ADDITEMS: "additems", pickle.FROZENSET: "frozenset",
        pickle.PUT: "put", pickle.BINPUT: "binput", pickle.LONG_BINPUT: "long_binput",
        pickle.MEMOIZE: "memoize", pickle.GET: "get", pickle.BINGET: "binget",
        pickle.LONG_BINGET: "long_binget",
        pickle.GLOBAL: "global", pickle.STACK_GLOBAL: "stack_global", pickle.REDUCE: "reduce",
        pickle.NEWOBJ: "newobj", pickle.NEWOBJ_EX: "newobj_ex", pickle.BUILD: "build",
        pickle.INST: "inst", pickle.OBJ: "obj", pickle.PERSID: "persid",
        pickle.BINPERSID: "persid", pickle.EXT1: "ext", pickle.EXT2: "ext", pickle.EXT4: "ext",
        pickle.NEXT_BUFFER: "buffer", pickle.READONLY_BUFFER: "buffer",
    }
    for code, name in ops.items():
        Unpickler._dispatch[code[0]] = getattr(Unpickler, "op_" + name)


_fill_dispatch()

RestrictedUnpickler = Unpickler


def load(file):
    """Unpickle from a binary file object, allowing only plain data and allowed classes.
    Refused, damaged or oversized data raises UnpicklingError."""
    return Unpickler(file).load()


def loads(data):
    return load(io.BytesIO(data))


class _Checker(Unpickler):
    """Reads a pickle as `load` would, without filling in any instance: nothing of the data's
    own code runs, only what the loader would refuse is found."""

    def _build(self, inst, state):
        if id(inst) not in self._instances:
            _refuse("BUILD on %s, which this reader did not create", type(inst).__name__)
        self._deepen(inst, (state,))


def check(data):
    """Raises UnpicklingError when `load` would refuse `data` (a writer's check that what it
    wrote can be read back); instances are created empty and never filled."""
    _Checker(io.BytesIO(data)).load()


def dumps(obj):
    return pickle.dumps(obj, PROTOCOL)


def dump(obj, file):
    pickle.dump(obj, file, PROTOCOL)
