#include "frame/binding/python_print.h"

#include "frame/binding/core.h"

namespace kav::bind {

void PythonPrint(const std::string& text) {
    PyObject* out = PySys_GetObject("stdout");  // borrowed
    if (!out || out == Py_None) return;
    std::string line = " " + text + " \n";
    PyObject* s = PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace");
    PyObject* r = s ? PyObject_CallMethod(out, "write", "O", s) : nullptr;
    Py_XDECREF(s);
    Py_XDECREF(r);
    // Printing never fails the call; a broken stdout is the script's own business.
    if (!r) PyErr_Clear();
}

}  // namespace kav::bind
