// Direct3D 9's initial device state: what a scene inherits when nobody set a value.
#include "platform/soft/device_state.h"

#include <cstring>

namespace platform::soft {

namespace {

D3DMATRIX identity() {
    D3DMATRIX m;
    // Zero all sixteen elements first, so only the diagonal set next is nonzero.
    std::memset(&m, 0, sizeof m);
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Float render states such as the fog range are stored as raw bit patterns; capturePixelState
// reads them back with memcpy.
DWORD bits(float value) {
    DWORD out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

}  // namespace

void DeviceState::reset() {
    world = view = projection = identity();

    // Every render state not set below starts at 0, which leaves alpha blending and fog off.
    render.fill(0);
    render[D3DRS_ZENABLE] = D3DZB_TRUE;  // an automatic depth buffer switches depth on
    render[D3DRS_FILLMODE] = D3DFILL_SOLID;
    render[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render[D3DRS_ZWRITEENABLE] = TRUE;
    render[D3DRS_LASTPIXEL] = TRUE;
    render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render[D3DRS_CULLMODE] = D3DCULL_CCW;
    render[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render[D3DRS_FOGSTART] = bits(0.0f);
    render[D3DRS_FOGEND] = bits(1.0f);
    render[D3DRS_FOGDENSITY] = bits(1.0f);
    // An all-ones texture factor is opaque white.
    render[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    render[D3DRS_LIGHTING] = TRUE;
    render[D3DRS_COLORVERTEX] = TRUE;
    render[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (auto& s : sampler) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }

    // Stage 0 modulates texture colour with the current colour and takes alpha from the texture;
    // stages 1 to 7 start disabled.
    for (int i = 0; i < kStages; ++i) {
        auto& s = stage[i];
        s.fill(0);
        s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own index.
        s[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
    }

    // Bindings are cleared by writing null directly, not through rebind.
    textures.fill(nullptr);
    stream = nullptr;
    streamOffset = streamStride = 0;
    indices = nullptr;
    fvf = 0;
}

}  // namespace platform::soft
