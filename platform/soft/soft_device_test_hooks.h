// What tests (and benchmarks) may do with a software device beyond Direct3D 9: read the back
// buffer, record the device calls, make chosen calls fail, and change what the device reports it
// can do; the demo's own code never includes this. Every function takes the interface the program
// holds; given any other implementation of IDirect3DDevice9 or IDirect3D9 it does nothing and
// says so (false or null), so a test can pass a recording double through the same code.
//
//   IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
//   d3d->CreateDevice(...);   // windowed, no window needed: Present then shows nothing
//   platform::soft::setTracing(device, true);
//   ... draw ...
//   platform::soft::traceText(device) -> {"Clear(0,1,0,1065353216,0)", ...}   (platform::soft::trace: TraceRecord
//   values) std::vector<uint32_t> pixels; platform::soft::readBackBuffer(device, pixels);   // row-major, X = 0xFF
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/d3d9.h"

namespace platform::soft {

// ---- Back buffer -------------------------------------------------------------------------------

// Copies the back buffer as X8R8G8B8 (the X byte always 0xFF), row after row without padding,
// as drawn: at the drawing size (platform/draw_size.h), which is the back buffer's own size
// unless the program chose another before making the device. The default device is 640 × 480.
// False when `device` is not a software device.
bool readBackBuffer(IDirect3DDevice9* device, std::vector<std::uint32_t>& pixels, int* width = nullptr,
                    int* height = nullptr);
// The depth of one pixel of the depth buffer (at the drawing size) as 0..1 (D24); -1 when there is none.
float readDepth(IDirect3DDevice9* device, int x, int y);

// ---- Call trace --------------------------------------------------------------------------------

// One device call: its method name and its arguments in order, each as a 32-bit integer. Floats
// (depths, fog states, matrix elements) are their IEEE bit patterns; a matrix is its 16 elements
// row by row; a resource is its creation number on this device (1, 2, ...; 0 for none); a
// pointer to a rectangle list is its count followed by the rectangles. Results are not recorded.
struct TraceRecord {
    std::string call;
    std::vector<std::uint32_t> args;

    bool operator==(const TraceRecord&) const = default;
    // "SetRenderState(22,3)": the form tests compare against.
    std::string text() const;
};
void PrintTo(const TraceRecord& record, std::ostream* out);  // for GoogleTest messages

std::uint32_t floatBits(float value);

// Recording starts empty when switched on; switching off keeps what was recorded.
bool setTracing(IDirect3DDevice9* device, bool on);
// The calls recorded so far, in order (empty for a device that is not ours).
std::vector<TraceRecord> trace(IDirect3DDevice9* device);
// The same as text, one record per entry.
std::vector<std::string> traceText(IDirect3DDevice9* device);
void clearTrace(IDirect3DDevice9* device);

// Calls on the device's resources (Lock, Unlock, LockRect, UnlockRect, Release) are recorded in
// the device's trace too, under names like "IndexBuffer.Lock"; their first argument is the
// resource's creation number.

// ---- Failure injection -------------------------------------------------------------------------

// Each creation failure fails every call of that kind until cleared, with `result` (a failure
// code). lockResult, when not D3D_OK, is what vertex and index buffer Locks return; the lock still
// succeeds and hands out valid memory (D3D_OK is one success code among several).
struct Faults {
    bool failCreateVertexBuffer = false;
    bool failCreateIndexBuffer = false;
    bool failCreateTexture = false;
    HRESULT result = D3DERR_OUTOFVIDEOMEMORY;
    HRESULT lockResult = D3D_OK;
};
bool setFaults(IDirect3DDevice9* device, const Faults& faults);

// ---- Capabilities ------------------------------------------------------------------------------

// The capabilities a new software device reports (MaxTextureWidth/Height 4096, aspect ratio
// unlimited, TextureCaps with MIPMAP and PERSPECTIVE, no POW2/SQUAREONLY requirement).
D3DCAPS9 defaultCaps();
// Replaces what GetDeviceCaps reports, on the device and on its IDirect3D9. CreateTexture keeps
// honouring the real limits of the software device, not these.
bool setCaps(IDirect3DDevice9* device, const D3DCAPS9& caps);
bool setCaps(IDirect3D9* direct3d, const D3DCAPS9& caps);

// Which texture formats IDirect3D9::CheckDeviceFormat accepts for D3DRTYPE_TEXTURE. By default
// L8, A8L8, L16, X8R8G8B8, A8R8G8B8 and A16B16G16R16. CreateTexture refuses a format that
// CheckDeviceFormat refuses, as a real device without it would.
bool setTextureFormats(IDirect3D9* direct3d, const std::vector<D3DFORMAT>& formats);
bool setTextureFormats(IDirect3DDevice9* device, const std::vector<D3DFORMAT>& formats);

// ---- Rendering threads -------------------------------------------------------------------------

// How many threads draw a large frame (1 or 2; the default uses both cores where there are).
bool setRenderThreads(IDirect3DDevice9* device, int threads);
// Whether common draws may use the vectorized pixel pipeline (on by default where the processor
// has AVX2); off draws everything with the scalar one, for comparing the two.
bool setVectorPipeline(IDirect3DDevice9* device, bool on);
// Whether this processor has what the vectorized pipeline needs (AVX2 and FMA); without it both
// settings above draw with the scalar pipeline.
bool vectorPipelineAvailable();

}  // namespace platform::soft
