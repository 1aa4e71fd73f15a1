// Lock hands out the buffer's own memory; a range past the end is refused. The device's fault
// settings may make a successful Lock report a success code other than D3D_OK.
#include "platform/soft/buffers.h"

#include "platform/soft/device.h"

namespace platform::soft {

namespace {

HRESULT lockRange(SoftDevice* device, const char* call, std::uint32_t id, std::vector<std::uint8_t>& bytes, UINT offset,
                  UINT size, void** data, DWORD flags) {
    device->trace().add(call, {id, offset, size, flags});
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    const std::size_t length = bytes.size();
    if (offset > length || (size != 0 && size > length - offset)) return D3DERR_INVALIDCALL;
    // A zero-length buffer still hands out a valid (if empty) pointer.
    *data = length ? bytes.data() + offset : static_cast<void*>(bytes.data());
    return device->faults().lockResult;
}

}  // namespace

SoftVertexBuffer::SoftVertexBuffer(SoftDevice* device, std::uint32_t id, UINT length, DWORD usage, DWORD fvf,
                                   D3DPOOL pool)
    : SoftResource(device, id), bytes_(length) {
    desc_ = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
}

HRESULT SoftVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return lockRange(owner(), "VertexBuffer.Lock", id(), bytes_, offset, size, data, flags);
}

HRESULT SoftVertexBuffer::Unlock() {
    owner()->trace().add("VertexBuffer.Unlock", {id()});
    return D3D_OK;
}

HRESULT SoftVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

SoftIndexBuffer::SoftIndexBuffer(SoftDevice* device, std::uint32_t id, UINT length, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool)
    : SoftResource(device, id), bytes_(length) {
    desc_ = D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
}

HRESULT SoftIndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return lockRange(owner(), "IndexBuffer.Lock", id(), bytes_, offset, size, data, flags);
}

HRESULT SoftIndexBuffer::Unlock() {
    owner()->trace().add("IndexBuffer.Unlock", {id()});
    return D3D_OK;
}

HRESULT SoftIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

}  // namespace platform::soft
