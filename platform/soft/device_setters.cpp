// The state calls: each records itself in the trace, checks its indices and stores the value.
// Bound resources are held by bind counts (see resource.h).
#include <cstring>

#include "platform/soft/buffers.h"
#include "platform/soft/device.h"
#include "platform/soft/texture.h"

namespace platform::soft {

namespace {

// Builds 17 trace values: the state first, then the sixteen elements row by row, each passed
// through floatBits.
std::vector<std::uint32_t> matrixArgs(std::uint32_t state, const D3DMATRIX& m) {
    std::vector<std::uint32_t> args{state};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) args.push_back(floatBits(m.m[r][c]));
    return args;
}

// Null maps to id 0, so unbinding, and binding an object that is not ours, both trace as id 0.
template <class Resource>
std::uint32_t idOf(Resource* resource) {
    return resource ? resource->id() : 0u;
}

}  // namespace

HRESULT SoftDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) {
        // With no matrix only the state is traced, since there are no elements to record.
        trace_.add("SetTransform", {state});
        return D3DERR_INVALIDCALL;
    }
    // The 17-value vector is only built when tracing is on.
    if (trace_.on()) trace_.add("SetTransform", matrixArgs(state, *matrix));
    switch (state) {
        case D3DTS_WORLD: state_.world = *matrix; return D3D_OK;
        case D3DTS_VIEW: state_.view = *matrix; return D3D_OK;
        case D3DTS_PROJECTION: state_.projection = *matrix; return D3D_OK;
        default: return D3D_OK;  // texture and extra world matrices are accepted and unused
    }
}

HRESULT SoftDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    trace_.add("GetTransform", {state});
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = state_.world; return D3D_OK;
        case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
        case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
        // Transform states that SetTransform accepts without storing are refused here, so they
        // cannot be read back.
        default: return D3DERR_INVALIDCALL;
    }
}

HRESULT SoftDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    trace_.add("SetRenderState", {state, value});
    // Valid indices are 0 to 255; the check guards the fixed-size render array.
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    state_.render[state] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    trace_.add("GetRenderState", {state});
    if (!value || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    *value = state_.render[state];
    return D3D_OK;
}

HRESULT SoftDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    trace_.add("SetSamplerState", {sampler, type, value});
    // Samplers 0 to 15 and sampler states 0 to 13 are stored; anything else is refused before the
    // array is indexed.
    if (sampler >= kSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    state_.sampler[sampler][type] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    trace_.add("GetSamplerState", {sampler, type});
    if (!value || sampler >= kSamplers || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = state_.sampler[sampler][type];
    return D3D_OK;
}

HRESULT SoftDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    trace_.add("SetTextureStageState", {stage, type, value});
    // Stages 0 to 7 and stage states 0 to 32 are stored.
    if (stage >= kStages || type >= kStageStateCount) return D3DERR_INVALIDCALL;
    state_.stage[stage][type] = value;
    return D3D_OK;
}

HRESULT SoftDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    trace_.add("GetTextureStageState", {stage, type});
    if (!value || stage >= kStages || type >= kStageStateCount) return D3DERR_INVALIDCALL;
    *value = state_.stage[stage][type];
    return D3D_OK;
}

HRESULT SoftDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // The cast yields null for any texture not implemented here; the trace then shows id 0.
    auto* ours = dynamic_cast<SoftTexture*>(texture);
    trace_.add("SetTexture", {stage, idOf(ours)});
    // The stage bound is kSamplers (16), matching the textures array, not kStages (8).
    if (stage >= kSamplers) return D3DERR_INVALIDCALL;
    // Null unbinds the stage; a non-null texture must be a SoftTexture created by this device.
    if (texture && (!ours || ours->owner() != this)) return D3DERR_INVALIDCALL;
    // The binding goes through rebind, not plain assignment; resource.h describes the bind counts
    // that keep bound resources alive.
    rebind(state_.textures[stage], ours);
    return D3D_OK;
}

HRESULT SoftDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    trace_.add("GetTexture", {stage});
    if (!texture || stage >= kSamplers) return D3DERR_INVALIDCALL;
    *texture = state_.textures[stage];
    // The returned texture gets a reference the caller must Release; an empty stage returns null
    // with D3D_OK.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT SoftDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride) {
    auto* ours = dynamic_cast<SoftVertexBuffer*>(streamData);
    trace_.add("SetStreamSource", {streamNumber, idOf(ours), offsetInBytes, stride});
    if (streamNumber != 0) return D3DERR_INVALIDCALL;  // one stream is all the device has
    // Null unbinds the stream; a foreign buffer or one from another device is refused before any
    // state changes.
    if (streamData && (!ours || ours->owner() != this)) return D3DERR_INVALIDCALL;
    rebind(state_.stream, ours);
    // Offset and stride are stored without checks, even when the stream is being unbound.
    state_.streamOffset = offsetInBytes;
    state_.streamStride = stride;
    return D3D_OK;
}

HRESULT SoftDevice::SetFVF(DWORD fvf) {
    trace_.add("SetFVF", {fvf});
    // The FVF is stored as given; the trace records it before storing.
    state_.fvf = fvf;
    return D3D_OK;
}

HRESULT SoftDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    auto* ours = dynamic_cast<SoftIndexBuffer*>(indexData);
    trace_.add("SetIndices", {idOf(ours)});
    // Null clears the indices; otherwise the buffer must be a SoftIndexBuffer owned by this
    // device.
    if (indexData && (!ours || ours->owner() != this)) return D3DERR_INVALIDCALL;
    rebind(state_.indices, ours);
    return D3D_OK;
}

}  // namespace platform::soft
