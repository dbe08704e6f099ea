// Files written by the content toolchain once per test run, and small helpers to read them.
#pragma once
#include "tool_fixtures.h"
#include <string>
#include <vector>

#include "resources/reader.h"

namespace kav::test {

// A reader over the first `length` bytes of `bytes` (all of them by default).
Reader PrefixReader(const std::string& bytes, size_t length = std::string::npos);

}  // namespace kav::test
