// The engine's pseudo-random numbers: a 15-bit linear congruential generator whose sequence is the
// classic C runtime's rand() (seed 1 by default), so seeded runs are reproducible everywhere.
#pragma once
#include <cstdint>

namespace math {

class Random {
public:
    static constexpr int kMax = 0x7FFF;
    explicit Random(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    // 0..kMax.
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// The engine-wide generator for code that is not handed one of its own. Code that tests need to
// control takes a Random& instead.
Random& DefaultRandom();

}  // namespace math
