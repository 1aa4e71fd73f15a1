// Vertex: one element of a mesh's vertex buffer (stride 32): position, normal, one texture
// coordinate pair, in the order of its flexible vertex format.
#pragma once

#include <cstddef>

#include "platform/d3d9.h"

struct Vertex {
    float x, y, z;     // object-space position
    float nx, ny, nz;  // normal
    float u, v;        // texture coordinate of stage 0

    static constexpr DWORD format = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
};

static_assert(Vertex::format == 0x112);
static_assert(sizeof(Vertex) == 32);
static_assert(offsetof(Vertex, nx) == 12 && offsetof(Vertex, u) == 24);
