// Frame costs of the software device at 640 × 480, with one and with two drawing threads:
//   BM_FullScreenQuad: a full-screen quad textured from a 1024 × 512 X8R8G8B8 texture with its
//     mip chain, bilinear, no fog (the draw and the end of the scene);
//   BM_TunnelFrame: a cleared frame of fifteen 20 × 20 quads 5 units apart at depths 1 to 71,
//     additive blending, linear fog 5 to 50, bilinear with mips, depth test on and writes off;
//   BM_FullScreenQuadBusyPartner: the quad on one thread while another process draws it on the
//     other core (2 × one thread / this bounds what two threads can gain on this machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bench/device/busy_partner.h"
#include "platform/d3d9.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "tests/support/soft_device_fixture.h"

namespace {

// Position, normal and one texture coordinate pair; the layout must match the vertex format value
// passed both when the vertex buffer is created and to SetFVF.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

D3DMATRIX identity() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// The fog start and end render states take a float's bit pattern in a DWORD rather than a
// converted integer.
DWORD bits(float f) { return platform::soft::floatBits(f); }

struct Bench {
    // The device member is initialised from holder, which works only because holder is declared
    // before it.
    explicit Bench(int threads, UINT textureWidth, UINT textureHeight)
        : holder(640, 480, {.renderThreads = threads}), device(holder.device) {
        // A texture with structure at every level, so sampling is not a constant.
        texture = fixtures::makeTextureChain(device, textureWidth, textureHeight, [](UINT, UINT x, UINT y) {
            // The level argument is ignored, so every mip level gets the same formula at its own
            // size; for example, x = 1, y = 0 gives 7 × 0x010203 = 0x070E15.
            return (x * 7 + y * 3) * 0x010203u & 0xFFFFFFu;
        });

        // The corners span ±1 in x and y at z 0, so with the default transforms the quad covers
        // the whole viewport; the corner (-1, -1) takes texture coordinate (0, 1).
        const Vertex quad[4] = {
            {-1, -1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 1, 0}, {-1, 1, 0, 0, 1, 0, 0, 0}, {1, -1, 0, 0, 1, 0, 1, 1}};
        // Two triangles share the diagonal from vertex 0 (-1, -1) to vertex 1 (1, 1).
        const std::uint16_t indices[6] = {0, 2, 1, 0, 1, 3};
        void* data;
        device->CreateVertexBuffer(sizeof quad, 0, 0x112, D3DPOOL_MANAGED, &vb, nullptr);
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, quad, sizeof quad);
        vb->Unlock();
        device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, indices, sizeof indices);
        ib->Unlock();

        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        // The nearest mip level is chosen, and sampling within it is bilinear.
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTexture(0, texture);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetFVF(0x112);
        device->SetIndices(ib);
    }
    // Resources are released in reverse order of creation; holder is destroyed after this body
    // runs, so the device still exists here.
    ~Bench() {
        ib->Release();
        vb->Release();
        texture->Release();
    }
    // Four vertices and two triangles, starting at index 0.
    void draw() { device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); }

    fixtures::SoftDevice holder;
    IDirect3DDevice9* device;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
};

void quadFrame(Bench& b) {
    b.device->BeginScene();
    b.draw();
    b.device->EndScene();
}

void runFullScreenQuad(benchmark::State& state, int threads) {
    Bench b(threads, 1024, 512);
    // The clear is made once, outside the timed loop, so each iteration costs only the draw and
    // the end of the scene.
    b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    for (auto _ : state) quadFrame(b);
}

void BM_FullScreenQuad(benchmark::State& state) { runFullScreenQuad(state, static_cast<int>(state.range(0))); }

void BM_FullScreenQuadBusyPartner(benchmark::State& state) {
    bench::BusyPartner partner([] {
        // A shared_ptr lets the copyable std::function keep the partner's Bench alive for as long
        // as it runs.
        auto b = std::make_shared<Bench>(1, 1024, 512);
        b->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        return std::function<void()>([b] { quadFrame(*b); });
    });
    if (!partner.running()) {
        state.SkipWithError("fork failed");
        return;
    }
    // Timed while the partner process draws the same frames.
    runFullScreenQuad(state, 1);
}

void BM_TunnelFrame(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)), 512, 512);
    D3DMATRIX projection = identity();
    // _11 = 0.75 is 480 / 640. _34 = 1 puts view z into w, and z maps to (z − 1) × 1000/999 / z,
    // which gives 0 at depth 1 and 1 at depth 1000.
    projection._11 = 0.75f, projection._22 = 1.0f;
    projection._33 = 1000.0f / 999.0f, projection._34 = 1.0f;
    projection._43 = -1000.0f / 999.0f, projection._44 = 0.0f;
    b.device->SetTransform(D3DTS_PROJECTION, &projection);
    b.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    b.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    b.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // With depth writes off, no square hides another, and additive blending makes the result
    // independent of draw order.
    b.device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    b.device->SetRenderState(D3DRS_FOGCOLOR, 0);
    b.device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    b.device->SetRenderState(D3DRS_FOGSTART, bits(5.0f));
    b.device->SetRenderState(D3DRS_FOGEND, bits(50.0f));
    b.device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    for (auto _ : state) {
        b.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        b.device->BeginScene();
        for (int i = 0; i < 15; ++i) {
            D3DMATRIX world = identity();
            // Scales the ±1 quad to 20 × 20 and moves it to depth 1 + 5i: 1 for i = 0, up to 71
            // for i = 14.
            world._11 = 10.0f, world._22 = 10.0f;
            world._43 = 1.0f + 5.0f * static_cast<float>(i);
            b.device->SetTransform(D3DTS_WORLD, &world);
            b.draw();
        }
        b.device->EndScene();
    }
}

}  // namespace

// The argument is the number of drawing threads; real time is used because the drawing happens on
// other threads.
BENCHMARK(BM_FullScreenQuad)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_FullScreenQuadBusyPartner)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_TunnelFrame)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->DisplayAggregatesOnly(true);

BENCHMARK_MAIN();
