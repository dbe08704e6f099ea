// The 15-bit generator reproduces the classic C runtime rand() sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "math/random.h"

using math::Random;

namespace {

std::vector<int> First(Random& r, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(r.Next());
    return out;
}

}  // namespace

// Seed 1 is the well-known MSVC sequence; seed 0 computed with /usr/bin/python3 from
// state = (state * 214013 + 2531011) mod 2^32, value = (state >> 16) & 0x7FFF.
TEST(MathRandom, SeededSequences) {
    const std::vector<int> seed1{41, 18467, 6334, 26500, 19169};
    const std::vector<int> seed0{38, 7719, 21238, 2437, 8855};
    Random byDefault;
    EXPECT_EQ(First(byDefault, 5), seed1);
    Random r(12345);
    r.Seed(0);
    EXPECT_EQ(First(r, 5), seed0);
    r.Seed(1);
    EXPECT_EQ(First(r, 5), seed1);
}

TEST(MathRandom, RangeAndIndependentInstances) {
    Random a(7), b(7);
    int lo = Random::kMax, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = a.Next();
        ASSERT_EQ(v, b.Next());
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, Random::kMax);
    // The engine-wide instance is one object with its own state.
    math::DefaultRandom().Seed(1);
    EXPECT_EQ(&math::DefaultRandom(), &math::DefaultRandom());
    EXPECT_EQ(math::DefaultRandom().Next(), 41);
}
