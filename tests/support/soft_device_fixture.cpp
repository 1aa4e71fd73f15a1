/*
 * Builds the software Direct3D 9 device and the textures tests draw with, and reads pictures and
 * texel bytes back from them. SoftDevice creates a windowed device from presentParameters, with
 * the requested draw size applied only while the device is created. It then applies the thread and
 * pipeline options through the test hooks, and holds both references until its destructor releases
 * them. makeTextureChain fills every mip level through a callback; levelBytes uses levelDesc to
 * copy a level back out without its row padding.
 */
#include "tests/support/soft_device_fixture.h"

#include <cstring>
#include <stdexcept>

namespace fixtures {

D3DPRESENT_PARAMETERS presentParameters(UINT width, UINT height, bool windowed) {
    D3DPRESENT_PARAMETERS p;
    // Zeroing leaves every field not set below at 0, for example no multisampling and the default
    // refresh rate.
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = windowed ? TRUE : FALSE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

SoftDevice::SoftDevice(UINT w, UINT h, const SoftDeviceOptions& options)
    : width(static_cast<int>(w)), height(static_cast<int>(h)) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) throw std::runtime_error("Direct3DCreate9");
    D3DPRESENT_PARAMETERS p = presentParameters(w, h, true);
    const platform::DrawSize before = platform::drawSize();
    // The draw size is swapped in only around CreateDevice and the earlier one restored
    // afterwards, so later devices are not affected.
    platform::setDrawSize(options.drawSize);
    const HRESULT made =
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
    platform::setDrawSize(before);
    // Only the Direct3D object exists at this point, so only it is released.
    if (FAILED(made)) {
        d3d->Release();
        throw std::runtime_error("CreateDevice");
    }
    std::vector<std::uint32_t> picture;
    // The picture is thrown away; width and height are passed by address so the read can set them
    // to the size the device really draws at.
    platform::soft::readBackBuffer(device, picture, &width, &height);
    const bool threadsSet =
        options.renderThreads == 0 || platform::soft::setRenderThreads(device, options.renderThreads);
    // Only vectorPipeline == false calls the hook; true leaves the device as it was made.
    const bool pipelineSet = options.vectorPipeline || platform::soft::setVectorPipeline(device, false);
    // A constructor that throws never runs the destructor, so both references are released by hand
    // here.
    if (!threadsSet || !pipelineSet) {
        device->Release();
        d3d->Release();
        throw std::runtime_error("software device option refused");
    }
}

SoftDevice::~SoftDevice() {
    device->Release();
    d3d->Release();
}

// Each call reads the whole back buffer again, so a loop over pixel() repeats that read for every
// pixel.
std::vector<std::uint32_t> SoftDevice::pixels() const {
    std::vector<std::uint32_t> out;
    if (!platform::soft::readBackBuffer(device, out)) throw std::runtime_error("readBackBuffer");
    return out;
}

D3DSURFACE_DESC levelDesc(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    return desc;
}

IDirect3DTexture9* makeTextureChain(IDirect3DDevice9* device, UINT width, UINT height,
                                    const std::function<std::uint32_t(UINT level, UINT x, UINT y)>& texel) {
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain down to 1×1; for example, 64×32 gives seven
    // levels: 64×32, 32×16, 16×8, 8×4, 4×2, 2×1 and 1×1.
    if (FAILED(device->CreateTexture(width, height, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) ||
        !texture)
        throw std::runtime_error("CreateTexture failed");
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        const D3DSURFACE_DESC desc = levelDesc(texture, level);
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are found by Pitch, which may be larger than Width × 4 bytes.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x) row[x] = texel(level, x, y);
        }
        texture->UnlockRect(level);
    }
    return texture;
}

std::vector<std::uint8_t> levelBytes(IDirect3DTexture9* texture, UINT level, UINT bytesPerTexel) {
    const D3DSURFACE_DESC desc = levelDesc(texture, level);
    D3DLOCKED_RECT rect{};
    std::vector<std::uint8_t> out;
    if (FAILED(texture->LockRect(level, &rect, nullptr, D3DLOCK_READONLY))) return out;
    // Only width × bytesPerTexel bytes are copied from each row; for example, a width of 8 at 4
    // bytes copies 32 bytes even if the pitch is 64.
    const std::size_t row = std::size_t{desc.Width} * bytesPerTexel;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* p = static_cast<const std::uint8_t*>(rect.pBits) + static_cast<std::size_t>(y) * rect.Pitch;
        out.insert(out.end(), p, p + row);
    }
    texture->UnlockRect(level);
    return out;
}

}  // namespace fixtures
