// Matrix operations; see matrix.h for the conventions.
#include "render/matrix.h"

#include <cmath>
#include <cstring>

Matrix::Matrix() { setIdentity(); }

// Goes through setScale(1, 1, 1), which zeroes all 16 elements before writing the diagonal.
void Matrix::setIdentity() { setScale(1.0f, 1.0f, 1.0f); }

void Matrix::setRotation(float angleX, float angleY, float angleZ) {
    const float ca = std::cos(angleX), sa = std::sin(angleX);
    const float cb = std::cos(angleY), sb = std::sin(angleY);
    const float cc = std::cos(angleZ), sc = std::sin(angleZ);
    // Rows of RotZ · RotY · RotX for row vectors. Example: angleZ = π/2 and the others 0 give row
    // 0 = (0, 1, 0, 0), so the point (1, 0, 0) turns onto the Y axis.
    const float rows[16] = {
        cb * cc,
        cb * sc,
        -sb,
        0.0f,
        sa * sb * cc - ca * sc,
        sa * sb * sc + ca * cc,
        sa * cb,
        0.0f,
        ca * sb * cc + sa * sc,
        ca * sb * sc - sa * cc,
        ca * cb,
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        1.0f,
    };
    std::memcpy(m, rows, sizeof m);
}

void Matrix::setScale(float sx, float sy, float sz) {
    std::memset(m, 0, sizeof m);
    m[0] = sx;
    m[5] = sy;
    m[10] = sz;
    m[15] = 1.0f;
}

void Matrix::setTranslation(float tx, float ty, float tz) {
    setIdentity();
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
}

void Matrix::setPerspective(float fovDegrees, float aspect, float zNear, float zFar) {
    const float degreesToRadians = 0.017453292f;  // π/180 in single precision
    const float halfAngle = fovDegrees * degreesToRadians * 0.5f;
    // ys is the cotangent of half the vertical angle: 90 degrees gives ys = 1, and aspect 4/3 then
    // gives xs = 0.75.
    const float ys = 1.0f / std::tan(halfAngle);
    const float xs = (1.0f / aspect) * ys;
    // With m[14] this makes depth z · q − zNear · q over w = z (from m[11]): z = zNear gives 0 and
    // z = zFar gives 1 after the divide.
    const float q = zFar / (zFar - zNear);
    std::memset(m, 0, sizeof m);
    m[0] = xs;
    m[5] = ys;
    m[10] = q;
    m[11] = 1.0f;
    m[14] = -zNear * q;
}

Matrix Matrix::operator*(Matrix b) const {
    // Row i of the right operand times column j of the left one: b applies first.
    Matrix result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += b.m[4 * i + k] * m[4 * k + j];
            result.m[4 * i + j] = sum;
        }
    }
    return result;
}

Matrix Matrix::operator*=(Matrix b) {
    *this = *this * b;
    // Returns the product by value, not a reference to *this.
    return *this;
}

D3DMATRIX Matrix::toD3D() const {
    D3DMATRIX d3d;
    std::memcpy(&d3d, m, sizeof m);
    return d3d;
}

Matrix Matrix::fromD3D(const D3DMATRIX& d3d) {
    Matrix result;
    std::memcpy(result.m, &d3d, sizeof result.m);
    return result;
}
