"""UnsignedIntVector, StringVector and AreaVector with their iterator, Python 3 protocol."""
import pytest

import Scripts.Engine.Kavorin as K


def area(name, enter=False):
    a = K.Area()
    a.name = name
    a.enter = enter
    return a


def test_constructors():
    assert list(K.UnsignedIntVector()) == []
    assert list(K.UnsignedIntVector(3)) == [0, 0, 0]
    assert list(K.UnsignedIntVector(2, 7)) == [7, 7]
    assert list(K.StringVector(["a", "b"])) == ["a", "b"]
    assert list(K.StringVector(("x",))) == ["x"]
    copy = K.StringVector(K.StringVector(["q", "r"]))
    assert list(copy) == ["q", "r"]
    assert [a.name for a in K.AreaVector([area("door"), area("gate", True)])] == ["door", "gate"]


def test_constructor_element_errors():
    with pytest.raises(TypeError) as info:
        K.StringVector(["a", 1])
    assert str(info.value).endswith("in sequence element 1")
    assert "new_StringVector" in str(info.value)
    with pytest.raises(OverflowError):
        K.UnsignedIntVector([1, -1])
    with pytest.raises(TypeError):
        K.AreaVector([area("a"), "b"])
    with pytest.raises(NotImplementedError) as info:
        K.UnsignedIntVector(-1)
    assert str(info.value) == "No matching function for overloaded 'new_UnsignedIntVector'"
    with pytest.raises(NotImplementedError):
        K.StringVector(1, 2, 3)


def test_length_truth_and_sizes():
    v = K.UnsignedIntVector()
    assert len(v) == 0 and not v and v.empty() and v.size() == 0
    v.append(4)
    v.push_back(5)
    assert len(v) == 2 and v and not v.empty() and v.size() == 2
    v.reserve(100)
    assert v.capacity() >= 100
    v.resize(4)
    assert list(v) == [4, 5, 0, 0]
    v.resize(5, 9)
    assert list(v) == [4, 5, 0, 0, 9]
    v.assign(2, 1)
    assert list(v) == [1, 1]
    v.clear()
    assert list(v) == []
    assert v.get_allocator() is not None


def test_indexes_negative_and_out_of_range():
    v = K.StringVector(["a", "b", "c"])
    assert v[0] == "a" and v[-1] == "c" and v[-3] == "a"
    v[-1] = "z"
    assert list(v) == ["a", "b", "z"]
    del v[-3]
    assert list(v) == ["b", "z"]
    for bad in (2, -3, 10 ** 30):
        with pytest.raises(IndexError) as info:
            v[bad]
        assert str(info.value) == "index out of range"
        with pytest.raises(IndexError, match="^index out of range$"):
            v[bad] = "q"
        with pytest.raises(IndexError, match="^index out of range$"):
            del v[bad]
    assert list(v) == ["b", "z"]
    with pytest.raises(TypeError):
        v["a"]
    with pytest.raises(TypeError) as info:
        v[0] = 5
    assert str(info.value).startswith("in method 'StringVector___setitem__', argument 3")


@pytest.mark.parametrize("key", [slice(1, 3), slice(None, -1), slice(-2, None), slice(None, None, 2),
                                 slice(None, None, -1), slice(5, 1), slice(-100, 100)])
def test_slices_read_like_lists(key):
    data = [1, 2, 3, 4, 5]
    v = K.UnsignedIntVector(data)
    part = v[key]
    assert isinstance(part, K.UnsignedIntVector)
    assert list(part) == data[key]
    assert list(v.__getslice__(1, 3)) == data[1:3]


@pytest.mark.parametrize("key,items", [(slice(1, 3), [9]), (slice(0, 0), [7, 8]), (slice(3, None), []),
                                       (slice(None, None, 2), [0, 0, 0])])
def test_slice_assignment_and_deletion_like_lists(key, items):
    data = [1, 2, 3, 4, 5]
    v = K.UnsignedIntVector(data)
    v[key] = items
    data[key] = items
    assert list(v) == data
    del v[key]
    del data[key]
    assert list(v) == data


def test_extended_slice_needs_same_length():
    v = K.UnsignedIntVector([1, 2, 3, 4])
    with pytest.raises(ValueError):
        v[::2] = [1, 2, 3]
    assert list(v) == [1, 2, 3, 4]


def test_plain_slice_functions():
    v = K.StringVector(["a", "b", "c", "d"])
    v.__setslice__(1, 3, ["x"])
    assert list(v) == ["a", "x", "d"]
    v.__delslice__(0, 1)
    assert list(v) == ["x", "d"]
    v[:] = v
    assert list(v) == ["x", "d"]


def test_pop_front_back():
    v = K.StringVector(["a", "b"])
    assert v.front() == "a" and v.back() == "b"
    assert v.pop() == "b"
    v.pop_back()
    assert list(v) == []
    for op in (v.pop, v.pop_back):
        with pytest.raises(IndexError) as info:
            op()
        assert str(info.value) == "pop from empty container"
    for op in (v.front, v.back):
        with pytest.raises(IndexError, match="^index out of range$"):
            op()


def test_swap():
    a, b = K.StringVector(["a"]), K.StringVector(["b", "c"])
    a.swap(b)
    assert list(a) == ["b", "c"] and list(b) == ["a"]
    with pytest.raises(TypeError):
        a.swap(["x"])  # only a wrapped vector can be swapped with


def test_area_elements_are_copies():
    v = K.AreaVector([area("door", True)])
    first = v[0]
    assert first.name == "door" and first.enter is True and first.thisown
    first.name = "changed"
    assert v[0].name == "door"
    v[0] = first
    assert v[0].name == "changed"


def test_iteration_protocol():
    v = K.StringVector(["a", "b", "c"])
    assert [x for x in v] == ["a", "b", "c"]
    it = iter(v)
    assert isinstance(it, K.PySwigIterator)
    assert next(it) == "a"
    assert list(it) == ["b", "c"]
    with pytest.raises(StopIteration):
        next(it)


def test_iterator_moves():
    v = K.UnsignedIntVector([10, 20, 30, 40])
    it = v.begin()
    assert it.value() == 10
    assert it.incr() is it and it.value() == 20
    assert it.incr(2).value() == 40
    assert it.decr(3).value() == 10
    assert it.advance(1).value() == 20
    assert it.next() == 20 and it.value() == 30
    assert it.previous() == 20
    it += 2
    assert it.value() == 40
    it -= 1
    assert it.value() == 30
    assert (it + 1).value() == 40 and it.value() == 30
    assert (it - 2).value() == 10
    c = it.copy()
    c.incr()
    assert c.value() == 40 and it.value() == 30


def test_iterator_bounds():
    v = K.UnsignedIntVector([1, 2])
    end = v.end()
    with pytest.raises(StopIteration):
        end.value()
    with pytest.raises(StopIteration):
        end.incr()
    with pytest.raises(StopIteration):
        v.begin().decr()
    with pytest.raises(StopIteration):
        v.begin() + 3
    with pytest.raises(StopIteration):
        v.begin().previous()


def test_iterator_arithmetic_and_comparison():
    v = K.UnsignedIntVector([1, 2, 3])
    b, e = v.begin(), v.end()
    assert e - b == 3 and b - e == -3
    assert b.distance(e) == 3
    assert b + 3 == e and b != e and b.equal(v.begin()) and not b.equal(e)


def test_iterators_of_different_vectors():
    a, b = K.UnsignedIntVector([1]), K.UnsignedIntVector([1])
    for op in (lambda: a.begin() - b.begin(), lambda: a.begin() == b.begin(),
               lambda: a.begin() != b.begin(), lambda: a.begin().distance(b.begin()),
               lambda: a.begin().equal(b.begin()), lambda: a.begin() == a.rbegin()):
        with pytest.raises(TypeError) as info:
            op()
        assert str(info.value) == "bad iterator type"


def test_reverse_iteration():
    v = K.StringVector(["a", "b", "c"])
    it, out = v.rbegin(), []
    while it != v.rend():
        out.append(it.next())
    assert out == ["c", "b", "a"]


def test_insert_and_erase_with_iterators():
    v = K.UnsignedIntVector([1, 2, 3])
    it = v.insert(v.begin() + 1, 9)
    assert list(v) == [1, 9, 2, 3] and it.value() == 9
    assert v.insert(v.end(), 2, 7) is None
    assert list(v) == [1, 9, 2, 3, 7, 7]
    after = v.erase(v.begin())
    assert list(v) == [9, 2, 3, 7, 7] and after.value() == 9
    after = v.erase(v.begin() + 1, v.begin() + 3)
    assert list(v) == [9, 7, 7] and after.value() == 7
    with pytest.raises(IndexError):
        v.erase(v.end())
    other = K.UnsignedIntVector([1])
    with pytest.raises(TypeError) as info:
        v.erase(other.begin())
    assert str(info.value) == ("in method 'UnsignedIntVector_erase', argument 2 of type "
                               "'std::vector< unsigned int >::iterator'")
    with pytest.raises(TypeError):
        v.insert(v.rbegin(), 1)
    assert list(v) == [9, 7, 7]


def test_iterator_survives_changes_of_its_vector():
    v = K.UnsignedIntVector([1, 2, 3])
    it = v.end()
    v.clear()
    with pytest.raises(StopIteration):
        it.value()
    with pytest.raises(StopIteration):
        it.incr()
    assert it.decr(3).equal(v.begin())  # back inside: the begin of the empty vector
    with pytest.raises(StopIteration):
        it.value()


def test_returned_vectors_are_owned_copies():
    samples = K.GetMultiSamplesList()
    assert isinstance(samples, K.StringVector)
    assert samples.thisown is True
    assert all(isinstance(s, str) for s in samples)
    samples.append("mine")
    assert "mine" not in list(K.GetMultiSamplesList())
