// Fixtures written by the content toolchain (make_fixtures.py) once per run, and comparisons of
// typed scenes.
#pragma once
#include "tool_fixtures.h"
#include <gtest/gtest.h>

#include <string>

#include "3d/xfile/x_scene.h"

namespace kav::x::test {

// The bytes of a fixture written by make_fixtures.py.
std::string Fixture(const std::string& name);
using kav::test::ReadWhole;

// Loads X data into a scene; a failure fails the test with the reader's message.
XScene Load(const std::string& data);
// Reads X data that must be refused; returns the message.
std::string Refusal(const std::string& data);

// Field-by-field equality of two scenes (exact), with the first difference in the message.
::testing::AssertionResult SameScene(const XScene& a, const XScene& b);

}  // namespace kav::x::test
