// 4x4 matrices for row vectors: v' = v * M, products compose left to right (v * World * View *
// Proj), storage row-major with the translation in row 3 (m[3][0..2]). Angles are radians.
#pragma once
#include "math/vector.h"

namespace math {

struct Matrix {
    float m[4][4] = {};
    static Matrix Identity();
    Matrix operator*(const Matrix& o) const;
    bool operator==(const Matrix& o) const;
};

float MatrixDeterminant(const Matrix& m);
// Inverse of m into *out and, if det is given, its determinant. A singular matrix returns false
// and leaves *out and *det untouched.
bool MatrixInverse(const Matrix& m, Matrix* out, float* det = nullptr);
Matrix MatrixTranspose(const Matrix& m);

Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float a);
Matrix MatrixRotationY(float a);
Matrix MatrixRotationZ(float a);
// Rotation by a about axis (normalised here; a zero axis gives the identity).
Matrix MatrixRotationAxis(const Vec3& axis, float a);
// Roll about Z first, then pitch about X, then yaw about Y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);

// View matrices. RH looks down -Z of the camera, LH down +Z.
Matrix MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Perspective projections with vertical field of view fovy; depth maps zn..zf to 0..1.
Matrix MatrixPerspectiveFovRH(float fovy, float aspect, float zn, float zf);
Matrix MatrixPerspectiveFovLH(float fovy, float aspect, float zn, float zf);

// (x, y, z, 1) * m divided by the resulting w (left undivided when w is 0).
Vec3 TransformCoord(const Vec3& v, const Matrix& m);
// (x, y, z, 0) * m: directions and normals, translation ignored.
Vec3 TransformNormal(const Vec3& v, const Matrix& m);
Vec4 Transform(const Vec4& v, const Matrix& m);

}  // namespace math
