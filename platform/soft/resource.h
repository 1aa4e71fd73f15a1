// Reference counting shared by every resource of a software device.
//
// Two counts: the COM count the program sees (AddRef/Release), and a bind count held by the
// device while the resource is bound or used by a queued draw. Only the COM count holds a
// reference on the device; bindings do not, or a bound texture and its device would keep each
// other alive. The object goes when both counts are zero.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"

namespace platform::soft {

class SoftDevice;

// Called by SoftResource; defined with the device so this header stays light.
void deviceAddRef(SoftDevice* device);
void deviceRelease(SoftDevice* device);
void deviceTrace(SoftDevice* device, const char* call, std::uint32_t id);
IDirect3DDevice9* deviceInterface(SoftDevice* device);

template <class Interface>
class SoftResource : public Interface {
public:
    ULONG AddRef() override {
        deviceTrace(device_, addRefName(), id_);
        return ++refs_;
    }
    ULONG Release() override {
        SoftDevice* device = device_;
        deviceTrace(device, releaseName(), id_);
        const ULONG left = --refs_;
        if (left == 0) {
            if (binds_ == 0) delete this;
            deviceRelease(device);  // last, since it may destroy the device and with it our bindings
        }
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        deviceAddRef(device_);
        *device = deviceInterface(device_);
        return D3D_OK;
    }

    std::uint32_t id() const { return id_; }
    SoftDevice* owner() const { return device_; }
    void bind() { ++binds_; }
    void unbind() {
        if (--binds_ == 0 && refs_ == 0) delete this;
    }

protected:
    SoftResource(SoftDevice* device, std::uint32_t id) : device_(device), id_(id) { deviceAddRef(device); }
    // "Texture.Release" and "Texture.AddRef" for the trace.
    virtual const char* releaseName() const = 0;
    virtual const char* addRefName() const = 0;

private:
    SoftDevice* device_;
    std::uint32_t id_;
    ULONG refs_ = 1;
    ULONG binds_ = 0;
};

}  // namespace platform::soft
