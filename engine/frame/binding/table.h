// Script binding toolkit, the registration table.
//
// Each engine subsystem contributes its bindings in engine/<subsystem>/bind_<subsystem>.cpp:
//
//   #include "frame/binding/table.h"
//   KAV_BIND_TABLE(audio) {
//       table.def("GetBSound", [] { return kav::GetBSound(); });
//       table.cls<BSound>("BSound")
//           .ctor(&kav::bind::New<BSound>)
//           .method("Init", [](BSound* s) { return s->Init(); }, &BSound::InitWindow);
//       table.constant("SPEAKER_MONO", 1);
//   }
//
// The build collects every such table into the module; the module lists the table (hidden
// function _kavorin_table) and the build generates the proxy module from that listing.
#pragma once
#include "frame/binding/invoke.h"

#include <memory>
#include <string>
#include <vector>

namespace kav::bind {

enum class EntryKind { Function, Constructor, Destructor, Method, MemberSet, MemberGet, Register };

struct Entry {
    std::string name;         // the flat name
    EntryKind kind = EntryKind::Function;
    std::string className;    // class entries: the class; functions: empty
    std::string attr;         // method or member name (the function's own name for functions)
    std::vector<Candidate> candidates;
    std::string format;       // "O...:name" of a single candidate, for the count error
    TypeRecord* record = nullptr;
    std::string refusalSource;  // pickling refusal: source and line of the pending error
    unsigned refusalLine = 0;
    bool checkPending = true;   // false: the entry itself reads or sets the pending error
    PyMethodDef def{};
};

struct ClassInfo {
    std::string name;
    TypeRecord* record = nullptr;
    std::string role;  // "" (plain class), "vector" or "iterator": extra proxy protocol
    std::vector<std::string> members;
};

struct Constant {
    std::string name;
    long long value;
};

template <class T>
class ClassBuilder;

class Table {
public:
    // A module function; several callables make an overload set, tried in order.
    template <class... F>
    Entry& def(const std::string& name, F... fns) {
        return add(name, EntryKind::Function, "", name, {MakeCandidate<false>(fns)...});
    }
    // A wrapped class: registers its type record, destructor and registration entries.
    template <class T>
    ClassBuilder<T> cls(const std::string& name, const std::string& role = "");
    void constant(const std::string& name, long long value) { constants_.push_back({name, value}); }

    Entry& add(const std::string& name, EntryKind kind, const std::string& cls, const std::string& attr,
               std::vector<Candidate> candidates);
    ClassInfo& addClass(const std::string& name, TypeRecord* record, const std::string& role);

    const std::vector<std::unique_ptr<Entry>>& entries() const { return entries_; }
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }
    const std::vector<Constant>& constants() const { return constants_; }
    const ClassInfo* classOf(const TypeRecord* record) const;

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::vector<Constant> constants_;
};

// Entries with a fixed behaviour, implemented by the runtime.
Candidate DestructorCandidate();
Candidate RegisterCandidate();
Candidate RefusePicklingCandidate();

template <class T, class M>
struct MemberAccess {
    // Numbers are set by value, everything else by const reference.
    using SetArg = std::conditional_t<std::is_arithmetic_v<M>, M, const M&>;
    static M T::*field(const void* stored) {
        M T::*f;
        std::memcpy(static_cast<void*>(&f), stored, sizeof f);
        return f;
    }
    static T* self(const Entry& e, PyObject* o) {
        T* p = nullptr;
        if (!ConvertArgument<T*>(o, p, e.name.c_str(), 1)) return nullptr;
        if (!p) RaiseArgumentError(Code::NullReference, e.name.c_str(), 1, TypeName<T*>::get(), "");
        return p;
    }
    static PyObject* get(const Entry& e, const void* stored, PyObject* const* argv) {
        T* p = self(e, argv[0]);
        if (!p) return nullptr;
        return FinishCall(e, Result<M>::from(p->*field(stored)));
    }
    static PyObject* set(const Entry& e, const void* stored, PyObject* const* argv) {
        T* p = self(e, argv[0]);
        if (!p) return nullptr;
        typename Arg<SetArg>::Storage s{};
        if (!ConvertArgument<SetArg>(argv[1], s, e.name.c_str(), 2)) return nullptr;
        p->*field(stored) = Arg<SetArg>::pass(s);
        Py_INCREF(Py_None);
        return FinishCall(e, Py_None);
    }
    static bool check(PyObject* const*) { return true; }
    static Candidate candidate(M T::*f, bool setter) {
        Candidate c;
        c.argc = setter ? 2 : 1;
        c.check = &check;
        c.call = setter ? &set : &get;
        c.signature = setter ? "(" + TypeName<T*>::get() + ", " + TypeName<SetArg>::get() + ")"
                             : "(" + TypeName<T*>::get() + ")";
        static_assert(sizeof f <= sizeof c.fn);
        std::memcpy(c.fn, static_cast<const void*>(&f), sizeof f);
        return c;
    }
};

template <class T>
class ClassBuilder {
public:
    ClassBuilder(Table& table, ClassInfo& info) : table_(table), info_(info) {}

    // Base classes: arguments of a base type accept this class too.
    template <class... B>
    ClassBuilder& bases() {
        (record().bases.push_back({&Record<B>(), [](void* p) -> void* {
             return static_cast<B*>(static_cast<T*>(p));
         }}), ...);
        return *this;
    }
    // Constructors: factories returning a new T*; several make an overload set.
    template <class... F>
    ClassBuilder& ctor(F... fns) {
        table_.add("new_" + info_.name, EntryKind::Constructor, info_.name, info_.name,
                   {MakeCandidate<false>(fns)...});
        return *this;
    }
    // A method: member functions, or functions whose first parameter is the object.
    template <class... F>
    ClassBuilder& method(const std::string& name, F... fns) {
        table_.add(info_.name + "_" + name, EntryKind::Method, info_.name, name,
                   {MakeCandidate<true>(fns)...});
        return *this;
    }
    // A data member read and written through Class_member_get / Class_member_set.
    template <class M>
    ClassBuilder& member(const std::string& name, M T::*field) {
        table_.add(info_.name + "_" + name + "_set", EntryKind::MemberSet, info_.name, name,
                   {MemberAccess<T, M>::candidate(field, true)});
        table_.add(info_.name + "_" + name + "_get", EntryKind::MemberGet, info_.name, name,
                   {MemberAccess<T, M>::candidate(field, false)});
        info_.members.push_back(name);
        return *this;
    }
    // __getstate__ that refuses to save the object: the pending error names `source` and `line`.
    ClassBuilder& refusePickling(const char* source, unsigned line) {
        Entry& e = table_.add(info_.name + "___getstate__", EntryKind::Method, info_.name,
                              "__getstate__", {RefusePicklingCandidate()});
        e.refusalSource = source;
        e.refusalLine = line;
        return *this;
    }
    // How delete_ (and the last owning proxy) disposes of the object; `delete` by default.
    ClassBuilder& destroyWith(void (*destroy)(void*)) {
        record().destroy = destroy;
        return *this;
    }
    TypeRecord& record() { return *info_.record; }

private:
    Table& table_;
    ClassInfo& info_;
};

template <class T>
ClassBuilder<T> Table::cls(const std::string& name, const std::string& role) {
    TypeRecord& r = Record<T>();
    if (!r.registered) {
        r.name = name;
        r.registered = true;
        if constexpr (std::is_destructible_v<T>) r.destroy = [](void* p) { delete static_cast<T*>(p); };
    }
    ClassInfo& info = addClass(name, &r, role);
    add("delete_" + name, EntryKind::Destructor, name, name, {DestructorCandidate()}).record = &r;
    add(name + "_swigregister", EntryKind::Register, name, name, {RegisterCandidate()}).record = &r;
    return ClassBuilder<T>(*this, info);
}

// Builds every subsystem's table (the generated collector calls each KAV_BIND_TABLE).
void BuildTables(Table& table);
// The module object for `_Kavorin` (the extension's init function and the launcher's
// built-in module both use it).
PyObject* CreateModule();
// A module named `name` with the flat functions and constants of `table` (kept alive by the
// caller for the life of the process).
PyObject* CreateModuleFrom(const char* name, Table& table);

}  // namespace kav::bind

#define KAV_BIND_TABLE(subsystem) void KavBindTable_##subsystem(::kav::bind::Table& table)
