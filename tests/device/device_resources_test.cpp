// Textures, buffers, caps and format checks, and the failure hooks the mesh and loader tests use.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/soft/pixel_formats.h"
#include "tests/device/draw_helpers.h"

using namespace devtest;

// Each case's bytes is the texel size in that format. Asking for 0 levels on 1024x512 gives the
// full chain: the wide side halves ten times to 1, so there are 11 levels, and the height stays at
// 1 from level 9 on.
TEST(Texture, FullAndGivenMipChainsInEveryFormat) {
    SoftDevice h(4, 4);
    struct Case {
        D3DFORMAT format;
        int bytes;
    };
    for (const Case& c : {Case{D3DFMT_L8, 1}, Case{D3DFMT_A8L8, 2}, Case{D3DFMT_L16, 2}, Case{D3DFMT_X8R8G8B8, 4},
                          Case{D3DFMT_A8R8G8B8, 4}, Case{D3DFMT_A16B16G16R16, 8}}) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(h.device->CreateTexture(1024, 512, 0, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        ASSERT_EQ(t->GetLevelCount(), 11u);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(t->GetLevelDesc(10, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 1u);
        EXPECT_EQ(desc.Height, 1u);
        ASSERT_EQ(t->GetLevelDesc(1, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 256u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        // Level 11 is one past the last level, so it is rejected rather than described.
        EXPECT_EQ(t->GetLevelDesc(11, &desc), D3DERR_INVALIDCALL);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(t->LockRect(1, &locked, nullptr, 0), D3D_OK);
        // The pitch must be exactly the level-1 width times the texel size, with no row padding;
        // for example, A16B16G16R16 gives 512 * 8 = 4096.
        EXPECT_EQ(locked.Pitch, 512 * c.bytes);
        // A level can be locked only once at a time, and unlocking a level that is not locked
        // fails.
        EXPECT_EQ(t->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
        EXPECT_EQ(t->UnlockRect(1), D3D_OK);
        EXPECT_EQ(t->UnlockRect(1), D3DERR_INVALIDCALL) << "not locked";
        t->Release();
    }
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(h.device->CreateTexture(64, 16, 3, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    t->Release();
    // A 64-wide chain has 7 levels (64 down to 1), so 8 is refused. The failed call must also
    // write nullptr over the stale pointer left in t.
    EXPECT_EQ(h.device->CreateTexture(64, 16, 8, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL)
        << "more levels than a 64-wide chain has";
    EXPECT_EQ(t, nullptr);
}

// An A8L8 8x8 level has a 16-byte pitch. A rectangle whose left is 3 and top is 2 must therefore
// start 2 * 16 + 3 * 2 = 38 bytes past the whole-level pointer.
TEST(Texture, SubRectangleLockPointsAtItsFirstTexel) {
    SoftDevice h(4, 4);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(h.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8L8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    // The whole level is locked first only to learn its base address, which the sub-rectangle
    // offset is measured against.
    t->LockRect(0, &whole, nullptr, 0);
    t->UnlockRect(0);
    const RECT r{3, 2, 5, 4};
    ASSERT_EQ(t->LockRect(0, &part, &r, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(part.pBits) - static_cast<std::uint8_t*>(whole.pBits), 2 * 16 + 3 * 2);
    t->UnlockRect(0);
    // A right edge of 9 is past the 8-texel width, so the lock is refused.
    const RECT outside{6, 6, 9, 8};
    EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Format, D3DFMT_A8L8);
    surface->Release();
    t->Release();
}

// Each texel is given as raw bytes in memory order. L8 is copied into all three colour channels
// with opaque alpha, and L16 keeps its high byte. X8R8G8B8 drops the stored X byte and forces
// alpha to 0xFF. A16B16G16R16 keeps the high byte of each 16-bit channel: R 0xFFFF, G 0, B 0x8000
// and A 0 give 0x00FF0080.
TEST(PixelFormats, EveryFormatBecomesTheArgbTheSamplerReads) {
    struct Case {
        D3DFORMAT format;
        std::vector<std::uint8_t> texel;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {D3DFMT_L8, {0x40}, 0xFF404040u},
        {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040u},
        {D3DFMT_L16, {0x00, 0x80}, 0xFF808080u},
        {D3DFMT_X8R8G8B8, {0x03, 0x02, 0x01, 0x00}, 0xFF010203u},
        {D3DFMT_A8R8G8B8, {0x03, 0x02, 0x01, 0x7F}, 0x7F010203u},
        {D3DFMT_A16B16G16R16, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00}, 0x00FF0080u},
    };
    for (const Case& c : cases) {
        std::uint32_t out = 0;
        // The last argument is a texel count of 1, so exactly one output value is written.
        platform::soft::convertRowToArgb(c.format, c.texel.data(), &out, 1);
        EXPECT_EQ(out, c.argb) << "format " << c.format;
    }
}

TEST(Buffers, LockHandsOutTheWholeBufferOrARangeInside) {
    SoftDevice h(4, 4);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(h.device->CreateVertexBuffer(128, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 128u);
    EXPECT_EQ(desc.FVF, kFvf);
    void* whole = nullptr;
    void* part = nullptr;
    // Offset 0 with size 0 locks the whole buffer. That pointer is the base the ranged lock is
    // compared against.
    ASSERT_EQ(vb->Lock(0, 0, &whole, 0), D3D_OK);
    vb->Unlock();
    // A range starting at 32 must point 32 bytes into the same storage.
    ASSERT_EQ(vb->Lock(32, 64, &part, 0), D3D_OK);
    EXPECT_EQ(static_cast<char*>(part) - static_cast<char*>(whole), 32);
    vb->Unlock();
    // 100 + 64 runs past the 128-byte buffer, so the range lock is refused.
    EXPECT_EQ(vb->Lock(100, 64, &part, 0), D3DERR_INVALIDCALL);
    vb->Release();
    IDirect3DIndexBuffer9* ib = nullptr;
    // D24S8 is not an index format, so creation fails; INDEX16 is accepted.
    EXPECT_EQ(h.device->CreateIndexBuffer(12, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(h.device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    D3DINDEXBUFFER_DESC idesc{};
    ib->GetDesc(&idesc);
    EXPECT_EQ(idesc.Size, 12u);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
    ib->Release();
}

TEST(Faults, InjectedCreationFailuresAndLockResults) {
    SoftDevice h(4, 4);
    platform::soft::Faults f;
    f.failCreateIndexBuffer = f.failCreateVertexBuffer = f.failCreateTexture = true;
    ASSERT_TRUE(platform::soft::setFaults(h.device, f));
    // The out pointers start as non-null dummies, so the checks below prove that a failed creation
    // writes nullptr back.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    IDirect3DIndexBuffer9* ib = reinterpret_cast<IDirect3DIndexBuffer9*>(1);
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_TRUE(FAILED(h.device->CreateVertexBuffer(32, 0, kFvf, D3DPOOL_MANAGED, &vb, nullptr)));
    EXPECT_TRUE(FAILED(h.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)));
    EXPECT_TRUE(FAILED(h.device->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr)));
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ib, nullptr);
    EXPECT_EQ(t, nullptr);

    // Resetting to a default Faults turns creation failures off again. Only lockResult is then
    // set, so Lock returns S_FALSE but must still hand out a usable pointer to the buffer.
    f = platform::soft::Faults{};
    f.lockResult = S_FALSE;
    platform::soft::setFaults(h.device, f);
    ASSERT_EQ(h.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), S_FALSE);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0, 6);  // still writable (ASan checks)
    ib->Unlock();
    ib->Release();
    // With no device to attach to, setFaults reports failure.
    EXPECT_FALSE(platform::soft::setFaults(nullptr, f));
}

TEST(Caps, DefaultsTestsCanLowerAndFormatsTestsCanRefuse) {
    SoftDevice h(4, 4);
    D3DCAPS9 caps{};
    ASSERT_EQ(h.device->GetDeviceCaps(&caps), D3D_OK);
    // The default caps must allow at least 1024-texel sides and mipmaps, with no power-of-two or
    // square-only limits, which the 1024x512 test above depends on.
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_GE(caps.MaxTextureHeight, 1024u);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP);
    EXPECT_FALSE(caps.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));

    // Caps lowered through setCaps must show up both in the device's GetDeviceCaps and in the
    // IDirect3D9 query for the HAL adapter.
    caps.MaxTextureWidth = 512;
    caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP;
    ASSERT_TRUE(platform::soft::setCaps(h.device, caps));
    D3DCAPS9 seen{};
    h.device->GetDeviceCaps(&seen);
    EXPECT_EQ(seen.MaxTextureWidth, 512u);
    EXPECT_FALSE(seen.TextureCaps & D3DPTEXTURECAPS_MIPMAP);
    h.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &seen);
    EXPECT_EQ(seen.MaxTextureWidth, 512u);

    // Each format is checked as a texture format against an X8R8G8B8 adapter format.
    auto check = [&](D3DFORMAT f) {
        return h.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f);
    };
    for (D3DFORMAT f : {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_L16, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16})
        EXPECT_EQ(check(f), D3D_OK) << f;
    // R5G6B5 is outside the six default texture formats, so it is reported unavailable.
    EXPECT_EQ(check(D3DFMT_R5G6B5), D3DERR_NOTAVAILABLE);
    // setTextureFormats replaces the accepted list. Once only A8R8G8B8 is allowed, L8 is refused
    // both by the format check and by CreateTexture.
    ASSERT_TRUE(platform::soft::setTextureFormats(h.device, {D3DFMT_A8R8G8B8}));
    EXPECT_EQ(check(D3DFMT_L8), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(check(D3DFMT_A8R8G8B8), D3D_OK);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(h.device->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
}

TEST(BackBuffer, LocksOnlyWhenTheDeviceAskedForALockableOne) {
    for (const bool lockable : {false, true}) {
        SCOPED_TRACE(lockable);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        // The device is asked for an 8x4 back buffer; the lockable flag is added only in the
        // second pass.
        D3DPRESENT_PARAMETERS p = presentParameters(8, 4, true);
        if (lockable) p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        // The device has one swap chain with one back buffer, so index 1 of either is invalid.
        EXPECT_EQ(device->GetBackBuffer(1, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL) << "one chain";
        EXPECT_EQ(device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface), D3DERR_INVALIDCALL) << "one buffer";
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Width, 8u);
        EXPECT_EQ(desc.Height, 4u);
        EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);

        // The whole buffer is cleared to (1,2,3), then only the right half (x 4 to 7) to (9,8,7).
        const D3DRECT right{4, 0, 8, 4};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(1, 2, 3), 1.0f, 0);
        device->Clear(1, &right, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 8, 7), 1.0f, 0);
        D3DLOCKED_RECT locked{};
        if (!lockable) {
            // Without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, even a read-only lock is refused.
            EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
        } else {
            ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(locked.Pitch, 8 * 4);
            // Row 3 is the last row. Texel 3 is the final left-half texel and texel 4 the first
            // right-half one; the 0xFFFFFF mask ignores the alpha byte.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(locked.pBits) +
                                                                     3 * locked.Pitch);
            EXPECT_EQ(row[3] & 0xFFFFFFu, 0x010203u);
            EXPECT_EQ(row[4] & 0xFFFFFFu, 0x090807u);
            EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
            EXPECT_EQ(surface->UnlockRect(), D3D_OK);
            // This rectangle lies entirely within the right half, so its first texel holds the
            // second clear colour.
            const RECT part{5, 1, 7, 3};
            ASSERT_EQ(surface->LockRect(&locked, &part, 0), D3D_OK);
            EXPECT_EQ(*static_cast<const std::uint32_t*>(locked.pBits) & 0xFFFFFFu, 0x090807u);
            EXPECT_EQ(surface->UnlockRect(), D3D_OK);
            // A right edge of 9 is past the 8-pixel width.
            const RECT outside{6, 2, 9, 4};
            EXPECT_EQ(surface->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
        }
        // Both branches leave the surface unlocked, so a further unlock must fail.
        EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL) << "not locked";
        surface->Release();
        device->Release();
        d3d->Release();
    }
}
