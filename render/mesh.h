// Geometry kept twice: CPU-side lists the caller appends to, and the static Direct3D buffers made
// from them by upload (managed pool, usage 0, one lock of the whole buffer with flags 0). All
// device calls go through gDevice.
//
// Use: append vertices to a Mesh and indices (three per triangle) to an IndexList; upload the
// list; append it to the mesh's indexLists (the mesh then owns it); upload the mesh; draw each
// frame. Don't change a list after uploading it: draw takes its counts from the lists.
//
// Failures throw one of four C-string messages. After a failed creation the object holds no
// buffer; after a failed lock it keeps the new, unfilled buffer until the next upload or its
// destruction. The CPU-side lists are never changed. Empty lists create nothing and draw nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9.h"
#include "render/vertex.h"

struct IndexList {
    std::vector<std::uint16_t> indices;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;

    IndexList() = default;
    ~IndexList();  // releases indexBuffer when present
    IndexList(const IndexList&) = delete;
    IndexList& operator=(const IndexList&) = delete;

    // Releases the old buffer, then (for a non-empty list) creates and fills a new one.
    void upload();
};

struct Mesh {
    std::vector<Vertex> vertices;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    // Owned by the mesh; a null entry is allowed and skipped everywhere.
    std::vector<std::unique_ptr<IndexList>> indexLists;

    Mesh() = default;
    // Releases vertexBuffer, then destroys the index lists in order (each releases its buffer).
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Releases the old vertex buffer, then (for a non-empty mesh) creates and fills a new one.
    // The index lists are uploaded by their own upload.
    void upload();
    // Binds the vertex buffer and draws every uploaded index list as a triangle list. Sets no
    // texture, transform or render state. Without a vertex buffer it makes no device call.
    void draw() const;
};
