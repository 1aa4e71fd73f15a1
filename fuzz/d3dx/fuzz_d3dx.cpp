// Any bytes as an image file for D3DXCreateTextureFromFileInMemory. The device keeps textures
// in plain heap blocks and caps them at 256 × 256, so each input stays cheap while the decoders
// still see the picture at its full size.
#include <cstddef>
#include <cstdint>

#include "fuzz/d3dx/memory_device.h"
#include "platform/d3dx9.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryDevice device(256);
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemory(&device, data, static_cast<UINT>(size), &texture);
    // A success always comes with a texture, a failure never.
    if (SUCCEEDED(result) != (texture != nullptr)) __builtin_trap();
    if (texture) texture->Release();
    return 0;
}
