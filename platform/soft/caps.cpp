// What the software device reports it can do. The real limits are the ones CreateTexture checks
// (kMaxTextureSize and the formats the sampler converts); tests may report lower ones.
#include "platform/soft/direct3d.h"
#include "platform/soft/pixel_formats.h"
#include "platform/soft/soft_device_test_hooks.h"

#include <algorithm>

namespace platform::soft {

// Zero-initialisation leaves every capability not set below as 0. The device type is HAL, the only
// type that CheckDeviceFormat and GetDeviceCaps accept.
D3DCAPS9 makeDefaultCaps() {
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = 0;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 0;  // no limit
    c.MaxAnisotropy = 1;
    // One stage and one texture match the single stage 0 that combineStage evaluates.
    c.MaxTextureBlendStages = 1;
    c.MaxSimultaneousTextures = 1;
    // 0xFFFFF allows up to 1048575 primitives and vertex indices.
    c.MaxPrimitiveCount = 0xFFFFFu;
    c.MaxVertexIndex = 0xFFFFFu;
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    return c;
}

// Each call builds a fresh copy of the defaults.
D3DCAPS9 defaultCaps() { return makeDefaultCaps(); }

// This is a linear search through textureFormats, so an empty list accepts no format.
bool SoftDirect3D::textureFormatAccepted(D3DFORMAT format) const {
    return std::find(textureFormats.begin(), textureFormats.end(), format) != textureFormats.end();
}

// The checks run in order: adapter and device type, then adapter format, then usage flags, then
// resource type.
HRESULT SoftDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is checked first, so a request that also sets the render-target flag
    // gets this answer. Only a D24S8 surface passes.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_D24S8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) return D3DERR_NOTAVAILABLE;  // the back buffer is the only target
    switch (resourceType) {
        case D3DRTYPE_TEXTURE:
        case D3DRTYPE_SURFACE:
            // The format must have a known texel size and be in textureFormats. Any other resource
            // type is refused.
            return bytesPerTexel(checkFormat) && textureFormatAccepted(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        default: return D3DERR_NOTAVAILABLE;
    }
}

// This returns the caps member, which can differ from makeDefaultCaps.
HRESULT SoftDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* out) {
    if (!out || adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

}  // namespace platform::soft
