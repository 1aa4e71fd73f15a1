// A 640 × 480 photograph JPEG to a 1024 × 512 X8R8G8B8 texture with 11 levels on the software
// device: the whole load, and its stages one by one (decode, resample level 0, box mips). And a
// 6000 × 4000 camera photograph to a texture of that size (asked for by size: by default it would
// become the device's largest, 4096 × 4096), decoded at a reduced scale; its peak memory
// is measured from outside, in a fresh process:
//   /usr/bin/time -v build/bench/bench_assets --benchmark_filter=CameraPhoto  (maximum resident set)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3dx/picture.h"
#include "platform/d3dx/resample.h"
#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

// Photograph-like: smooth light, a few edges and fine grain, so the entropy coder has real work
// (about the size of a camera picture at this quality).
fixtures::Bytes photoOfSize(int width, int height) {
    return fixtures::jpeg(
        width, height, 3,
        [](int x, int y, std::uint8_t* rgb) {
            unsigned hash = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            int grain = static_cast<int>(hash >> 28) - 8;
            double light = 0.5 + 0.3 * std::sin(x * 0.013) * std::cos(y * 0.021);
            bool edge = ((x / 80) + (y / 60)) % 3 == 0;
            for (int c = 0; c < 3; ++c) {
                double v = 255 * light * (0.6 + 0.2 * c) + (edge ? 40 : 0) + 20 * std::sin((x + y * c) * 0.1) + grain;
                rgb[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        },
        90);
}

const fixtures::Bytes& photo() {
    static const fixtures::Bytes bytes = photoOfSize(640, 480);
    return bytes;
}

const fixtures::Bytes& cameraPhoto() {
    static const fixtures::Bytes bytes = photoOfSize(6000, 4000);
    return bytes;
}

void BM_LoadPhotoTexture(benchmark::State& state) {
    fixtures::SoftDevice soft;
    const fixtures::Bytes& file = photo();
    for (auto _ : state) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &texture)) ||
            texture->GetLevelCount() != 11) {
            state.SkipWithError("load failed");
            break;
        }
        texture->Release();
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_LoadCameraPhotoTexture(benchmark::State& state) {
    fixtures::SoftDevice soft;
    const fixtures::Bytes& file = cameraPhoto();
    for (auto _ : state) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(soft.device, file.data(), UINT(file.size()), 1024, 512,
                                                       D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                       D3DX_DEFAULT, 0, nullptr, nullptr, &texture)) ||
            texture->GetLevelCount() != 11) {
            state.SkipWithError("load failed");
            break;
        }
        texture->Release();
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_PhotoDecode(benchmark::State& state) {
    const fixtures::Bytes& file = photo();
    for (auto _ : state) {
        platform::d3dx::Picture picture;
        benchmark::DoNotOptimize(platform::d3dx::decodeJpeg(file.data(), file.size(), picture));
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

void BM_PhotoResample(benchmark::State& state) {
    const fixtures::Bytes& file = photo();
    platform::d3dx::Picture picture;
    platform::d3dx::decodeJpeg(file.data(), file.size(), picture);
    std::vector<std::uint8_t> level(1024 * 512 * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::d3dx::resamplePicture(picture, D3DX_FILTER_TRIANGLE, level.data(), 1024 * 4, 1024, 512));
        benchmark::ClobberMemory();
    }
}

// The ten lower levels from a filled level 0, through the device's locks as the loader does it.
void BM_PhotoMips(benchmark::State& state) {
    fixtures::SoftDevice soft;
    IDirect3DTexture9* texture = nullptr;
    soft.device->CreateTexture(1024, 512, 11, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT rect{};
    texture->LockRect(0, &rect, nullptr, 0);
    for (int y = 0; y < 512; ++y) std::memset(static_cast<char*>(rect.pBits) + y * rect.Pitch, y & 0xFF, 4096);
    texture->UnlockRect(0);
    for (auto _ : state) benchmark::DoNotOptimize(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX));
    texture->Release();
}

}  // namespace

BENCHMARK(BM_LoadPhotoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCameraPhotoTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoResample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoMips)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
