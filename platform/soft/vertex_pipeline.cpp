/*
 * Turns vertices of a flexible vertex format into the rasterizer's screen vertices. decodeFvf
 * finds the byte offsets that the two vertex readers use. Untransformed vertices go to clip space
 * through a matrix made with multiplyMatrices, and toScreen then divides them by w and maps them
 * to pixels. Pre-transformed vertices go straight to screen positions, scaled by a DrawScale when
 * the drawing size differs from the program's. Screen attributes are multiplied by q (1/w) so they
 * can be interpolated with perspective.
 */
#include "platform/soft/vertex_pipeline.h"

#include <cstring>

namespace platform::soft {

// Absent parts leave their fields untouched, so `layout` must start at its defaults. For
// XYZ|DIFFUSE|TEX1, the position takes 12 bytes, the colour sits at 12, the texture coordinates at
// 16, and the size is 24. Normal and specular are skipped over but never read.
bool decodeFvf(DWORD fvf, VertexLayout& layout) {
    // Plain or pre-transformed positions; no blend weights.
    if ((fvf & 0x00E) != D3DFVF_XYZ && (fvf & 0x00E) != D3DFVF_XYZRHW) return false;
    layout.pretransformed = (fvf & 0x00E) == D3DFVF_XYZRHW;
    int offset = layout.pretransformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_DIFFUSE) layout.diffuseOffset = offset, offset += 4;
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    const int sets = static_cast<int>((fvf >> 8) & 0xF);
    if (sets > 8) return false;
    // Every set is two floats: the format's size bits (above bit 16) are not used by the system.
    if (fvf & 0xFFFF0000u) return false;
    if (sets > 0) layout.texOffset = offset;
    offset += sets * 8;
    layout.size = offset;
    return true;
}

// Row i of a times column j of b; with row vectors, a vertex times r equals the vertex times a and
// then times b.
D3DMATRIX multiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

ClipVertex transformVertex(const std::uint8_t* vertex, const VertexLayout& layout, const D3DMATRIX& m, bool lighting) {
    float p[3];
    std::memcpy(p, vertex, sizeof p);
    ClipVertex out;
    // The row vector (x, y, z, 1) times m.
    out.x = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
    out.y = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
    out.z = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
    out.w = p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
    out.u = out.v = 0.0f;
    if (layout.texOffset >= 0) {
        float uv[2];
        std::memcpy(uv, vertex + layout.texOffset, sizeof uv);
        out.u = uv[0], out.v = uv[1];
    }
    DWORD color = 0xFFFFFFFFu;
    if (layout.diffuseOffset >= 0) std::memcpy(&color, vertex + layout.diffuseOffset, sizeof color);
    // With lighting on, only the vertex's alpha survives (or 0 without a colour), giving the unlit
    // black.
    if (lighting) color &= layout.diffuseOffset >= 0 ? 0xFF000000u : 0u;
    out.a = static_cast<float>(color >> 24);
    out.r = static_cast<float>((color >> 16) & 0xFF);
    out.g = static_cast<float>((color >> 8) & 0xFF);
    out.b = static_cast<float>(color & 0xFF);
    return out;
}

DrawScale DrawScale::between(int width, int height, int targetWidth, int targetHeight) {
    DrawScale s;
    if (width == targetWidth && height == targetHeight) return s;
    // The division is done in double. For 640 × 480 drawn at 1280 × 960, the scale is 2 and the
    // offset 0.5, so program pixel 0, which covers [−0.5, 0.5), maps to [−0.5, 1.5) and covers
    // target pixels 0 and 1.
    s.x = static_cast<float>(static_cast<double>(targetWidth) / width);
    s.y = static_cast<float>(static_cast<double>(targetHeight) / height);
    s.offsetX = (s.x - 1.0f) * 0.5f;
    s.offsetY = (s.y - 1.0f) * 0.5f;
    return s;
}

ScreenVertex pretransformedVertex(const std::uint8_t* vertex, const VertexLayout& layout, const DrawScale& scale) {
    float p[4];
    // Four floats: x, y, z and rhw, which becomes q; the attributes are premultiplied by q, as
    // toScreen does for transformed vertices.
    std::memcpy(p, vertex, sizeof p);
    ScreenVertex s;
    s.x = p[0], s.y = p[1], s.z = p[2], s.q = p[3];
    if (!scale.identity()) s.x = s.x * scale.x + scale.offsetX, s.y = s.y * scale.y + scale.offsetY;
    float uv[2] = {0.0f, 0.0f};
    if (layout.texOffset >= 0) std::memcpy(uv, vertex + layout.texOffset, sizeof uv);
    s.s = uv[0] * s.q, s.t = uv[1] * s.q;
    DWORD color = 0xFFFFFFFFu;
    if (layout.diffuseOffset >= 0) std::memcpy(&color, vertex + layout.diffuseOffset, sizeof color);
    s.a = static_cast<float>(color >> 24) * s.q;
    s.r = static_cast<float>((color >> 16) & 0xFF) * s.q;
    s.g = static_cast<float>((color >> 8) & 0xFF) * s.q;
    s.b = static_cast<float>(color & 0xFF) * s.q;
    return s;
}

ScreenVertex toScreen(const ClipVertex& v, int width, int height) {
    const float q = 1.0f / v.w;
    ScreenVertex s;
    // Normalized x of −1 maps to 0 and x of 1 maps to `width`; y is flipped so that +1 is at the
    // top row.
    s.x = (v.x * q + 1.0f) * 0.5f * static_cast<float>(width);
    s.y = (1.0f - v.y * q) * 0.5f * static_cast<float>(height);
    s.z = v.z * q;
    s.q = q;
    s.s = v.u * q;
    s.t = v.v * q;
    s.r = v.r * q, s.g = v.g * q, s.b = v.b * q, s.a = v.a * q;
    return s;
}

}  // namespace platform::soft
