// PythonPrint: the engine's way to write to the interpreter's standard output.
#pragma once
#include <string>

namespace kav::bind {

// Writes " " + text + " \n" to sys.stdout (nothing when the interpreter has none).
void PythonPrint(const std::string& text);

}  // namespace kav::bind
