// Rendered images on small targets: each case shows a fault if a rasterization rule were broken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/device/draw_helpers.h"

using namespace devtest;

namespace {

// A device with lighting off and a solid 1 × 1 texture of `color` on stage 0.
struct Scene : SoftDevice {
    // With lighting off the diffuse colour is white, so modulating it with the texture gives
    // exactly color; the clear makes every untouched pixel read 0xFF000000 at depth 1.
    Scene(UINT w, UINT h, std::uint32_t color = 0xFFFFFFFFu, const fixtures::SoftDeviceOptions& options = {})
        : SoftDevice(w, h, options) {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        solid = makeTexture(device, 1, 1, 1, {{color}});
        device->SetTexture(0, solid);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    // Runs before SoftDevice's destructor, so the texture is released while the device still
    // exists; binding it gave the device no reference to drop.
    ~Scene() { solid->Release(); }
    // ONE / ONE adds source to destination per channel, so a pixel drawn twice shows twice the
    // colour.
    void additive() {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
    void world(const D3DMATRIX& m) { device->SetTransform(D3DTS_WORLD, &m); }
    void projection(const D3DMATRIX& m) { device->SetTransform(D3DTS_PROJECTION, &m); }
    IDirect3DTexture9* solid;
};

// With row vectors, x' = x cos a − y sin a and y' = x sin a + y cos a: a counter-clockwise turn
// seen with y up.
D3DMATRIX rotationZ(float a) {
    D3DMATRIX m = identityMatrix();
    m._11 = std::cos(a), m._12 = std::sin(a), m._21 = -std::sin(a), m._22 = std::cos(a);
    return m;
}

}  // namespace

TEST(Render, AdditiveQuadsTouchEveryCoveredPixelExactlyOnce) {
    struct Case {
        UINT w, h;
        float angle, scale;  // rotation and size of the quad: 0 and 1 fill the target
        bool full;
    };
    for (const Case& c :
         {Case{64, 48, 0.0f, 1.0f, true}, Case{7, 5, 0.0f, 1.0f, true}, Case{640, 480, 0.0f, 1.0f, true},
          Case{61, 61, 0.37f, 0.6f, false}, Case{50, 50, 1.1f, 0.7f, false}}) {
        Scene s(c.w, c.h, 0xFF404040u);
        s.additive();
        // Scales first, then rotates; the rotated quads still fit inside the target (0.6 · (cos
        // 0.37 + sin 0.37) ≈ 0.78 < 1), so their whole area is counted.
        s.world(multiply(scaling(c.scale, c.scale, 1), rotationZ(c.angle)));
        drawQuad(s.device);
        int touched = 0;
        for (std::uint32_t p : s.pixels()) {
            // Every pixel must be black or exactly one 0x40 addition: a pixel drawn by both
            // triangles along the shared diagonal would read 0x80, and a gap would leave a full
            // case short.
            ASSERT_TRUE(p == 0xFF000000u || p == 0xFF404040u) << std::hex << p << " in " << c.w << "x" << c.h;
            touched += p == 0xFF404040u;
        }
        if (c.full)
            EXPECT_EQ(touched, static_cast<int>(c.w * c.h));
        else
            EXPECT_NEAR(touched, c.scale * c.scale * c.w * c.h, 0.06 * c.w * c.h);
    }
}

TEST(Render, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    // A square from (2, 2) to (6, 6) on an 8 × 8 target: its edges pass through pixel centres.
    // The left and top edges take their pixels, the right and bottom ones do not: 4 × 4 pixels.
    Scene s(8, 8);
    // Corners ±0.5 map to pixel coordinates (±0.5 + 1) · 4, that is 2 and 6.
    s.world(scaling(0.5f, 0.5f, 1));
    drawQuad(s.device);
    const auto px = s.pixels();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            EXPECT_EQ(px[y * 8 + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST(Render, PretransformedVerticesAreDrawnWhereTheySayUntransformedAndUnlit) {
    // A quad from (2, 1) to (5.5, 3.25) in pixels: columns 2..5, rows 1..3 (the top-left rule on
    // the integer sides). World, view and projection and lighting do not touch such vertices.
    Scene s(8, 6);
    // Neither this large world transform nor turning lighting on (which would make diffuse black)
    // may change pretransformed vertices.
    s.world(scaling(0.25f, 3.0f, 1));
    s.device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // With no texture and SELECTARG1 of diffuse, each pixel takes the vertex colour unchanged.
    s.device->SetTexture(0, nullptr);
    s.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    struct ScreenVertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    const D3DCOLOR c = 0xFF20A060u;
    const ScreenVertex quad[4] = {
        {2, 1, 0.5f, 1, c}, {5.5f, 1, 0.5f, 1, c}, {5.5f, 3.25f, 0.5f, 1, c}, {2, 3.25f, 0.5f, 1, c}};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(s.device->CreateVertexBuffer(sizeof quad, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(s.device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof quad);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    s.device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    s.device->SetIndices(ib);
    s.device->SetFVF(fvf);
    // Base vertex 0, lowest index 0, 4 vertices, start at index 0, 2 triangles.
    ASSERT_EQ(s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    vb->Release();
    ib->Release();
    const auto px = s.pixels();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // Column centres 2 to 5 lie in [2, 5.5) and row centres 1 to 3 lie in [1, 3.25).
            const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 3;
            EXPECT_EQ(px[y * 8 + x], inside ? 0xFF20A060u : 0xFF000000u) << x << "," << y;
        }
}

TEST(Render, TexelCentresAreAtHalfTexelsUnderBilinearFiltering) {
    // A 2-texel-wide ramp stretched over 4 pixels: pixel x samples u = x / 4, which is texel
    // coordinate x / 2 − 0.5: halfway between the wrapped texel 1 and texel 0, on texel 0,
    // halfway, on texel 1.
    SoftDevice h(4, 2);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Both texel rows are black then white, so only u decides the colour.
    IDirect3DTexture9* t = makeTexture(h.device, 2, 2, 1, {{0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}});
    h.device->SetTexture(0, t);
    h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    h.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    drawQuad(h.device);
    const auto px = h.pixels();
    // Halfway between 0 and 255 is 127.5, which rounds to 128 as Direct3D's filter does.
    const int expected[4] = {128, 0, 128, 255};
    // Shift 8 reads the green channel.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(channel(px[x], 8), expected[x]) << "pixel " << x;
    // Point sampling picks texel floor(u · size): 0, 0, 1, 1.
    h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    drawQuad(h.device);
    const auto point = h.pixels();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(channel(point[x], 8), x < 2 ? 0 : 255) << "pixel " << x;
    t->Release();
}

TEST(Render, CullModesDropTheMatchingWinding) {
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    for (const Case& c :
         {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}}) {
        for (bool clockwise : {true, false}) {
            // A fresh scene for every draw, so an earlier draw cannot leave pixel (1, 1) white.
            Scene s(8, 8);
            s.device->SetRenderState(D3DRS_CULLMODE, c.cull);
            // Seen with y up, (−1,−1) → (−1,1) → (1,1) runs clockwise.
            const std::vector<Vertex> v = {
                {-1, -1, 0, 0, 0, 0, 0, 0}, {-1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}};
            drawTriangles(s.device, v,
                          clockwise ? std::vector<std::uint16_t>{0, 1, 2} : std::vector<std::uint16_t>{0, 2, 1});
            // Pixel (1, 1) has its centre at (−0.75, 0.75) in normalized coordinates, inside the
            // triangle in either winding.
            const bool drawn = s.pixel(1, 1) == 0xFFFFFFFFu;
            EXPECT_EQ(drawn, clockwise ? c.clockwiseDrawn : c.counterClockwiseDrawn)
                << "cull " << c.cull << (clockwise ? " clockwise" : " counter-clockwise");
        }
    }
}

TEST(Render, QuadThroughTheViewerIsCutAtTheNearPlane) {
    // A floor at y = −1 from z = −10 (behind the viewer) to z = 10, seen with a 90° perspective
    // and near plane 1: what lies beyond the near plane is the trapezoid from the bottom edge
    // (z = 1) up to y = −0.1 in normalized coordinates (z = 10, pixel row 17.6), and nothing above.
    // The bottom row's centres lie at z = 16/15, where the floor spans x = ±15/16: pixels 1 to 30.
    Scene s(32, 32);
    s.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // 90° field of view, square aspect, near plane 1, far plane 100.
    s.projection(perspective(3.14159265f / 2, 1.0f, 1.0f, 100.0f));
    drawTriangles(s.device,
                  {{-1, -1, -10, 0, 1, 0, 0, 0},
                   {1, -1, -10, 0, 1, 0, 1, 0},
                   {1, -1, 10, 0, 1, 0, 1, 1},
                   {-1, -1, 10, 0, 1, 0, 0, 1}},
                  {0, 1, 2, 0, 2, 3});
    const auto px = s.pixels();
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 32 + x]; };
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(at(x, 31), x >= 1 && x <= 30 ? 0xFFFFFFFFu : 0xFF000000u) << "bottom row, x " << x;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(at(x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(at(16, 18), 0xFFFFFFFFu) << "the far end reaches y = −0.1";
    EXPECT_EQ(at(16, 17), 0xFF000000u) << "and stops there";
    EXPECT_EQ(at(1, 18), 0xFF000000u) << "the floor narrows with distance";
    // Depth at z = 16/15 with near 1, far 100: (100/99)·(1 − 15/16).
    EXPECT_NEAR(platform::soft::readDepth(s.device, 16, 31), 100.0f / 99.0f / 16.0f, 1e-4f);

    // Entirely behind the near plane: nothing.
    Scene behind(32, 32);
    behind.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    behind.projection(perspective(3.14159265f / 2, 1.0f, 1.0f, 100.0f));
    // Moving the floor by −20 in z puts its vertices between z = −30 and −10, wholly behind the
    // viewer.
    behind.world(translation(0, 0, -20));
    drawTriangles(behind.device,
                  {{-1, -1, -10, 0, 1, 0, 0, 0}, {1, -1, -10, 0, 1, 0, 1, 0}, {1, -1, 10, 0, 1, 0, 1, 1}}, {0, 1, 2});
    for (std::uint32_t p : behind.pixels()) ASSERT_EQ(p, 0xFF000000u);
}

TEST(Render, TextureCoordinatesArePerspectiveCorrect) {
    // A floor from z = 2 (v = 0) to z = 10 (v = 1) whose texture is black for v < 0.5 and white
    // beyond. The change lies at z = 6, y = −1/6 in normalized coordinates, pixel row 37.3 of
    // 64, so the lowest white row is 37; affine interpolation would put it at row 41.
    SoftDevice h(64, 64);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    h.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DMATRIX proj = perspective(3.14159265f / 2, 1.0f, 1.0f, 100.0f);
    h.device->SetTransform(D3DTS_PROJECTION, &proj);
    // A 1 × 2 texture: the black texel row covers v < 0.5 and the white one covers the rest.
    IDirect3DTexture9* t = makeTexture(h.device, 1, 2, 1, {{0xFF000000u, 0xFFFFFFFFu}});
    h.device->SetTexture(0, t);
    drawTriangles(h.device,
                  {{-4, -1, 2, 0, 1, 0, 0, 0},
                   {4, -1, 2, 0, 1, 0, 1, 0},
                   {4, -1, 10, 0, 1, 0, 1, 1},
                   {-4, -1, 10, 0, 1, 0, 0, 1}},
                  {0, 1, 2, 0, 2, 3});
    const auto px = h.pixels();
    // Row 47 has its centre at y = −0.469 in normalized coordinates, where the floor lies at z ≈
    // 2.13 and v ≈ 0.02.
    EXPECT_EQ(px[47 * 64 + 32], 0xFF000000u) << "the near end is drawn black";
    int lowestWhite = -1;
    // Scans up from the bottom row in column 32 and stops at the first white pixel.
    for (int y = 63; y >= 0 && lowestWhite < 0; --y)
        if (px[static_cast<std::size_t>(y) * 64 + 32] == 0xFFFFFFFFu) lowestWhite = y;
    EXPECT_EQ(lowestWhite, 37);
    t->Release();
}

TEST(Render, LinearTableFogFollowsEyeDepth) {
    struct Case {
        float depth;
        int expected;  // of 255 white fogged towards black, start 5, end 50, rounded to nearest
    };
    // Linear fog keeps (end − d) / (end − start) of the colour: at 27.5 that is 22.5 / 45 = 0.5,
    // and 255 · 0.5 rounds to 128; at 38.75 it is 0.25, giving 64. Nearer than the start keeps all
    // of it, beyond the end none.
    for (const Case& c : {Case{2.0f, 255}, Case{27.5f, 128}, Case{38.75f, 64}, Case{60.0f, 0}}) {
        Scene s(4, 4);
        s.projection(perspective(3.14159265f / 2, 1.0f, 1.0f, 100.0f));
        // Scaling by the depth before moving the quad there keeps it at ±1 on screen under the 90°
        // view, so it covers every pixel of the 4 × 4 target.
        s.world(multiply(scaling(c.depth, c.depth, 1), translation(0, 0, c.depth)));
        s.device->SetRenderState(D3DRS_FOGCOLOR, 0);
        s.device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        s.device->SetRenderState(D3DRS_FOGSTART, bits(5.0f));
        s.device->SetRenderState(D3DRS_FOGEND, bits(50.0f));
        s.device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        drawQuad(s.device);
        for (std::uint32_t p : s.pixels()) {
            EXPECT_EQ(channel(p, 0), c.expected) << "depth " << c.depth;
            // Blue must equal red: white fades evenly towards the black fog.
            EXPECT_EQ(channel(p, 0), channel(p, 16));
        }
    }
}

TEST(Render, AdditiveBlendingSaturatesEachChannelAlone) {
    Scene s(4, 4, 0xFF1080F0u);
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00209020u, 1.0f, 0);
    s.additive();
    drawQuad(s.device);
    // Red 0x10 + 0x20 = 0x30; green 0x80 + 0x90 and blue 0xF0 + 0x20 both pass 0xFF and stop there
    // without carrying into the next channel.
    EXPECT_EQ(s.pixel(2, 2), 0xFF30FFFFu);
    drawQuad(s.device);
    // The second quad adds red 0x10 again to reach 0x40, while green and blue stay saturated.
    EXPECT_EQ(s.pixel(2, 2), 0xFF40FFFFu);
}

TEST(Render, SourceAlphaBlending) {
    // Half-transparent red (alpha 0x80) drawn over blue.
    Scene s(4, 4, 0x80FF0000u);
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FFu, 1.0f, 0);
    s.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    s.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    drawQuad(s.device);
    const std::uint32_t p = s.pixel(1, 1);
    // Alpha 128/255 ≈ 0.502 gives red 255 · 0.502 ≈ 128 and blue 255 · 0.498 ≈ 127, within one for
    // rounding.
    EXPECT_NEAR(channel(p, 16), 128, 1);
    EXPECT_NEAR(channel(p, 0), 127, 1);
    EXPECT_EQ(channel(p, 8), 0);
}

TEST(Render, DepthTestAgainstWrittenOrUnwrittenDepth) {
    struct Case {
        BOOL zwrite;
        std::uint32_t expected;  // after a near red quad, then a far green one
    };
    // With depth writes, the near red quad at 0.2 makes the far green one at 0.8 fail the
    // less-or-equal test. Without them depth stays 1.0, so green passes and covers red.
    for (const Case& c : {Case{TRUE, 0xFFFF0000u}, Case{FALSE, 0xFF00FF00u}}) {
        SoftDevice h(4, 4);
        h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        h.device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
        IDirect3DTexture9* red = makeTexture(h.device, 1, 1, 1, {{0xFFFF0000u}});
        IDirect3DTexture9* green = makeTexture(h.device, 1, 1, 1, {{0xFF00FF00u}});
        // With identity view and projection, a quad's depth equals its world z.
        D3DMATRIX near = translation(0, 0, 0.2f), far = translation(0, 0, 0.8f);
        h.device->SetTexture(0, red);
        h.device->SetTransform(D3DTS_WORLD, &near);
        drawQuad(h.device);
        h.device->SetTexture(0, green);
        h.device->SetTransform(D3DTS_WORLD, &far);
        drawQuad(h.device);
        EXPECT_EQ(h.pixel(2, 1), c.expected) << "z writes " << c.zwrite;
        EXPECT_NEAR(platform::soft::readDepth(h.device, 2, 1), c.zwrite ? 0.2f : 1.0f, 1e-5f);
        red->Release();
        green->Release();
    }
}

// Depth cleared to the far plane over whole rows is far wherever it is read, until a partial
// clear or a draw that writes depth changes part of a row, and no further.
TEST(Render, DepthClearedToFarStaysFarWhereNothingChangedIt) {
    SoftDevice h(16, 8);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
    EXPECT_NEAR(platform::soft::readDepth(h.device, 9, 5), 0.5f, 1e-6f);
    h.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    EXPECT_NEAR(platform::soft::readDepth(h.device, 9, 5), 1.0f, 1e-6f);
    const D3DRECT part{4, 2, 8, 4};
    h.device->Clear(1, &part, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);

    IDirect3DTexture9* red = makeTexture(h.device, 1, 1, 1, {{0xFFFF0000u}});
    IDirect3DTexture9* green = makeTexture(h.device, 1, 1, 1, {{0xFF00FF00u}});
    // The red quad at 0.5 passes wherever depth is 1.0 but fails inside part, whose 0.25 is
    // nearer, so part stays black.
    h.device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);  // tests against far rows, writes none
    D3DMATRIX world = translation(0, 0, 0.5f);
    h.device->SetTransform(D3DTS_WORLD, &world);
    h.device->SetTexture(0, red);
    drawQuad(h.device);
    h.device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);  // the left half only, nearer
    // Half width, moved left by 0.5: it covers normalized x −1 to 0, which is pixels 0 to 7. At
    // 0.6 it passes where red left depth at 1.0 and writes 0.6 there, but fails inside part again.
    world = multiply(scaling(0.5f, 1, 1), translation(-0.5f, 0, 0.6f));
    h.device->SetTransform(D3DTS_WORLD, &world);
    h.device->SetTexture(0, green);
    drawQuad(h.device);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inPart = x >= 4 && x < 8 && y >= 2 && y < 4, left = x < 8;
            const float depth = inPart ? 0.25f : left ? 0.6f : 1.0f;
            const std::uint32_t color = inPart ? 0xFF000000u : left ? 0xFF00FF00u : 0xFFFF0000u;
            EXPECT_NEAR(platform::soft::readDepth(h.device, x, y), depth, 1e-5f) << x << "," << y;
            EXPECT_EQ(h.pixel(x, y), color) << x << "," << y;
        }
    red->Release();
    green->Release();
}

TEST(Render, MinifiedTextureUsesTheNearestMipLevel) {
    // A 64 × 64 texture whose level l is the solid blue 16·(l + 1), drawn over a square target of
    // `size` pixels: ρ = 64 / size, λ = log2 ρ. A point mip filter takes level round(λ), none
    // takes level 0, a linear one blends levels ⌊λ⌋ and ⌊λ⌋ + 1.
    struct Case {
        UINT size;
        DWORD mipFilter;
        int blue;
    };
    // Size 24 gives ρ ≈ 2.67 and λ ≈ 1.415, which rounds to level 1 (blue 32); size 20 gives λ ≈
    // 1.68, level 2 (blue 48); size 128 is magnified and keeps level 0.
    for (const Case& c : {Case{128, D3DTEXF_POINT, 16}, Case{64, D3DTEXF_POINT, 16}, Case{32, D3DTEXF_POINT, 32},
                          Case{24, D3DTEXF_POINT, 32}, Case{20, D3DTEXF_POINT, 48}, Case{16, D3DTEXF_POINT, 48},
                          Case{8, D3DTEXF_POINT, 64}, Case{8, D3DTEXF_NONE, 16}, Case{32, D3DTEXF_LINEAR, 32},
                          Case{24, D3DTEXF_LINEAR, 38}}) {  // λ = 1.415: 32 + 16 · 0.415
        SoftDevice h(c.size, c.size);
        h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        std::vector<std::vector<std::uint32_t>> levels;
        // Levels of 64, 32, … 1 texels, each a single colour, so filtering within a level cannot
        // shift the result and only the choice of level shows.
        for (UINT l = 0, n = 64; l < 7; ++l, n /= 2) levels.emplace_back(n * n, 0xFF000000u | (16 * (l + 1)));
        // A level count of 0 asks for the full chain, here 7 levels.
        IDirect3DTexture9* t = makeTexture(h.device, 64, 64, 0, levels);
        h.device->SetTexture(0, t);
        h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        drawQuad(h.device);
        // Read at (size / 2, size / 3), away from the quad's edges.
        EXPECT_NEAR(channel(h.pixel(static_cast<int>(c.size) / 2, static_cast<int>(c.size) / 3), 0), c.blue, 1)
            << c.size << " pixels, mip filter " << c.mipFilter;
        t->Release();
    }
}

TEST(Render, AddressModesRepeatMirrorOrClampCoordinatesBeyondOne) {
    // u runs 0 → 2 over 8 pixels on a black-white texture, point sampled: texel ⌊2u⌋ addressed.
    struct Case {
        DWORD mode;
        int white[8];
    };
    // Pixel x has its centre at u = x / 4, so ⌊2u⌋ is 0, 0, 1, 1, 2, 2, 3, 3: wrap takes it mod 2,
    // clamp caps it at 1, and mirror maps 2 and 3 back to 1 and 0.
    for (const Case& c :
         {Case{D3DTADDRESS_WRAP, {0, 0, 1, 1, 0, 0, 1, 1}}, Case{D3DTADDRESS_CLAMP, {0, 0, 1, 1, 1, 1, 1, 1}},
          Case{D3DTADDRESS_MIRROR, {0, 0, 1, 1, 1, 1, 0, 0}}}) {
        SoftDevice h(8, 1);
        h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        IDirect3DTexture9* t = makeTexture(h.device, 2, 1, 1, {{0xFF000000u, 0xFFFFFFFFu}});
        h.device->SetTexture(0, t);
        h.device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        // Corners in clockwise order, so the default culling keeps both triangles.
        drawTriangles(h.device,
                      {{-1, -1, 0, 0, 0, 0, 0, 0},
                       {-1, 1, 0, 0, 0, 0, 0, 0},
                       {1, 1, 0, 0, 0, 0, 2, 0},
                       {1, -1, 0, 0, 0, 0, 2, 0}},
                      {0, 1, 2, 0, 2, 3});
        const auto px = h.pixels();
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(px[x], c.white[x] ? 0xFFFFFFFFu : 0xFF000000u) << "mode " << c.mode << " pixel " << x;
        t->Release();
    }
}

TEST(Render, VertexColoursAreInterpolatedAcrossTheTriangle) {
    struct ColorVertex {
        float x, y, z;
        DWORD color;
    };
    SoftDevice h(30, 30);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    h.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    h.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Red at the bottom-left corner, green at the top-left, blue at the bottom-right: pixels (0,
    // 30), (0, 0) and (30, 30) of the 30 × 30 target.
    const ColorVertex v[3] = {{-1, -1, 0, 0xFFFF0000u}, {-1, 1, 0, 0xFF00FF00u}, {1, -1, 0, 0xFF0000FFu}};
    const std::uint16_t idx[3] = {0, 1, 2};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    h.device->CreateVertexBuffer(sizeof v, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb, nullptr);
    h.device->CreateIndexBuffer(sizeof idx, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, idx, sizeof idx);
    ib->Unlock();
    h.device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    h.device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    h.device->SetIndices(ib);
    h.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    // Near each corner its own colour dominates; at the centroid (10, 20) all three are a third.
    const std::uint32_t centre = h.pixel(10, 20);
    // One third of 255 is 85.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(centre, shift), 85, 3) << shift;
    // Shifts 16, 8 and 0 read red, green and blue, each near its own corner.
    EXPECT_GT(channel(h.pixel(1, 28), 16), 200);
    EXPECT_GT(channel(h.pixel(1, 4), 8), 200);
    EXPECT_GT(channel(h.pixel(26, 28), 0), 200);
    vb->Release();
    ib->Release();
}

TEST(Render, DiffuseIsWhiteUnlitAndBlackLitWithoutLights) {
    // The texture is 0x808080; the texture factor 0x102030.
    struct Case {
        BOOL lighting;
        DWORD colorOp, colorArg2;
        std::uint32_t expected;
    };
    // Unlit diffuse is white, so MODULATE and SELECTARG1 give the texture's 0x80, while DISABLE
    // and SELECTARG2 of CURRENT give white; lit with no lights, diffuse is black. ADD sums 0x80
    // with 0x10, 0x20 and 0x30; MODULATE2X doubles 0x80 to 0x100, clamped to 0xFF.
    for (const Case& c : {Case{FALSE, D3DTOP_MODULATE, D3DTA_CURRENT, 0xFF808080u},
                          Case{FALSE, D3DTOP_DISABLE, D3DTA_CURRENT, 0xFFFFFFFFu},
                          Case{FALSE, D3DTOP_SELECTARG1, D3DTA_CURRENT, 0xFF808080u},
                          Case{FALSE, D3DTOP_SELECTARG2, D3DTA_CURRENT, 0xFFFFFFFFu},
                          Case{TRUE, D3DTOP_MODULATE, D3DTA_CURRENT, 0xFF000000u},
                          Case{FALSE, D3DTOP_SELECTARG2, D3DTA_TFACTOR, 0xFF102030u},
                          Case{FALSE, D3DTOP_ADD, D3DTA_TFACTOR, 0xFF90A0B0u},
                          Case{FALSE, D3DTOP_MODULATE2X, D3DTA_CURRENT, 0xFFFFFFFFu}}) {
        Scene s(4, 4, 0xFF808080u);
        // The clear colour 0x123456 would show through if a case drew nothing.
        s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00123456u, 1.0f, 0);
        s.device->SetRenderState(D3DRS_LIGHTING, c.lighting);
        s.device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x00102030u);
        s.device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        s.device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        drawQuad(s.device);
        EXPECT_EQ(s.pixel(1, 1), c.expected) << "lighting " << c.lighting << " op " << c.colorOp;
    }
}

TEST(Render, TwoThreadsDrawTheSamePictureAsOne) {
    std::vector<std::uint32_t> pictures[2];
    for (int threads = 1; threads <= 2; ++threads) {
        // Only the thread count differs between the two pictures.
        Scene s(640, 480, 0xFF302010u, {.renderThreads = threads});
        s.additive();
        s.projection(perspective(3.14159265f / 2, 4.0f / 3.0f, 1.0f, 1000.0f));
        for (int i = 0; i < 6; ++i) {
            // Six quads with growing rotation and depth, all added onto each other around the
            // centre.
            s.world(multiply(multiply(scaling(10, 10, 1), rotationZ(0.3f * i)), translation(0, 0, 2.0f + 5.0f * i)));
            drawQuad(s.device);
        }
        pictures[threads - 1] = s.pixels();
    }
    // The two pictures must match pixel for pixel.
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // The centre must be covered, so the match cannot come from two empty frames.
    EXPECT_NE(pictures[0][240 * 640 + 320], 0xFF000000u);
}

TEST(Render, DrawIsTracedAndOutOfRangeIndicesAreRefused) {
    SoftDevice h(4, 4);
    platform::soft::setTracing(h.device, true);
    // drawQuad ends with the draw call and then the two buffer releases, the vertex buffer's
    // first.
    drawQuad(h.device);
    const auto text = platform::soft::traceText(h.device);
    ASSERT_GE(text.size(), 3u);
    // 4 is D3DPT_TRIANGLELIST, followed by base vertex 0, lowest index 0, 4 vertices, start 0 and
    // 2 triangles.
    EXPECT_EQ(text[text.size() - 3], "DrawIndexedPrimitive(4,0,0,4,0,2)");
    EXPECT_EQ(text[text.size() - 2], "VertexBuffer.Release(1)");
    // Index 9 of a 4-vertex buffer: refused, nothing drawn, no crash.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    h.device->CreateVertexBuffer(4 * sizeof(Vertex), 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr);
    // Six bytes hold three 16-bit indices.
    h.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* data;
    ib->Lock(0, 0, &data, 0);
    const std::uint16_t bad[3] = {0, 1, 9};
    std::memcpy(data, bad, 6);
    ib->Unlock();
    h.device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    h.device->SetIndices(ib);
    // Index 9 lies past the 4 vertices given.
    EXPECT_EQ(h.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // Starting at index 1, the triangle needs indices 1 to 3, but the buffer ends after index 2.
    EXPECT_EQ(h.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 1, 1), D3DERR_INVALIDCALL)
        << "indices past the buffer's end";
    vb->Release();
    ib->Release();
}

TEST(Render, VectorAndScalarPipelinesAgree) {
    if (!platform::soft::vectorPipelineAvailable())
        GTEST_SKIP() << "this processor has no AVX2 and FMA: both settings draw with the scalar pipeline";
    // Tilted quads (per-pixel level of detail, levels changing within a row), opaque and
    // additive with fog, on a texture whose levels all differ.
    std::vector<std::uint32_t> pictures[2];
    for (int vector = 0; vector < 2; ++vector) {
        SoftDevice h(320, 240, {.vectorPipeline = vector == 1});
        h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        h.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        std::vector<std::vector<std::uint32_t>> levels;
        // From 256 texels wide down to 1: nine levels.
        for (UINT n = 256, l = 0; n >= 1; n /= 2, ++l) {
            std::vector<std::uint32_t> texels(n * n);
            for (UINT i = 0; i < n * n; ++i)
                texels[i] = (i * 2654435761u >> 8 & 0x3F3F3Fu) | (l * 0x202020u) | 0xFF000000u;
            levels.push_back(texels);
        }
        IDirect3DTexture9* t = makeTexture(h.device, 256, 256, 0, levels);
        h.device->SetTexture(0, t);
        h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        h.device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        D3DMATRIX proj = perspective(3.14159265f / 2, 4.0f / 3.0f, 1.0f, 100.0f);
        h.device->SetTransform(D3DTS_PROJECTION, &proj);
        D3DMATRIX tilt = identityMatrix();
        // Rotation about the x axis by 1.2 radians, which tilts the quad so its level of detail
        // changes across it.
        tilt._22 = std::cos(1.2f), tilt._23 = std::sin(1.2f), tilt._32 = -std::sin(1.2f), tilt._33 = std::cos(1.2f);
        D3DMATRIX world = multiply(multiply(scaling(8, 8, 1), tilt), translation(0, -1, 8));
        h.device->SetTransform(D3DTS_WORLD, &world);
        drawQuad(h.device);
        h.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        h.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        h.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        h.device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        h.device->SetRenderState(D3DRS_FOGSTART, bits(2.0f));
        h.device->SetRenderState(D3DRS_FOGEND, bits(30.0f));
        h.device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        // A second textured quad, added on top with linear fog from 2 to 30.
        world = multiply(multiply(scaling(3, 3, 1), rotationZ(0.7f)), translation(0.5f, 0, 6));
        h.device->SetTransform(D3DTS_WORLD, &world);
        drawQuad(h.device);
        // Untextured, fogged and added, on a slant.
        h.device->SetTexture(0, nullptr);
        world = multiply(multiply(scaling(2, 2, 1), tilt), translation(-1.5f, 0.5f, 5));
        h.device->SetTransform(D3DTS_WORLD, &world);
        drawQuad(h.device);
        pictures[vector] = h.pixels();
        t->Release();
    }
    int differing = 0, covered = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i) {
        covered += pictures[0][i] != 0xFF000000u;
        int worst = 0;
        // worst is the largest difference over the four channels; more than 1 counts as a real
        // difference.
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(channel(pictures[0][i], shift) - channel(pictures[1][i], shift)));
        differing += worst > 1;
    }
    // More than a quarter of the 320 × 240 frame must be drawn, and at most one covered pixel in
    // 500 may differ.
    EXPECT_GT(covered, 320 * 240 / 4);
    EXPECT_LE(differing, covered / 500) << "pixels differing by more than rounding";
}

// X8R8G8B8 texels are sampled as opaque whatever their unused byte holds, by either pipeline,
// point or bilinear: the picture is that of the same colours in A8R8G8B8 with alpha 255.
TEST(Render, UnusedByteOfXrgbTexelsIsNeverAlpha) {
    // Writes 64 texels row by row through the locked pitch: the low 24 bits vary per texel, and
    // the top byte is fixed or varied as topByte asks.
    auto texture = [](IDirect3DDevice9* device, D3DFORMAT format, std::uint32_t topByte) {
        IDirect3DTexture9* t = nullptr;
        device->CreateTexture(8, 8, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        for (std::uint32_t i = 0; i < 64; ++i) {
            const std::uint32_t top = topByte == 0x100 ? (i * 37 + 5) & 0xFF : topByte;  // 0x100: varied
            const std::uint32_t texel = top << 24 | (i * 2654435761u >> 8 & 0xFFFFFFu);
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + (i / 8) * locked.Pitch + (i % 8) * 4, &texel, 4);
        }
        t->UnlockRect(0);
        return t;
    };
    struct Case {
        const char* name;
        DWORD srcBlend, destBlend, filter;
    };
    const Case cases[] = {{"source alpha, bilinear", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_LINEAR},
                          {"source alpha, point", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTEXF_POINT},
                          {"added, bilinear", D3DBLEND_ONE, D3DBLEND_ONE, D3DTEXF_LINEAR}};
    for (const Case& c : cases)
        for (int vector = 0; vector < 2; ++vector) {
            // A new device for every picture, so each one starts from the same cleared state.
            auto draw = [&](D3DFORMAT format, std::uint32_t topByte) {
                SoftDevice h(24, 20, {.vectorPipeline = vector == 1});
                h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
                h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00405060u, 1.0f, 0);
                IDirect3DTexture9* t = texture(h.device, format, topByte);
                h.device->SetTexture(0, t);
                h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
                h.device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
                h.device->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
                h.device->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
                h.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                drawQuad(h.device);
                t->Release();
                return h.pixels();
            };
            // The reference picture: the same colours as A8R8G8B8 with alpha 255.
            const auto opaque = draw(D3DFMT_A8R8G8B8, 0xFF);
            EXPECT_EQ(draw(D3DFMT_X8R8G8B8, 0x100), opaque) << c.name << (vector ? ", vector" : ", scalar");
            EXPECT_EQ(draw(D3DFMT_X8R8G8B8, 0x00), opaque) << c.name << (vector ? ", vector" : ", scalar");
            // Only the alpha-blended cases check this, because with ONE / ONE alpha does not enter
            // the result.
            if (c.srcBlend == D3DBLEND_SRCALPHA) {  // the same bytes as alpha do change the picture
                // Shows the test can see alpha: the same varied top byte, read as alpha, must
                // change the picture.
                EXPECT_NE(draw(D3DFMT_A8R8G8B8, 0x100), opaque) << c.name;
            }
        }
}

TEST(Render, BadInputDrawsNothingAndNeverCrashes) {
    SoftDevice h(8, 8);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    h.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float nan = std::nanf(""), inf = INFINITY;
    // NaN, the infinities and a huge finite value, placed in one vertex's position and another's
    // texture coordinates.
    for (float bad : {nan, inf, -inf, 1.0e30f}) {
        // Cleared before each draw, so each value is judged on its own.
        h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        drawTriangles(h.device, {{-1, -1, 0, 0, 0, 0, 0, 0}, {bad, 1, 0, 0, 0, 0, 0, 0}, {1, -1, 0, 0, 0, 0, bad, bad}},
                      {0, 1, 2});
        if (bad == 1.0e30f) continue;  // finite: cut by the guard band and drawn in part
        for (std::uint32_t p : h.pixels()) ASSERT_EQ(p, 0xFF000000u) << bad;
    }
    // A primitive count whose index count would wrap round 32 bits.
    drawQuad(h.device);
    EXPECT_EQ(h.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 0x55555556u), D3DERR_INVALIDCALL);
    // An inverted clear rectangle clears nothing.
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFFu, 1.0f, 0);
    const D3DRECT inverted{6, 0, 2, 8};
    // x1 = 6 lies right of x2 = 2; the call still returns D3D_OK.
    EXPECT_EQ(h.device->Clear(1, &inverted, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    for (std::uint32_t p : h.pixels()) ASSERT_EQ(p, 0xFFFFFFFFu);
}
