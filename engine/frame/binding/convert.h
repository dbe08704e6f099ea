// Script binding toolkit, conversions between script values and declared native types.
//
// Arg<P> converts one argument of declared type P:
//   Storage                 what the converted value lives in for the duration of the call
//   check(o)                would `o` convert? (overload resolution; converts nothing)
//   convert(o, s, custom)   Code::Ok or the failure; `custom` replaces the standard message
//   pass(s)                 the value handed to the native function
//   output                  true for output arguments (not taken from the script; returned)
// Result<R>::from(value) turns a native result (or an output) into a new script object.
#pragma once
#include "frame/binding/core.h"

#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kav::bind {

// Byte strings: data plus length, every byte kept (script `bytes`).
struct Bytes {
    std::string data;
};
KAV_BIND_TYPE_NAME(Bytes, "char const *");

// A pointer result the engine hands over: the script owns it.
template <class T>
struct Owned {
    T* ptr;
};
template <class T>
Owned<T> Own(T* p) { return Owned<T>{p}; }

// The object argument of a method together with the script object it came from (for
// operations that answer the object itself, like the iterator's incr).
template <class T>
struct SelfRef {
    T* ptr;
    PyObject* obj;
};

// 2- and 3-element points and colours converted from and to tuples of numbers. A type opts in
// with KAV_BIND_TUPLE(Type, field, field[, field]) and is then spelled as its own name.
template <class T>
struct TupleLayout {
    static constexpr bool defined = false;
};
#define KAV_BIND_TUPLE(T, ...)                                                    \
    template <>                                                                   \
    struct kav::bind::TupleLayout<T> {                                            \
        static constexpr bool defined = true;                                     \
        static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); }   \
        static constexpr int size = std::tuple_size_v<decltype(std::make_tuple(__VA_ARGS__))>; \
    }
#define KAV_BIND_TUPLE2(T, a, b) KAV_BIND_TUPLE(T, &T::a, &T::b)
#define KAV_BIND_TUPLE3(T, a, b, c) KAV_BIND_TUPLE(T, &T::a, &T::b, &T::c)

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

// Marker types with conversions of their own.
template <class T>
struct IsMarker : std::false_type {};
template <class T>
struct IsMarker<SelfRef<T>> : std::true_type {};
template <class T>
struct IsMarker<Owned<T>> : std::true_type {};
template <class T, class D>
struct IsMarker<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsMarker<std::shared_ptr<T>> : std::true_type {};

template <class T>
constexpr bool kIsClass = std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                          !std::is_same_v<T, Bytes> && !TupleLayout<T>::defined &&
                          !IsMarker<T>::value;
template <class T>
constexpr bool kIsNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
// Types that a non-const reference (or pointer, for numbers) returns as an output.
template <class T>
constexpr bool kIsOutputValue = std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                                TupleLayout<T>::defined;

template <class P, class = void>
struct Arg;
template <class R, class = void>
struct Result;

// --- bool: True, False or any integer (non-zero is true) -------------------------------------
template <>
struct Arg<bool> {
    using Storage = bool;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyBool_Check(o) || PyLong_Check(o); }
    static Code convert(PyObject* o, Storage& s, std::string&) {
        if (o == Py_True) { s = true; return Code::Ok; }
        if (o == Py_False) { s = false; return Code::Ok; }
        if (!PyLong_Check(o)) return Code::Type;
        int truth = PyObject_IsTrue(o);
        if (truth < 0) { PyErr_Clear(); return Code::Type; }
        s = truth != 0;
        return Code::Ok;
    }
    static bool pass(Storage& s) { return s; }
};

// --- integers within the type's range ---------------------------------------------------------
template <class T>
Code ReadInteger(PyObject* o, T& out) {
    if (!PyLong_Check(o)) return Code::Type;
    if constexpr (std::is_signed_v<T>) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow || (v == -1 && PyErr_Occurred())) { PyErr_Clear(); return Code::Overflow; }
        if (v < (long long)std::numeric_limits<T>::min() ||
            v > (long long)std::numeric_limits<T>::max())
            return Code::Overflow;
        out = static_cast<T>(v);
    } else {
        if (_PyLong_Sign(o) < 0) return Code::Overflow;
        unsigned long long v = PyLong_AsUnsignedLongLong(o);
        if (v == (unsigned long long)-1 && PyErr_Occurred()) { PyErr_Clear(); return Code::Overflow; }
        if (v > (unsigned long long)std::numeric_limits<T>::max()) return Code::Overflow;
        out = static_cast<T>(v);
    }
    return Code::Ok;
}

template <class T>
Code ReadFloat(PyObject* o, T& out) {
    double v;
    if (PyFloat_Check(o)) {
        v = PyFloat_AS_DOUBLE(o);
    } else if (PyLong_Check(o)) {
        v = PyLong_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) { PyErr_Clear(); return Code::Overflow; }
    } else {
        return Code::Type;
    }
    if constexpr (std::is_same_v<T, float>) {
        if (v < -FLT_MAX || v > FLT_MAX) return Code::Overflow;
    }
    out = static_cast<T>(v);
    return Code::Ok;
}

template <class T>
struct Arg<T, std::enable_if_t<kIsNumber<T>>> {
    using Storage = T;
    static constexpr bool output = false;
    static Code convert(PyObject* o, Storage& s, std::string&) {
        if constexpr (std::is_floating_point_v<T>) return ReadFloat(o, s);
        else return ReadInteger(o, s);
    }
    static bool check(PyObject* o) {
        T t;
        std::string unused;
        return convert(o, t, unused) == Code::Ok;
    }
    static T pass(Storage& s) { return s; }
};

// Numbers and bools passed by const reference convert like values.
template <class T>
struct Arg<const T&, std::enable_if_t<std::is_arithmetic_v<T>>> : Arg<T> {};
template <class T>
struct Arg<const T, std::enable_if_t<std::is_arithmetic_v<T>>> : Arg<T> {};

// --- strings (UTF-8) --------------------------------------------------------------------------
// Text the engine returned with bytes that are not UTF-8 comes back as the same bytes (the
// results decode with surrogateescape, the arguments encode with it).
inline Code ReadString(PyObject* o, std::string& s) {
    if (!PyUnicode_Check(o)) return Code::Type;
    Py_ssize_t n = 0;
    if (const char* p = PyUnicode_AsUTF8AndSize(o, &n)) {
        s.assign(p, static_cast<size_t>(n));
        return Code::Ok;
    }
    PyErr_Clear();
    PyObject* bytes = PyUnicode_AsEncodedString(o, "utf-8", "surrogateescape");
    if (!bytes) {
        PyErr_Clear();
        return Code::Type;
    }
    s.assign(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return Code::Ok;
}

template <>
struct Arg<const char*> {
    struct Storage {
        const char* text = nullptr;  // the str's own UTF-8 form, alive for the call
        std::string escaped;         // or the bytes of a str that carries escaped bytes
    };
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyUnicode_Check(o); }
    static Code convert(PyObject* o, Storage& s, std::string&) {
        if (!PyUnicode_Check(o)) return Code::Type;
        s.text = PyUnicode_AsUTF8AndSize(o, nullptr);
        if (s.text) return Code::Ok;
        PyErr_Clear();
        Code c = ReadString(o, s.escaped);
        s.text = s.escaped.c_str();
        return c;
    }
    static const char* pass(Storage& s) { return s.text; }
};

template <>
struct Arg<std::string> {
    using Storage = std::string;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyUnicode_Check(o); }
    static Code convert(PyObject* o, Storage& s, std::string&) { return ReadString(o, s); }
    static std::string pass(Storage& s) { return std::move(s); }
};

// By reference the engine could be handed a null object: None is refused as such.
template <>
struct Arg<const std::string&> {
    using Storage = std::string;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyUnicode_Check(o) || o == Py_None; }
    static Code convert(PyObject* o, Storage& s, std::string&) {
        if (o == Py_None) return Code::NullReference;
        return ReadString(o, s);
    }
    static const std::string& pass(Storage& s) { return s; }
};

// --- bytes ------------------------------------------------------------------------------------
template <>
struct Arg<Bytes> {
    using Storage = Bytes;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return PyBytes_Check(o) || PyByteArray_Check(o); }
    static Code convert(PyObject* o, Storage& s, std::string&) {
        if (PyBytes_Check(o)) s.data.assign(PyBytes_AS_STRING(o), PyBytes_GET_SIZE(o));
        else if (PyByteArray_Check(o)) s.data.assign(PyByteArray_AS_STRING(o), PyByteArray_GET_SIZE(o));
        else return Code::Type;
        return Code::Ok;
    }
    static Bytes pass(Storage& s) { return std::move(s); }
};
template <>
struct Arg<const Bytes&> : Arg<Bytes> {
    static const Bytes& pass(Storage& s) { return s; }
};

// --- the script object itself -----------------------------------------------------------------
template <>
struct Arg<PyObject*> {
    using Storage = PyObject*;
    static constexpr bool output = false;
    static bool check(PyObject*) { return true; }
    static Code convert(PyObject* o, Storage& s, std::string&) { s = o; return Code::Ok; }
    static PyObject* pass(Storage& s) { return s; }
};

// --- wrapped classes --------------------------------------------------------------------------
// A handle or proxy of the class or a class derived from it; `nullOk` lets None through.
template <class T>
Code ReadObject(PyObject* o, T*& out, bool nullOk) {
    if (o == Py_None) {
        out = nullptr;
        return nullOk ? Code::Ok : Code::NullReference;
    }
    HandleObject* h = HandleOf(o);
    if (!h) return Code::Type;
    void* p = nullptr;
    if (!Upcast(h->type, h->ptr, &Record<T>(), &p)) return Code::Type;
    out = static_cast<T*>(p);
    if (!out && !nullOk) return Code::NullReference;
    return Code::Ok;
}

template <class T>
struct Arg<T*, std::enable_if_t<kIsClass<std::remove_const_t<T>>>> {
    using C = std::remove_const_t<T>;
    using Storage = C*;
    static constexpr bool output = false;
    static bool check(PyObject* o) {
        C* p;
        return ReadObject(o, p, true) == Code::Ok;
    }
    static Code convert(PyObject* o, Storage& s, std::string&) { return ReadObject(o, s, true); }
    static T* pass(Storage& s) { return s; }
};

// A shared object passed on to the engine: only objects the script holds through a shared
// reference qualify (the new pointer shares that reference); None is the empty pointer.
template <class T>
Code ReadShared(PyObject* o, std::shared_ptr<T>& out) {
    if (o == Py_None) {
        out.reset();
        return Code::Ok;
    }
    HandleObject* h = HandleOf(o);
    void* p = nullptr;
    if (!h || !Upcast(h->type, h->ptr, &Record<T>(), &p)) return Code::Type;
    if (!p || !h->keeper) return Code::Type;
    out = std::shared_ptr<T>(*h->keeper, static_cast<T*>(p));
    return Code::Ok;
}
template <class T>
struct Arg<std::shared_ptr<T>> {
    using Storage = std::shared_ptr<T>;
    static constexpr bool output = false;
    static bool check(PyObject* o) {
        Storage s;
        return ReadShared(o, s) == Code::Ok;
    }
    static Code convert(PyObject* o, Storage& s, std::string&) { return ReadShared(o, s); }
    static std::shared_ptr<T> pass(Storage& s) { return s; }
};
template <class T>
struct Arg<const std::shared_ptr<T>&> : Arg<std::shared_ptr<T>> {
    static const std::shared_ptr<T>& pass(std::shared_ptr<T>& s) { return s; }
};
template <class T>
struct TypeName<std::shared_ptr<T>> {
    static std::string get() { return "std::shared_ptr< " + TypeName<T>::get() + " >"; }
};

template <class T>
struct Arg<SelfRef<T>> {
    using Storage = SelfRef<T>;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return Arg<T*>::check(o); }
    static Code convert(PyObject* o, Storage& s, std::string&) {
        s.obj = o;
        return ReadObject(o, s.ptr, true);
    }
    static SelfRef<T> pass(Storage& s) { return s; }
};
template <class T>
struct TypeName<SelfRef<T>> {
    static std::string get() { return TypeName<T*>::get(); }
};

template <class T>
struct ClassRefArg {
    using Storage = T*;
    static constexpr bool output = false;
    static bool check(PyObject* o) {
        T* p;
        Code c = ReadObject(o, p, false);
        return c == Code::Ok || c == Code::NullReference;
    }
    static Code convert(PyObject* o, Storage& s, std::string&) { return ReadObject(o, s, false); }
};
template <class T>
struct Arg<T&, std::enable_if_t<kIsClass<std::remove_const_t<T>> && !IsVector<std::remove_const_t<T>>::value>>
    : ClassRefArg<std::remove_const_t<T>> {
    static T& pass(std::remove_const_t<T>*& s) { return *s; }
};
template <class T>
struct Arg<T, std::enable_if_t<kIsClass<T> && !IsVector<T>::value && !std::is_same_v<T, Bytes>>>
    : ClassRefArg<T> {
    static T pass(T*& s) { return *s; }
};
// Non-const vector references are the wrapped vector itself.
template <class E, class A>
struct Arg<std::vector<E, A>&> : ClassRefArg<std::vector<E, A>> {
    static std::vector<E, A>& pass(std::vector<E, A>*& s) { return *s; }
};

// --- vectors from a vector proxy or any sequence whose elements convert ------------------------
template <class V>
struct VectorArg {
    using E = typename V::value_type;
    struct Storage {
        const V* ref = nullptr;  // a wrapped vector, used in place
        V copy;                  // a converted sequence
    };
    static constexpr bool output = false;
    static bool check(PyObject* o) {
        if (HandleObject* h = HandleOf(o)) {
            void* p;
            return Upcast(h->type, h->ptr, &Record<V>(), &p) && p;
        }
        return PySequence_Check(o);
    }
    static Code convert(PyObject* o, Storage& s, std::string& custom) {
        if (HandleObject* h = HandleOf(o)) {
            void* p = nullptr;
            if (Upcast(h->type, h->ptr, &Record<V>(), &p) && p) {
                s.ref = static_cast<const V*>(p);
                return Code::Ok;
            }
        }
        if (!PySequence_Check(o)) {
            custom = "a sequence is expected";
            return Code::Type;
        }
        Py_ssize_t n = PySequence_Size(o);
        if (n < 0) { PyErr_Clear(); custom = "a sequence is expected"; return Code::Type; }
        s.copy.reserve(static_cast<size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PySequence_GetItem(o, i);
            if (!item) { PyErr_Clear(); custom = "a sequence is expected"; return Code::Type; }
            typename Arg<const E&>::Storage es{};
            std::string unused;
            Code c = Arg<const E&>::convert(item, es, unused);
            Py_DECREF(item);
            if (c != Code::Ok) {
                custom = TypeName<E>::get() + " in sequence element " + std::to_string(i);
                return c == Code::NullReference ? Code::Type : c;
            }
            s.copy.push_back(Arg<const E&>::pass(es));
        }
        s.ref = &s.copy;
        return Code::Ok;
    }
};
template <class E, class A>
struct Arg<const std::vector<E, A>&> : VectorArg<std::vector<E, A>> {
    using Base = VectorArg<std::vector<E, A>>;
    static const std::vector<E, A>& pass(typename Base::Storage& s) { return *s.ref; }
};
template <class E, class A>
struct Arg<std::vector<E, A>> : VectorArg<std::vector<E, A>> {
    using Base = VectorArg<std::vector<E, A>>;
    static std::vector<E, A> pass(typename Base::Storage& s) {
        return s.ref == &s.copy ? std::move(s.copy) : *s.ref;
    }
};

// --- points and colours -----------------------------------------------------------------------
template <class T>
struct TupleArg {
    using L = TupleLayout<T>;
    using Storage = T;
    static constexpr bool output = false;
    static std::string sizeMessage() {
        return "tuple must have " + std::to_string(L::size) + " elements of double type";
    }
    static bool check(PyObject* o) {
        if (!PyTuple_Check(o) || PyTuple_GET_SIZE(o) != L::size) return false;
        for (int i = 0; i < L::size; ++i) {
            PyObject* e = PyTuple_GET_ITEM(o, i);
            if (!PyFloat_Check(e) && !PyLong_Check(e)) return false;
        }
        return true;
    }
    template <class F>
    static bool store(T& t, F field, PyObject* e) {
        using V = std::remove_reference_t<decltype(t.*field)>;
        double d;
        if (ReadFloat(e, d) != Code::Ok) return false;
        if constexpr (std::is_integral_v<V>) {
            if (!(d >= (double)std::numeric_limits<V>::min() && d <= (double)std::numeric_limits<V>::max()))
                return false;
        }
        t.*field = static_cast<V>(d);
        return true;
    }
    static Code convert(PyObject* o, Storage& s, std::string& custom) {
        if (!PyTuple_Check(o)) { custom = "expected a tuple."; return Code::Type; }
        bool ok = PyTuple_GET_SIZE(o) == L::size;
        if (ok) {
            int i = 0;
            std::apply([&](auto... f) { ((ok = ok && store(s, f, PyTuple_GET_ITEM(o, i++))), ...); },
                       L::fields());
        }
        if (!ok) { custom = sizeMessage(); return Code::Type; }
        return Code::Ok;
    }
};
template <class T>
struct Arg<T, std::enable_if_t<TupleLayout<T>::defined>> : TupleArg<T> {
    static T pass(T& s) { return s; }
};
template <class T>
struct Arg<const T&, std::enable_if_t<TupleLayout<T>::defined>> : TupleArg<T> {
    static const T& pass(T& s) { return s; }
};

// --- output arguments: non-const references (and pointers to numbers) -------------------------
template <class T>
struct OutputArg {
    using Storage = T;
    static constexpr bool output = true;
    static bool check(PyObject*) { return true; }
    static Code convert(PyObject*, Storage&, std::string&) { return Code::Ok; }
};
template <class T>
struct Arg<T&, std::enable_if_t<!std::is_const_v<T> && kIsOutputValue<T>>> : OutputArg<T> {
    static T& pass(T& s) { return s; }
};
// Character pointers are buffers, never outputs: they need an explicit adapter.
template <class T>
constexpr bool kIsCharType = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                             std::is_same_v<T, unsigned char>;
template <class T>
struct Arg<T*, std::enable_if_t<!std::is_const_v<T> && kIsNumber<T> && !kIsCharType<T>>>
    : OutputArg<T> {
    static T* pass(T& s) { return &s; }
};

// =============================================================================================
// Results.

template <>
struct Result<bool> {
    static PyObject* from(bool v) { return PyBool_FromLong(v); }
};
template <class T>
struct Result<T, std::enable_if_t<kIsNumber<T>>> {
    static PyObject* from(T v) {
        if constexpr (std::is_floating_point_v<T>) return PyFloat_FromDouble(v);
        else if constexpr (std::is_signed_v<T>) return PyLong_FromLongLong(v);
        else return PyLong_FromUnsignedLongLong(v);
    }
};
inline PyObject* StringResult(const char* p, size_t n) {
    return PyUnicode_DecodeUTF8(p, static_cast<Py_ssize_t>(n), "surrogateescape");
}
template <>
struct Result<std::string> {
    static PyObject* from(const std::string& v) { return StringResult(v.data(), v.size()); }
};
template <>
struct Result<const char*> {
    static PyObject* from(const char* v) {
        if (!v) Py_RETURN_NONE;
        return StringResult(v, std::strlen(v));
    }
};
template <>
struct Result<char*> : Result<const char*> {};
template <>
struct Result<Bytes> {
    static PyObject* from(const Bytes& v) {
        return PyBytes_FromStringAndSize(v.data.data(), static_cast<Py_ssize_t>(v.data.size()));
    }
};
template <>
struct Result<PyObject*> {
    static PyObject* from(PyObject* v) { return v; }  // a new reference, or null with an error set
};
template <class T>
struct Result<T*, std::enable_if_t<kIsClass<std::remove_const_t<T>>>> {
    static PyObject* from(T* v) {
        using C = std::remove_const_t<T>;
        return NewObject(const_cast<C*>(v), &Record<C>(), false);
    }
};
template <class T>
struct Result<Owned<T>> {
    static PyObject* from(Owned<T> v) { return NewObject(v.ptr, &Record<T>(), true); }
};
template <class T>
struct Result<std::unique_ptr<T>> {
    static PyObject* from(std::unique_ptr<T> v) { return NewObject(v.release(), &Record<T>(), true); }
};
// A shared object: the script holds one reference for as long as its proxy lives.
template <class T>
struct Result<std::shared_ptr<T>> {
    static PyObject* from(std::shared_ptr<T> v) {
        using C = std::remove_const_t<T>;
        C* raw = const_cast<C*>(v.get());
        return NewSharedObject(raw, &Record<C>(), std::shared_ptr<void>(std::move(v), raw));
    }
};
// Classes (vectors included) returned by value become script-owned copies.
template <class T>
struct Result<T, std::enable_if_t<kIsClass<T> && !std::is_pointer_v<T>>> {
    static PyObject* from(T v) { return NewObject(new T(std::move(v)), &Record<T>(), true); }
};
template <class T>
struct Result<T, std::enable_if_t<TupleLayout<T>::defined>> {
    static PyObject* from(const T& v) {
        constexpr int n = TupleLayout<T>::size;
        PyObject* t = PyTuple_New(n);
        if (!t) return nullptr;
        int i = 0;
        bool ok = true;
        std::apply(
            [&](auto... f) {
                ((ok = ok && [&](auto field) {
                    using V = std::remove_cv_t<std::remove_reference_t<decltype(v.*field)>>;
                    PyObject* e = std::is_integral_v<V> ? Result<V>::from(v.*field)
                                                        : PyFloat_FromDouble((double)(v.*field));
                    if (!e) return false;
                    PyTuple_SET_ITEM(t, i++, e);
                    return true;
                }(f)), ...);
            },
            TupleLayout<T>::fields());
        if (!ok) { Py_DECREF(t); return nullptr; }
        return t;
    }
};
template <class T>
struct Result<const T&> : Result<T> {};
// A non-const reference to a wrapped object is the engine's own object: borrowed.
template <class T>
struct Result<T&, std::enable_if_t<!std::is_const_v<T> && kIsClass<T>>> {
    static PyObject* from(T& v) { return NewObject(&v, &Record<T>(), false); }
};
template <class T>
struct Result<T&, std::enable_if_t<!std::is_const_v<T> && !kIsClass<T>>> : Result<T> {};
template <class T>
struct Result<const T, std::enable_if_t<!std::is_reference_v<T>>> : Result<T> {};

// Converts one argument; raises the conversion error naming the flat function and position.
template <class P>
bool ConvertArgument(PyObject* o, typename Arg<P>::Storage& s, const char* flatName, int position) {
    std::string custom;
    Code c = Arg<P>::convert(o, s, custom);
    if (c == Code::Ok) return true;
    RaiseArgumentError(c, flatName, position, TypeName<P>::get(), custom);
    return false;
}

}  // namespace kav::bind
