/*
 * Turns fixture files into in-memory readers and builds byte strings, low byte first, from which
 * tests assemble damaged files by hand.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kav::test {
// The whole fixture file is read into memory, and the reader works on that copy.
Reader FixtureReader(const std::string& name) { return MakeMemoryReader(ReadWhole(Fixture(name))); }

std::string U16s(std::initializer_list<uint16_t> values) {
    std::string out;
    for (uint16_t v : values) {
        // The low byte goes first, so 0x0102 becomes the bytes 0x02, 0x01.
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    return out;
}

std::string F32s(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        char bytes[4];
        // memcpy takes the float's four bytes as they are, with no numeric conversion.
        std::memcpy(bytes, &v, 4);
        out.append(bytes, 4);
    }
    return out;
}

}  // namespace kav::test
