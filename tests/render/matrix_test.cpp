// Matrix: element layout, the product's order, and the transforms the scenes compose from it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <type_traits>

#include "platform/d3dx9.h"
#include "render/matrix.h"

namespace {

struct Point {
    float x, y, z, w;
};

// p · M, the row-vector convention the device uses.
Point transform(const Matrix& matrix, Point p) {
    const float* m = matrix.m;
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]};
}

void expectPoint(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

void expectElements(const Matrix& actual, const float (&expected)[16], float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
}

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A matrix with all 16 elements distinct, so a product in the wrong order shows.
Matrix sample(float base) {
    Matrix result;
    for (int i = 0; i < 16; ++i) result.m[i] = base + static_cast<float>(i * i % 7) - 0.5f * static_cast<float>(i);
    return result;
}

TEST(Matrix, DefaultAndSetIdentityAreTheIdentity) {
    expectElements(Matrix(), identity, 0.0f);
    Matrix m = sample(3.0f);
    m.setIdentity();
    expectElements(m, identity, 0.0f);
}

TEST(Matrix, SetOperationsOverwriteEveryElement) {
    Matrix m = sample(9.0f);
    m.setScale(2, 3, 4);
    expectElements(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, 0.0f);
    m = sample(9.0f);
    m.setTranslation(1, 2, 3);
    expectElements(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, 0.0f);
    expectPoint(transform(m, {0, 0, 0, 1}), {1, 2, 3, 1});
}

TEST(Matrix, RotationAboutZHasDirect3DRows) {
    for (float theta : {0.3f, 1.0f, -2.5f, 20.0f}) {
        SCOPED_TRACE(theta);
        Matrix m = sample(5.0f);
        m.setRotation(0, 0, theta);
        const float c = std::cos(theta), s = std::sin(theta);
        expectElements(m, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        expectPoint(transform(m, {1, 0, 0, 1}), {c, s, 0, 1});
    }
}

TEST(Matrix, RotationTurnsAboutXThenYThenZ) {
    const float quarter = std::numbers::pi_v<float> / 2;
    Matrix x, y, xy;
    x.setRotation(quarter, 0, 0);
    y.setRotation(0, quarter, 0);
    xy.setRotation(quarter, quarter, 0);
    expectPoint(transform(x, {0, 1, 0, 1}), {0, 0, 1, 1});   // +y turns to +z about X
    expectPoint(transform(y, {1, 0, 0, 1}), {0, 0, -1, 1});  // +x turns to −z about Y
    // X first: +y → +z, then Y: +z → +x. The other order would leave +z.
    expectPoint(transform(xy, {0, 1, 0, 1}), {1, 0, 0, 1});
}

TEST(Matrix, RotationEqualsProductOfSingleAxisRotations) {
    const float a = 0.7f, b = -1.3f, c = 2.1f;
    Matrix r1, r2, r3, combined;
    r1.setRotation(a, 0, 0);
    r2.setRotation(0, b, 0);
    r3.setRotation(0, 0, c);
    combined.setRotation(a, b, c);
    expectElements(combined, (r3 * r2 * r1).m);
}

TEST(Matrix, PerspectiveElements) {
    Matrix m = sample(2.0f);
    m.setPerspective(90.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    const float q = 1000.0f / 999.0f;
    expectElements(m, {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0});
    // The near plane lands on depth 0 and the far plane on depth 1 after the divide by w.
    for (auto [z, depth] : {std::pair{1.0f, 0.0f}, std::pair{1000.0f, 1.0f}}) {
        Point p = transform(m, {0, 0, z, 1});
        EXPECT_FLOAT_EQ(p.w, z);
        EXPECT_NEAR(p.z / p.w, depth, 1e-6f);
    }
}

TEST(Matrix, ProductAppliesRightOperandFirst) {
    Matrix t, s;
    t.setTranslation(1, 2, 3);
    s.setScale(2, 2, 2);
    expectPoint(transform(t * s, {1, 1, 1, 1}), {3, 4, 5, 1});  // scaled, then moved
    expectPoint(transform(s * t, {1, 1, 1, 1}), {4, 6, 8, 1});  // moved, then scaled
    // R(i, j) = Σ B(i, k) · A(k, j): checked element by element on dense operands.
    const Matrix a = sample(1.0f), b = sample(-4.0f);
    const Matrix r = a * b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += b.m[4 * i + k] * a.m[4 * k + j];
            EXPECT_FLOAT_EQ(r.m[4 * i + j], sum);
        }
}

TEST(Matrix, IdentityIsNeutralAndInPlaceProductMayAlias) {
    const Matrix a = sample(1.5f);
    expectElements(Matrix() * a, a.m, 0.0f);
    expectElements(a * Matrix(), a.m, 0.0f);

    Matrix squared = a;
    const Matrix yielded = (squared *= squared);
    const Matrix expected = a * a;
    expectElements(squared, expected.m, 0.0f);
    expectElements(yielded, expected.m, 0.0f);
}

TEST(Matrix, RoundTripsThroughD3DMatrix) {
    const Matrix a = sample(7.0f);
    const D3DMATRIX d3d = a.toD3D();
    EXPECT_EQ(d3d._41, a.m[12]);
    EXPECT_EQ(d3d.m[2][3], a.m[11]);
    expectElements(Matrix::fromD3D(d3d), a.m, 0.0f);
}

// As in the real headers: a D3DXMATRIX is a D3DMATRIX (SetTransform takes it), but a D3DMATRIX
// is no D3DXMATRIX, so code that hands D3DX a plain D3DMATRIX fails here as it does on Windows.
static_assert(std::is_base_of_v<D3DMATRIX, D3DXMATRIX> && !std::is_same_v<D3DMATRIX, D3DXMATRIX>);
static_assert(std::is_convertible_v<D3DXMATRIX*, const D3DMATRIX*>);
static_assert(!std::is_convertible_v<D3DMATRIX*, D3DXMATRIX*>);
static_assert(sizeof(D3DXMATRIX) == sizeof(D3DMATRIX));

TEST(OrthoOffCenter, ScreenBoundsGiveTheIdentity) {
    Matrix m = sample(3.0f);
    D3DXMATRIX d3d = m.toD3D();
    EXPECT_EQ(D3DXMatrixOrthoOffCenterLH(&d3d, -1, 1, -1, 1, 0, 1), &d3d);
    m = Matrix::fromD3D(d3d);
    expectElements(m, identity, 0.0f);
    for (int i : {12, 13, 14}) EXPECT_TRUE(std::signbit(m.m[i])) << "element " << i << " is not −0";
}

TEST(OrthoOffCenter, MapsAnyBoxOntoTheClipVolume) {
    D3DXMATRIX d3d;
    D3DXMatrixOrthoOffCenterLH(&d3d, 0, 640, 480, 0, 2, 10);  // pixel coordinates, y down
    const Matrix m = Matrix::fromD3D(d3d);
    struct Case {
        Point in, out;
    } cases[] = {
        {{0, 480, 2, 1}, {-1, -1, 0, 1}},
        {{640, 0, 10, 1}, {1, 1, 1, 1}},
        {{320, 240, 6, 1}, {0, 0, 0.5f, 1}},
    };
    for (const auto& c : cases) expectPoint(transform(m, c.in), c.out);
}

}  // namespace
