// 2-, 3- and 4-component float vectors. Plain aggregates (zero by default), so they brace-initialise
// and can sit in file records and vertex data.
#pragma once

namespace math {

// Defaulted == compares member by member, so -0.0f equals 0.0f and a NaN component makes two
// vectors unequal.
struct Vec2 {
    float x = 0, y = 0;
    // Compound operators change the vector in place and return it, which the binary operators
    // below build on.
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vec3&) const = default;
};

// w defaults to 0 like the other components, so a default Vec4 is the zero vector, not a point
// with w = 1.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    Vec4& operator+=(const Vec4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    Vec4& operator-=(const Vec4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    Vec4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    bool operator==(const Vec4&) const = default;
};

// a is taken by value, so += changes a copy and the caller's vector is untouched.
inline Vec2 operator+(Vec2 a, const Vec2& b) { return a += b; }
inline Vec2 operator-(Vec2 a, const Vec2& b) { return a -= b; }
inline Vec2 operator-(const Vec2& a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, float s) { return a *= s; }
// The scalar may sit on either side with the same result.
inline Vec2 operator*(float s, Vec2 a) { return a *= s; }
inline float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

inline Vec3 operator+(Vec3 a, const Vec3& b) { return a += b; }
inline Vec3 operator-(Vec3 a, const Vec3& b) { return a -= b; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return a *= s; }
inline Vec3 operator*(float s, Vec3 a) { return a *= s; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Cross((1,0,0), (0,1,0)) = (0,0,1). The result is perpendicular to both inputs and is zero when
// they are parallel.
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec4 operator+(Vec4 a, const Vec4& b) { return a += b; }
inline Vec4 operator-(Vec4 a, const Vec4& b) { return a -= b; }
inline Vec4 operator-(const Vec4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline Vec4 operator*(Vec4 a, float s) { return a *= s; }
inline Vec4 operator*(float s, Vec4 a) { return a *= s; }
inline float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float Length(const Vec2& v);
float Length(const Vec3& v);
float Length(const Vec4& v);
// Gives the squared length without the square root, for comparisons where only the order matters.
inline float LengthSq(const Vec2& v) { return Dot(v, v); }
inline float LengthSq(const Vec3& v) { return Dot(v, v); }
inline float LengthSq(const Vec4& v) { return Dot(v, v); }

// Unit vector in v's direction; a zero vector stays zero instead of turning into NaN.
Vec2 Normalize(const Vec2& v);
Vec3 Normalize(const Vec3& v);
Vec4 Normalize(const Vec4& v);

// a + t (b - a); t is not clamped.
inline Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; }
// Lerp((0,0,0), (10,0,0), 0.25) gives (2.5,0,0), and t = 1 gives b up to rounding.
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
inline Vec4 Lerp(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * t; }

}  // namespace math
