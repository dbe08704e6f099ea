#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kav::test {
namespace {

const std::string kDir = "location_fixtures";

// Runs the toolchain before any test: every fixture is made by the writers under test.
class FixtureEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string cmd = std::string("/usr/bin/python3 ") + KAV_FIXTURE_SCRIPT + " " +
                                KAV_REPO_DIR + " " + kDir;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

}  // namespace

std::string Fixture(const std::string& name) { return kDir + "/" + name; }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Reader FixtureReader(const std::string& name) { return MakeMemoryReader(ReadWhole(Fixture(name))); }

std::string U16s(std::initializer_list<uint16_t> values) {
    std::string out;
    for (uint16_t v : values) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    return out;
}

std::string F32s(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        char bytes[4];
        std::memcpy(bytes, &v, 4);
        out.append(bytes, 4);
    }
    return out;
}

}  // namespace kav::test
