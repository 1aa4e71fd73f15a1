// Shared set-up for the software device's tests: a device without a window (or with a fake
// window backend), a quad drawer with Direct3D's own calls, and pixel helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9.h"
#include "platform/soft/soft_device_test_hooks.h"

namespace devtest {

// The present parameters the program uses, for a back buffer of the given size.
D3DPRESENT_PARAMETERS programParameters(UINT width = 640, UINT height = 480, bool windowed = false);

// A Direct3D object and a windowed device on it, released at the end of the test.
struct DeviceHolder {
    explicit DeviceHolder(UINT width = 640, UINT height = 480);
    ~DeviceHolder();
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<std::uint32_t> pixels() const;
    std::uint32_t pixel(int x, int y) const;
    int width, height;
};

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
