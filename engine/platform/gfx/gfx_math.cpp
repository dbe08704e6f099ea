// Matrix helpers and the matrix stack, row-vector convention (v' = v * M).
#include <cmath>

#include "platform/gfx/gfx_device.h"

namespace gfx {
namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of being divided by zero, so degenerate input yields
// zeros rather than NaNs.
Vec3 Normalize(const Vec3& v) {
    const float len = std::sqrt(Dot(v, v));
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

// The unit view axes go into the columns, and the last row holds minus each axis dotted with the
// eye, so the eye lands at the origin. For example, eye (0,0,-5), at the origin and up (0,1,0)
// give x (1,0,0), y (0,1,0), z (0,0,1) and a row-3 z of 5. An up parallel to the view direction
// makes x a zero vector.
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    const Vec3 z = Normalize(Sub(at, eye));
    const Vec3 x = Normalize(Cross(up, z));
    // z and x are unit length and perpendicular, so their cross product needs no normalising.
    const Vec3 y = Cross(z, x);
    Matrix r = Matrix::Identity();
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
    r.m[3][0] = -Dot(x, eye); r.m[3][1] = -Dot(y, eye); r.m[3][2] = -Dot(z, eye);
    return r;
}

// ys is the cotangent of half the vertical field of view. With the entries written here, view z of
// zn maps to depth 0 and view z of zf maps to zf, which the w taken from view z (through m[2][3])
// divides down to 1.
Matrix MatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
    const float ys = 1.0f / std::tan(fovy / 2.0f);
    Matrix r;
    r.m[0][0] = ys / aspect;
    r.m[1][1] = ys;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zn * zf / (zf - zn);
    return r;
}

Matrix MatrixTranslation(float x, float y, float z) {
    Matrix r = Matrix::Identity();
    r.m[3][0] = x; r.m[3][1] = y; r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z) {
    Matrix r = Matrix::Identity();
    r.m[0][0] = x; r.m[1][1] = y; r.m[2][2] = z;
    return r;
}

// Row-vector convention, v' = v * M: an angle of pi/2 turns (0,1,0) into (0,0,1).
Matrix MatrixRotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[1][1] = c; r.m[1][2] = s;
    r.m[2][1] = -s; r.m[2][2] = c;
    return r;
}

// An angle of pi/2 turns (1,0,0) into (0,0,-1).
Matrix MatrixRotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[0][0] = c; r.m[0][2] = -s;
    r.m[2][0] = s; r.m[2][2] = c;
    return r;
}

// An angle of pi/2 turns (1,0,0) into (0,1,0).
Matrix MatrixRotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[0][0] = c; r.m[0][1] = s;
    r.m[1][0] = -s; r.m[1][1] = c;
    return r;
}

bool MatrixInverse(const Matrix& src, Matrix* out, float* det) {
    // Cofactor expansion in double precision; a zero determinant leaves *out untouched.
    double a[16], inv[16];
    // a is src flattened row by row. inv receives the adjugate (the cofactors transposed), so
    // inv[0], inv[4], inv[8] and inv[12] are the cofactors of the first row, and the determinant
    // follows by expanding along that row.
    for (int i = 0; i < 16; ++i) a[i] = src.m[i / 4][i % 4];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double d = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero fails, so a nearly singular matrix still inverts, with very large
    // entries; det may be null, and it is written only on success.
    if (d == 0.0) return false;
    if (det) *det = static_cast<float>(d);
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] / d);
    return true;
}

// Starts with one identity entry, which Pop never removes.
MatrixStack::MatrixStack() : stack_{Matrix::Identity()} {}

// Duplicates the top so that changes made after it are undone by the matching Pop.
void MatrixStack::Push() { stack_.push_back(stack_.back()); }

void MatrixStack::Pop() {
    // The bottom entry always stays, so Top() is valid after unbalanced pops.
    if (stack_.size() > 1) stack_.pop_back();
}

void MatrixStack::LoadIdentity() { stack_.back() = Matrix::Identity(); }
void MatrixStack::LoadMatrix(const Matrix& m) { stack_.back() = m; }
// With row vectors, top * m applies m after the current top, in the parent's frame;
// MultMatrixLocal applies m first, in the current local frame.
void MatrixStack::MultMatrix(const Matrix& m) { stack_.back() = stack_.back() * m; }
void MatrixStack::MultMatrixLocal(const Matrix& m) { stack_.back() = m * stack_.back(); }
const Matrix& MatrixStack::Top() const { return stack_.back(); }

}  // namespace gfx
