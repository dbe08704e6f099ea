// The program the player starts. It embeds the interpreter, registers the engine as the
// built-in module _Kavorin, puts the compiled scripts appended to this very file on the
// module path (zipimport reads a zip archive with data in front of it) and runs boot.main().
#include <Python.h>

#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "frame/binding/table.h"

namespace {

std::string ExecutablePath(const char* argv0) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return argv0;
    buffer[n] = '\0';
    return buffer;
}

PyObject* InitKavorin() { return kav::bind::CreateModule(); }

bool StartInterpreter(int argc, char** argv, const std::string& exe) {
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.parse_argv = 0;           // the game's arguments are not the interpreter's
    config.install_signal_handlers = 1;
    // The same string hashes every run (set order too): a recorded session replays the same.
    config.use_hash_seed = 1;
    config.hash_seed = 0;
    PyStatus status = PyConfig_SetBytesArgv(&config, argc, argv);
    // sys.executable names this program, so the scripts find the game folder beside it.
    if (!PyStatus_Exception(status)) status = PyConfig_SetBytesString(&config, &config.executable, exe.c_str());
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        std::fprintf(stderr, "launcher: cannot start the interpreter: %s\n",
                     status.err_msg ? status.err_msg : "unknown error");
        return false;
    }
    return true;
}

// sys.path[0] = this executable (its appended scripts); sys.frozen tells the scripts they run
// from the shipped program.
bool PrepareSys(const std::string& exe) {
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* entry = PyUnicode_DecodeFSDefault(exe.c_str());
    bool ok = path && entry && PyList_Insert(path, 0, entry) == 0;
    Py_XDECREF(entry);
    return ok && PySys_SetObject("frozen", Py_True) == 0;
}

int RunBoot() {
    PyObject* boot = PyImport_ImportModule("boot");
    if (!boot) return -1;
    PyObject* result = PyObject_CallMethod(boot, "main", nullptr);
    Py_DECREF(boot);
    if (!result) return -1;
    int code = 0;
    if (PyLong_Check(result)) code = int(PyLong_AsLong(result));
    Py_DECREF(result);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (PyImport_AppendInittab("_Kavorin", &InitKavorin) != 0) return 1;
    const std::string exe = ExecutablePath(argv[0]);
    if (!StartInterpreter(argc, argv, exe)) return 1;
    int code = 1;
    if (PrepareSys(exe)) code = RunBoot();
    if (code < 0) {
        // SystemExit carries the wanted exit status; anything else is printed.
        if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
            PyObject *type, *value, *tb;
            PyErr_Fetch(&type, &value, &tb);
            PyObject* c = value ? PyObject_GetAttrString(value, "code") : nullptr;
            code = c && PyLong_Check(c) ? int(PyLong_AsLong(c)) : (c == Py_None ? 0 : 1);
            Py_XDECREF(c);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
        } else {
            PyErr_Print();
            code = 1;
        }
    }
    if (Py_FinalizeEx() < 0 && code == 0) code = 120;
    return code;
}
