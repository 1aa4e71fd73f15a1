// Any bytes as an image file for D3DXCreateTextureFromFileInMemory, on a device whose offer is
// chosen by the input's first four bytes:
//   0-1  formats offered, bit i for platform::d3dx::allLayouts()[i] (little-endian)
//   2    largest texture side, 2 << (byte & 7): 2 to 256
//   3    bit 0 mipmaps, 1 powers of two only, 2 square only, 3 non-power-of-two conditionally,
//        bits 4-6 the largest aspect ratio, 1 << (n - 1) (0: none)
// and the image file after them. The device keeps textures in plain heap blocks and caps them at
// 256 × 256 at most, so each input stays cheap while the decoders still see the picture at its
// full size. The seeds start with e3 01 07 01: the software device's six formats (A8R8G8B8, X8R8G8B8,
// A16B16G16R16, L8, A8L8, L16), 256, mipmaps.
#include <cstddef>
#include <cstdint>

#include "fuzz/d3dx/memory_device.h"
#include "platform/d3dx9.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryDevice device(256);
    if (size < 4) return 0;
    const std::uint32_t formats = data[0] | std::uint32_t{data[1]} << 8;
    const UINT maxSide = 2u << (data[2] & 7);
    DWORD caps = 0;
    if (data[3] & 1) caps |= D3DPTEXTURECAPS_MIPMAP;
    if (data[3] & 2) caps |= D3DPTEXTURECAPS_POW2;
    if (data[3] & 4) caps |= D3DPTEXTURECAPS_SQUAREONLY;
    if (data[3] & 8) caps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    const unsigned aspect = (data[3] >> 4) & 7;
    device.configure(formats, maxSide, caps, aspect ? 1u << (aspect - 1) : 0);
    data += 4;
    size -= 4;

    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DXCreateTextureFromFileInMemory(&device, data, static_cast<UINT>(size), &texture);
    // A success always comes with a texture, a failure never.
    if (SUCCEEDED(result) != (texture != nullptr)) __builtin_trap();
    if (texture) texture->Release();
    return 0;
}
