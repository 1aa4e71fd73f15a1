// A stand-in device for the mesh tests: it logs the calls a Mesh makes (buffer creation, lock,
// unlock, release, binding, drawing) as readable lines, keeps every buffer it made alive for
// inspection, and can be told to fail creation or to answer Lock with a chosen code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9.h"

// FakeBuffer holds a reference to the device while the device holds vectors of FakeBuffer, so the
// device is only declared here.
class RecordingDevice;

// One buffer kind's fake: bytes, a reference count, and the device's log.
template <typename Interface, typename Desc>
class FakeBuffer final : public Interface {
public:
    // bytes is value-initialised to length zeros. The count starts at 1 because creation hands the
    // caller one reference.
    FakeBuffer(RecordingDevice& device, std::string name, UINT length) : device_(device), name_(std::move(name)) {
        bytes.resize(length);
    }
    // Raises the count without logging, so only releases show up in the log.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    // Both instantiations report the vertex-buffer resource type.
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc*) override { return E_NOTIMPL; }

    const std::string& name() const { return name_; }
    // Backing store whose address Lock hands out, so a test can read what the code under test
    // wrote. Only the constructor sizes it.
    std::vector<std::uint8_t> bytes;
    // Nothing happens when this reaches zero or goes below, so a test can check that AddRef and
    // Release calls balance.
    int references = 1;

private:
    // A reference, so the device has to outlive the buffer; this holds here because the device's
    // vectors own every buffer.
    RecordingDevice& device_;
    std::string name_;
};

using FakeIndexBuffer = FakeBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;
using FakeVertexBuffer = FakeBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;

// Implements only what a mesh is expected to call. Every other drawing-side call is logged as
// unexpected and fails, so a test comparing the log catches any stray call.
class RecordingDevice final : public IDirect3DDevice9 {
public:
    // One entry per call, appended in call order; clearLog empties it between phases of a test.
    std::vector<std::string> log;
    // The device owns these buffers, so the pointers handed out by the create methods stay valid
    // until the device is destroyed.
    std::vector<std::unique_ptr<FakeIndexBuffer>> indexBuffers;
    std::vector<std::unique_ptr<FakeVertexBuffer>> vertexBuffers;

    // A single value governs both create methods; any failing code is returned unchanged, after
    // the call has been logged.
    HRESULT createResult = D3D_OK;       // what CreateIndexBuffer/CreateVertexBuffer answer
    HRESULT lockResult = D3D_OK;         // what Lock answers
    // Only read when createResult is a failure code.
    bool writeGarbageOnFailure = false;  // a failing create still stores a (bogus) pointer

    void note(std::string line) { log.push_back(std::move(line)); }
    void clearLog() { log.clear(); }

    // The device keeps no count; every AddRef and Release answers 1.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetDirect3D(IDirect3D9**) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    // These two answer success without logging, while the calls from Clear onward go through
    // unexpected.
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return unexpected("Clear"); }
    HRESULT BeginScene() override { return unexpected("BeginScene"); }
    HRESULT EndScene() override { return unexpected("EndScene"); }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return unexpected("Present"); }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override {
        return unexpected("GetBackBuffer");
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override {
        return unexpected("CreateTexture");
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                              HANDLE* shared) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return unexpected("SetTransform"); }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return unexpected("GetTransform"); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return unexpected("SetRenderState"); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return unexpected("GetRenderState"); }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return unexpected("SetSamplerState"); }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return unexpected("GetSamplerState"); }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override {
        return unexpected("SetTextureStageState");
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override {
        return unexpected("GetTextureStageState");
    }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return unexpected("SetTexture"); }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return unexpected("GetTexture"); }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minVertex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;

    // The name a fake buffer was logged under ("ib1", "vb2", ...), or "?" for a foreign pointer.
    std::string nameOf(const void* buffer) const;

private:
    // Logs "unexpected " followed by the call's name and answers E_FAIL, so the caller sees a
    // failure as well as the log line.
    HRESULT unexpected(const char* call) {
        note(std::string("unexpected ") + call);
        return E_FAIL;
    }
};
