// Particle files written by the content toolchain once per test program.
#pragma once
#include <string>

namespace kav::test {

// Full path of a fixture written by make_fixtures.py.
std::string Fixture(const std::string& name);
std::string ReadWhole(const std::string& path);

}  // namespace kav::test
