// D3DXMatrixOrthoOffCenterLH: maps the box [l, r] × [b, t] × [zn, zf] onto x, y in [−1, 1] and
// depth in [0, 1], row-vector convention (translation in row 3).
#include "platform/d3dx9.h"

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top, float zNear,
                                       float zFar) {
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    const float rows[4][4] = {
        {2.0f / width, 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / height, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f / depth, 0.0f},
        {-(left + right) / width, -(top + bottom) / height, -zNear / depth, 1.0f},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = rows[r][c];
    return out;
}
