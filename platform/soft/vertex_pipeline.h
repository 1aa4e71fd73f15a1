// Vertex processing: the flexible vertex format's layout, and one vertex from object space to
// clip space with its texture coordinates and diffuse colour.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"
#include "platform/soft/clip.h"
#include "platform/soft/setup.h"

namespace platform::soft {

struct VertexLayout {
    int size = 0;                 // bytes of one vertex
    int diffuseOffset = -1;       // D3DCOLOR, or none
    int texOffset = -1;           // first texture coordinate pair, or none
    bool pretransformed = false;  // XYZRHW: screen position and 1/w, no transform, clipping or lighting
};

// False for formats the device cannot draw.
bool decodeFvf(DWORD fvf, VertexLayout& layout);

// Row-vector product a · b.
D3DMATRIX multiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b);

// Without lighting the diffuse colour is the vertex's, or opaque white when it has none. With
// lighting on and no lights (the device has none to set), it is the unlit black of Direct3D:
// no emissive, ambient or light term, alpha from the vertex colour or 0.
ClipVertex transformVertex(const std::uint8_t* vertex, const VertexLayout& layout, const D3DMATRIX& worldViewProj,
                           bool lighting);

// A pre-transformed vertex as it stands: pixels, depth, 1/w; diffuse or opaque white.
ScreenVertex pretransformedVertex(const std::uint8_t* vertex, const VertexLayout& layout);

// The divide by w and the viewport mapping onto a width × height target (pixel centres at
// integer coordinates, y down, z kept 0..1).
ScreenVertex toScreen(const ClipVertex& v, int width, int height);

}  // namespace platform::soft
