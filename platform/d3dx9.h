// The two services the demo takes from the D3DX utility library: the orthographic projection
// matrix and textures made from image files in memory (JPEG by libjpeg, PNG by libpng, BMP by our
// own reader), with the filter that builds a texture's mip levels.
//
// Compiled for Windows the declarations are the system's <d3dx9.h>, and platform/d3dx/ defines
// them: the program carries its own D3DX and needs no redistributable library.
#pragma once

#include "platform/d3d9.h"

#ifdef _WIN32
#include <d3dx9.h>
#else

// A type of its own, as on Windows: a D3DXMATRIX is a D3DMATRIX, not the other way round.
struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& matrix) : D3DMATRIX(matrix) {}
};

#define D3DX_DEFAULT (static_cast<UINT>(-1))
#define D3DX_DEFAULT_NONPOW2 (static_cast<UINT>(-2))

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_DITHER = 0x00080000;

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
struct D3DXIMAGE_INFO;

// Fills `out` with the left-handed off-centre orthographic projection for the given bounds.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top, float zNear,
                                       float zFar);

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize,
                                          IDirect3DTexture9** texture);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);

// Rebuilds every level below srcLevel from the level above it.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* baseTexture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter);

#endif  // _WIN32
