/*
 * Implements 4x4 matrix algebra for row vectors: a point is multiplied on the left, so translation
 * sits in row 3 and A * B applies A first. The determinant and the inverse share one
 * double-precision cofactor expansion. The other builders fill entries directly in single
 * precision. The look-at and perspective pairs differ only in which way the view axis points.
 */
#include "math/matrix.h"

#include <cmath>

namespace math {
namespace {

// Cofactors of a (row-major) such that inverse = cof / det, in double precision.
double Cofactors(const Matrix& src, double inv[16]) {
    // The products run in double so the cofactor sums lose less to cancellation than in float.
    double a[16];
    // Flattening is row-major: a[6] is m[1][2].
    for (int i = 0; i < 16; ++i) a[i] = src.m[i / 4][i % 4];
    // inv holds the adjugate: inv[4 j + i] is the cofactor of a[4 i + j]. Dividing it by the
    // determinant therefore gives the inverse with no transpose.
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
    // The determinant is expanded along row 0, whose cofactors sit at inv[0], inv[4], inv[8] and
    // inv[12]. For diagonal 2, 3, 4, 5, inv[0] = 3 * 4 * 5 = 60 and the determinant is 2 * 60 =
    // 120.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

Matrix Rows3(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& eye) {
    // Camera basis in the columns, the eye moved to the origin in row 3.
    Matrix r = Matrix::Identity();
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
    // Row 3 holds minus each axis dotted with the eye, so the eye itself transforms to the origin.
    r.m[3][0] = -Dot(x, eye); r.m[3][1] = -Dot(y, eye); r.m[3][2] = -Dot(z, eye);
    return r;
}

}  // namespace

Matrix Matrix::Identity() {
    Matrix r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

// Entry (i, j) is row i of this matrix dotted with column j of o. A row vector times A * B is
// therefore transformed by A, then by B.
Matrix Matrix::operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

// The comparison is exact with no tolerance, so a NaN entry never compares equal.
bool Matrix::operator==(const Matrix& o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j]) return false;
    return true;
}

// The cofactors are computed only to get the determinant, which is narrowed to float at the end.
float MatrixDeterminant(const Matrix& m) {
    double cof[16];
    return static_cast<float>(Cofactors(m, cof));
}

bool MatrixInverse(const Matrix& src, Matrix* out, float* det) {
    double inv[16];
    const double d = Cofactors(src, inv);
    // An exactly zero or non-finite determinant is refused, and then neither out nor det is
    // written.
    if (d == 0.0 || !std::isfinite(d)) return false;
    if (det) *det = static_cast<float>(d);
    // Each entry is divided in double and only then narrowed to float.
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] / d);
    return true;
}

Matrix MatrixTranspose(const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    return r;
}

// With row vectors, (x', y', z', 1) * M adds (x, y, z) through row 3.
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

// At a = pi/2, c = 0 and s = 1, so row 1 becomes (0, 0, 1): the y axis turns into z.
Matrix MatrixRotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[1][1] = c; r.m[1][2] = s;
    r.m[2][1] = -s; r.m[2][2] = c;
    return r;
}

// Row 0 is (c, 0, -s), so at a = pi/2 the x axis maps to -z and z maps to x.
Matrix MatrixRotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[0][0] = c; r.m[0][2] = -s;
    r.m[2][0] = s; r.m[2][2] = c;
    return r;
}

// Row 0 is (c, s, 0), so at a = pi/2 the x axis maps to y.
Matrix MatrixRotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = Matrix::Identity();
    r.m[0][0] = c; r.m[0][1] = s;
    r.m[1][0] = -s; r.m[1][1] = c;
    return r;
}

Matrix MatrixRotationAxis(const Vec3& axis, float a) {
    const Vec3 n = Normalize(axis);
    // A zero vector from Normalize gives the identity instead of a matrix of cosine terms alone.
    if (n == Vec3{}) return Matrix::Identity();
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    Matrix r = Matrix::Identity();
    r.m[0][0] = t * n.x * n.x + c;       r.m[0][1] = t * n.x * n.y + s * n.z; r.m[0][2] = t * n.x * n.z - s * n.y;
    r.m[1][0] = t * n.x * n.y - s * n.z; r.m[1][1] = t * n.y * n.y + c;       r.m[1][2] = t * n.y * n.z + s * n.x;
    r.m[2][0] = t * n.x * n.z + s * n.y; r.m[2][1] = t * n.y * n.z - s * n.x; r.m[2][2] = t * n.z * n.z + c;
    return r;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // With row vectors the leftmost matrix acts first, so roll is applied, then pitch, then yaw.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

Matrix MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    // z points from the target back to the eye, so the camera looks down -z. x = up × z and y = z
    // × x complete the right-handed basis.
    const Vec3 z = Normalize(eye - at);
    const Vec3 x = Normalize(Cross(up, z));
    return Rows3(x, Cross(z, x), z, eye);
}

Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    // z points toward the target, so the camera looks down +z.
    const Vec3 z = Normalize(at - eye);
    const Vec3 x = Normalize(Cross(up, z));
    return Rows3(x, Cross(z, x), z, eye);
}

// Depth maps zn to 0 and zf to 1 after division by w = -z. With zn = 1 and zf = 10, m[2][2] =
// m[3][2] = -10/9. At view z = -1, z' = 10/9 - 10/9 = 0; at z = -10, z' = 100/9 - 10/9 = 10 and w
// = 10, giving 1.
Matrix MatrixPerspectiveFovRH(float fovy, float aspect, float zn, float zf) {
    const float ys = 1.0f / std::tan(fovy / 2.0f);
    Matrix r;
    r.m[0][0] = ys / aspect;
    r.m[1][1] = ys;
    r.m[2][2] = zf / (zn - zf);
    r.m[2][3] = -1.0f;
    r.m[3][2] = zn * zf / (zn - zf);
    return r;
}

// Here w = z, so the depth is 0 at z = zn and 1 at z = zf.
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

Vec4 Transform(const Vec4& v, const Matrix& m) {
    Vec4 r;
    // The pointers let one loop write x, y, z and w as columns 0 to 3.
    float* out[4] = {&r.x, &r.y, &r.z, &r.w};
    for (int j = 0; j < 4; ++j)
        *out[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
    return r;
}

Vec3 TransformCoord(const Vec3& v, const Matrix& m) {
    const Vec4 p = Transform({v.x, v.y, v.z, 1.0f}, m);
    // When w is 0 the division is skipped and x, y, z are returned as computed.
    if (p.w == 0.0f) return {p.x, p.y, p.z};
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

Vec3 TransformNormal(const Vec3& v, const Matrix& m) {
    // w = 0 leaves row 3 out of the result, so the translation does not apply.
    const Vec4 p = Transform({v.x, v.y, v.z, 0.0f}, m);
    return {p.x, p.y, p.z};
}

}  // namespace math
