// Script binding toolkit, calls: turns a C++ function, member function or captureless lambda
// into an overload candidate of a flat function (argument check, conversion, call, pending
// error, result and outputs).
#pragma once
#include "frame/binding/convert.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace kav::bind {

struct Entry;

struct Candidate {
    using CheckFn = bool (*)(PyObject* const* argv);
    using CallFn = PyObject* (*)(const Entry& e, const void* fn, PyObject* const* argv);
    int argc = 0;                // script arguments taken
    CheckFn check = nullptr;
    CallFn call = nullptr;
    std::string signature;       // "(bool, char const *)": for listings and the proxy generator
    alignas(std::max_align_t) unsigned char fn[2 * sizeof(void*)] = {};
};

// Takes the engine's pending script error after a call of `e`: when set, drops `result` and
// raises RuntimeError with its text. Returns `result` otherwise (which may be null with an
// error). Entries that manage the pending error themselves skip the check.
PyObject* FinishCall(const Entry& e, PyObject* result);
// True for entries that create objects: their class-pointer result is a new owned bare handle.
bool IsConstructor(const Entry& e);
const char* EntryName(const Entry& e);

// Signature of a callable as (result, parameters), the object first for member functions.
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Fn = R (*)(A...);
    template <template <class, class...> class X>
    using Apply = X<R, A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {
    using Fn = R (*)(A...) noexcept;
};
#define KAV_BIND_MEMBER_SIGNATURE(QUAL)                             \
    template <class R, class C, class... A>                         \
    struct Signature<R (C::*)(A...) QUAL> {                         \
        using Result = R;                                           \
        using Fn = R (C::*)(A...) QUAL;                             \
        template <template <class, class...> class X>               \
        using Apply = X<R, C*, A...>;                               \
    }
KAV_BIND_MEMBER_SIGNATURE();
KAV_BIND_MEMBER_SIGNATURE(const);
KAV_BIND_MEMBER_SIGNATURE(noexcept);
KAV_BIND_MEMBER_SIGNATURE(const noexcept);
#undef KAV_BIND_MEMBER_SIGNATURE

// Captureless lambdas are taken as their function pointer.
template <class F>
auto AsCallable(F f) {
    if constexpr (std::is_class_v<F>) return +f;
    else return f;
}

template <class R, class... Ps>
struct Caller {
    static constexpr int N = sizeof...(Ps);
    static constexpr std::array<bool, N> kOutput{Arg<Ps>::output...};
    static constexpr std::array<int, N> pyIndexes() {
        std::array<int, N> a{};
        int k = 0;
        for (int i = 0; i < N; ++i) a[i] = kOutput[i] ? -1 : k++;
        return a;
    }
    static constexpr std::array<int, N> kPyIndex = pyIndexes();
    static constexpr int argc() {
        int k = 0;
        for (bool o : kOutput) k += o ? 0 : 1;
        return k;
    }
    static constexpr int kOutputs = N - argc();

    template <size_t... I>
    static bool checkAll([[maybe_unused]] PyObject* const* argv, std::index_sequence<I...>) {
        return ((Arg<Ps>::output || Arg<Ps>::check(argv[kPyIndex[I]])) && ...);
    }
    static bool check(PyObject* const* argv) { return checkAll(argv, std::index_sequence_for<Ps...>{}); }

    static std::string signature() {
        std::string s = "(";
        bool first = true;
        ((s += (first ? "" : ", ") + TypeName<Ps>::get(), first = false), ...);
        return s + ")";
    }

    using Storages = std::tuple<typename Arg<Ps>::Storage...>;

    template <size_t I>
    static bool convertOne(const Entry& e, PyObject* const* argv, Storages& st, bool selfFirst) {
        using P = std::tuple_element_t<I, std::tuple<Ps...>>;
        if constexpr (Arg<P>::output) {
            return true;
        } else {
            if (!ConvertArgument<P>(argv[kPyIndex[I]], std::get<I>(st), EntryName(e), int(I) + 1))
                return false;
            if constexpr (I == 0 && std::is_pointer_v<typename Arg<P>::Storage>) {
                // The object of a method must exist.
                if (selfFirst && !std::get<0>(st)) {
                    RaiseArgumentError(Code::NullReference, EntryName(e), 1, TypeName<P>::get(), "");
                    return false;
                }
            }
            return true;
        }
    }
    template <size_t... I>
    static bool convertAll(const Entry& e, [[maybe_unused]] PyObject* const* argv, Storages& st,
                           [[maybe_unused]] bool selfFirst,
                           std::index_sequence<I...>) {
        return (convertOne<I>(e, argv, st, selfFirst) && ...);
    }

    template <size_t... I>
    static PyObject* outputs(Storages& st, PyObject* result, std::index_sequence<I...>) {
        PyObject* t = PyTuple_New(kOutputs + (result ? 1 : 0));
        if (!t) { Py_XDECREF(result); return nullptr; }
        Py_ssize_t k = 0;
        if (result) PyTuple_SET_ITEM(t, k++, result);
        bool ok = true;
        auto add = [&](auto& value) {
            if (!ok) return;
            PyObject* v = Result<std::remove_reference_t<decltype(value)>>::from(value);
            if (!v) { ok = false; return; }
            PyTuple_SET_ITEM(t, k++, v);
        };
        ((kOutput[I] ? add(std::get<I>(st)) : void()), ...);
        if (!ok) { Py_DECREF(t); return nullptr; }
        if (kOutputs == 1 && !result) {  // one output alone is returned as itself
            PyObject* only = PyTuple_GET_ITEM(t, 0);
            Py_INCREF(only);
            Py_DECREF(t);
            return only;
        }
        return t;
    }

    template <class Fn, size_t... I>
    static PyObject* invoke(const Entry& e, Fn fn, Storages& st, std::index_sequence<I...> seq) {
        PyObject* result = nullptr;
        if constexpr (std::is_void_v<R>) {
            std::invoke(fn, Arg<Ps>::pass(std::get<I>(st))...);
        } else {
            decltype(auto) r = std::invoke(fn, Arg<Ps>::pass(std::get<I>(st))...);
            using Bare = std::remove_cv_t<std::remove_pointer_t<R>>;
            if constexpr (std::is_pointer_v<R> && kIsClass<Bare>) {
                if (IsConstructor(e)) result = r ? NewHandle(const_cast<Bare*>(r), &Record<Bare>(), true)
                                                 : (Py_INCREF(Py_None), Py_None);
                else result = Result<R>::from(std::forward<decltype(r)>(r));
            } else {
                result = Result<R>::from(std::forward<decltype(r)>(r));
            }
            if (!result) return FinishCall(e, nullptr);
        }
        if constexpr (kOutputs > 0) {
            result = outputs(st, result, seq);
        } else if (!result) {
            Py_INCREF(Py_None);
            result = Py_None;
        }
        return FinishCall(e, result);
    }

    template <class Fn, bool SelfFirst>
    static PyObject* call(const Entry& e, const void* stored, PyObject* const* argv) {
        Fn fn;
        std::memcpy(static_cast<void*>(&fn), stored, sizeof fn);
        Storages st{};
        auto seq = std::index_sequence_for<Ps...>{};
        try {
            if (!convertAll(e, argv, st, SelfFirst, seq)) return nullptr;
            return invoke(e, fn, st, seq);
        } catch (const std::bad_alloc&) {
            DiscardPending(e);
            return PyErr_NoMemory();
        } catch (const std::length_error&) {
            DiscardPending(e);
            return PyErr_NoMemory();
        } catch (const std::exception& ex) {
            DiscardPending(e);
            PyErr_SetString(PyExc_RuntimeError, ex.what());
            return nullptr;
        }
    }
    // An engine exception already becomes the script exception; a pending text it left would
    // otherwise surface at an unrelated later call.
    static void DiscardPending(const Entry& e) {
        Py_INCREF(Py_None);
        Py_XDECREF(FinishCall(e, Py_None));
        PyErr_Clear();
    }
};

// One candidate for the callable `f`.
template <bool SelfFirst, class F>
Candidate MakeCandidate(F f) {
    auto callable = AsCallable(f);
    using Fn = decltype(callable);
    using S = Signature<Fn>;
    using C = typename S::template Apply<Caller>;
    static_assert(sizeof(Fn) <= sizeof(Candidate::fn), "callable too large for a candidate");
    static_assert(C::argc() <= 16, "the count check of a flat function takes at most 16 arguments");
    Candidate c;
    c.argc = C::argc();
    c.check = &C::check;
    c.call = &C::template call<Fn, SelfFirst>;
    c.signature = C::signature();
    std::memcpy(c.fn, static_cast<const void*>(&callable), sizeof(Fn));
    return c;
}

// Constructor factory: `&New<T, A...>` creates a T from the arguments.
template <class T, class... A>
T* New(A... a) {
    return new T(std::forward<A>(a)...);
}

}  // namespace kav::bind
