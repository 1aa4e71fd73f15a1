// Drawing at a size other than the back buffer's (platform/draw_size.h): the program's
// coordinates, rectangles and locks keep the back buffer's meaning while the pixels are drawn at
// the chosen size; edges are placed at that size and textures sampled for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/window_backend.h"
#include "tests/device/draw_helpers.h"

using namespace devtest;

namespace {

fixtures::SoftDeviceOptions drawnAt(int width, int height) {
    fixtures::SoftDeviceOptions options;
    options.drawSize = {width, height, false};
    return options;
}

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Pre-transformed vertices in the back buffer's pixels, drawn as a triangle list of their colour.
void drawScreenTriangles(IDirect3DDevice9* device, const std::vector<ScreenVertex>& vertices) {
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(ScreenVertex));
    std::vector<std::uint16_t> indices(vertices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib,
                                        nullptr),
              D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), bytes);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 2);
    ib->Unlock();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    device->SetIndices(ib);
    device->SetFVF(fvf);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()), 0,
                                           static_cast<UINT>(vertices.size() / 3)),
              D3D_OK);
    vb->Release();
    ib->Release();
}

// The rectangle of pixels of `colour` in a picture (inclusive bounds); -1s when there are none.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};
Box boxOf(const std::vector<std::uint32_t>& pixels, int width, std::uint32_t colour) {
    Box b;
    const int height = static_cast<int>(pixels.size()) / width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<std::size_t>(y) * width + x] != colour) continue;
            if (b.left < 0) b = {x, y, x, y};
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    return b;
}
void PrintTo(const Box& b, std::ostream* out) {
    *out << "[" << b.left << ".." << b.right << "] × [" << b.top << ".." << b.bottom << "]";
}
std::size_t countOf(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), colour));
}

// Clear rectangles and pre-transformed quads name the back buffer's pixels; drawn at another size
// they cover the pixels whose centres lie in the same area: [x · s − ½, x' · s − ½) on the target.
TEST(DrawSize, RectanglesAndScreenQuadsCoverTheSameAreaAtAnySize) {
    const struct Case {
        int width, height;
        Box clear, quad;  // on the target: Clear (10, 20)-(30, 40); quad over pixels 100..199 × 50..149
    } cases[] = {
        {640, 480, {10, 20, 29, 39}, {100, 50, 199, 149}},
        {1280, 960, {20, 40, 59, 79}, {200, 100, 399, 299}},
        {1440, 1080, {22, 45, 66, 89}, {225, 112, 449, 336}},  // 2.25: ⌈x · 2.25 − ½⌉
        {320, 240, {5, 10, 14, 19}, {50, 25, 99, 74}},
        {1920, 480, {30, 20, 89, 39}, {300, 50, 599, 149}},  // each axis on its own
    };
    for (const Case& c : cases) {
        SoftDevice h(640, 480, drawnAt(c.width, c.height));
        ASSERT_EQ(h.width, c.width);
        ASSERT_EQ(h.height, c.height);
        const D3DRECT rect{10, 20, 30, 40};
        ASSERT_EQ(h.device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
        const D3DCOLOR red = 0xFFFF0000u;
        drawScreenTriangles(h.device, {{99.5f, 49.5f, 0.5f, 1, red},
                                       {199.5f, 49.5f, 0.5f, 1, red},
                                       {199.5f, 149.5f, 0.5f, 1, red},
                                       {99.5f, 49.5f, 0.5f, 1, red},
                                       {199.5f, 149.5f, 0.5f, 1, red},
                                       {99.5f, 149.5f, 0.5f, 1, red}});
        const auto pixels = h.pixels();
        EXPECT_EQ(boxOf(pixels, h.width, 0xFF00FF00u), c.clear) << c.width << "×" << c.height;
        EXPECT_EQ(boxOf(pixels, h.width, red), c.quad) << c.width << "×" << c.height;
        const Box& q = c.quad;
        EXPECT_EQ(countOf(pixels, red), static_cast<std::size_t>((q.right - q.left + 1) * (q.bottom - q.top + 1)));
    }
}

// The screen-filling quads cover the whole target at any size: the title card's (corners ±1 in
// clip space under identity transforms) and a screen-space one (corners at −½ and size − ½); and
// a whole clear reaches every pixel.
TEST(DrawSize, ScreenFillingQuadsCoverEveryPixel) {
    for (const auto& [w, h] : {std::pair{1440, 1080}, std::pair{1280, 960}, std::pair{1000, 700}}) {
        SoftDevice d(640, 480, drawnAt(w, h));
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
        EXPECT_EQ(countOf(d.pixels(), 0xFF123456u), static_cast<std::size_t>(w) * h);
        const D3DCOLOR c = 0xFF808080u;
        drawScreenTriangles(d.device, {{-0.5f, -0.5f, 0.5f, 1, c},
                                       {639.5f, -0.5f, 0.5f, 1, c},
                                       {639.5f, 479.5f, 0.5f, 1, c},
                                       {-0.5f, -0.5f, 0.5f, 1, c},
                                       {639.5f, 479.5f, 0.5f, 1, c},
                                       {-0.5f, 479.5f, 0.5f, 1, c}});
        EXPECT_EQ(countOf(d.pixels(), c), static_cast<std::size_t>(w) * h) << w << "×" << h;

        d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);  // unlit white
        d.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        drawQuad(d.device);
        EXPECT_EQ(countOf(d.pixels(), 0xFFFFFFFFu), static_cast<std::size_t>(w) * h) << w << "×" << h << " clip space";
    }
}

// Where a slanted edge of a transformed triangle lies in each row, against the analytic line, in
// the back buffer's pixels. Clip space maps onto the target as onto a back buffer of its size
// (pixel centres at the target's integer coordinates). Drawn at the back buffer's size a row's
// edge can be off by up to half a pixel; drawn at twice the size, by up to a quarter of a back-
// buffer pixel, and so on (plus the 1/256-pixel snap).
struct EdgeError {
    double worst = 0, rms = 0;
};
EdgeError edgeError(int width, int height) {
    SoftDevice h(64, 48, drawnAt(width, height));
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    h.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    h.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    h.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Clip space = screen: the triangle left of the line x = −1 + 1.3 · (1 − y) / 2, reaching
    // past the picture everywhere but on that line.
    drawTriangles(h.device,
                  {{-1.325f, 1.5f, 0.5f, 0, 0, 0, 0, 0}, {0.625f, -1.5f, 0.5f, 0, 0, 0, 0, 0}, {-3, -1.5f, 0.5f, 0, 0, 0, 0, 0}},
                  {0, 1, 2});
    const auto pixels = h.pixels();
    const double scale = static_cast<double>(width) / 64;
    EdgeError e;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        int covered = 0;
        while (covered < width && pixels[static_cast<std::size_t>(y) * width + covered] == 0xFFFFFFFFu) ++covered;
        // Where the edge crosses the row's centre, and where the covered pixels end, in target
        // pixels; the error in back-buffer pixels.
        const double ndcY = 1 - 2.0 * y / height;
        const double edgeX = (-1 + (1 - ndcY) / 2 * 1.3 + 1) / 2 * width;
        const double err = std::fabs((covered - 0.5) - edgeX) / scale;
        e.worst = std::max(e.worst, err);
        sum += err * err;
    }
    e.rms = std::sqrt(sum / height);
    return e;
}

TEST(DrawSize, EdgesArePlacedAtTheSizeDrawn) {
    const EdgeError small = edgeError(64, 48), large = edgeError(128, 96), larger = edgeError(256, 192);
    EXPECT_LE(small.worst, 0.5 + 0.01);
    EXPECT_LE(large.worst, 0.25 + 0.01);
    EXPECT_LE(larger.worst, 0.125 + 0.01);
    // A picture drawn small and blown up would keep the small one's error, steps and all.
    EXPECT_LT(large.rms, 0.6 * small.rms);
    EXPECT_LT(larger.rms, 0.6 * large.rms);
}

// A minified texture takes the mip level of the size drawn: the same quad over 32 back-buffer
// pixels of a 64-texel texture is level 1 at 1 : 1, level 0 at twice the size, level 2 at half.
TEST(DrawSize, MipLevelFollowsTheSizeDrawn) {
    for (const auto& [side, blue] : {std::pair{32, 32}, std::pair{64, 16}, std::pair{16, 48}}) {
        SoftDevice h(32, 32, drawnAt(side, side));
        h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        std::vector<std::vector<std::uint32_t>> levels;
        for (UINT l = 0, n = 64; l < 7; ++l, n /= 2) levels.emplace_back(n * n, 0xFF000000u | (16 * (l + 1)));
        IDirect3DTexture9* t = makeTexture(h.device, 64, 64, 0, levels);
        h.device->SetTexture(0, t);
        h.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        drawQuad(h.device);
        EXPECT_EQ(channel(h.pixel(side / 2, side / 3), 0), blue) << side << " pixels";
        t->Release();
    }
}

// The program still sees its back buffer: GetDesc and the display mode give its size, a lock
// hands out that size with each pixel the mean of its area, and what the program writes goes back
// over that pixel's area only.
TEST(DrawSize, LockedBackBufferKeepsTheProgramsSize) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = presentParameters(8, 6, true);
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    platform::setDrawSize({16, 12, false});
    IDirect3DDevice9* device = nullptr;
    const HRESULT made =
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
    platform::setDrawSize({});
    ASSERT_EQ(made, D3D_OK);

    // Back-buffer pixel (4, 2) half covered: a screen quad over x 3.5..4, y 1.5..2.5 covers the
    // left column of its 2 × 2 target pixels only.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const D3DCOLOR white = 0xFFFFFFFFu;
    drawScreenTriangles(device, {{3.5f, 1.5f, 0.5f, 1, white},
                                 {4.0f, 1.5f, 0.5f, 1, white},
                                 {4.0f, 2.5f, 0.5f, 1, white},
                                 {3.5f, 1.5f, 0.5f, 1, white},
                                 {4.0f, 2.5f, 0.5f, 1, white},
                                 {3.5f, 2.5f, 0.5f, 1, white}});
    std::vector<std::uint32_t> drawn;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::soft::readBackBuffer(device, drawn, &w, &h));
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 12);
    auto pixelAt = [&](int x, int y) { return drawn[static_cast<std::size_t>(y) * 16 + x]; };
    EXPECT_EQ(countOf(drawn, white), 2u);
    EXPECT_EQ(pixelAt(8, 4), white);
    EXPECT_EQ(pixelAt(8, 5), white);

    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 6u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 8u);
    EXPECT_EQ(mode.Height, 6u);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8 * 4);
    auto at = [&](int x, int y) -> std::uint32_t& { return static_cast<std::uint32_t*>(locked.pBits)[y * 8 + x]; };
    EXPECT_EQ(at(4, 2), 0xFF808080u);  // (2 · 255 + 2 · 0) / 4, rounded
    EXPECT_EQ(at(3, 2), 0xFF000000u);
    EXPECT_EQ(at(4, 1), 0xFF000000u);
    at(3, 2) = 0xFFABCDEFu;
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    ASSERT_TRUE(platform::soft::readBackBuffer(device, drawn, &w, &h));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint32_t expected = 0xFF000000u;
            if (x / 2 == 3 && y / 2 == 2) expected = 0xFFABCDEFu;  // written: its whole area
            if (x == 8 && (y == 4 || y == 5)) expected = white;  // untouched: its detail kept
            EXPECT_EQ(pixelAt(x, y), expected) << x << "," << y;
        }

    // A read-only lock gives the same copy and writes nothing back.
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(at(3, 2), 0xFFABCDEFu);
    EXPECT_EQ(at(4, 2), 0xFF808080u);
    at(0, 0) = 0xFFFFFFFFu;
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    ASSERT_TRUE(platform::soft::readBackBuffer(device, drawn, &w, &h));
    EXPECT_EQ(pixelAt(0, 0), 0xFF000000u);
    surface->Release();
    device->Release();
    d3d->Release();
}

// A window backend with no display whose drawable size the test sets; it keeps what Present showed.
struct SizedBackend : platform::WindowBackend {
    const char* name() const override { return "sized"; }
    void* openWindow(const char*, bool, int, int) override { return &token; }
    void closeWindow(void*) override {}
    void pumpEvents() override {}
    HRESULT present(void*, const std::uint32_t*, int width, int height, int, bool) override {
        shownWidth = width, shownHeight = height;
        return D3D_OK;
    }
    bool drawableSize(void*, int& width, int& height) override {
        width = drawableWidth, height = drawableHeight;
        return drawableWidth > 0;
    }
    bool minimized(void*) override { return false; }
    void showCursor(bool) override {}
    bool messageBox(const char*, const char*) override { return false; }

    int token = 0;
    int drawableWidth = 0, drawableHeight = 0;
    int shownWidth = 0, shownHeight = 0;
};

LRESULT quietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// `native` draws the largest picture of the back buffer's shape that fits the window's drawable
// area, and follows the window's changes from the frame after the Present that saw them.
TEST(DrawSize, NativeFollowsTheWindowsDrawableSize) {
    SizedBackend backend;
    backend.drawableWidth = 1920, backend.drawableHeight = 1080;
    platform::setWindowBackend(&backend);
    WNDCLASSA cls{};
    cls.lpfnWndProc = quietProc;
    cls.lpszClassName = "drawsize";
    RegisterClassA(&cls);
    HWND window =
        CreateWindowExA(0, "drawsize", "t", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = presentParameters(640, 480, true);
    platform::setDrawSize({0, 0, true});
    IDirect3DDevice9* device = nullptr;
    const HRESULT made =
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
    platform::setDrawSize({});
    ASSERT_EQ(made, D3D_OK);

    // Each frame: the window's drawable size before its Present, and the size the frame was drawn
    // at (what the backend is shown). A Present draws the next frame at the size it saw.
    const struct {
        int drawableWidth, drawableHeight;
        int shownWidth, shownHeight;
    } steps[] = {
        {1920, 1080, 1440, 1080},  // wider than 4:3: the height fits, bars at the sides
        {800, 1000, 1440, 1080},   // the frame was drawn before the window changed
        {0, 0, 800, 600},          // taller than 4:3: the width fits
        {0, 0, 800, 600},          // size unknown (minimised, say): the last one kept
        {640, 480, 800, 600},
        {640, 480, 640, 480},
    };
    for (const auto& s : steps) {
        backend.drawableWidth = s.drawableWidth, backend.drawableHeight = s.drawableHeight;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(backend.shownWidth, s.shownWidth) << s.drawableWidth << "×" << s.drawableHeight;
        EXPECT_EQ(backend.shownHeight, s.shownHeight) << s.drawableWidth << "×" << s.drawableHeight;
        D3DSURFACE_DESC desc{};
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        surface->GetDesc(&desc);
        surface->Release();
        EXPECT_EQ(desc.Width, 640u);  // the program's back buffer never changes
    }
    // After a re-size the whole new picture is drawn: a clear reaches every pixel.
    std::vector<std::uint32_t> drawn;
    int w = 0, h = 0;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    ASSERT_TRUE(platform::soft::readBackBuffer(device, drawn, &w, &h));
    EXPECT_EQ(countOf(drawn, 0xFF00FF00u), static_cast<std::size_t>(w) * h);
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    UnregisterClassA("drawsize", nullptr);
    platform::setWindowBackend(nullptr);
}

}  // namespace
