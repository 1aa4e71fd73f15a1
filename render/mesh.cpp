// Mesh::upload, draw and release; see mesh.h.
#include "render/mesh.h"

#include <cstring>

#include "render/gdevice.h"

Mesh::~Mesh() {
    if (vertexBuffer) vertexBuffer->Release();
    // In order, so the lists' buffers go in the order they were handed over.
    for (auto& list : indexLists) list.reset();
}

void Mesh::upload() {
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    if (vertices.empty()) return;

    const UINT bytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
    if (FAILED(gDevice->CreateVertexBuffer(bytes, 0, Vertex::format, D3DPOOL_MANAGED, &vertexBuffer, nullptr))) {
        vertexBuffer = nullptr;  // whatever the device left there is not ours
        throw "Failed to create vertexbuffer";
    }
    void* memory = nullptr;
    if (vertexBuffer->Lock(0, 0, &memory, 0) != D3D_OK) throw "Failed to lock vertexbuffer";
    std::memcpy(memory, vertices.data(), bytes);
    vertexBuffer->Unlock();
}

void Mesh::draw() const {
    if (!vertexBuffer) return;
    gDevice->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    gDevice->SetFVF(Vertex::format);
    const UINT vertexCount = static_cast<UINT>(vertices.size());
    for (const auto& list : indexLists) {
        if (!list || !list->indexBuffer) continue;
        gDevice->SetIndices(list->indexBuffer);
        gDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0,
                                      static_cast<UINT>(list->indices.size() / 3));
    }
}
