// Script binding runtime: handles, error raising, call dispatch and module assembly.
#include "frame/binding/table.h"
#include "frame/kavorin.h"

#include <cstdio>
#include <set>

namespace kav::bind {

// ---------------------------------------------------------------------------------------------
// Errors.

PyObject* ExceptionFor(Code code) {
    // Each binding error code maps to one built-in Python exception; any code not listed here,
    // including one added later to Code, is raised as RuntimeError.
    switch (code) {
    case Code::Type: return PyExc_TypeError;
    case Code::Overflow: return PyExc_OverflowError;
    case Code::NullReference: return PyExc_ValueError;
    case Code::Index: return PyExc_IndexError;
    case Code::Memory: return PyExc_MemoryError;
    case Code::Attribute: return PyExc_AttributeError;
    case Code::IO: return PyExc_IOError;
    case Code::DivisionByZero: return PyExc_ZeroDivisionError;
    case Code::Syntax: return PyExc_SyntaxError;
    case Code::System: return PyExc_SystemError;
    default: return PyExc_RuntimeError;
    }
}

// The message is built in one of three ways: a custom text that names a sequence element is
// rebased onto the standard argument prefix, any other custom text is used as is, and without
// custom text the standard prefix stands alone. For example, flatName "f", position 2, typeName
// "T" and custom "bad in sequence element 3" give "in method 'f', argument 2 of type 'T' in
// sequence element 3".
void RaiseArgumentError(Code code, const char* flatName, int position, const std::string& typeName,
                        const std::string& custom) {
    std::string text;
    if (!custom.empty() && custom.find(" in sequence element ") != std::string::npos) {
        // An element of a sequence argument: the argument's message plus the element.
        text = std::string("in method '") + flatName + "', argument " + std::to_string(position) +
               " of type '" + typeName + "' " + custom.substr(custom.find("in sequence element "));
    } else if (!custom.empty()) {
        text = custom;
    } else {
        text = std::string("in method '") + flatName + "', argument " + std::to_string(position) +
               " of type '" + typeName + "'";
        // Only the generated message gets this prefix; a custom text for a null reference is left
        // unchanged.
        if (code == Code::NullReference) text = "invalid null reference " + text;
    }
    PyErr_SetString(ExceptionFor(code), text.c_str());
}

// Takes ownership of result. When the entry checks for a pending engine error and one is present,
// the result is dropped and any Python error already set is replaced by a RuntimeError carrying
// the engine's text, so the engine error wins over both a value and an exception.
PyObject* FinishCall(const Entry& e, PyObject* result) {
    if (!e.checkPending) return result;
    std::string pending = kav::TakePendingError();
    if (pending.empty()) return result;
    Py_XDECREF(result);
    PyErr_Clear();
    PyErr_SetString(PyExc_RuntimeError, pending.c_str());
    return nullptr;
}

bool IsConstructor(const Entry& e) { return e.kind == EntryKind::Constructor; }
const char* EntryName(const Entry& e) { return e.name.c_str(); }

// ---------------------------------------------------------------------------------------------
// Type records and handles.

bool Upcast(const TypeRecord* from, void* ptr, const TypeRecord* target, void** out) {
    if (from == target) {
        *out = ptr;
        return true;
    }
    for (const BaseLink& b : from->bases)
        if (Upcast(b.base, ptr ? b.upcast(ptr) : nullptr, target, out)) return true;
    return false;
}

// Clears ptr and own on every call, so a second release is a no-op. This matters because delete_
// releases the handle and deallocation releases it again. A shared handle drops its shared_ptr
// instead of calling the type's destroy function.
void ReleaseHandle(HandleObject* h) {
    if (h->own && h->ptr) {
        if (h->keeper) delete h->keeper;
        else if (h->type->destroy) h->type->destroy(h->ptr);
        h->keeper = nullptr;
    }
    h->ptr = nullptr;
    h->own = false;
}

static void HandleDealloc(PyObject* self) {
    ReleaseHandle(reinterpret_cast<HandleObject*>(self));
    Py_TYPE(self)->tp_free(self);
}

static PyObject* HandleRepr(PyObject* self) {
    auto* h = reinterpret_cast<HandleObject*>(self);
    return PyUnicode_FromFormat("<Handle of type '%s *' at %p>", h->type->name.c_str(), h->ptr);
}

// Script-side view of the own flag. Setting it to False keeps release from destroying the native
// object.
static PyObject* HandleGetOwn(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<HandleObject*>(self)->own);
}

static int HandleSetOwn(PyObject* self, PyObject* value, void*) {
    // A null value means "del handle.own", which is refused.
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "cannot delete the own flag");
        return -1;
    }
    // A negative result means truth testing raised, and that error is passed on.
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return -1;
    reinterpret_cast<HandleObject*>(self)->own = truth != 0;
    return 0;
}

// Hashes the native pointer, matching the pointer equality used by HandleCompare so equal handles
// hash alike.
static Py_hash_t HandleHash(PyObject* self) {
    return _Py_HashPointer(reinterpret_cast<HandleObject*>(self)->ptr);
}

// Two handles are equal when they hold the same native object.
static PyObject* HandleCompare(PyObject* a, PyObject* b, int op) {
    // Returning NotImplemented lets Python fall back to its default comparison for non-handles and
    // for ordering operators.
    if (!IsHandle(b) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    bool same = reinterpret_cast<HandleObject*>(a)->ptr == reinterpret_cast<HandleObject*>(b)->ptr;
    return PyBool_FromLong(op == Py_EQ ? same : !same);
}

static PyGetSetDef kHandleGetSet[] = {
    {"own", HandleGetOwn, HandleSetOwn, "whether the script owns the native object", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject HandleType{};

// Idempotent: the READY flag set by PyType_Ready makes later calls return at once, so
// CreateModuleFrom can run more than once.
bool ReadyHandleType() {
    if (HandleType.tp_flags & Py_TPFLAGS_READY) return true;
    Py_SET_REFCNT(&HandleType, 1);  // static type: never freed
    HandleType.tp_name = "_Kavorin.Handle";
    HandleType.tp_basicsize = sizeof(HandleObject);
    HandleType.tp_dealloc = HandleDealloc;
    HandleType.tp_repr = HandleRepr;
    HandleType.tp_hash = HandleHash;
    HandleType.tp_richcompare = HandleCompare;
    HandleType.tp_getset = kHandleGetSet;
    HandleType.tp_flags = Py_TPFLAGS_DEFAULT;
    HandleType.tp_doc = "A native engine object: pointer, type and own flag.";
    return PyType_Ready(&HandleType) == 0;
}

// Returns a new reference, or null with a Python error set. If allocation fails, an owned object
// is destroyed here so it is not left without an owner.
PyObject* NewHandle(void* ptr, const TypeRecord* type, bool own) {
    auto* h = PyObject_New(HandleObject, &HandleType);
    if (!h) {
        if (own && ptr && type->destroy) type->destroy(ptr);
        return nullptr;
    }
    h->ptr = ptr;
    h->type = type;
    h->own = own;
    h->keeper = nullptr;
    return reinterpret_cast<PyObject*>(h);
}

// Interned once and cached for the process, so every proxy lookup and store uses the same key
// object.
static PyObject* ThisName() {
    static PyObject* name = PyUnicode_InternFromString("this");
    return name;
}

// Steals the handle reference on every path: it returns the handle itself when no proxy class is
// registered, and otherwise gives it to the proxy or drops it on failure. The proxy is made with
// tp_new alone, so its __init__ does not run. "this" is stored through the generic setter,
// bypassing any __setattr__ on the proxy class.
static PyObject* WrapInProxy(PyObject* handle, const TypeRecord* type) {
    if (!handle || !type->proxy) return handle;
    auto* cls = reinterpret_cast<PyTypeObject*>(type->proxy);
    PyObject* args = PyTuple_New(0);
    PyObject* proxy = args ? cls->tp_new(cls, args, nullptr) : nullptr;
    Py_XDECREF(args);
    if (!proxy || PyObject_GenericSetAttr(proxy, ThisName(), handle) < 0) {
        Py_XDECREF(proxy);
        Py_DECREF(handle);
        return nullptr;
    }
    Py_DECREF(handle);
    return proxy;
}

// A null native pointer becomes None rather than a handle.
PyObject* NewObject(void* ptr, const TypeRecord* type, bool own) {
    if (!ptr) Py_RETURN_NONE;
    return WrapInProxy(NewHandle(ptr, type, own), type);
}

// The handle counts as owning, but releasing it only deletes the heap-held shared_ptr, so the
// object dies when its last shared owner lets go.
PyObject* NewSharedObject(void* ptr, const TypeRecord* type, std::shared_ptr<void> keeper) {
    if (!ptr) Py_RETURN_NONE;
    auto* h = PyObject_New(HandleObject, &HandleType);
    if (!h) return nullptr;
    h->ptr = ptr;
    h->type = type;
    h->own = true;
    h->keeper = new std::shared_ptr<void>(std::move(keeper));
    return WrapInProxy(reinterpret_cast<PyObject*>(h), type);
}

// Returns a borrowed handle, or null without a pending error. A bare handle is taken directly;
// None, ints, strings and floats are rejected early; anything else must carry a handle under
// "this" in its instance dictionary.
HandleObject* HandleOf(PyObject* o) {
    if (IsHandle(o)) return reinterpret_cast<HandleObject*>(o);
    if (o == Py_None || PyLong_Check(o) || PyUnicode_Check(o) || PyFloat_Check(o)) return nullptr;
    PyObject* dict = nullptr;
    if (Py_TYPE(o)->tp_dictoffset) {
        PyObject** slot = _PyObject_GetDictPtr(o);
        dict = slot ? *slot : nullptr;
    }
    // The proxy keeps its handle in the instance dictionary; the handle stays referenced
    // by the proxy for the duration of the call.
    PyObject* h = dict ? PyDict_GetItemWithError(dict, ThisName()) : nullptr;
    // A missing key and a lookup error are treated alike: the error is cleared so callers simply
    // see "not a handle".
    if (!h) {
        PyErr_Clear();
        return nullptr;
    }
    return IsHandle(h) ? reinterpret_cast<HandleObject*>(h) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fixed entries: delete_, _swigregister, __getstate__ refusals.

static PyObject* CallDestructor(const Entry& e, const void*, PyObject* const* argv) {
    // Only the type check matters here; the upcast pointer itself is not used.
    HandleObject* h = HandleOf(argv[0]);
    void* unused;
    if (!h || !Upcast(h->type, h->ptr, e.record, &unused)) {
        RaiseArgumentError(Code::Type, e.name.c_str(), 1, e.record->name + " *", "");
        return nullptr;
    }
    // Only an owner destroys (or drops its shared reference); a borrowed handle just lets go.
    ReleaseHandle(h);
    Py_INCREF(Py_None);
    return FinishCall(e, Py_None);
}

// Stores the proxy class that WrapInProxy instantiates for this record. Registering again replaces
// it, and Py_XSETREF releases the earlier class.
static PyObject* CallRegister(const Entry& e, const void*, PyObject* const* argv) {
    if (!PyType_Check(argv[0])) {
        RaiseArgumentError(Code::Type, e.name.c_str(), 1, "PyObject *", "");
        return nullptr;
    }
    Py_INCREF(argv[0]);
    Py_XSETREF(e.record->proxy, argv[0]);
    Py_RETURN_NONE;
}

// Always records an engine error and returns None; FinishCall then converts that pending error
// into the RuntimeError the script sees.
static PyObject* CallRefusePickling(const Entry& e, const void*, PyObject* const*) {
    kav::SetPendingError(e.refusalSource.c_str(), e.refusalLine,
                         "Class " + e.className +
                             " cannot be pickled (saved) to disk. You must remove it in the "
                             "__getstate__ method of the object holding an instance to it.");
    Py_INCREF(Py_None);
    return FinishCall(e, Py_None);
}

static bool AnyArguments(PyObject* const*) { return true; }

// Fixed entries have exactly one candidate, so Dispatch checks only the argument count and this
// always-true check is never reached.
static Candidate FixedCandidate(Candidate::CallFn call, const char* signature) {
    Candidate c;
    c.argc = 1;
    c.check = &AnyArguments;
    c.call = call;
    c.signature = signature;
    return c;
}
Candidate DestructorCandidate() { return FixedCandidate(&CallDestructor, "(object)"); }
Candidate RegisterCandidate() { return FixedCandidate(&CallRegister, "(class)"); }
Candidate RefusePicklingCandidate() { return FixedCandidate(&CallRefusePickling, "(object)"); }

// ---------------------------------------------------------------------------------------------
// Dispatch: every flat function is this C function bound to its entry.

struct EntryObject {
    // The self object of every flat function. It points at an Entry owned by the table, which
    // lives for the process.
    PyObject_HEAD
    const Entry* entry;
};
static PyTypeObject EntryType{};

static bool ReadyEntryType() {
    if (EntryType.tp_flags & Py_TPFLAGS_READY) return true;
    Py_SET_REFCNT(&EntryType, 1);
    EntryType.tp_name = "_Kavorin.Entry";
    EntryType.tp_basicsize = sizeof(EntryObject);
    EntryType.tp_flags = Py_TPFLAGS_DEFAULT;
    return PyType_Ready(&EntryType) == 0;
}

// With one candidate, only the argument count is compared and the candidate's own converters
// report type errors. With several, the first candidate in registration order whose count and
// check both match is called.
static PyObject* Dispatch(PyObject* self, PyObject* args) {
    const Entry& e = *reinterpret_cast<EntryObject*>(self)->entry;
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    PyObject* const* argv = &PyTuple_GET_ITEM(args, 0);
    if (e.candidates.size() == 1) {
        const Candidate& c = e.candidates.front();
        if (n == c.argc) return c.call(e, c.fn, argv);
        // The interpreter's own message for a wrong count.
        PyObject* d[16];
        // The format has one "O" per expected argument plus ":name", so a wrong count fails here
        // with the interpreter's message naming the function. For example, "OO:Foo_bar" called
        // with three arguments fails this way. The explicit TypeError covers the case where
        // parsing succeeds anyway.
        if (PyArg_ParseTuple(args, e.format.c_str(), &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6],
                             &d[7], &d[8], &d[9], &d[10], &d[11], &d[12], &d[13], &d[14], &d[15]))
            PyErr_SetString(PyExc_TypeError, "wrong number of arguments");
        return nullptr;
    }
    // Overloads with the same count are told apart only by their check functions, so order decides
    // ties.
    for (const Candidate& c : e.candidates)
        if (n == c.argc && c.check(argv)) return c.call(e, c.fn, argv);
    PyErr_Format(PyExc_NotImplementedError, "No matching function for overloaded '%s'", e.name.c_str());
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The table.

Entry& Table::add(const std::string& name, EntryKind kind, const std::string& cls, const std::string& attr,
                  std::vector<Candidate> candidates) {
    // Entries are held by unique_ptr so the returned reference, and the PyMethodDef and
    // EntryObject pointers taken later, stay valid as the vector grows.
    auto e = std::make_unique<Entry>();
    e->name = name;
    e->kind = kind;
    e->className = cls;
    e->attr = attr;
    e->candidates = std::move(candidates);
    // For example, one candidate with argc 2 named "BSound_Init" gives "OO:BSound_Init"; with no
    // candidates the format is just ":name".
    e->format = std::string(e->candidates.empty() ? 0 : e->candidates.front().argc, 'O') + ":" + name;
    entries_.push_back(std::move(e));
    return *entries_.back();
}

ClassInfo& Table::addClass(const std::string& name, TypeRecord* record, const std::string& role) {
    auto c = std::make_unique<ClassInfo>();
    c->name = name;
    c->record = record;
    c->role = role;
    classes_.push_back(std::move(c));
    return *classes_.back();
}

// Linear search; returns null for a record that no class in this table registered.
const ClassInfo* Table::classOf(const TypeRecord* record) const {
    for (const auto& c : classes_)
        if (c->record == record) return c.get();
    return nullptr;
}

static const char* KindName(EntryKind k) {
    switch (k) {
    case EntryKind::Function: return "function";
    case EntryKind::Constructor: return "new";
    case EntryKind::Destructor: return "delete";
    case EntryKind::Method: return "method";
    case EntryKind::MemberSet: return "set";
    case EntryKind::MemberGet: return "get";
    case EntryKind::Register: return "register";
    }
    return "?";
}

// Built on first use and never freed, since module functions keep pointers into its entries for
// the life of the process.
static Table& TheTable() {
    static Table* table = [] {
        auto* t = new Table;
        BuildTables(*t);
        return t;
    }();
    return *table;
}

// _kavorin_table(): {"functions": [(flat, kind, class, attr, [signatures])],
//                    "classes": [(name, [bases], role, [members])], "constants": [(name, value)]}
static PyObject* ListTable(PyObject* self, PyObject*) {
    // The capsule set up in AddHidden carries the table, so this function needs no global.
    const Table& t = *static_cast<const Table*>(PyCapsule_GetPointer(self, "kavorin.table"));
    PyObject* functions = PyList_New(0);
    PyObject* classes = PyList_New(0);
    PyObject* constants = PyList_New(0);
    PyObject* result = nullptr;
    // Every failure jumps to done, which releases the three lists; result stays null with the
    // Python error already set.
    if (!functions || !classes || !constants) goto done;
    for (const auto& e : t.entries()) {
        PyObject* sigs = PyList_New(0);
        if (!sigs) goto done;
        for (const Candidate& c : e->candidates) {
            PyObject* s = PyUnicode_FromString(c.signature.c_str());
            if (!s || PyList_Append(sigs, s) < 0) { Py_XDECREF(s); Py_DECREF(sigs); goto done; }
            Py_DECREF(s);
        }
        // "N" hands the signature list to the row without an extra reference, so sigs must not be
        // released here.
        PyObject* row = Py_BuildValue("(ssssN)", e->name.c_str(), KindName(e->kind), e->className.c_str(),
                                      e->attr.c_str(), sigs);
        if (!row || PyList_Append(functions, row) < 0) { Py_XDECREF(row); goto done; }
        Py_DECREF(row);
    }
    for (const auto& c : t.classes()) {
        PyObject* bases = PyList_New(0);
        PyObject* members = PyList_New(0);
        if (!bases || !members) { Py_XDECREF(bases); Py_XDECREF(members); goto done; }
        // Only bases registered as classes in this table are listed; other base links are skipped.
        for (const BaseLink& b : c->record->bases)
            if (const ClassInfo* bi = t.classOf(b.base)) {
                PyObject* s = PyUnicode_FromString(bi->name.c_str());
                if (s) PyList_Append(bases, s);
                Py_XDECREF(s);
            }
        for (const std::string& m : c->members) {
            PyObject* s = PyUnicode_FromString(m.c_str());
            if (s) PyList_Append(members, s);
            Py_XDECREF(s);
        }
        PyObject* row = Py_BuildValue("(sNsN)", c->name.c_str(), bases, c->role.c_str(), members);
        if (!row || PyList_Append(classes, row) < 0) { Py_XDECREF(row); goto done; }
        Py_DECREF(row);
    }
    for (const Constant& k : t.constants()) {
        PyObject* row = Py_BuildValue("(sL)", k.name.c_str(), k.value);
        if (!row || PyList_Append(constants, row) < 0) { Py_XDECREF(row); goto done; }
        Py_DECREF(row);
    }
    // "O" adds its own references to the lists, so the releases under done still balance.
    result = Py_BuildValue("{sOsOsO}", "functions", functions, "classes", classes, "constants", constants);
done:
    Py_XDECREF(functions);
    Py_XDECREF(classes);
    Py_XDECREF(constants);
    return result;
}

// The cheapest possible module function: the yardstick of the call benchmark.
static PyObject* Bare(PyObject*, PyObject*) { return PyLong_FromLong(1024); }

static PyMethodDef kListTable = {"_kavorin_table", ListTable, METH_NOARGS,
                                  "The registration table of the module."};
static PyMethodDef kBare = {"_bare", Bare, METH_VARARGS, "A bare C function, for call-cost comparisons."};

// The PyMethodDef lives inside the entry, which the table keeps alive, as a C function object
// requires. The function takes its own reference to the EntryObject, so the local one is dropped,
// and the module name becomes the function's __module__.
static bool AddFunction(PyObject* module, Entry& e) {
    e.def.ml_name = e.name.c_str();
    e.def.ml_meth = Dispatch;
    e.def.ml_flags = METH_VARARGS;
    e.def.ml_doc = nullptr;
    auto* self = PyObject_New(EntryObject, &EntryType);
    if (!self) return false;
    self->entry = &e;
    PyObject* name = PyModule_GetNameObject(module);
    PyObject* fn = name ? PyCFunction_NewEx(&e.def, reinterpret_cast<PyObject*>(self), name) : nullptr;
    Py_XDECREF(name);
    Py_DECREF(self);
    if (!fn) return false;
    // PyModule_AddObject steals the reference only on success, so the function object is released
    // on failure.
    return PyModule_AddObject(module, e.name.c_str(), fn) == 0 || (Py_DECREF(fn), false);
}

static bool AddHidden(PyObject* module, Table& table) {
    // The capsule has no destructor, so the table is never freed through it.
    PyObject* capsule = PyCapsule_New(&table, "kavorin.table", nullptr);
    if (!capsule) return false;
    PyObject* list = PyCFunction_New(&kListTable, capsule);
    Py_DECREF(capsule);
    if (!list || PyModule_AddObject(module, "_kavorin_table", list) < 0) {
        Py_XDECREF(list);
        return false;
    }
    PyObject* bare = PyCFunction_New(&kBare, nullptr);
    if (!bare || PyModule_AddObject(module, "_bare", bare) < 0) {
        Py_XDECREF(bare);
        return false;
    }
    return true;
}

PyObject* CreateModuleFrom(const char* name, Table& table) {
    if (!ReadyHandleType() || !ReadyEntryType()) return nullptr;
    // Functions and constants share one namespace in the module, so a constant named like a
    // function is also rejected, before any module object exists.
    std::set<std::string> seen;
    for (const auto& e : table.entries())
        if (!seen.insert(e->name).second) {
            PyErr_Format(PyExc_ImportError, "binding name '%s' registered twice", e->name.c_str());
            return nullptr;
        }
    for (const Constant& k : table.constants())
        if (!seen.insert(k.name).second) {
            PyErr_Format(PyExc_ImportError, "binding name '%s' registered twice", k.name.c_str());
            return nullptr;
        }
    // One definition per module name, kept for the life of the process as the interpreter needs.
    auto* def = new PyModuleDef{PyModuleDef_HEAD_INIT, name, nullptr, -1, nullptr,
                                nullptr, nullptr, nullptr, nullptr};
    PyObject* module = PyModule_Create(def);
    if (!module) return nullptr;
    if (!AddHidden(module, table)) goto fail;
    for (const auto& e : table.entries())
        if (!AddFunction(module, *e)) goto fail;
    for (const Constant& k : table.constants()) {
        PyObject* value = PyLong_FromLongLong(k.value);
        if (!value || PyModule_AddObject(module, k.name.c_str(), value) < 0) {
            Py_XDECREF(value);
            goto fail;
        }
    }
    // PyModule_AddObject steals a reference to the static type, so one is added first.
    Py_INCREF(&HandleType);
    if (PyModule_AddObject(module, "Handle", reinterpret_cast<PyObject*>(&HandleType)) < 0) {
        Py_DECREF(&HandleType);
        goto fail;
    }
    return module;
// Dropping the partly built module releases everything already added to it.
fail:
    Py_DECREF(module);
    return nullptr;
}

PyObject* CreateModule() { return CreateModuleFrom("_Kavorin", TheTable()); }

}  // namespace kav::bind
