// The software renderer's second thread: frames large enough to be split into bands of rows,
// drawn by two threads and by one, must be the same picture, at sizes whose rows do not divide
// into whole bands too. Threaded: also runs under ThreadSanitizer, which watches the hand-over of
// each frame to the worker and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9.h"
#include "tests/support/soft_device_fixture.h"

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

D3DMATRIX placed(float scale, float angle, float x, float y, float z) {
    D3DMATRIX m{};
    m._11 = scale * std::cos(angle), m._12 = scale * std::sin(angle);
    m._21 = -scale * std::sin(angle), m._22 = scale * std::cos(angle);
    m._33 = 1, m._44 = 1;
    m._41 = x, m._42 = y, m._43 = z;
    return m;
}

// Frames of overlapping translucent quads at several depths: every pixel's colour depends on the
// order of its draws and on the depth test, so a band drawn out of order or twice shows. Halfway
// through each frame a stripe of rows (not on band boundaries) is cleared, colour and depth, so
// a clear drawn out of its place among the draws shows too.
std::vector<std::vector<std::uint32_t>> drawFrames(int threads, int frames, int width, int height,
                                                   bool midClear = true) {
    fixtures::SoftDevice holder(static_cast<UINT>(width), static_cast<UINT>(height), {.renderThreads = threads});
    IDirect3DDevice9* d = holder.device;

    const Vertex corners[4] = {
        {-1, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {1, -1, 0, 0, 0, -1, 1, 1}, {-1, -1, 0, 0, 0, -1, 0, 1}};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    void* data = nullptr;
    EXPECT_EQ(d->CreateVertexBuffer(sizeof corners, 0, fvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    EXPECT_EQ(d->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, corners, sizeof corners);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    d->SetStreamSource(0, vb, 0, sizeof(Vertex));
    d->SetIndices(ib);
    d->SetFVF(fvf);

    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);

    std::vector<std::vector<std::uint32_t>> pictures;
    for (int frame = 0; frame < frames; ++frame) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        d->BeginScene();
        for (int i = 0; i < 12; ++i) {
            if (i == 6 && midClear) {
                const D3DRECT stripe{0, height / 3 + 3, width, height / 3 + 3 + 27};
                d->Clear(1, &stripe, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF405060u, 1.0f, 0);
            }
            const D3DMATRIX world = placed(0.4f + 0.05f * i, 0.25f * i + 0.4f * frame, 0.08f * (i % 5) - 0.16f,
                                           0.07f * (i % 3) - 0.07f, 0.9f - 0.07f * ((i * 5) % 12));
            d->SetTransform(D3DTS_WORLD, &world);
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x60000000u | (0x1F3A57u * (i + 1 + frame) & 0xFFFFFFu));
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        pictures.push_back(holder.pixels());
    }
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    return pictures;
}

}  // namespace

TEST(RenderThreadsTest, TwoThreadsDrawEveryFrameAsOneDoes) {
    constexpr int frames = 4;  // the worker outlives a frame: each hand-over is watched
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{640, 480}, Size{643, 357}, Size{300, 1100}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const auto one = drawFrames(1, frames, size.width, size.height);
        const auto two = drawFrames(2, frames, size.width, size.height);
        const auto unstriped = drawFrames(1, frames, size.width, size.height, false);
        ASSERT_EQ(one.size(), static_cast<std::size_t>(frames));
        ASSERT_EQ(two.size(), one.size());
        const auto centre = static_cast<std::size_t>(size.height / 2 * size.width + size.width / 2);
        for (int frame = 0; frame < frames; ++frame) {
            ASSERT_EQ(one[frame].size(), static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
            // Drawn at all, and differently from frame to frame: the comparison means something.
            EXPECT_NE(one[frame][centre], 0xFF102030u);
            if (frame > 0) {
                EXPECT_NE(one[frame], one[frame - 1]);
            }
            // The stripe cleared halfway changed the picture, only in its rows, and the later
            // quads were drawn over it.
            std::size_t inStripe = 0, drawnOver = 0, outside = 0;
            for (std::size_t i = 0; i < one[frame].size(); ++i) {
                if (one[frame][i] == unstriped[frame][i]) continue;
                const auto y = static_cast<int>(i / static_cast<std::size_t>(size.width));
                if (y < size.height / 3 + 3 || y >= size.height / 3 + 3 + 27) {
                    ++outside;
                    continue;
                }
                ++inStripe;
                drawnOver += one[frame][i] != 0xFF405060u;
            }
            EXPECT_GT(inStripe, 0u) << "frame " << frame;
            EXPECT_GT(drawnOver, 0u) << "frame " << frame;
            EXPECT_EQ(outside, 0u) << "frame " << frame;
            std::size_t differing = 0;
            for (std::size_t i = 0; i < one[frame].size(); ++i) differing += one[frame][i] != two[frame][i];
            EXPECT_EQ(differing, 0u) << "frame " << frame;
        }
    }
}
