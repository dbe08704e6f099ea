// Script binding toolkit, core: error codes, type records, native handles and type names.
// Every wrapped C++ class has one TypeRecord (Record<T>()), filled in when a binding table
// registers the class; a handle carries the native pointer, its record and the own flag.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace kav::bind {

// Outcome of one argument conversion; each failure maps to one exception class.
enum class Code {
    Ok,
    Type,          // TypeError
    Overflow,      // OverflowError
    NullReference, // ValueError, message prefixed with "invalid null reference "
    Index,         // IndexError
    Memory,        // MemoryError
    Attribute,     // AttributeError
    IO,            // IOError
    DivisionByZero,// ZeroDivisionError
    Syntax,        // SyntaxError
    System,        // SystemError
    Runtime,       // RuntimeError (anything else)
};

PyObject* ExceptionFor(Code code);

// Raises the conversion error of argument `position` (1-based, native numbering) of the flat
// function `flatName`. A non-empty `custom` text replaces the standard "in method ..." text.
void RaiseArgumentError(Code code, const char* flatName, int position, const std::string& typeName,
                        const std::string& custom);

// ---------------------------------------------------------------------------------------------
// Type records.

struct TypeRecord;
using UpcastFn = void* (*)(void*);

struct BaseLink {
    const TypeRecord* base;
    UpcastFn upcast;
};

struct TypeRecord {
    std::string name;                 // the class name as the scripts and messages spell it
    void (*destroy)(void*) = nullptr; // what delete_ does with an owned object
    std::vector<BaseLink> bases;
    PyObject* proxy = nullptr;        // proxy class attached by the _swigregister entry
    bool registered = false;
};

template <class T>
TypeRecord& Record() {
    static TypeRecord record;
    if (!record.registered && record.name.empty()) record.name = typeid(T).name();
    return record;
}

// Finds `target` among the record and its bases and converts the pointer on the way.
bool Upcast(const TypeRecord* from, void* ptr, const TypeRecord* target, void** out);

// ---------------------------------------------------------------------------------------------
// Native handles: the object a proxy keeps in its attribute `this`.

struct HandleObject {
    PyObject_HEAD
    void* ptr;
    const TypeRecord* type;
    bool own;
    // For objects the engine shares: the script's reference, dropped (when owned) in place of
    // destroying the object.
    std::shared_ptr<void>* keeper;
};

extern PyTypeObject HandleType;
bool ReadyHandleType();

inline bool IsHandle(PyObject* o) { return Py_TYPE(o) == &HandleType; }

// A new bare handle (what constructors return; the proxy's __init__ stores it).
PyObject* NewHandle(void* ptr, const TypeRecord* type, bool own);
// A proxy of the record's registered class holding a new handle, or the bare handle when
// no proxy class is registered. A null pointer becomes None.
PyObject* NewObject(void* ptr, const TypeRecord* type, bool own);
// Like NewObject for an object kept alive by shared pointers: the handle holds `keeper`.
PyObject* NewSharedObject(void* ptr, const TypeRecord* type, std::shared_ptr<void> keeper);
// Releases what an owning handle holds: its shared reference, or else the object itself.
void ReleaseHandle(HandleObject* h);
// The handle of a handle or proxy; nullptr (no exception set) when `o` is neither.
HandleObject* HandleOf(PyObject* o);

// ---------------------------------------------------------------------------------------------
// Type names as the error messages spell the declared native types.

template <class T>
struct TypeName {
    static std::string get() { return Record<T>().name; }
};
#define KAV_BIND_TYPE_NAME(T, text)                          \
    template <>                                              \
    struct TypeName<T> {                                     \
        static std::string get() { return text; }            \
    }
KAV_BIND_TYPE_NAME(void, "void");
KAV_BIND_TYPE_NAME(bool, "bool");
KAV_BIND_TYPE_NAME(char, "char");
KAV_BIND_TYPE_NAME(signed char, "signed char");
KAV_BIND_TYPE_NAME(unsigned char, "unsigned char");
KAV_BIND_TYPE_NAME(short, "short");
KAV_BIND_TYPE_NAME(unsigned short, "unsigned short");
KAV_BIND_TYPE_NAME(int, "int");
KAV_BIND_TYPE_NAME(unsigned int, "unsigned int");
KAV_BIND_TYPE_NAME(long, "long");
KAV_BIND_TYPE_NAME(unsigned long, "unsigned long");
KAV_BIND_TYPE_NAME(long long, "long long");
KAV_BIND_TYPE_NAME(unsigned long long, "unsigned long long");
KAV_BIND_TYPE_NAME(float, "float");
KAV_BIND_TYPE_NAME(double, "double");
KAV_BIND_TYPE_NAME(std::string, "std::string");
KAV_BIND_TYPE_NAME(PyObject, "PyObject");

template <class T>
struct TypeName<const T> {
    static std::string get() { return TypeName<T>::get() + " const"; }
};
template <class T>
struct TypeName<T*> {
    static std::string get() { return TypeName<T>::get() + " *"; }
};
template <class T>
struct TypeName<T&> {
    static std::string get() { return TypeName<T>::get() + " &"; }
};

}  // namespace kav::bind
