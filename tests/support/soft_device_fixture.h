// The software device tests draw on: no window, released at the end of the test, its back
// buffer read back through the test hooks. Options choose the drawing threads and the pipeline;
// a test that needs the device's other hooks (trace, faults, caps) calls them on `device`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d9.h"
#include "platform/draw_size.h"
#include "platform/soft/soft_device_test_hooks.h"

namespace fixtures {

// The present parameters the program uses (X8R8G8B8 with a D24S8 depth buffer), for a back
// buffer of the given size.
D3DPRESENT_PARAMETERS presentParameters(UINT width = 640, UINT height = 480, bool windowed = false);

struct SoftDeviceOptions {
    int renderThreads = 0;       // 1 or 2; 0 keeps the device's own choice
    bool vectorPipeline = true;  // false draws everything with the scalar pipeline
    platform::DrawSize drawSize{};  // the size it draws at (set only while the device is made)
};

// A Direct3D object and a windowed device on it without a window; throws when either cannot be
// made or an option is refused. The default size suits texture-loading tests.
class SoftDevice {
public:
    explicit SoftDevice(UINT width = 64, UINT height = 64, const SoftDeviceOptions& options = {});
    ~SoftDevice();
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    // The picture drawn now, X8R8G8B8 (X = 0xFF) row after row: width × height.
    std::vector<std::uint32_t> pixels() const;
    std::uint32_t pixel(int x, int y) const { return pixels()[static_cast<std::size_t>(y) * width + x]; }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int width, height;  // the size drawn at: the back buffer's unless options.drawSize chose another
};

// A texture reference released at the end of the test.
struct TextureRef {
    IDirect3DTexture9* texture = nullptr;
    TextureRef() = default;
    TextureRef(const TextureRef&) = delete;
    TextureRef& operator=(const TextureRef&) = delete;
    ~TextureRef() {
        if (texture) texture->Release();
    }
};

D3DSURFACE_DESC levelDesc(IDirect3DTexture9* texture, UINT level);

// A managed X8R8G8B8 texture with its full mip chain, texel (x, y) of each level given by
// texel(level, x, y); throws when it cannot be made.
IDirect3DTexture9* makeTextureChain(IDirect3DDevice9* device, UINT width, UINT height,
                                    const std::function<std::uint32_t(UINT level, UINT x, UINT y)>& texel);

// A level's texel bytes, rows without padding; empty when the level cannot be locked.
std::vector<std::uint8_t> levelBytes(IDirect3DTexture9* texture, UINT level, UINT bytesPerTexel);

}  // namespace fixtures
