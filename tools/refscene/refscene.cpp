// Reference scenes: a few frames drawn through Direct3D 9 and read back from a lockable back
// buffer, each written as a binary PPM into the folder given on the command line. The same source
// builds for Linux (our software device) and for Windows (the system's Direct3D 9, Wine's under
// test), so the two sets of frames can be compared pixel by pixel.
//
//   refscene OUTDIR    -> OUTDIR/edges.ppm, texels.ppm, minify.ppm, fog.ppm, layers.ppm, layers-fog.ppm
//
// Every frame is drawn on black with non-black colours, so the pixels a frame touches are exactly
// its non-black pixels. Edges that cross pixel centres lie on integer or quarter positions of
// axis-aligned quads, or on full-screen quads that cover everything; sloped edges stay clear of
// pixel centres. Textures are smooth, so sampling positions that differ in the last bits move
// colours by a level at most, and sampling never needs the exact point where texels change.
#ifdef _WIN32
#include <windows.h>
#include <d3d9.h>
#else
#include "platform/win32.h"
#include "platform/d3d9.h"
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kPi = 3.14159265358979323846;

struct ScreenVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct SceneVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kSceneFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

bool failed(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return false;
    std::fprintf(stderr, "refscene: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return true;
}

// Draws a triangle list from memory through a vertex and an index buffer, as the demo draws.
template <class Vertex>
bool drawList(IDirect3DDevice9* device, DWORD fvf, const std::vector<Vertex>& vertices) {
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    if (failed(device->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), "CreateVertexBuffer"))
        return false;
    const UINT indexBytes = static_cast<UINT>(vertices.size() * sizeof(WORD));
    if (failed(device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
               "CreateIndexBuffer")) {
        vb->Release();
        return false;
    }
    void* p = nullptr;
    bool ok = !failed(vb->Lock(0, 0, &p, 0), "VertexBuffer Lock");
    if (ok) {
        std::memcpy(p, vertices.data(), bytes);
        vb->Unlock();
    }
    ok = ok && !failed(ib->Lock(0, 0, &p, 0), "IndexBuffer Lock");
    if (ok) {
        for (std::size_t i = 0; i < vertices.size(); ++i) static_cast<WORD*>(p)[i] = static_cast<WORD>(i);
        ib->Unlock();
    }
    if (ok) {
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetFVF(fvf);
        device->SetIndices(ib);
        const UINT count = static_cast<UINT>(vertices.size());
        ok = !failed(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, count, 0, count / 3),
                     "DrawIndexedPrimitive");
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    ib->Release();
    vb->Release();
    return ok;
}

// A quad as two triangles sharing the diagonal from (x0, y0) to (x1, y1).
void addQuad(std::vector<ScreenVertex>& out, float x0, float y0, float x1, float y1, D3DCOLOR color, float u0 = 0,
             float v0 = 0, float u1 = 1, float v1 = 1) {
    const ScreenVertex a{x0, y0, 0.5f, 1.0f, color, u0, v0}, b{x1, y0, 0.5f, 1.0f, color, u1, v0};
    const ScreenVertex c{x1, y1, 0.5f, 1.0f, color, u1, v1}, d{x0, y1, 0.5f, 1.0f, color, u0, v1};
    out.insert(out.end(), {a, b, c, a, c, d});
}

void addQuad(std::vector<SceneVertex>& out, const SceneVertex (&corners)[4]) {
    out.insert(out.end(), {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
}

// A smooth, wrap-continuous picture, level by level drawn from the same function at that level's
// size (so a level is what filtering the one above would give, near enough); blue tells the level.
IDirect3DTexture9* makeSmoothTexture(IDirect3DDevice9* device, UINT size, UINT levels) {
    IDirect3DTexture9* texture = nullptr;
    if (failed(device->CreateTexture(size, size, levels, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
               "CreateTexture"))
        return nullptr;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        texture->GetLevelDesc(level, &desc);
        if (failed(texture->LockRect(level, &locked, nullptr, 0), "Texture LockRect")) {
            texture->Release();
            return nullptr;
        }
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x) {
                const double fx = (x + 0.5) / desc.Width, fy = (y + 0.5) / desc.Height;
                const int r = static_cast<int>(std::lround(140 + 100 * std::sin(2 * kPi * fx)));
                const int g = static_cast<int>(std::lround(140 + 100 * std::cos(2 * kPi * (fx + fy))));
                const int b = static_cast<int>(40 + 24 * level);
                row[x] = D3DCOLOR_XRGB(r, g, b);
            }
        }
        texture->UnlockRect(level);
    }
    return texture;
}

// A small texture of unrelated texels, for mapping texels to pixels one to one.
IDirect3DTexture9* makeNoiseTexture(IDirect3DDevice9* device, UINT size) {
    IDirect3DTexture9* texture = nullptr;
    if (failed(device->CreateTexture(size, size, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
               "CreateTexture"))
        return nullptr;
    D3DLOCKED_RECT locked;
    if (failed(texture->LockRect(0, &locked, nullptr, 0), "Texture LockRect")) {
        texture->Release();
        return nullptr;
    }
    std::uint32_t seed = 12345;
    for (UINT y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < size; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Channels 32..255: never black, so coverage stays visible.
            row[x] =
                D3DCOLOR_XRGB(32 + (seed >> 24) % 224, 32 + (seed >> 16 & 0xFF) % 224, 32 + (seed >> 8 & 0xFF) % 224);
        }
    }
    texture->UnlockRect(0);
    return texture;
}

void setDefaults(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER}) device->SetSamplerState(0, s, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void additive(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

void textured(IDirect3DDevice9* device, IDirect3DTexture9* texture, DWORD colorOp) {
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// Quads whose sides lie on integer, .25, .5 and .75 positions, each cut along its diagonal, and
// rows of quads sharing their sides, and a fan of sloped triangles sharing edges. Drawn
// additively in grey 0x40: a pixel touched twice shows 0x80, a gap stays black.
bool drawEdges(IDirect3DDevice9* device) {
    additive(device);
    const D3DCOLOR grey = D3DCOLOR_XRGB(0x40, 0x40, 0x40);
    const float frac[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    std::vector<ScreenVertex> v;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const float x0 = 20 + 40 * i + frac[i], y0 = 20 + 40 * j + frac[j];
            addQuad(v, x0, y0, x0 + 20 + frac[(i + j) % 4], y0 + 13 + frac[(i + 2 * j + 1) % 4], grey);
        }
    // Rows of abutting quads: the shared sides step through the four fractions.
    for (int row = 0; row < 4; ++row) {
        float x = 200 + frac[row];
        const float y0 = 20 + 30 * row + frac[3 - row], y1 = y0 + 22 + frac[row];
        for (int k = 0; k < 10; ++k) {
            const float next = x + 7 + frac[(k + row) % 4];
            addQuad(v, x, y0, next, y1, grey);
            x = next;
        }
    }
    // Columns of abutting quads: shared horizontal sides.
    for (int col = 0; col < 4; ++col) {
        float y = 150 + frac[col];
        const float x0 = 200 + 30 * col + frac[(col + 1) % 4], x1 = x0 + 22 + frac[(col + 2) % 4];
        for (int k = 0; k < 10; ++k) {
            const float next = y + 9 + frac[(k + 3 * col) % 4];
            addQuad(v, x0, y, x1, next, grey);
            y = next;
        }
    }
    // A fan of sixteen triangles from a centre to the outline of a square round it. The spokes
    // run in the directions (1,0), (2,1), (1,1), (1,2), ... and the centre sits a quarter pixel
    // off the grid, so no sloped edge comes within a tenth of a pixel of a pixel centre, and the
    // outline's sides lie on quarter and integer positions.
    const float cx = 470.25f, cy = 260.0f;
    const int rim[17][2] = {{2, 0},   {2, 1},   {2, 2},   {1, 2},  {0, 2},  {-1, 2}, {-2, 2}, {-2, 1}, {-2, 0},
                            {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0}};
    for (int k = 0; k < 16; ++k) {
        v.push_back({cx, cy, 0.5f, 1.0f, grey, 0, 0});
        v.push_back({cx + 48.0f * rim[k][0], cy + 48.0f * rim[k][1], 0.5f, 1.0f, grey, 0, 0});
        v.push_back({cx + 48.0f * rim[k + 1][0], cy + 48.0f * rim[k + 1][1], 0.5f, 1.0f, grey, 0, 0});
    }
    return drawList(device, kScreenFvf, v);
}

// One texel per pixel (the quad's sides half a pixel before the first texel centre), with point
// and with bilinear filtering, then the same texture magnified twice by the bilinear filter (each
// pixel a quarter and three quarters between texel centres).
bool drawTexels(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = makeNoiseTexture(device, 64);
    if (!texture) return false;
    textured(device, texture, D3DTOP_SELECTARG1);
    std::vector<ScreenVertex> v;
    addQuad(v, 40 - 0.5f, 40 - 0.5f, 104 - 0.5f, 104 - 0.5f, 0xFFFFFFFF);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    bool ok = drawList(device, kScreenFvf, v);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    v.clear();
    addQuad(v, 140 - 0.5f, 40 - 0.5f, 204 - 0.5f, 104 - 0.5f, 0xFFFFFFFF);
    addQuad(v, 240, 40, 368, 168, 0xFFFFFFFF);  // 2×: texel centres fall between pixel centres
    ok = ok && drawList(device, kScreenFvf, v);
    // Modulated by a vertex colour: the product's rounding.
    textured(device, texture, D3DTOP_MODULATE);
    v.clear();
    addQuad(v, 40 - 0.5f, 200 - 0.5f, 104 - 0.5f, 264 - 0.5f, D3DCOLOR_XRGB(0xC9, 0x85, 0xEE));
    addQuad(v, 140, 200, 268, 328, D3DCOLOR_XRGB(0xB3, 0xD1, 0x97));
    ok = ok && drawList(device, kScreenFvf, v);
    device->SetTexture(0, nullptr);
    texture->Release();
    return ok;
}

// A 256 × 256 smooth texture with its full chain, each level filled by LockRect, minified by
// bilinear filtering onto quads whose level of detail is 0.36, 1, 1.36, 2 and 2.42 (never near a
// half, where the nearest level changes), mip filter point.
bool drawMinify(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = makeSmoothTexture(device, 256, 0);
    if (!texture) return false;
    textured(device, texture, D3DTOP_SELECTARG1);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    std::vector<ScreenVertex> v;
    addQuad(v, 20, 20, 220, 220, 0xFFFFFFFF);    // 256 / 200: LOD 0.36
    addQuad(v, 240, 20, 368, 148, 0xFFFFFFFF);   // 256 / 128: LOD 1
    addQuad(v, 400, 20, 500, 120, 0xFFFFFFFF);   // 256 / 100: LOD 1.36
    addQuad(v, 240, 260, 304, 324, 0xFFFFFFFF);  // 256 / 64: LOD 2
    addQuad(v, 400, 260, 448, 308, 0xFFFFFFFF);  // 256 / 48: LOD 2.42
    const bool ok = drawList(device, kScreenFvf, v);
    device->SetTexture(0, nullptr);
    texture->Release();
    return ok;
}

void setPerspective(IDirect3DDevice9* device) {
    // Left-handed perspective, 90° across, 4:3, near 1, far 1000; w is the eye depth.
    const float zn = 1.0f, zf = 1000.0f, q = zf / (zf - zn);
    D3DMATRIX identity{}, projection{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    projection._11 = 1.0f;
    projection._22 = 4.0f / 3.0f;
    projection._33 = q;
    projection._34 = 1.0f;
    projection._43 = -q * zn;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void linearFog(IDirect3DDevice9* device, D3DCOLOR color, float start, float end) {
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, color);
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
}

// A plane z = 4 + 0.9·x filling the view, from depth 2.1 at the left edge to 40 at the right,
// under linear table fog from 3 to 40.
bool drawFog(IDirect3DDevice9* device) {
    setPerspective(device);
    linearFog(device, D3DCOLOR_XRGB(0x20, 0x50, 0xA0), 3.0f, 40.0f);
    const D3DCOLOR c = D3DCOLOR_XRGB(0xE0, 0xB0, 0x30);
    const SceneVertex quad[4] = {
        {-3, 1000, 1.3f, c, 0, 0}, {300, 1000, 274, c, 0, 0}, {300, -1000, 274, c, 0, 0}, {-3, -1000, 1.3f, c, 0, 0}};
    std::vector<SceneVertex> v;
    addQuad(v, quad);
    return drawList(device, kSceneFvf, v);
}

// Eight screen-filling planes facing the viewer at depths 4..32, each the smooth texture
// (wrapped, mip filter point, a level of detail from 0 to 2.6, never near a half) modulated by a
// dim colour, added up; with fog, each plane also fogged by its depth.
bool drawLayers(IDirect3DDevice9* device, bool fog) {
    IDirect3DTexture9* texture = makeSmoothTexture(device, 256, 0);
    if (!texture) return false;
    setPerspective(device);
    additive(device);
    textured(device, texture, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    if (fog) linearFog(device, D3DCOLOR_XRGB(0x10, 0x18, 0x28), 2.0f, 40.0f);
    // Texels per pixel for each plane: 2^lod.
    const double lods[8] = {0.0, 0.3, 1.0, 1.2, 1.7, 2.0, 2.3, 2.6};
    bool ok = true;
    for (int k = 0; k < 8; ++k) {
        const float z = 4.0f + 4.0f * k;
        // The plane spans 1.25 × the view; 640 × 1.25 pixels across.
        const float hx = 1.25f * z, hy = 1.25f * z * 0.75f;
        const float texels = static_cast<float>(640 * 1.25 * std::pow(2.0, lods[k]) / 256.0);
        const float u0 = 0.13f * k, v0 = 0.29f * k;
        const D3DCOLOR c = D3DCOLOR_XRGB(0x1C + 3 * k, 0x24 - 2 * k, 0x20 + k);
        const SceneVertex quad[4] = {{-hx, hy, z, c, u0, v0},
                                     {hx, hy, z, c, u0 + texels, v0},
                                     {hx, -hy, z, c, u0 + texels, v0 + texels * 0.75f},
                                     {-hx, -hy, z, c, u0, v0 + texels * 0.75f}};
        std::vector<SceneVertex> v;
        addQuad(v, quad);
        ok = ok && drawList(device, kSceneFvf, v);
    }
    device->SetTexture(0, nullptr);
    texture->Release();
    return ok;
}

bool writePpm(const std::string& path, const std::vector<std::uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

// The back buffer as RGB bytes, row by row.
bool readFrame(IDirect3DDevice9* device, std::vector<std::uint8_t>& rgb) {
    IDirect3DSurface9* surface = nullptr;
    if (failed(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), "GetBackBuffer")) return false;
    D3DLOCKED_RECT locked;
    if (failed(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), "back buffer LockRect")) {
        surface->Release();
        return false;
    }
    rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row =
            reinterpret_cast<const DWORD*>(static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            out[0] = static_cast<std::uint8_t>(row[x] >> 16);
            out[1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    surface->UnlockRect();
    surface->Release();
    return true;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: refscene OUTDIR\n");
        return 2;
    }
    const std::string outDir = argv[1];
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "refscene";
    RegisterClassA(&windowClass);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExA(0, "refscene", "refscene", style, 0, 0, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) {
        std::fprintf(stderr, "refscene: no window\n");
        return 1;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        std::fprintf(stderr, "refscene: no Direct3D 9\n");
        return 1;
    }
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (failed(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                 &device),
               "CreateDevice")) {
        d3d->Release();
        return 1;
    }

    struct Frame {
        const char* name;
        bool (*draw)(IDirect3DDevice9*);
    };
    const Frame frames[] = {
        {"edges", drawEdges},
        {"texels", drawTexels},
        {"minify", drawMinify},
        {"fog", drawFog},
        {"layers", [](IDirect3DDevice9* d) { return drawLayers(d, false); }},
        {"layers-fog", [](IDirect3DDevice9* d) { return drawLayers(d, true); }},
    };
    int status = 0;
    std::vector<std::uint8_t> rgb;
    for (const Frame& frame : frames) {
        pumpMessages();
        setDefaults(device);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
        device->BeginScene();
        const bool drawn = frame.draw(device);
        device->EndScene();
        const std::string path = outDir + "/" + frame.name + ".ppm";
        if (!drawn || !readFrame(device, rgb) || !writePpm(path, rgb)) {
            std::fprintf(stderr, "refscene: frame %s not written\n", frame.name);
            status = 1;
            continue;
        }
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return status;
}
