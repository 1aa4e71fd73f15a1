// Device creation with the program's parameters, Clear, Present through the window backend,
// the lost device, reference counts, initial and stored state, and the call trace.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/window_backend.h"
#include "tests/device/draw_helpers.h"

using namespace devtest;

namespace {

// A window backend with no display: remembers what Present handed it and can pretend the
// window was minimised.
struct FakeBackend : platform::WindowBackend {
    const char* name() const override { return "fake"; }
    // Hands out the address of its own token member as the native window handle, so the handle is
    // never null and stays valid for as long as the backend lives.
    void* openWindow(const char*, bool, int, int) override { return &token; }
    void closeWindow(void*) override {}
    void pumpEvents() override {}
    // Records each call so tests can check what reached the screen; only the first and last pixels
    // are read, and together they pin down the size and pitch the device used.
    HRESULT present(void* native, const std::uint32_t* pixels, int width, int height, int pitchBytes,
                    bool vsync) override {
        ++presents;
        lastNative = native;
        lastWidth = width, lastHeight = height, lastPitch = pitchBytes, lastVsync = vsync;
        firstPixel = pixels[0];
        // The last pixel sits at row height − 1, column width − 1, with pitchBytes / 4 pixels per
        // row; for 640 × 480 at pitch 2560 that is index 479 · 640 + 639 = 307199.
        lastPixel = pixels[static_cast<std::size_t>(height - 1) * (pitchBytes / 4) + width - 1];
        return D3D_OK;
    }
    // Tests set iconic to make the window look minimised to the device.
    bool minimized(void*) override { return iconic; }
    void showCursor(bool) override {}
    bool messageBox(const char*, const char*) override { return false; }

    int token = 0;
    int presents = 0;
    void* lastNative = nullptr;
    int lastWidth = 0, lastHeight = 0, lastPitch = 0;
    bool lastVsync = false;
    std::uint32_t firstPixel = 0, lastPixel = 0;
    bool iconic = false;
};

// Window procedure that returns 0 for every message, so the test window reacts to nothing on its
// own.
LRESULT quietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A window on the fake backend and a device made the way the program makes it.
class PresentTest : public ::testing::Test {
protected:
    // The fake backend is installed before the window is created and before Direct3D exists, so
    // both are made while it is the active backend.
    void SetUp() override {
        platform::setWindowBackend(&backend);
        WNDCLASSA cls{};
        cls.lpfnWndProc = quietProc;
        cls.lpszClassName = "devtest";
        RegisterClassA(&cls);
        window = CreateWindowExA(0, "devtest", "t", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    // Releases in the reverse order of creation: the device before its Direct3D object, then the
    // window, and the backend is unset last; device is null when creation failed or a test already
    // released it.
    void TearDown() override {
        if (device) device->Release();
        d3d->Release();
        DestroyWindow(window);
        UnregisterClassA("devtest", nullptr);
        platform::setWindowBackend(nullptr);
    }
    // Takes the parameters by value, so each call hands CreateDevice a fresh copy and whatever it
    // writes back never reaches the caller's struct.
    HRESULT create(D3DPRESENT_PARAMETERS p) {
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                 &device);
    }

    FakeBackend backend;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(PresentTest, ProgramParametersGiveABlackFullScreenFrameWithVsync) {
    ASSERT_EQ(create(presentParameters()), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(backend.presents, 1);
    EXPECT_EQ(backend.lastNative, platform::nativeWindow(window));
    EXPECT_EQ(backend.lastWidth, 640);
    EXPECT_EQ(backend.lastHeight, 480);
    // A pitch of exactly 640 · 4 bytes means the back buffer rows are packed with no padding, and
    // black at both ends shows the clear covered the whole frame.
    EXPECT_EQ(backend.lastPitch, 640 * 4);
    EXPECT_TRUE(backend.lastVsync);
    EXPECT_EQ(backend.firstPixel, 0xFF000000u);
    EXPECT_EQ(backend.lastPixel, 0xFF000000u);
}

TEST_F(PresentTest, VsyncOnlyInFullScreenAtTheDefaultOrFirstInterval) {
    struct Case {
        bool windowed;
        UINT interval;
        bool vsync;
    };
    // Vsync is asked for only in full screen with the default or first interval; immediate
    // presenting, or any windowed device, turns it off.
    for (const Case& c :
         {Case{false, D3DPRESENT_INTERVAL_DEFAULT, true}, Case{false, D3DPRESENT_INTERVAL_ONE, true},
          Case{false, D3DPRESENT_INTERVAL_IMMEDIATE, false}, Case{true, D3DPRESENT_INTERVAL_DEFAULT, false}}) {
        D3DPRESENT_PARAMETERS p = presentParameters(640, 480, c.windowed);
        p.PresentationInterval = c.interval;
        ASSERT_EQ(create(p), D3D_OK);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(backend.lastVsync, c.vsync) << c.windowed << " " << c.interval;
        // Released and nulled each round, so the next create writes a fresh pointer and TearDown
        // does not release it a second time.
        device->Release();
        device = nullptr;
    }
}

TEST_F(PresentTest, MinimisedFullScreenWindowLosesTheDeviceForGood) {
    ASSERT_EQ(create(presentParameters()), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    backend.iconic = true;
    // Once the window is minimised, Present reports the device lost without calling the backend,
    // which is why presents stays at 1 from the first frame.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    backend.iconic = false;  // restored: still lost, nobody resets the device
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(backend.presents, 1);
}

// A windowed device keeps presenting while its window is minimised.
TEST_F(PresentTest, MinimisedWindowedDeviceIsNotLost) {
    ASSERT_EQ(create(presentParameters(640, 480, true)), D3D_OK);
    backend.iconic = true;
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(PresentTest, CreateDeviceRefusesWhatItCannotBe) {
    struct Case {
        const char* what;
        void (*change)(D3DPRESENT_PARAMETERS&);
    };
    const Case cases[] = {
        {"16-bit depth", [](D3DPRESENT_PARAMETERS& p) { p.AutoDepthStencilFormat = D3DFMT_D16; }},
        {"16-bit colour", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; }},
        {"multisampling", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(4); }},
    };
    // Each case changes one field of the program's parameters; a refused creation must also leave
    // the out-pointer null.
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS p = presentParameters();
        c.change(p);
        EXPECT_EQ(create(p), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    // The valid parameters are then refused in three other ways: with a reference device type,
    // with no focus window in full screen, and with no vertex processing flag.
    D3DPRESENT_PARAMETERS p = presentParameters();
    EXPECT_EQ(
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_REF, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &device),
              D3DERR_INVALIDCALL)
        << "full screen needs a focus window";
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, 0, &p, &device), D3DERR_INVALIDCALL)
        << "no vertex processing kind";
}

}  // namespace

// Version 30 is refused and 31 accepted; the reported mode is 640 × 480 X8R8G8B8 and adapter 1 is
// refused. Release returning 0 shows the test held the only reference.
TEST(Direct3D, CreateNeedsTheSdkVersionAndReportsTheDisplayMode) {
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(31);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Height, 480u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Device, ClearFillsTargetDepthAndStencilInsideItsRectangles) {
    SoftDevice h(8, 4);
    // The colour is cleared with alpha 0 but read back as 0xFF102030, because the target stores
    // alpha as 255.
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00102030u, 1.0f, 0);
    // D3DRECT is x1, y1, x2, y2 with the right and bottom edges excluded, which gives pixels x
    // 2..3 on rows 1..2.
    const D3DRECT rect{2, 1, 4, 3};
    h.device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFA0B0C0u, 0.25f, 0);
    const auto px = h.pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(px[y * 8 + x], inside ? 0xFFA0B0C0u : 0xFF102030u) << x << "," << y;
            EXPECT_NEAR(platform::soft::readDepth(h.device, x, y), inside ? 0.25f : 1.0f, 1e-6f) << x << "," << y;
        }
    // A depth outside 0..1 is refused.
    EXPECT_EQ(h.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
}

TEST(Device, StartsWithDirect3DInitialStateAndStoresWhatIsSet) {
    SoftDevice h(4, 4);
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD initial;
    };
    for (const Case& c :
         {Case{D3DRS_ZENABLE, D3DZB_TRUE}, Case{D3DRS_ZWRITEENABLE, TRUE}, Case{D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
          Case{D3DRS_CULLMODE, D3DCULL_CCW}, Case{D3DRS_LIGHTING, TRUE}, Case{D3DRS_ALPHABLENDENABLE, FALSE},
          Case{D3DRS_SRCBLEND, D3DBLEND_ONE}, Case{D3DRS_DESTBLEND, D3DBLEND_ZERO}, Case{D3DRS_FOGENABLE, FALSE},
          Case{D3DRS_FOGTABLEMODE, D3DFOG_NONE}, Case{D3DRS_FOGEND, bits(1.0f)}}) {
        // Preset to a value no case expects, so a Get that writes nothing fails the check.
        DWORD value = 12345;
        ASSERT_EQ(h.device->GetRenderState(c.state, &value), D3D_OK);
        EXPECT_EQ(value, c.initial) << "render state " << c.state;
        // Every state takes 7 and returns it, whatever 7 means for that state: storing does not
        // check the value.
        h.device->SetRenderState(c.state, 7);
        h.device->GetRenderState(c.state, &value);
        EXPECT_EQ(value, 7u) << "render state " << c.state;
    }
    DWORD value = 0;
    h.device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    h.device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG1));
    h.device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_DISABLE));
    h.device->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    h.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    h.device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
    // A view matrix that is set reads back byte for byte, and the world matrix starts as identity.
    D3DMATRIX m = translation(1, 2, 3), back{};
    h.device->SetTransform(D3DTS_VIEW, &m);
    h.device->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
    h.device->GetTransform(D3DTS_WORLD, &back);
    const D3DMATRIX id = identityMatrix();
    EXPECT_EQ(std::memcmp(&id, &back, sizeof id), 0);
}

TEST(Device, ResourcesKeepTheDeviceAliveAndBindingsDoNotLeak) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = presentParameters(4, 4, true);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DTexture9* bound = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &bound, nullptr), D3D_OK);
    // SetTexture adds no reference, so releasing the only reference right after binding still
    // returns 0.
    device->SetTexture(0, bound);
    EXPECT_EQ(bound->Release(), 0u) << "binding is not a COM reference";
    // Each resource holds a reference to its device, and each device holds one to its Direct3D
    // object, so these counts stop at 1 rather than 0.
    EXPECT_EQ(device->Release(), 1u) << "the texture still holds the device";
    EXPECT_EQ(d3d->Release(), 1u) << "the device still holds its Direct3D object";
    IDirect3DDevice9* again = nullptr;
    // GetDevice adds a reference, which the Release below gives back.
    ASSERT_EQ(texture->GetDevice(&again), D3D_OK);
    EXPECT_EQ(again, device);
    again->Release();
    D3DLOCKED_RECT locked;
    // The texture still locks and unlocks after the program has let go of the device.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->Release(), 0u);  // device, Direct3D and the bound texture go with it (LSan checks)
}

TEST(Device, TraceRecordsCallsInOrderWithFloatBits) {
    SoftDevice h(4, 4);
    h.device->SetRenderState(D3DRS_LIGHTING, FALSE);  // before tracing: not recorded
    ASSERT_TRUE(platform::soft::setTracing(h.device, true));
    h.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    h.device->BeginScene();
    h.device->SetRenderState(D3DRS_FOGSTART, bits(5.0f));
    const D3DMATRIX m = scaling(2, 1, 1);
    h.device->SetTransform(D3DTS_WORLD, &m);
    h.device->EndScene();
    const auto records = platform::soft::trace(h.device);
    ASSERT_EQ(records.size(), 5u);
    // The record holds count 0, flags 1 (D3DCLEAR_TARGET), colour 0, depth 1.0f as its bits
    // 1065353216, and stencil 0; the rectangle pointer does not appear.
    EXPECT_EQ(records[0].text(), "Clear(0,1,0,1065353216,0)");
    EXPECT_EQ(records[1].text(), "BeginScene()");
    // 36 is D3DRS_FOGSTART and 0x40A00000 is the bit pattern of 5.0f.
    EXPECT_EQ(records[2], (platform::soft::TraceRecord{"SetRenderState", {36, 0x40A00000u}}));
    EXPECT_EQ(records[3].call, "SetTransform");
    // SetTransform records the state, 256 for D3DTS_WORLD, followed by the 16 matrix elements as
    // float bits with _11 first.
    ASSERT_EQ(records[3].args.size(), 17u);
    EXPECT_EQ(records[3].args[0], 256u);
    EXPECT_EQ(records[3].args[1], bits(2.0f));
    EXPECT_EQ(records[4].text(), "EndScene()");
    platform::soft::clearTrace(h.device);
    EXPECT_TRUE(platform::soft::trace(h.device).empty());

    // Resource reference calls are the program's own; the device's internal ones are not recorded.
    IDirect3DTexture9* t = nullptr;
    h.device->CreateTexture(2, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr);
    t->AddRef();
    t->Release();
    t->Release();
    // 50 is D3DFMT_L8 and 1 is D3DPOOL_MANAGED; the out-pointer and shared handle are not
    // recorded. The last Release drops the texture's only reference.
    EXPECT_EQ(platform::soft::traceText(h.device),
              (std::vector<std::string>{"CreateTexture(2,2,1,0,50,1)", "Texture.AddRef(1)", "Texture.Release(1)",
                                        "Texture.Release(1)"}));
}
