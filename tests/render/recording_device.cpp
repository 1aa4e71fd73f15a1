/*
 * Records each buffer and drawing call a mesh makes as one text line in the device's log, so a
 * test can compare the exact sequence. The create methods add each new buffer to one of the
 * device's owning vectors, name it by creation order, and return a raw pointer to it. The binding
 * calls turn those pointers back into names through nameOf, so log lines say "ib1" or "vb2" rather
 * than an address. Buffers report Lock, Unlock and Release through the same log, and the device's
 * createResult and lockResult let a test make creation or locking fail.
 */
#include "tests/render/recording_device.h"

#include <cstdio>

template <typename Interface, typename Desc>
ULONG FakeBuffer<Interface, Desc>::Release() {
    device_.note("Release " + name_);
    return static_cast<ULONG>(--references);
}

template <typename Interface, typename Desc>
HRESULT FakeBuffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    device_.note("Lock " + name_ + " " + std::to_string(offset) + " " + std::to_string(size) + " " +
                 std::to_string(flags));
    if (FAILED(device_.lockResult)) return device_.lockResult;
    *data = bytes.data();
    return device_.lockResult;
}

template <typename Interface, typename Desc>
HRESULT FakeBuffer<Interface, Desc>::Unlock() {
    device_.note("Unlock " + name_);
    return D3D_OK;
}

// The members are defined in this file rather than in the header, so both buffer kinds are
// instantiated here for the header's aliases to link.
template class FakeBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;
template class FakeBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;

// Formats with uppercase hex digits after "0x": 322 gives "0x142". Sixteen characters hold "0x",
// eight digits and the terminator.
static std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Logs usage and pool in decimal, the FVF in hex, and " shared" only when a handle pointer is
// passed.
HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** out, HANDLE* shared) {
    note("CreateVertexBuffer " + std::to_string(length) + " " + std::to_string(usage) + " " + hex(fvf) + " " +
         std::to_string(pool) + (shared ? " shared" : ""));
    if (FAILED(createResult)) {
        // On failure *out is written only when writeGarbageOnFailure is set; otherwise the
        // caller's value is untouched.
        if (writeGarbageOnFailure) *out = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1);
        return createResult;
    }
    // The size is read before the push, so the first buffer is "vb1". Nothing here removes
    // entries, so each name is unique.
    auto name = "vb" + std::to_string(vertexBuffers.size() + 1);
    vertexBuffers.push_back(std::make_unique<FakeVertexBuffer>(*this, name, length));
    *out = vertexBuffers.back().get();
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** out, HANDLE* shared) {
    // Same as CreateVertexBuffer, except that the format is logged in decimal and names start
    // "ib".
    note("CreateIndexBuffer " + std::to_string(length) + " " + std::to_string(usage) + " " + std::to_string(format) +
         " " + std::to_string(pool) + (shared ? " shared" : ""));
    if (FAILED(createResult)) {
        if (writeGarbageOnFailure) *out = reinterpret_cast<IDirect3DIndexBuffer9*>(0x1);
        return createResult;
    }
    auto name = "ib" + std::to_string(indexBuffers.size() + 1);
    indexBuffers.push_back(std::make_unique<FakeIndexBuffer>(*this, name, length));
    *out = indexBuffers.back().get();
    return D3D_OK;
}

// Index buffers are searched first, then vertex buffers. A null pointer is named "null" (so
// SetIndices(nullptr) logs "SetIndices null"), and any other pointer not made here is named "?".
std::string RecordingDevice::nameOf(const void* buffer) const {
    for (auto& b : indexBuffers)
        if (b.get() == buffer) return b->name();
    for (auto& b : vertexBuffers)
        if (b.get() == buffer) return b->name();
    return buffer ? "?" : "null";
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    note("SetStreamSource " + std::to_string(stream) + " " + nameOf(buffer) + " " + std::to_string(offset) + " " +
         std::to_string(stride));
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    note("SetFVF " + hex(fvf));
    return D3D_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
    note("SetIndices " + nameOf(buffer));
    return D3D_OK;
}

// Logs every argument in declaration order, signed baseVertex included, and always succeeds.
HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex, UINT vertexCount,
                                              UINT startIndex, UINT primitiveCount) {
    note("DrawIndexedPrimitive " + std::to_string(type) + " " + std::to_string(baseVertex) + " " +
         std::to_string(minVertex) + " " + std::to_string(vertexCount) + " " + std::to_string(startIndex) + " " +
         std::to_string(primitiveCount));
    return D3D_OK;
}
