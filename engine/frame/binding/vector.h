// Script binding toolkit, vector types and their iterator.
//
// BindVector<E>(table, "StringVector", "std::vector< std::string >") registers a
// std::vector<E> with the full list protocol (33 flat names); BindIterator registers the
// iterator class PySwigIterator once. Every index and iterator move is checked.
#pragma once
#include "frame/binding/table.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kav::bind {

// ---------------------------------------------------------------------------------------------
// Sizes and differences spelled as the vector's own member types in messages.

template <class V>
struct VecSize {
    // Holds the raw count; the wrapper only changes how the type is spelled in messages, where it
    // reads as the vector's own size_type.
    size_t value;
};
template <class V>
struct VecDiff {
    ptrdiff_t value;
};
template <class V>
struct TypeName<VecSize<V>> {
    // The name comes from the vector's record, which BindVector sets to its native name, so a
    // message reads for example "std::vector< std::string >::size_type".
    static std::string get() { return Record<V>().name + "::size_type"; }
};
template <class V>
struct TypeName<VecDiff<V>> {
    static std::string get() { return Record<V>().name + "::difference_type"; }
};
template <class V>
struct Arg<VecSize<V>> {
    using Storage = size_t;
    static constexpr bool output = false;
    // Checking and conversion are those of plain size_t, so both wrappers accept exactly the
    // values their underlying integer types accept.
    static bool check(PyObject* o) { return Arg<size_t>::check(o); }
    static Code convert(PyObject* o, Storage& s, std::string& c) { return Arg<size_t>::convert(o, s, c); }
    // Wraps the converted value so the bound lambda receives the marker type and unwraps it
    // through `.value`.
    static VecSize<V> pass(Storage& s) { return {s}; }
};
template <class V>
struct Arg<VecDiff<V>> {
    using Storage = ptrdiff_t;
    static constexpr bool output = false;
    static bool check(PyObject* o) { return Arg<ptrdiff_t>::check(o); }
    static Code convert(PyObject* o, Storage& s, std::string& c) { return Arg<ptrdiff_t>::convert(o, s, c); }
    static VecDiff<V> pass(Storage& s) { return {s}; }
};
template <class V>
struct IsMarker<VecSize<V>> : std::true_type {};
template <class V>
struct IsMarker<VecDiff<V>> : std::true_type {};

// ---------------------------------------------------------------------------------------------
// The iterator: a position in a wrapped vector, counted from the front or (reverse) the back.
// It keeps the vector's script object alive and finds the vector through it at every step.

class PySwigIterator {
public:
    // Takes a reference on the vector's script object, dropped in the destructor, so the object
    // outlives every iterator made from it; a null owner is tolerated by the X variants.
    PySwigIterator(PyObject* owner, ptrdiff_t pos, bool reverse) : owner_(owner), pos_(pos), reverse_(reverse) {
        Py_XINCREF(owner_);
    }
    // Delegates to the main constructor so each copy takes its own reference on the owner; clone
    // depends on this.
    PySwigIterator(const PySwigIterator& o) : PySwigIterator(o.owner_, o.pos_, o.reverse_) {}
    PySwigIterator& operator=(const PySwigIterator&) = delete;
    virtual ~PySwigIterator() { Py_XDECREF(owner_); }

    virtual PySwigIterator* clone() const = 0;
    // The vector (null once it was deleted); its size; the script value at a vector index.
    virtual const void* sequence() const = 0;
    virtual size_t size() const = 0;
    virtual PyObject* valueAt(size_t index) const = 0;

    ptrdiff_t position() const { return pos_; }
    bool reverse() const { return reverse_; }
    // The vector index of the current position, or -1 at the end.
    ptrdiff_t index() const {
        ptrdiff_t n = static_cast<ptrdiff_t>(size());
        if (pos_ < 0 || pos_ >= n) return -1;
        return reverse_ ? n - 1 - pos_ : pos_;
    }
    // Moves by n positions; false (and no move) when that leaves the vector.
    bool move(ptrdiff_t n) {
        // The target may equal the size, the end position, but not pass it: with size 3, position
        // 2 can move by 1 to 3, while a move by 2 to 5 fails and leaves the position as it was.
        ptrdiff_t to = pos_ + n;
        if (to < 0 || to > static_cast<ptrdiff_t>(size())) return false;
        pos_ = to;
        return true;
    }
    bool sameSequence(const PySwigIterator& o) const {
        // Iterators of a deleted vector never match, since a null sequence fails the first test;
        // iterators of one vector but opposite directions don't match either.
        return sequence() && sequence() == o.sequence() && reverse_ == o.reverse_;
    }

protected:
    // Protected so the derived iterator can find the vector through the owner's handle.
    PyObject* owner_;

private:
    // Between 0 and the size at the last successful move; the size is read afresh from the vector
    // at every step.
    ptrdiff_t pos_;
    bool reverse_;
};

template <class V>
class VectorIterator final : public PySwigIterator {
public:
    using PySwigIterator::PySwigIterator;
    // Goes through the copy constructor, so the clone holds its own owner reference and moves
    // independently.
    PySwigIterator* clone() const override { return new VectorIterator(*this); }
    const V* vector() const {
        // The vector is looked up again at every call through the owner's handle and an upcast to
        // V's record; null when there is no handle or the upcast fails.
        HandleObject* h = owner_ ? HandleOf(owner_) : nullptr;
        void* p = nullptr;
        if (!h || !Upcast(h->type, h->ptr, &Record<V>(), &p)) return nullptr;
        return static_cast<const V*>(p);
    }
    const void* sequence() const override { return vector(); }
    size_t size() const override {
        const V* v = vector();
        // A vector that is gone has size 0, so index() is then -1 and move() can only reach
        // position 0.
        return v ? v->size() : 0;
    }
    PyObject* valueAt(size_t i) const override {
        // Dereferences the vector without a check, so callers must first make sure sequence() is
        // not null, as every helper in iter does.
        return Result<typename V::value_type>::from((*vector())[i]);
    }
};

namespace iter {

// StopIteration with a null return is how the script side learns the iterator is exhausted.
inline PyObject* Stop() {
    PyErr_SetNone(PyExc_StopIteration);
    return nullptr;
}
inline PyObject* Fail(const char* text) {
    PyErr_SetString(PyExc_TypeError, text);
    return nullptr;
}
inline PyObject* Self(PyObject* o) {
    Py_INCREF(o);
    return o;
}
inline PyObject* Value(PySwigIterator* it) {
    // TypeError when the vector is gone, StopIteration at the end position, otherwise the
    // converted element.
    if (!it->sequence()) return Fail("operation not supported");
    ptrdiff_t i = it->index();
    return i < 0 ? Stop() : it->valueAt(static_cast<size_t>(i));
}
inline PyObject* Move(SelfRef<PySwigIterator> s, ptrdiff_t n) {
    if (!s.ptr->sequence()) return Fail("operation not supported");
    // Moves in place and returns the same script object with a new reference, so incr, decr,
    // advance and the in-place operators yield self; a failed move leaves the position unchanged.
    return s.ptr->move(n) ? Self(s.obj) : Stop();
}
inline PyObject* Moved(PySwigIterator* it, ptrdiff_t n) {
    if (!it->sequence()) return Fail("operation not supported");
    // Works on a clone so the original keeps its position; the unique_ptr deletes the clone when
    // the move fails, and release hands it to the owned result only on success.
    std::unique_ptr<PySwigIterator> c(it->clone());
    if (!c->move(n)) return Stop();
    return Result<Owned<PySwigIterator>>::from(Own(c.release()));
}
// self - other, for iterators of the same vector.
inline PyObject* Difference(PySwigIterator* a, const PySwigIterator& b) {
    if (!a->sameSequence(b)) return Fail("bad iterator type");
    // Positions count in each iterator's own direction: positions 5 and 2 give 3.
    return PyLong_FromSsize_t(a->position() - b.position());
}
inline PyObject* Equal(PySwigIterator* a, const PySwigIterator& b, bool equal) {
    if (!a->sameSequence(b)) return Fail("bad iterator type");
    // The flag selects the test: with equal false the result is True exactly when the positions
    // differ; iterators of different vectors raise TypeError instead of answering False.
    return PyBool_FromLong((a->position() == b.position()) == equal);
}

}  // namespace iter

inline void BindIterator(Table& t) {
    using It = PySwigIterator;
    using S = SelfRef<It>;
    // Registers the single iterator class every VectorIterator<V> is exposed through, whatever its
    // element type.
    t.cls<It>("PySwigIterator", "iterator")
        .method("value", [](It* i) { return iter::Value(i); })
        .method("incr", [](S s) { return iter::Move(s, 1); },
                [](S s, size_t n) { return iter::Move(s, static_cast<ptrdiff_t>(n)); })
        .method("decr", [](S s) { return iter::Move(s, -1); },
                [](S s, size_t n) { return iter::Move(s, -static_cast<ptrdiff_t>(n)); })
        .method("distance", [](It* i, const It& o) { return iter::Difference(const_cast<It*>(&o), *i); })
        .method("equal", [](It* i, const It& o) { return iter::Equal(i, o, true); })
        .method("copy", [](It* i) { return Own(i->clone()); })
        .method("next", [](It* i) -> PyObject* {
            // Reads the current element first and advances only after a successful read: with size
            // 2 it yields elements 0 and 1, then raises StopIteration at position 2 without
            // moving.
            PyObject* v = iter::Value(i);
            if (v) i->move(1);
            return v;
        })
        .method("previous", [](It* i) -> PyObject* {
            // Steps back before reading, so previous at the end position returns the last element,
            // and at position 0 the failed move raises StopIteration.
            if (!i->sequence()) return iter::Fail("operation not supported");
            if (!i->move(-1)) return iter::Stop();
            return iter::Value(i);
        })
        .method("advance", [](S s, ptrdiff_t n) { return iter::Move(s, n); })
        .method("__eq__", [](It* i, const It& o) { return iter::Equal(i, o, true); })
        .method("__ne__", [](It* i, const It& o) { return iter::Equal(i, o, false); })
        .method("__iadd__", [](S s, ptrdiff_t n) { return iter::Move(s, n); })
        .method("__isub__", [](S s, ptrdiff_t n) { return iter::Move(s, -n); })
        .method("__add__", [](It* i, ptrdiff_t n) { return iter::Moved(i, n); })
        .method("__sub__", [](It* i, ptrdiff_t n) { return iter::Moved(i, -n); },
                [](It* i, const It& o) { return iter::Difference(i, o); });
}

// ---------------------------------------------------------------------------------------------
// Vector protocol.

template <class V>
struct VectorOps {
    using E = typename V::value_type;
    using Size = VecSize<V>;
    using Diff = VecDiff<V>;

    // Sets IndexError and returns null, so a caller can return its result directly as the failure
    // value.
    static PyObject* IndexError(const char* text) {
        PyErr_SetString(PyExc_IndexError, text);
        return nullptr;
    }
    static PyObject* None() { Py_RETURN_NONE; }

    // Index with negative values counted from the end; false when outside the vector.
    static bool Normalise(const V& v, Py_ssize_t& i) {
        // With size 4, -1 becomes 3 and is valid, -5 becomes -1 and 4 stays 4, both rejected.
        Py_ssize_t n = static_cast<Py_ssize_t>(v.size());
        if (i < 0) i += n;
        return i >= 0 && i < n;
    }
    static Owned<PySwigIterator> Iter(SelfRef<V> s, ptrdiff_t pos, bool reverse) {
        // The owner is the vector's own script object, so the iterator keeps that object alive.
        return Own<PySwigIterator>(new VectorIterator<V>(s.obj, pos, reverse));
    }

    // A forward iterator of this vector, as a vector index; raises otherwise.
    static bool IteratorPosition(const char* flat, int position, const V* v, PySwigIterator* it,
                                 ptrdiff_t& out) {
        // Rejects null, reverse iterators and iterators of another vector with an argument type
        // error naming V::iterator at the given argument position.
        if (!it || it->reverse() || it->sequence() != v) {
            RaiseArgumentError(Code::Type, flat, position, Record<V>().name + "::iterator", "");
            return false;
        }
        out = it->position();
        // The end position, equal to the size, passes, since insert needs it; callers that need an
        // element check it themselves.
        if (out < 0 || out > static_cast<ptrdiff_t>(v->size())) {
            IndexError("index out of range");
            return false;
        }
        return true;
    }

    struct SliceRange {
        Py_ssize_t start, stop, step, length;
    };
    static bool Slice(const V& v, PyObject* key, SliceRange& r) {
        // PySlice_Unpack turns None bounds into defaults and rejects a zero step;
        // PySlice_AdjustIndices then clamps them to the size and counts the elements, e.g. size 5
        // and [1:10:2] give start 1, stop 5, step 2, length 2 (indices 1 and 3).
        if (PySlice_Unpack(key, &r.start, &r.stop, &r.step) < 0) return false;
        r.length = PySlice_AdjustIndices(static_cast<Py_ssize_t>(v.size()), &r.start, &r.stop, r.step);
        return true;
    }
    static bool KeyError(const char* flat, PyObject* key) {
        // Returns true after raising, for a key that is neither an int nor a slice; the message
        // names difference_type at argument 2.
        if (!PyLong_Check(key) && !PySlice_Check(key)) {
            RaiseArgumentError(Code::Type, flat, 2, TypeName<Diff>::get(), "");
            return true;
        }
        return false;
    }
    static bool ReadIndex(const char* flat, PyObject* key, Py_ssize_t& i) {
        std::string unused;
        ptrdiff_t d;
        // Any failed conversion, such as an int too large for ptrdiff_t, is reported as
        // IndexError.
        if (Arg<ptrdiff_t>::convert(key, d, unused) != Code::Ok) {
            IndexError("index out of range");
            return false;
        }
        i = d;
        return true;
    }

    static PyObject* GetSlice(const V& v, Py_ssize_t i, Py_ssize_t j) {
        // Builds a real slice so the bounds are clamped exactly as in __getitem__: on size 5, i =
        // -2 and j = 100 select indices 3 and 4.
        PyObject* key = PySlice_New(PyLong_FromSsize_t(i), PyLong_FromSsize_t(j), nullptr);
        if (!key) return nullptr;
        SliceRange r;
        bool ok = Slice(v, key, r);
        Py_DECREF(key);
        if (!ok) return nullptr;
        auto out = std::make_unique<V>();
        // Copies the selected elements into a new vector, returned as a new owned script object,
        // not a view of the original.
        for (Py_ssize_t k = 0, at = r.start; k < r.length; ++k, at += r.step) out->push_back(v[at]);
        return Result<Owned<V>>::from(Own(out.release()));
    }

    static PyObject* GetItem(const char* flat, V* v, PyObject* key) {
        if (KeyError(flat, key)) return nullptr;
        if (PySlice_Check(key)) {
            SliceRange r;
            if (!Slice(*v, key, r)) return nullptr;
            auto out = std::make_unique<V>();
            for (Py_ssize_t k = 0, at = r.start; k < r.length; ++k, at += r.step) out->push_back((*v)[at]);
            return Result<Owned<V>>::from(Own(out.release()));
        }
        Py_ssize_t i;
        if (!ReadIndex(flat, key, i)) return nullptr;
        if (!Normalise(*v, i)) return IndexError("index out of range");
        // Index access converts a single element, while slice access above returns a whole vector.
        return Result<E>::from((*v)[i]);
    }

    // Replaces elements [start, stop) (step 1) or the extended slice by `items`.
    static PyObject* AssignSlice(V* v, const SliceRange& r, const V& items) {
        if (r.step == 1) {
            V copy(items);  // `items` may be `*v` itself
            // For step 1 the clamped stop can lie before start, as in [3:1]; raising it to start
            // makes the erase empty, so the items are inserted at 3.
            Py_ssize_t stop = std::max(r.start, r.stop);
            v->erase(v->begin() + r.start, v->begin() + stop);
            v->insert(v->begin() + r.start, copy.begin(), copy.end());
            return None();
        }
        // An extended slice must keep its size: [::2] on 5 elements has length 3 and takes exactly
        // 3 items.
        if (static_cast<Py_ssize_t>(items.size()) != r.length) {
            PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd",
                         static_cast<Py_ssize_t>(items.size()), r.length);
            return nullptr;
        }
        // Copied again because `items` may be the vector itself: v[::-1] = v would otherwise read
        // elements already overwritten.
        V copy(items);
        for (Py_ssize_t k = 0, at = r.start; k < r.length; ++k, at += r.step) (*v)[at] = copy[k];
        return None();
    }
    static void EraseSlice(V* v, const SliceRange& r) {
        // An empty slice, including one from reversed bounds, erases nothing.
        if (r.length <= 0) return;
        if (r.step == 1) {
            // Step 1 is contiguous, so its elements run from start for length positions.
            v->erase(v->begin() + r.start, v->begin() + r.start + r.length);
            return;
        }
        // For other steps, negative ones included, the chosen indices are marked and the survivors
        // rebuilt in order: size 6 with [::2] drops 0, 2 and 4 and keeps 1, 3 and 5.
        std::vector<bool> drop(v->size(), false);
        for (Py_ssize_t k = 0, at = r.start; k < r.length; ++k, at += r.step) drop[at] = true;
        V kept;
        for (size_t k = 0; k < v->size(); ++k)
            if (!drop[k]) kept.push_back(std::move((*v)[k]));
        // Swapping the rebuilt vector in replaces the contents in one step.
        v->swap(kept);
    }

    static PyObject* SetItem(const char* flat, V* v, PyObject* key, PyObject* value) {
        if (KeyError(flat, key)) return nullptr;
        if (PySlice_Check(key)) {
            SliceRange r;
            if (!Slice(*v, key, r)) return nullptr;
            // A slice assignment converts the value as a whole vector, an index assignment as one
            // element; argument 3 in messages either way.
            typename Arg<const V&>::Storage s{};
            if (!ConvertArgument<const V&>(value, s, flat, 3)) return nullptr;
            return AssignSlice(v, r, Arg<const V&>::pass(s));
        }
        Py_ssize_t i;
        if (!ReadIndex(flat, key, i)) return nullptr;
        // The index is checked before the value is converted, so an out-of-range index raises
        // IndexError even when the value has the wrong type.
        if (!Normalise(*v, i)) return IndexError("index out of range");
        typename Arg<const E&>::Storage s{};
        if (!ConvertArgument<const E&>(value, s, flat, 3)) return nullptr;
        (*v)[i] = Arg<const E&>::pass(s);
        return None();
    }

    static PyObject* DelItem(const char* flat, V* v, PyObject* key) {
        if (KeyError(flat, key)) return nullptr;
        if (PySlice_Check(key)) {
            SliceRange r;
            if (!Slice(*v, key, r)) return nullptr;
            EraseSlice(v, r);
            return None();
        }
        Py_ssize_t i;
        if (!ReadIndex(flat, key, i)) return nullptr;
        if (!Normalise(*v, i)) return IndexError("index out of range");
        v->erase(v->begin() + i);
        return None();
    }

    // Turns old-style i, j bounds into a clamped step-1 range; if no slice object can be built,
    // the range stays empty at 0.
    static SliceRange Plain(const V& v, ptrdiff_t i, ptrdiff_t j) {
        PyObject* key = PySlice_New(PyLong_FromSsize_t(i), PyLong_FromSsize_t(j), nullptr);
        SliceRange r{0, 0, 1, 0};
        if (key) Slice(v, key, r);
        Py_XDECREF(key);
        return r;
    }
};

template <class V>
struct AllocatorName {
    static std::string get() { return "std::allocator< " + Record<typename V::value_type>().name + " >"; }
};

// Registers the vector class `name` for V, spelled `nativeName` in messages.
template <class E>
void BindVector(Table& t, const std::string& name, const std::string& nativeName,
                const std::string& allocatorName) {
    using V = std::vector<E>;
    using O = VectorOps<V>;
    using Size = typename O::Size;
    using Diff = typename O::Diff;
    using S = SelfRef<V>;
    using A = std::allocator<E>;
    // The class is registered first; its record's name is then set to the native spelling used in
    // every message.
    auto c = t.cls<V>(name, "vector");
    Record<V>().name = nativeName;
    // Registers the allocator type with its own name and deleter so get_allocator can hand out an
    // owned allocator object.
    TypeRecord& alloc = Record<A>();
    alloc.name = allocatorName;
    alloc.registered = true;
    alloc.destroy = [](void* p) { delete static_cast<A*>(p); };

    // Four constructor overloads: empty, copy of another vector, n default elements and n copies
    // of one element; the Size marker makes messages spell the count as size_type.
    c.ctor([]() { return new V(); }, [](const V& v) { return new V(v); },
           [](Size n) { return new V(n.value); }, [](Size n, const E& e) { return new V(n.value, e); });
    // A forward iterator from position 0; next() then walks the elements in order.
    c.method("iterator", [](S s) { return O::Iter(s, 0, false); });
    c.method("__bool__", [](V* v) { return !v->empty(); });
    c.method("__len__", [](V* v) { return static_cast<size_t>(v->size()); });
    c.method("pop", [](V* v) -> PyObject* {
        if (v->empty()) return O::IndexError("pop from empty container");
        // Converts the last element before removing it, so a failed conversion leaves the vector
        // unchanged.
        PyObject* r = Result<E>::from(v->back());
        if (r) v->pop_back();
        return r;
    });
    // The Diff markers convert like ptrdiff_t, and the bounds are clamped like a slice.
    c.method("__getslice__", [](V* v, Diff i, Diff j) { return O::GetSlice(*v, i.value, j.value); });
    c.method("__setslice__", [](V* v, Diff i, Diff j, const V& items) {
        // Always takes the step-1 path of AssignSlice, so the item count may differ from the range
        // length.
        return O::AssignSlice(v, O::Plain(*v, i.value, j.value), items);
    });
    c.method("__delslice__", [](V* v, Diff i, Diff j) {
        O::EraseSlice(v, O::Plain(*v, i.value, j.value));
    });
    // The flat name is needed for messages of the raw-key entries.
    static const std::string getItem = name + "___getitem__", setItem = name + "___setitem__",
                             delItem = name + "___delitem__", erase = name + "_erase",
                             insert = name + "_insert";
    // Plain pointers because the lambdas capture nothing; being function-local statics, they are
    // set once per element type E, by the first BindVector<E> call.
    static const char* getItemName = getItem.c_str();
    static const char* setItemName = setItem.c_str();
    static const char* delItemName = delItem.c_str();
    static const char* eraseName = erase.c_str();
    static const char* insertName = insert.c_str();
    // The key stays a raw object so ints and slices both reach the operation, which checks the
    // type itself.
    c.method("__delitem__", [](V* v, PyObject* key) { return O::DelItem(delItemName, v, key); });
    c.method("__getitem__", [](V* v, PyObject* key) { return O::GetItem(getItemName, v, key); });
    c.method("__setitem__", [](V* v, PyObject* key, PyObject* value) {
        return O::SetItem(setItemName, v, key, value);
    });
    // The same as push_back; both names are exposed.
    c.method("append", [](V* v, const E& e) { v->push_back(e); });
    c.method("empty", [](V* v) { return v->empty(); });
    c.method("size", [](V* v) { return static_cast<size_t>(v->size()); });
    c.method("clear", [](V* v) { v->clear(); });
    // Exchanges contents with another wrapped vector; neither object is copied.
    c.method("swap", [](V* v, V& other) { v->swap(other); });
    // Returns a new owned allocator object of the type registered above.
    c.method("get_allocator", [](V* v) { return Own(new A(v->get_allocator())); });
    c.method("begin", [](S s) { return O::Iter(s, 0, false); });
    // End sits at position size; rbegin at reverse position 0 is the last element, and rend at
    // reverse position size is the end in that direction.
    c.method("end", [](S s) { return O::Iter(s, static_cast<ptrdiff_t>(s.ptr->size()), false); });
    c.method("rbegin", [](S s) { return O::Iter(s, 0, true); });
    c.method("rend", [](S s) { return O::Iter(s, static_cast<ptrdiff_t>(s.ptr->size()), true); });
    // Unlike pop, returns None and does not convert the removed element.
    c.method("pop_back", [](V* v) -> PyObject* {
        if (v->empty()) return O::IndexError("pop from empty container");
        v->pop_back();
        return O::None();
    });
    c.method("erase",
             [](S s, PySwigIterator* it) -> PyObject* {
                 ptrdiff_t at;
                 if (!O::IteratorPosition(eraseName, 2, s.ptr, it, at)) return nullptr;
                 // IteratorPosition accepts the end position, but erase needs an element there.
                 if (at >= static_cast<ptrdiff_t>(s.ptr->size())) return O::IndexError("index out of range");
                 s.ptr->erase(s.ptr->begin() + at);
                 // Returns a new forward iterator at the same position, which now holds the
                 // element that followed the erased one.
                 return Result<Owned<PySwigIterator>>::from(O::Iter(s, at, false));
             },
             [](S s, PySwigIterator* first, PySwigIterator* last) -> PyObject* {
                 ptrdiff_t a, b;
                 if (!O::IteratorPosition(eraseName, 2, s.ptr, first, a) ||
                     !O::IteratorPosition(eraseName, 3, s.ptr, last, b))
                     return nullptr;
                 // Reversed iterators are rejected; equal ones erase nothing.
                 if (b < a) return O::IndexError("index out of range");
                 s.ptr->erase(s.ptr->begin() + a, s.ptr->begin() + b);
                 return Result<Owned<PySwigIterator>>::from(O::Iter(s, a, false));
             });
    // Growing fills with default elements or with copies of e; shrinking drops elements from the
    // back.
    c.method("resize", [](V* v, Size n) { v->resize(n.value); },
             [](V* v, Size n, const E& e) { v->resize(n.value, e); });
    c.method("push_back", [](V* v, const E& e) { v->push_back(e); });
    c.method("front", [](V* v) -> PyObject* {
        // Raises IndexError on an empty vector instead of reading a missing element; back does the
        // same.
        if (v->empty()) return O::IndexError("index out of range");
        return Result<E>::from(v->front());
    });
    c.method("back", [](V* v) -> PyObject* {
        if (v->empty()) return O::IndexError("index out of range");
        return Result<E>::from(v->back());
    });
    // Replaces the whole contents with n copies of e.
    c.method("assign", [](V* v, Size n, const E& e) { v->assign(n.value, e); });
    c.method("insert",
             [](S s, PySwigIterator* it, const E& e) -> PyObject* {
                 ptrdiff_t at;
                 if (!O::IteratorPosition(insertName, 2, s.ptr, it, at)) return nullptr;
                 // At the end position this appends; the returned iterator points at the inserted
                 // element.
                 s.ptr->insert(s.ptr->begin() + at, e);
                 return Result<Owned<PySwigIterator>>::from(O::Iter(s, at, false));
             },
             [](S s, PySwigIterator* it, Size n, const E& e) -> PyObject* {
                 ptrdiff_t at;
                 if (!O::IteratorPosition(insertName, 2, s.ptr, it, at)) return nullptr;
                 s.ptr->insert(s.ptr->begin() + at, n.value, e);
                 // The counted form returns None rather than an iterator.
                 return O::None();
             });
    // Only changes capacity; the size and elements stay as they are.
    c.method("reserve", [](V* v, Size n) { v->reserve(n.value); });
    c.method("capacity", [](V* v) { return static_cast<size_t>(v->capacity()); });
}

}  // namespace kav::bind
