/*
 * Uploads test geometry and textures through public Direct3D 9 calls, plus small maths helpers.
 * drawTriangles copies vertex and 16-bit index arrays into fresh managed buffers, binds them with
 * the kFvf layout and issues one indexed triangle-list draw; drawQuad feeds it fixed corners.
 * makeTexture fills A8R8G8B8 levels row by row through locks. The matrix helpers build row-vector
 * D3DMATRIX values for composing transforms.
 */
#include "tests/device/draw_helpers.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace devtest {

void drawTriangles(IDirect3DDevice9* device, const std::vector<Vertex>& vertices,
                   const std::vector<std::uint16_t>& indices) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    const UINT vbytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    // Each INDEX16 index takes 2 bytes.
    const UINT ibytes = static_cast<UINT>(indices.size() * 2);
    // The first creation failure throws, so the draw is never issued with a missing buffer.
    if (FAILED(device->CreateVertexBuffer(vbytes, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr)) ||
        FAILED(device->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)))
        throw std::runtime_error("buffers");
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vbytes);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), ibytes);
    ib->Unlock();
    // The stride is the full 8-float Vertex (32 bytes), matching the position, normal and one
    // texture coordinate pair in kFvf.
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->SetFVF(kFvf);
    device->SetIndices(ib);
    // The primitive count is indices / 3; the quad's 6 indices give 2 triangles.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()), 0,
                                 static_cast<UINT>(indices.size() / 3));
    vb->Release();
    ib->Release();
}

void drawQuad(IDirect3DDevice9* device) {
    drawTriangles(
        device,
        {{-1, -1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 1, 0}, {-1, 1, 0, 0, 1, 0, 0, 0}, {1, -1, 0, 0, 1, 0, 1, 1}},
        {0, 2, 1, 0, 1, 3});
}

IDirect3DTexture9* makeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                               const std::vector<std::vector<std::uint32_t>>& levelTexels) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        throw std::runtime_error("CreateTexture");
    // Only the levels that have texel data are locked and filled.
    for (UINT level = 0; level < levelTexels.size(); ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        // The source advances desc.Width texels per row while the destination advances by Pitch,
        // so any pitch padding is skipped. Each row copies Width * 4 bytes, for example 16 bytes
        // for a 4-wide level.
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch),
                        levelTexels[level].data() + y * desc.Width, desc.Width * 4);
        texture->UnlockRect(level);
    }
    return texture;
}

D3DMATRIX identityMatrix() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

D3DMATRIX translation(float x, float y, float z) {
    D3DMATRIX m = identityMatrix();
    // With row vectors the translation sits in the fourth row.
    m._41 = x, m._42 = y, m._43 = z;
    return m;
}

D3DMATRIX scaling(float x, float y, float z) {
    D3DMATRIX m = identityMatrix();
    m._11 = x, m._22 = y, m._33 = z;
    return m;
}

// The result is the plain product a * b, so a row vector times it is transformed by a first.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

D3DMATRIX perspective(float fovY, float aspect, float zNear, float zFar) {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    // ys is the cotangent of half the field of view; a fovY of pi/2 gives 1.
    const float ys = 1.0f / std::tan(fovY / 2);
    m._11 = ys / aspect;
    m._22 = ys;
    // Together with _34 = 1 (w = z) and _43, z = zNear maps to depth 0 and z = zFar to 1 after the
    // divide.
    m._33 = zFar / (zFar - zNear);
    m._34 = 1;
    m._43 = -zNear * zFar / (zFar - zNear);
    return m;
}

DWORD bits(float value) { return platform::soft::floatBits(value); }

// For example, shift 16 on 0x00FF0080 gives the red byte, 255.
int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

}  // namespace devtest
