// The state a software device keeps between calls: transforms, render, sampler and texture-stage
// states with Direct3D 9's initial values, and the bound stream, indices and textures.
// Plain data; the device owns it and the rasterizer reads a copy of what a draw needs.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9.h"

namespace platform::soft {

class SoftTexture;
class SoftVertexBuffer;
class SoftIndexBuffer;

constexpr int kRenderStateCount = 256;  // D3DRS_* values the device stores
constexpr int kSamplerStateCount = 14;
constexpr int kStageStateCount = 33;
constexpr int kStages = 8;
constexpr int kSamplers = 16;

struct DeviceState {
    D3DMATRIX world, view, projection;
    std::array<DWORD, kRenderStateCount> render{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplers> sampler{};
    std::array<std::array<DWORD, kStageStateCount>, kStages> stage{};

    // Bindings; the device keeps them alive through each resource's bind count.
    std::array<SoftTexture*, kSamplers> textures{};
    SoftVertexBuffer* stream = nullptr;
    UINT streamOffset = 0;  // bytes
    UINT streamStride = 0;  // bytes
    SoftIndexBuffer* indices = nullptr;
    DWORD fvf = 0;

    // Sets everything to the values a new device starts with.
    void reset();
};

}  // namespace platform::soft
