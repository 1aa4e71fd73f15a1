// IndexList::upload and release; see mesh.h.
#include <cstring>

#include "render/mesh.h"
#include "render/gdevice.h"

IndexList::~IndexList() {
    if (indexBuffer) indexBuffer->Release();
}

void IndexList::upload() {
    if (indexBuffer) {
        indexBuffer->Release();
        indexBuffer = nullptr;
    }
    if (indices.empty()) return;

    const UINT bytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    if (FAILED(gDevice->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr))) {
        indexBuffer = nullptr;  // whatever the device left there is not ours
        throw "Failed to create indexbuffer";
    }
    // Anything but D3D_OK, success codes included, means the memory is not ours to write.
    void* memory = nullptr;
    if (indexBuffer->Lock(0, 0, &memory, 0) != D3D_OK) throw "Failed to lock indexbuffer";
    std::memcpy(memory, indices.data(), bytes);
    indexBuffer->Unlock();
}
