/*
 * Registers a GoogleTest environment while the program loads. Its SetUp runs the fixture script
 * with python3 on the repository and fixture folders, and a nonzero exit fails before any test
 * runs.
 */
#include "tool_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kav::test {
namespace {

class FixtureEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string cmd = std::string("/usr/bin/python3 ") + KAV_FIXTURE_SCRIPT + " " +
                                KAV_REPO_DIR + " " + KAV_FIXTURE_DIR;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

// GoogleTest takes ownership of the environment; the pointer is kept only so the call runs at load
// time.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

}  // namespace

std::string Fixture(const std::string& name) { return std::string(KAV_FIXTURE_DIR) + "/" + name; }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kav::test
