// What the software device's tests draw with: a quad drawer with Direct3D's own calls, textures of
// given texels, matrices and pixel helpers. The device itself is fixtures::SoftDevice.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9.h"
#include "tests/support/soft_device_fixture.h"

namespace devtest {

using fixtures::presentParameters;
using fixtures::SoftDevice;

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Creates buffers for the vertices and indices, draws them as a triangle list in one call and
// releases the buffers (the device keeps them while bound).
void drawTriangles(IDirect3DDevice9* device, const std::vector<Vertex>& vertices,
                   const std::vector<std::uint16_t>& indices);
// The quad the demo draws: corners ±1 at z = 0, two clockwise triangles, v = 0 at the top.
void drawQuad(IDirect3DDevice9* device);

// A texture whose level `level` is filled with the given A8R8G8B8 texels (other levels untouched).
IDirect3DTexture9* makeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                               const std::vector<std::vector<std::uint32_t>>& levelTexels);

D3DMATRIX identityMatrix();
D3DMATRIX translation(float x, float y, float z);
D3DMATRIX scaling(float x, float y, float z);
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);  // a then b (row vectors)
// Left-handed perspective: vertical field of view in radians.
D3DMATRIX perspective(float fovY, float aspect, float zNear, float zFar);

DWORD bits(float value);
int channel(std::uint32_t pixel, int shift);

}  // namespace devtest
