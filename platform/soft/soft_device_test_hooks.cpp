// The test hooks of soft_device_test_hooks.h, on top of the device's own members.
#include "platform/soft/soft_device_test_hooks.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "platform/soft/device.h"
#include "platform/soft/direct3d.h"
#include "platform/soft/shade_span_avx2.h"

namespace platform::soft {

// A null result means the interface is not this software device; every hook below checks for it
// and then returns false, -1 or an empty list without touching anything.
SoftDevice* ours(IDirect3DDevice9* device) { return dynamic_cast<SoftDevice*>(device); }

// Arguments are joined by commas with no spaces, so a call "Draw" with arguments 3 and 0 reads
// "Draw(3,0)".
std::string TraceRecord::text() const {
    std::string out = call + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(args[i]);
    }
    return out + ")";
}

void PrintTo(const TraceRecord& record, std::ostream* out) { *out << record.text(); }

// Copies the float's bit pattern so tests can compare exactly; 1.0f gives 0x3F800000.
std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Replaces pixels with a copy of the whole colour buffer, row y starting at y·width; width and
// height may be null.
bool readBackBuffer(IDirect3DDevice9* device, std::vector<std::uint32_t>& pixels, int* width, int* height) {
    SoftDevice* d = ours(device);
    if (!d) return false;
    d->finishDrawing();
    const RenderTarget& t = d->target();
    pixels = t.color;
    if (width) *width = t.width;
    if (height) *height = t.height;
    return true;
}

// Scales the stored value into 0..1 by kDepthMax. -1 means not this device, no depth buffer, or a
// coordinate outside the target.
float readDepth(IDirect3DDevice9* device, int x, int y) {
    SoftDevice* d = ours(device);
    if (!d) return -1.0f;
    d->finishDrawing();
    const RenderTarget& t = d->target();
    if (t.depth.empty() || x < 0 || y < 0 || x >= t.width || y >= t.height) return -1.0f;
    return static_cast<float>(t.depthAt(x, y)) / static_cast<float>(kDepthMax);
}

bool setTracing(IDirect3DDevice9* device, bool on) {
    SoftDevice* d = ours(device);
    if (!d) return false;
    d->trace().setOn(on);
    return true;
}

std::vector<TraceRecord> trace(IDirect3DDevice9* device) {
    SoftDevice* d = ours(device);
    return d ? d->trace().records() : std::vector<TraceRecord>{};
}

std::vector<std::string> traceText(IDirect3DDevice9* device) {
    std::vector<std::string> out;
    for (const TraceRecord& r : trace(device)) out.push_back(r.text());
    return out;
}

void clearTrace(IDirect3DDevice9* device) {
    if (SoftDevice* d = ours(device)) d->trace().clear();
}

bool setFaults(IDirect3DDevice9* device, const Faults& faults) {
    SoftDevice* d = ours(device);
    if (!d) return false;
    d->setFaults(faults);
    return true;
}

bool setCaps(IDirect3D9* direct3d, const D3DCAPS9& caps) {
    auto* d = dynamic_cast<SoftDirect3D*>(direct3d);
    if (!d) return false;
    d->caps = caps;
    return true;
}

// Caps live on the parent Direct3D object, so this affects every device sharing that parent.
bool setCaps(IDirect3DDevice9* device, const D3DCAPS9& caps) {
    SoftDevice* d = ours(device);
    return d && setCaps(d->parent(), caps);
}

bool setTextureFormats(IDirect3D9* direct3d, const std::vector<D3DFORMAT>& formats) {
    auto* d = dynamic_cast<SoftDirect3D*>(direct3d);
    if (!d) return false;
    d->textureFormats = formats;
    return true;
}

bool setTextureFormats(IDirect3DDevice9* device, const std::vector<D3DFORMAT>& formats) {
    SoftDevice* d = ours(device);
    return d && setTextureFormats(d->parent(), formats);
}

bool setRenderThreads(IDirect3DDevice9* device, int threads) {
    SoftDevice* d = ours(device);
    // Only one or two render threads are accepted; any other count returns false and leaves the
    // setting unchanged.
    if (!d || threads < 1 || threads > 2) return false;
    d->setRenderThreads(threads);
    return true;
}

bool setVectorPipeline(IDirect3DDevice9* device, bool on) {
    SoftDevice* d = ours(device);
    if (!d) return false;
    d->setVectorPipeline(on);
    return true;
}

// True only on x86 processors that report both AVX2 and FMA.
bool vectorPipelineAvailable() { return avx2Available(); }

}  // namespace platform::soft
