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

// Where the program's pixels lie on the target the device really draws (platform/draw_size.h),
// for what the program places in pixels (pre-transformed vertices): target = program · scale +
// offset on each axis. The program's pixel i covers [i − ½, i + ½); mapping that area onto the
// target's pixels gives offset = (scale − 1) / 2, so a screen quad from −½ to size − ½ still
// covers the whole target and one over pixels i..j covers their areas. The identity (scale 1,
// offset 0) leaves every coordinate exactly as it was.
struct DrawScale {
    float x = 1.0f, y = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;

    // A program's width × height back buffer drawn on a targetWidth × targetHeight target.
    static DrawScale between(int width, int height, int targetWidth, int targetHeight);
    bool identity() const { return x == 1.0f && y == 1.0f && offsetX == 0.0f && offsetY == 0.0f; }
};

// A pre-transformed vertex: its pixel position (in the program's pixels, mapped by `scale`),
// depth, 1/w; diffuse or opaque white.
ScreenVertex pretransformedVertex(const std::uint8_t* vertex, const VertexLayout& layout, const DrawScale& scale = {});

// The divide by w and the viewport mapping onto a width × height target (pixel centres at
// integer coordinates, y down, z kept 0..1). The viewport is the whole target at whatever size it
// is drawn: clip space does not depend on the size, and the pixel-centre convention holds for the
// target's own pixels, as on a device whose back buffer had the target's size (so a quad from −1
// to 1 covers the whole target at any size).
ScreenVertex toScreen(const ClipVertex& v, int width, int height);

}  // namespace platform::soft
