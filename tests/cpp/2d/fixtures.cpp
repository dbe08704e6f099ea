/*
 * PrefixReader copies the first `length` bytes into a memory reader; npos keeps the whole string.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kav::test {
Reader PrefixReader(const std::string& bytes, size_t length) {
    return MakeMemoryReader(bytes.substr(0, length));
}

}  // namespace kav::test
