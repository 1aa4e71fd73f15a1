// Vertex and index buffers: plain memory in any pool (the software device has no video memory,
// so the managed pool's system copy is the buffer itself).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/soft/resource.h"

namespace platform::soft {

// The buffer's contents are bytes_, sized to the creation length. Lock returns a pointer into this
// memory and Unlock only records a trace entry, so writes land directly in the stored bytes.
class SoftVertexBuffer final : public SoftResource<IDirect3DVertexBuffer9> {
public:
    SoftVertexBuffer(SoftDevice* device, std::uint32_t id, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    // This is a read-only view of the same memory that Lock hands out. Writes made under a lock
    // are already visible here, before Unlock.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    const char* releaseName() const override { return "VertexBuffer.Release"; }
    const char* addRefName() const override { return "VertexBuffer.AddRef"; }
    std::vector<std::uint8_t> bytes_;
    // desc_ is filled once by the constructor (format D3DFMT_UNKNOWN, plus usage, pool, length and
    // FVF). GetDesc copies it out unchanged.
    D3DVERTEXBUFFER_DESC desc_;
};

// This works like the vertex buffer. The format given at creation is only stored, in desc_, and
// returned by format(); the constructor does not check it.
class SoftIndexBuffer final : public SoftResource<IDirect3DIndexBuffer9> {
public:
    SoftIndexBuffer(SoftDevice* device, std::uint32_t id, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    D3DFORMAT format() const { return desc_.Format; }

private:
    const char* releaseName() const override { return "IndexBuffer.Release"; }
    const char* addRefName() const override { return "IndexBuffer.AddRef"; }
    std::vector<std::uint8_t> bytes_;
    D3DINDEXBUFFER_DESC desc_;
};

}  // namespace platform::soft
