// Resource creation and the draw call. Creation checks what the software device really supports
// (the formats the sampler converts, sizes up to kMaxTextureSize) and what the test hooks refuse;
// running out of memory is a failure code, not an exception through the interface.
#include <cstring>
#include <new>

#include "platform/soft/buffers.h"
#include "platform/soft/device.h"
#include "platform/soft/direct3d.h"
#include "platform/soft/pixel_formats.h"
#include "platform/soft/renderer.h"
#include "platform/soft/texture.h"

namespace platform::soft {

namespace {

// Width and height are checked against this separately, so 4096 × 4096 is the largest texture
// CreateTexture accepts.
constexpr UINT kMaxTextureSize = 4096;  // what the default caps report
// 256 << 20 is 268,435,456 bytes (256 MiB); vertex and index buffers share this cap.
constexpr UINT kMaxBufferBytes = 256u << 20;

// Runs `create` (a new-expression and its assignment); D3D_OK, or E_OUTOFMEMORY when it runs out.
template <class Create>
HRESULT created(Create create) {
    try {
        // Only std::bad_alloc is turned into a code; any other exception leaves this function
        // unchanged.
        create();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

}  // namespace

HRESULT SoftDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    // Tracing comes before every check, so rejected calls, even those with a null out-pointer,
    // still appear in the trace.
    trace_.add("CreateTexture", {width, height, levels, usage, format, pool});
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The test hook returns its configured result before argument checks, so a forced failure
    // fires whatever the arguments are, with the out-pointer already null.
    if (faults_.failCreateTexture) return faults_.result;
    if (sharedHandle || width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return D3DERR_INVALIDCALL;
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    // The format must both have a layout in pixel_formats (nonzero size) and pass the parent
    // Direct3D object's format check.
    if (!bytesPerTexel(format) || !parent_->textureFormatAccepted(format)) return D3DERR_INVALIDCALL;
    const UINT full = fullChainLength(width, height);
    // Zero levels asks for the whole chain; an explicit count larger than the chain is refused.
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    // The assignment runs only after construction succeeds, so on E_OUTOFMEMORY the caller still
    // sees the nullptr written above.
    return created([&] { *texture = new SoftTexture(this, nextId(), width, height, levels, usage, format, pool); });
}

HRESULT SoftDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    trace_.add("CreateVertexBuffer", {length, usage, fvf, pool});
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (faults_.failCreateVertexBuffer) return faults_.result;
    // Accepted lengths are 1 to kMaxBufferBytes inclusive.
    if (sharedHandle || length == 0 || length > kMaxBufferBytes) return D3DERR_INVALIDCALL;
    return created([&] { *vertexBuffer = new SoftVertexBuffer(this, nextId(), length, usage, fvf, pool); });
}

HRESULT SoftDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    trace_.add("CreateIndexBuffer", {length, usage, format, pool});
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (faults_.failCreateIndexBuffer) return faults_.result;
    if (sharedHandle || length == 0 || length > kMaxBufferBytes) return D3DERR_INVALIDCALL;
    // Only 16- and 32-bit index formats are accepted.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    return created([&] { *indexBuffer = new SoftIndexBuffer(this, nextId(), length, usage, format, pool); });
}

HRESULT SoftDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primCount) {
    // The signed base index is traced as its 32-bit pattern, so -1 appears as 0xFFFFFFFF.
    trace_.add("DrawIndexedPrimitive",
               {type, static_cast<std::uint32_t>(baseVertexIndex), minVertexIndex, numVertices, startIndex, primCount});
    // An empty draw succeeds after tracing without reaching the renderer.
    if (primCount == 0) return D3D_OK;
    const DrawCall call{type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primCount};
    // Any refusal by the renderer is reported as D3DERR_INVALIDCALL; no other failure code comes
    // back from a draw.
    return renderer_->draw(state_, call) ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace platform::soft
