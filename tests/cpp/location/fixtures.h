// Files written by the content toolchain once per test run (make_fixtures.py).
#pragma once
#include "tool_fixtures.h"
#include <cstdint>
#include <initializer_list>
#include <string>

#include "resources/reader.h"

namespace kav::test {

Reader FixtureReader(const std::string& name);

// Little-endian bytes for hand-made damaged files.
std::string U16s(std::initializer_list<uint16_t> values);
std::string F32s(std::initializer_list<float> values);

}  // namespace kav::test
