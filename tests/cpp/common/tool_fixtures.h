// Fixture files written by the content toolchain once per test program: the program's
// make_fixtures.py runs before the first test (a GoogleTest environment), so every fixture is made
// by the writers under test. Each program writes its own folder (KAV_FIXTURE_DIR), so CTest may
// run them side by side; kav_tool_fixtures() in tests/CMakeLists.txt sets it up.
#pragma once
#include <string>

namespace kav::test {

// Path of a fixture written by make_fixtures.py.
std::string Fixture(const std::string& name);
std::string ReadWhole(const std::string& path);

}  // namespace kav::test
