"""Argument conversion, overloads, results, output arguments and engine errors of flat calls.

The engine module's own functions are used where they exercise a rule; the toolkit's test
module (kavbind_test) covers the conversions no engine function of this subsystem takes yet."""
import pickle

import pytest

import _Kavorin
import kavbind_test as T
import Scripts.Engine.Kavorin as K

OVERFLOW = OverflowError


def method_text(flat, position, type_name):
    return "in method '%s', argument %d of type '%s'" % (flat, position, type_name)


# (function, arguments, expected result or exception class, exact error text)
CONVERSIONS = [
    ("EchoBool", (True,), True, None),
    ("EchoBool", (0,), False, None),
    ("EchoBool", (-5,), True, None),
    ("EchoBool", (1.0,), TypeError, method_text("EchoBool", 1, "bool")),
    ("EchoBool", ("x",), TypeError, method_text("EchoBool", 1, "bool")),
    ("EchoShort", (-32768,), -32768, None),
    ("EchoShort", (32768,), OVERFLOW, method_text("EchoShort", 1, "short")),
    ("EchoUShort", (65535,), 65535, None),
    ("EchoUShort", (-1,), OVERFLOW, method_text("EchoUShort", 1, "unsigned short")),
    ("EchoInt", (True,), 1, None),
    ("EchoInt", (2 ** 31,), OVERFLOW, method_text("EchoInt", 1, "int")),
    ("EchoInt", (1.5,), TypeError, method_text("EchoInt", 1, "int")),
    ("EchoUInt", (2 ** 32 - 1,), 2 ** 32 - 1, None),
    ("EchoUInt", (2 ** 32,), OVERFLOW, method_text("EchoUInt", 1, "unsigned int")),
    ("EchoUInt", (-1,), OVERFLOW, method_text("EchoUInt", 1, "unsigned int")),
    ("EchoUChar", (255,), 255, None),
    ("EchoUChar", (256,), OVERFLOW, method_text("EchoUChar", 1, "unsigned char")),
    ("EchoFloat", (3,), 3.0, None),
    ("EchoFloat", (0.5,), 0.5, None),
    ("EchoFloat", (1e39,), OVERFLOW, method_text("EchoFloat", 1, "float")),
    ("EchoFloat", ("1",), TypeError, method_text("EchoFloat", 1, "float")),
    ("EchoDouble", (1e300,), 1e300, None),
    ("EchoDouble", (10 ** 400,), OVERFLOW, method_text("EchoDouble", 1, "double")),
    ("EchoCString", ("Grüße",), "Grüße", None),
    ("EchoCString", ("a\udcffb",), "a\udcffb", None),  # bytes that are not UTF-8 survive
    ("EchoCString", ("\ud800",), TypeError, method_text("EchoCString", 1, "char const *")),
    ("EchoCString", (b"x",), TypeError, method_text("EchoCString", 1, "char const *")),
    ("EchoCString", (None,), TypeError, method_text("EchoCString", 1, "char const *")),
    ("EchoString", (None,), TypeError, method_text("EchoString", 1, "std::string")),
    ("EchoStringRef", ("a\x00b",), "a\x00b", None),
    ("EchoStringRef", ("\udc80",), "\udc80", None),
    ("EchoStringRef", (None,), ValueError,
     "invalid null reference " + method_text("EchoStringRef", 1, "std::string const &")),
    ("EchoStringRef", (3,), TypeError, method_text("EchoStringRef", 1, "std::string const &")),
    ("EchoBytes", (b"\x00\xff\x80",), b"\x00\xff\x80", None),
    ("EchoBytes", (bytearray(b"ab"),), b"ab", None),
    ("EchoBytes", ("ab",), TypeError, method_text("EchoBytes", 1, "char const *")),
    ("Mid", ((0, 0), (2.0, 4)), (1.0, 2.0), None),
    ("Mid", ([0, 0], (1, 1)), TypeError, "expected a tuple."),
    ("Mid", ((0,), (1, 1)), TypeError, "tuple must have 2 elements of double type"),
    ("Mid", ((0, "a"), (1, 1)), TypeError, "tuple must have 2 elements of double type"),
    ("Lift", ((1, 2),), (1.0, 2.0, 1.0), None),
    ("Brighter", ((1, 2, 3),), (2, 3, 4), None),
    ("Brighter", ((1, 2),), TypeError, "tuple must have 3 elements of double type"),
    ("Brighter", ((300, 0, 0),), TypeError, "tuple must have 3 elements of double type"),
    ("Split", (2.5,), (2.0, 0.5), None),
    ("Half", (7,), 3, None),
    ("ParseInt", ("12",), (True, 12), None),
    ("ParseInt", ("x",), (False, 0), None),
    ("CenterOf", (4, 2), (2.0, 1.0), None),
    ("SumVector", ([1, 2, 3],), 6, None),
    ("SumVector", ((4, 5),), 9, None),
    ("SumVector", (K.UnsignedIntVector([7, 8]),), 15, None),
    ("SumVector", (5,), TypeError, "a sequence is expected"),
]


@pytest.mark.parametrize("name,args,expected,text", CONVERSIONS)
def test_conversion(name, args, expected, text):
    fn = getattr(T, name)
    if isinstance(expected, type) and issubclass(expected, BaseException):
        with pytest.raises(expected) as info:
            fn(*args)
        assert type(info.value) is expected
        assert str(info.value) == text
    else:
        result = fn(*args)
        assert result == expected
        assert type(result) is type(expected)


def test_sequence_element_errors_name_the_element():
    with pytest.raises(TypeError) as info:
        T.SumVector([1, "a", 3])
    assert str(info.value).startswith("in method 'SumVector', argument 1 of type '")
    assert str(info.value).endswith(" in sequence element 1")
    with pytest.raises(OverflowError) as info:
        T.SumVector([1, 2, -3])
    assert str(info.value).endswith(" in sequence element 2")


def test_wrong_argument_count_is_the_interpreters_type_error():
    with pytest.raises(TypeError, match=r"^Init\(\) takes exactly 6 arguments \(1 given\)$"):
        K.Init(True)
    with pytest.raises(TypeError, match=r"^GetResX\(\) takes exactly 0 arguments \(1 given\)$"):
        K.GetResX(1)
    with pytest.raises(TypeError, match=r"^Split\(\) takes exactly 1 argument \(0 given\)$"):
        T.Split()


def test_conversion_failure_stops_before_the_engine_is_called():
    # Each would start the engine (and store its resolution) if the argument converted.
    resolution = (K.GetResX(), K.GetResY())
    with pytest.raises(TypeError) as info:
        K.Init("yes", "Game", False, "dev", 1024, 768)
    assert str(info.value) == method_text("Init", 1, "bool")
    with pytest.raises(TypeError) as info:
        K.Init(False, 5, False, "dev", 1024, 768)
    assert str(info.value) == method_text("Init", 2, "char const *")
    with pytest.raises(OverflowError) as info:
        K.Init(False, "Game", False, "dev", 2 ** 31, 768)
    assert str(info.value) == method_text("Init", 5, "int")
    assert (K.GetResX(), K.GetResY()) == resolution


def test_set_clear_color_range():
    with pytest.raises(OverflowError) as info:
        K.SetClearColor(300, 0, 0)
    assert str(info.value) == "in method 'SetClearColor', argument 1 of type 'unsigned char'"
    with pytest.raises(OverflowError) as info:
        K.SetClearColor(0, -1, 0)
    assert str(info.value) == "in method 'SetClearColor', argument 2 of type 'unsigned char'"
    with pytest.raises(TypeError) as info:
        K.SetClearColor(0, 0, 1.0)
    assert str(info.value) == "in method 'SetClearColor', argument 3 of type 'unsigned char'"


@pytest.mark.parametrize("args", [("x",), (1.5,), (None,), (True, True)])
def test_update_without_a_fitting_overload(args):
    with pytest.raises(NotImplementedError) as info:
        K.Update(*args)
    assert str(info.value) == "No matching function for overloaded 'Update'"


def test_update_with_an_integer_takes_the_bool_overload():
    # Before Init there is no frame to draw; both forms reach the same overload and answer
    # that no close was requested.
    assert K.Update(1) is True
    assert K.Update(True) is True
    assert K.Update(0) is True
    assert K.Update() is True


def test_overloads_of_search_file():
    with pytest.raises(NotImplementedError) as info:
        K.SearchFile(5)
    assert str(info.value) == "No matching function for overloaded 'SearchFile'"
    with pytest.raises(NotImplementedError):
        K.SearchFile("a", "b")
    assert isinstance(K.SearchFile("no/such/file.dat", False), str)


def test_global_effects_volume_truncates():
    try:
        K.SetGlobalVolumeSfx(40.9)
        assert K.GetGlobalVolumeSfx() == 40
        with pytest.raises(OverflowError) as info:
            K.SetGlobalVolumeSfx(1e39)
        assert str(info.value) == method_text("SetGlobalVolumeSfx", 1, "float")
        assert K.GetGlobalVolumeSfx() == 40
    finally:
        K.SetGlobalVolumeSfx(63)


@pytest.mark.parametrize("volume, stored", [
    (0.9, 0), (-0.9, 0), (-5.0, 0), (-315.0, 0), (-3e38, 0), (float("nan"), 0),
    (63.0, 63), (63.9, 63), (64.0, 63), (1e18, 63), (3e38, 63),
])                                       # (infinities do not pass the float conversion)
def test_global_effects_volume_stays_on_its_scale(volume, stored):
    try:
        K.SetGlobalVolumeSfx(volume)
        assert K.GetGlobalVolumeSfx() == stored
    finally:
        K.SetGlobalVolumeSfx(63)


def test_raised_engine_error_surfaces_at_the_next_call():
    width = K.GetResX()
    assert K.RaisePythonException("m", "f", 7) is None
    with pytest.raises(RuntimeError) as info:
        K.GetResX()
    assert str(info.value) == "KAVORIN: f(7): m"
    assert K.GetResX() == width  # taken once


def test_conversion_error_leaves_the_pending_error_for_the_next_call():
    K.RaisePythonException("late", "src", 3)
    with pytest.raises(OverflowError):
        K.SetClearColor(300, 0, 0)
    with pytest.raises(RuntimeError, match=r"^KAVORIN: src\(3\): late$"):
        K.GetResY()


def test_get_and_clear_python_exception():
    assert K.GetAndClearPythonException() == ""
    height = K.GetResY()
    K.RaisePythonException("bad floor", "cLocation", 120)
    assert K.GetAndClearPythonException() == "KAVORIN: cLocation(120): bad floor"
    assert K.GetAndClearPythonException() == ""
    assert K.GetResY() == height


def test_raise_python_exception_arguments():
    with pytest.raises(OverflowError) as info:
        K.RaisePythonException("m", "f", -1)
    assert str(info.value) == method_text("RaisePythonException", 3, "unsigned int")
    assert K.GetAndClearPythonException() == ""


def test_engine_error_discards_the_result():
    alive = T.Alive()
    with pytest.raises(RuntimeError) as info:
        T.CreateFailing(3)
    assert str(info.value) == "KAVORIN: shape(12): cannot create"
    assert T.Alive() == alive  # the new object was destroyed with the result


def test_engine_exception_becomes_runtime_error():
    with pytest.raises(RuntimeError, match="^engine fault$"):
        T.Throwing()


@pytest.mark.parametrize("text", ["text", "", "Grüße", "x" * 5000])
def test_python_print(capsys, text):
    assert K.PythonPrint(text) is None
    assert capsys.readouterr().out == " " + text + " \n"


def test_python_print_refuses_none_and_numbers():
    with pytest.raises(ValueError) as info:
        K.PythonPrint(None)
    assert str(info.value) == ("invalid null reference in method 'PythonPrint', "
                               "argument 1 of type 'std::string const &'")
    with pytest.raises(TypeError) as info:
        K.PythonPrint(5)
    assert str(info.value) == "in method 'PythonPrint', argument 1 of type 'std::string const &'"


def test_pickling_a_refusing_class_raises_the_refusal():
    with pytest.raises(RuntimeError) as info:
        pickle.dumps(T.cRefuser())
    assert str(info.value) == (
        "KAVORIN: cRefuser(29): Class cRefuser cannot be pickled (saved) to disk. You must "
        "remove it in the __getstate__ method of the object holding an instance to it.")


def test_table_lists_signatures():
    rows = {row[0]: row for row in _Kavorin._kavorin_table()["functions"]}
    assert rows["Update"][1] == "function"
    assert rows["Update"][4] == ["()", "(bool)"]
    assert rows["SetClearColor"][4] == ["(unsigned char, unsigned char, unsigned char)"]
    assert rows["Area_name_set"][1:4] == ("set", "Area", "name")
    assert rows["StringVector___getitem__"][1:4] == ("method", "StringVector", "__getitem__")


def test_per_user_files_go_to_the_scratch_home_of_the_tests():
    import os
    import pwd
    real_home = pwd.getpwuid(os.getuid()).pw_dir
    folder = K.GetDocumentPath("Kavorin Home Check")
    assert folder.startswith(os.environ["HOME"] + "/") and os.path.isdir(folder)
    assert not folder.startswith(real_home + "/")
