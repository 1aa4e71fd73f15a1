// Mesh and IndexList against a recording device: buffer sizes and contents, the draw calls,
// empty lists, re-upload, every failure text, and that each buffer is released exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "render/mesh.h"
#include "render/gdevice.h"
#include "tests/render/recording_device.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test's locals, meshes and lists included, are destroyed before TearDown runs, so the
// reference counts checked there are final.
class MeshTest : public ::testing::Test {
protected:
    // Mesh and IndexList reach the device only through gDevice, so it must point at the recording
    // device before any upload, draw or destruction.
    void SetUp() override { gDevice = &device; }
    void TearDown() override {
        // Every buffer the code under test made was let go exactly once.
        for (auto& b : device.indexBuffers) EXPECT_EQ(b->references, 0) << b->name();
        for (auto& b : device.vertexBuffers) EXPECT_EQ(b->references, 0) << b->name();
        // The device is a member that goes with the fixture, so gDevice is cleared rather than
        // left pointing at it.
        gDevice = nullptr;
    }

    // Only sets the indices; nothing reaches the device until upload is called on the list.
    static std::unique_ptr<IndexList> listOf(std::vector<std::uint16_t> indices) {
        auto list = std::make_unique<IndexList>();
        list->indices = std::move(indices);
        return list;
    }

    // Each vertex differs by its index, so a misordered copy shows in the buffer bytes. A vertex
    // is 8 floats, 32 bytes, the stride expected in SetStreamSource.
    static std::unique_ptr<Mesh> meshWith(int vertexCount) {
        auto mesh = std::make_unique<Mesh>();
        for (int i = 0; i < vertexCount; ++i) {
            const float f = static_cast<float>(i);
            mesh->vertices.push_back({f, f + 1, f + 2, 0, 1, 0, f / 8, 1 - f / 8});
        }
        return mesh;
    }

    RecordingDevice device;
};

// The text a C-string exception carries, or "" when nothing is thrown.
std::string thrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const char* text) {
        return text;
    }
    return "";
}

TEST_F(MeshTest, QuadMeshUploadsTwoBuffersAndDrawsOnce) {
    // Built the way the demo builds its quad.
    auto mesh = std::make_unique<Mesh>();
    mesh->vertices = {
        {-1, -1, 0, 0, 1, 0, 0, 1}, {1, 1, 0, 0, 1, 0, 1, 0}, {-1, 1, 0, 0, 1, 0, 0, 0}, {1, -1, 0, 0, 1, 0, 1, 1}};
    auto list = listOf({0, 2, 1, 0, 1, 3});
    list->upload();
    mesh->indexLists.push_back(std::move(list));
    // Mesh upload does not upload its lists again: the log below holds a single CreateIndexBuffer,
    // from the list's own upload.
    mesh->upload();

    // Sizes are counts times element size: 6 indices of 2 bytes give 12, and 4 vertices of 32
    // bytes give 128.
    EXPECT_THAT(device.log, ElementsAre("CreateIndexBuffer 12 0 101 1", "Lock ib1 0 0 0", "Unlock ib1",
                                        "CreateVertexBuffer 128 0 0x112 1", "Lock vb1 0 0 0", "Unlock vb1"));
    const std::uint16_t expectedIndices[] = {0, 2, 1, 0, 1, 3};
    ASSERT_EQ(device.indexBuffers[0]->bytes.size(), sizeof expectedIndices);
    EXPECT_EQ(std::memcmp(device.indexBuffers[0]->bytes.data(), expectedIndices, sizeof expectedIndices), 0);
    ASSERT_EQ(device.vertexBuffers[0]->bytes.size(), 128u);
    EXPECT_EQ(std::memcmp(device.vertexBuffers[0]->bytes.data(), mesh->vertices.data(), 128), 0);

    device.clearLog();
    mesh->draw();
    // The last argument is the primitive count, 6 indices over 3 giving 2; the one before the last
    // two zeros is the mesh's vertex count, 4.
    EXPECT_THAT(device.log, ElementsAre("SetStreamSource 0 vb1 0 32", "SetFVF 0x112", "SetIndices ib1",
                                        "DrawIndexedPrimitive 4 0 0 4 0 2"));

    device.clearLog();
    mesh.reset();
    // The vertex buffer goes before the index buffers of the lists.
    EXPECT_THAT(device.log, ElementsAre("Release vb1", "Release ib1"));
}

// Seven indices give 7 / 3 = 2 primitives, two give 0, three give 1; the vertex count stays 5,
// from meshWith(5).
TEST_F(MeshTest, PrimitiveCountIsIndexCountOverThreeTruncated) {
    struct Case {
        std::vector<std::uint16_t> indices;
        const char* draw;
    } cases[] = {
        {{0, 1, 2, 0, 2, 3, 1}, "DrawIndexedPrimitive 4 0 0 5 0 2"},
        {{0, 1}, "DrawIndexedPrimitive 4 0 0 5 0 0"},  // still bound and drawn
        {{4, 3, 2}, "DrawIndexedPrimitive 4 0 0 5 0 1"},
    };
    // Buffers pile up in the device across iterations, so the names expected are those of the
    // newest buffers.
    for (auto& c : cases) {
        auto mesh = meshWith(5);
        auto list = listOf(c.indices);
        list->upload();
        mesh->indexLists.push_back(std::move(list));
        mesh->upload();
        device.clearLog();
        mesh->draw();
        EXPECT_THAT(device.log,
                    ElementsAre("SetStreamSource 0 " + device.vertexBuffers.back()->name() + " 0 32", "SetFVF 0x112",
                                "SetIndices " + device.indexBuffers.back()->name(), c.draw));
    }
}

// An empty list makes no device call and holds no buffer; a later empty upload drops a buffer held
// from a filled one.
TEST_F(MeshTest, EmptyIndexListCreatesNothingAndDropsItsOldBuffer) {
    auto list = listOf({});
    list->upload();
    EXPECT_THAT(device.log, IsEmpty());
    EXPECT_EQ(list->indexBuffer, nullptr);

    list->indices = {0, 1, 2};
    list->upload();
    list->indices.clear();
    device.clearLog();
    list->upload();
    EXPECT_THAT(device.log, ElementsAre("Release ib1"));
    EXPECT_EQ(list->indexBuffer, nullptr);

    auto mesh = meshWith(3);
    mesh->indexLists.push_back(std::move(list));
    mesh->upload();
    device.clearLog();
    mesh->draw();
    // A list without a buffer is skipped at draw: no SetIndices and no draw call for it.
    EXPECT_THAT(device.log, ElementsAre("SetStreamSource 0 vb1 0 32", "SetFVF 0x112"));
}

// With no vertices, neither upload nor draw touches the device, not even for a list that does hold
// an index buffer.
TEST_F(MeshTest, MeshWithoutVerticesMakesNoDeviceCall) {
    auto mesh = meshWith(0);
    auto list = listOf({0, 1, 2});
    list->upload();
    mesh->indexLists.push_back(std::move(list));
    device.clearLog();
    mesh->upload();
    mesh->draw();
    EXPECT_THAT(device.log, IsEmpty());

    // Emptied after an upload: the old buffer goes, and drawing stays silent.
    mesh->vertices.push_back({});
    mesh->upload();
    mesh->vertices.clear();
    device.clearLog();
    mesh->upload();
    mesh->draw();
    EXPECT_THAT(device.log, ElementsAre("Release vb1"));
    EXPECT_EQ(mesh->vertexBuffer, nullptr);
}

// The list was never uploaded, so it has no buffer and draw passes over it.
TEST_F(MeshTest, ListsNeverUploadedAreSkipped) {
    auto mesh = meshWith(3);
    mesh->indexLists.push_back(listOf({0, 1, 2}));
    mesh->upload();
    device.clearLog();
    mesh->draw();
    EXPECT_THAT(device.log, ElementsAre("SetStreamSource 0 vb1 0 32", "SetFVF 0x112"));
}

TEST_F(MeshTest, UploadingAgainReleasesTheOldBufferFirst) {
    auto mesh = meshWith(2);
    auto list = listOf({0, 1, 0});
    list->upload();
    mesh->upload();
    device.clearLog();
    list->upload();
    mesh->upload();
    // Each upload releases its old buffer before creating the new one; 3 indices make 6 bytes and
    // 2 vertices make 64, and the numbering goes on to ib2 and vb2.
    EXPECT_THAT(device.log,
                ElementsAre("Release ib1", "CreateIndexBuffer 6 0 101 1", "Lock ib2 0 0 0", "Unlock ib2", "Release vb1",
                            "CreateVertexBuffer 64 0 0x112 1", "Lock vb2 0 0 0", "Unlock vb2"));
    EXPECT_EQ(list->indexBuffer, device.indexBuffers[1].get());
    EXPECT_EQ(mesh->vertexBuffer, device.vertexBuffers[1].get());
    device.clearLog();
    list.reset();  // a list no mesh owns still lets go of its buffer
    EXPECT_THAT(device.log, ElementsAre("Release ib2"));
}

// Any lock result other than D3D_OK counts as failure, S_FALSE included; writeGarbageOnFailure
// lets the checks below show whether a failed upload disturbed the source indices or vertices.
TEST_F(MeshTest, FailuresThrowTheirTextAndKeepOnlyALockedBuffer) {
    struct Case {
        bool indices;
        HRESULT createResult, lockResult;
        const char* text;
        bool bufferHeld;  // a failed lock keeps the new buffer; a failed create holds none
    } cases[] = {
        {true, E_FAIL, D3D_OK, "Failed to create indexbuffer", false},
        {true, D3DERR_OUTOFVIDEOMEMORY, D3D_OK, "Failed to create indexbuffer", false},
        {true, D3D_OK, D3DERR_INVALIDCALL, "Failed to lock indexbuffer", true},
        {true, D3D_OK, S_FALSE, "Failed to lock indexbuffer", true},  // success, but not D3D_OK
        {false, E_FAIL, D3D_OK, "Failed to create vertexbuffer", false},
        {false, D3DERR_OUTOFVIDEOMEMORY, D3D_OK, "Failed to create vertexbuffer", false},
        {false, D3D_OK, D3DERR_INVALIDCALL, "Failed to lock vertexbuffer", true},
        {false, D3D_OK, S_FALSE, "Failed to lock vertexbuffer", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(" lock ") + std::to_string(c.lockResult));
        auto mesh = meshWith(3);
        auto list = listOf({2, 1, 0});
        const auto verticesBefore = mesh->vertices.size();
        device.createResult = c.createResult;
        device.lockResult = c.lockResult;
        device.writeGarbageOnFailure = true;
        const auto upload = [&] {
            if (c.indices)
                list->upload();
            else
                mesh->upload();
        };
        EXPECT_EQ(thrownText(upload), c.text);
        const bool held = c.indices ? list->indexBuffer != nullptr : mesh->vertexBuffer != nullptr;
        EXPECT_EQ(held, c.bufferHeld);
        EXPECT_EQ(list->indices, (std::vector<std::uint16_t>{2, 1, 0}));
        EXPECT_EQ(mesh->vertices.size(), verticesBefore);

        // The unfilled buffer goes with the next upload; the mesh's destruction then releases
        // whatever is held (the fixture checks each buffer ended with no references).
        device.createResult = device.lockResult = D3D_OK;
        upload();
        mesh->indexLists.push_back(std::move(list));
    }
}

// The null entry and the list that was never uploaded are passed over both at draw and at
// destruction, and each real buffer is released once.
TEST_F(MeshTest, DestructionSkipsNullEntriesAndReleasesEachBufferOnce) {
    auto mesh = meshWith(3);
    auto first = listOf({0, 1, 2});
    auto second = listOf({2, 1, 0});
    first->upload();
    second->upload();
    mesh->indexLists.push_back(std::move(first));
    mesh->indexLists.push_back(nullptr);
    mesh->indexLists.push_back(std::move(second));
    mesh->indexLists.push_back(listOf({1, 1, 1}));  // never uploaded
    mesh->upload();

    device.clearLog();
    mesh->draw();
    EXPECT_THAT(device.log,
                ElementsAre("SetStreamSource 0 vb1 0 32", "SetFVF 0x112", "SetIndices ib1",
                            "DrawIndexedPrimitive 4 0 0 3 0 1", "SetIndices ib2", "DrawIndexedPrimitive 4 0 0 3 0 1"));
    device.clearLog();
    mesh.reset();
    EXPECT_THAT(device.log, ElementsAre("Release vb1", "Release ib1", "Release ib2"));
}

}  // namespace
