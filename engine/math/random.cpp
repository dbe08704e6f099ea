/*
 * One process-wide generator, created on first use with seed 1.
 */
#include "math/random.h"

namespace math {

Random& DefaultRandom() {
    static Random instance;
    return instance;
}

}  // namespace math
