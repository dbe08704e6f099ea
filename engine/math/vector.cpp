/*
 * Out-of-line length and normalisation for the three vector types. A single template serves all
 * three Normalize overloads.
 */
#include "math/vector.h"

#include <cmath>

namespace math {
namespace {

template <class V>
V NormalizeAny(const V& v) {
    const float len = Length(v);
    // A zero or NaN length fails the test and returns v itself, so a zero vector stays zero.
    return len > 0.0f ? v * (1.0f / len) : v;
}

}  // namespace

float Length(const Vec2& v) { return std::sqrt(Dot(v, v)); }
float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
float Length(const Vec4& v) { return std::sqrt(Dot(v, v)); }

Vec2 Normalize(const Vec2& v) { return NormalizeAny(v); }
Vec3 Normalize(const Vec3& v) { return NormalizeAny(v); }
Vec4 Normalize(const Vec4& v) { return NormalizeAny(v); }

}  // namespace math
