// Comparison and construction helpers shared by the math tests.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "math/matrix.h"
#include "math/quaternion.h"

namespace mathtest {

// Compares element by element and names the row and column of each mismatch.
inline void ExpectMatrixNear(const math::Matrix& a, const math::Matrix& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "at [" << r << "][" << c << "]";
}

inline void ExpectVecNear(const math::Vec3& a, const math::Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void ExpectQuatNear(const math::Quaternion& a, const math::Quaternion& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

// A matrix from its 16 floats in row order.
inline math::Matrix Rows(std::initializer_list<float> v) {
    math::Matrix m;
    int i = 0;
    // Value i goes to row i / 4 and column i % 4, so the fifth value lands in [1][0].
    for (float f : v) m.m[i / 4][i % 4] = f, ++i;
    return m;
}

}  // namespace mathtest
