// Matrix: 16 floats, row-major, element (r, c) at index 4·r + c, the memory layout of D3DMATRIX.
// Direct3D's row-vector convention: a point p becomes p · M, so translations sit in row 3.
//
// A * B is the transform B followed by A: R(i, j) = Σk B(i, k) · A(k, j). Hence T * R * S scales,
// then rotates, then translates. Every set operation overwrites all 16 elements; none validates
// its arguments (degenerate inputs give IEEE infinities or NaNs, used as they are).
#pragma once

#include "platform/d3d9.h"

struct Matrix {
    float m[16];

    Matrix();  // the identity

    void setIdentity();
    // Turns about X by angleX, then about Y, then about Z (radians): RotZ * RotY * RotX.
    void setRotation(float angleX, float angleY, float angleZ);
    void setScale(float sx, float sy, float sz);
    void setTranslation(float tx, float ty, float tz);
    // Left-handed perspective; vertical field of view in degrees. zNear maps to depth 0, zFar to 1.
    void setPerspective(float fovDegrees, float aspect, float zNear, float zFar);

    Matrix operator*(Matrix b) const;
    // A = A * B; b is taken by value, so `a *= a` squares a.
    Matrix operator*=(Matrix b);

    // The same 16 floats as Direct3D's record, for SetTransform and D3DX.
    D3DMATRIX toD3D() const;
    static Matrix fromD3D(const D3DMATRIX& d3d);
};

static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));
