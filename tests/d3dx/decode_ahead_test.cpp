// decodeAhead then createTextureFromDecoded against D3DXCreateTextureFromFileInMemory: for each
// file and device, the same result, the same device calls in order, and the same texels in every
// level, whether what was made ahead fits the device (taken) or not (made again).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/decode_ahead.h"
#include "platform/d3dx9.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;

// Checks that decodeAhead followed by createTextureFromDecoded behaves like
// D3DXCreateTextureFromFileInMemory. Each file is decoded once on another thread; make() then
// builds a texture either way on a fresh software device set up by a Device entry, recording the
// result, the traced device calls and every level's bytes from texels(). Further tests check that
// a usable decoded picture is taken by the device without copying its level blocks, and that bad
// arguments are refused as the loader refuses them. photo() fills each JPEG component from a
// pattern of x and y, four components giving the CMYK file.
Bytes photo(int width, int height, int components) {
    return fixtures::jpeg(width, height, components, [components](int x, int y, std::uint8_t* out) {
        const std::uint8_t values[4] = {std::uint8_t(x * 7 + y), std::uint8_t(y * 3), std::uint8_t(x ^ y), 40};
        for (int c = 0; c < components; ++c) out[c] = values[c];
    });
}

// Colour type 6 is RGBA in PNG, so each texel gets four samples.
Bytes rgbaPng(int width, int height) {
    fixtures::PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.colourType = 6;
    for (int i = 0; i < width * height; ++i)
        layout.samples.insert(layout.samples.end(), {std::uint8_t(i), std::uint8_t(i >> 3), 200, std::uint8_t(i * 5)});
    return fixtures::png(layout);
}

Bytes ddsWithLevels() {
    fixtures::DdsLayout layout;
    layout.width = layout.height = 4;
    layout.mipLevels = 3;
    // Three levels of a 4 × 4 texture hold 16 + 4 + 1 texels of four bytes each; the byte values
    // wrap past 255.
    for (int i = 0; i < (16 + 4 + 1) * 4; ++i) layout.data.push_back(std::uint8_t(i * 11));
    return fixtures::dds(layout);
}

// Every level of the texture as text: size, format and the texels' bytes.
std::string texels(IDirect3DTexture9* texture) {
    // A failed creation gives "none", so two failures compare equal.
    if (!texture) return "none";
    std::ostringstream out;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc = fixtures::levelDesc(texture, level);
        D3DLOCKED_RECT rect{};
        if (FAILED(texture->LockRect(level, &rect, nullptr, 0))) return "unlockable";
        // The format is printed as its number and the texel bytes follow raw, so the string is
        // binary.
        out << desc.Width << "x" << desc.Height << "/" << desc.Format << ":";
        // The software device pads no rows: a row is its pitch.
        for (UINT y = 0; y < desc.Height; ++y)
            out << std::string(static_cast<const char*>(rect.pBits) + y * rect.Pitch, size_t(rect.Pitch));
        texture->UnlockRect(level);
        out << "|";
    }
    return out.str();
}

struct Device {
    const char* name;
    std::function<void(IDirect3DDevice9*)> set;  // caps and formats
};

struct Outcome {
    HRESULT result;
    std::vector<std::string> calls;
    std::string levels;
};

Outcome make(const Bytes& file, const Device& kind, platform::d3dx::DecodedImage* ahead) {
    fixtures::SoftDevice soft;
    // Caps and formats are set before tracing starts, so only the creation's own calls are
    // recorded.
    kind.set(soft.device);
    platform::soft::setTracing(soft.device, true);
    IDirect3DTexture9* texture = nullptr;
    Outcome outcome;
    outcome.result =
        ahead ? platform::d3dx::createTextureFromDecoded(soft.device, file.data(), UINT(file.size()), *ahead, &texture)
              : D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &texture);
    outcome.calls = platform::soft::traceText(soft.device);
    platform::soft::setTracing(soft.device, false);
    // Texels are read after tracing stops, so the locks inside texels() are not among the recorded
    // calls.
    outcome.levels = texels(texture);
    if (texture) texture->Release();
    return outcome;
}

TEST(DecodeAhead, CreatesWhatTheLoaderCreates) {
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"photo_640x480", photo(640, 480, 3)},
        {"grey_photo_100x60", photo(100, 60, 1)},
        {"odd_photo_33x17", photo(33, 17, 3)},
        {"rgba_png_48x20", rgbaPng(48, 20)},
        {"dds_with_levels", ddsWithLevels()},
        {"cut_photo",
         [] {
             Bytes b = photo(64, 64, 3);
             b.resize(200);
             return b;
         }()},
        {"no_image", Bytes{'n', 'o', 'p', 'e'}},
        {"cmyk_photo", photo(16, 16, 4)},
    };
    const Device devices[] = {
        {"default", [](IDirect3DDevice9*) {}},
        {"small_textures",
         [](IDirect3DDevice9* device) {
             D3DCAPS9 caps = platform::soft::defaultCaps();
             caps.MaxTextureWidth = caps.MaxTextureHeight = 64;
             platform::soft::setCaps(device, caps);
         }},
        {"square_only",
         [](IDirect3DDevice9* device) {
             D3DCAPS9 caps = platform::soft::defaultCaps();
             caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
             platform::soft::setCaps(device, caps);
         }},
        {"no_mipmaps",
         [](IDirect3DDevice9* device) {
             D3DCAPS9 caps = platform::soft::defaultCaps();
             caps.TextureCaps &= ~DWORD{D3DPTEXTURECAPS_MIPMAP};
             platform::soft::setCaps(device, caps);
         }},
        {"sixteen_bit_only",
         [](IDirect3DDevice9* device) {
             platform::soft::setTextureFormats(device, {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4});
         }},
    };
    for (const auto& file : files) {
        // Decoded on another thread, as the set-up does.
        platform::d3dx::DecodedImage decoded;
        // join() waits for the decode, so decoded is complete before any device uses it.
        std::thread([&] { decoded = platform::d3dx::decodeAhead(file.file.data(), file.file.size()); }).join();
        for (const Device& device : devices) {
            SCOPED_TRACE(std::string(file.name) + " on " + device.name);
            // Each make() builds its own software device, so the plain and the ahead creation
            // start from the same state.
            const Outcome plain = make(file.file, device, nullptr);
            platform::d3dx::DecodedImage copy = decoded;  // each creation takes the picture it uses
            const Outcome ahead = make(file.file, device, &copy);
            EXPECT_EQ(ahead.result, plain.result);
            EXPECT_EQ(ahead.calls, plain.calls);
            // Compared with == so a mismatch reports only "texels differ" instead of printing both
            // binary dumps.
            EXPECT_TRUE(ahead.levels == plain.levels) << "texels differ";
        }
    }
}

// What was made ahead is what a default device takes: the levels are there and get used.
TEST(DecodeAhead, MakesTheLevelsOfTheTextureTheLoaderMakes) {
    const Bytes file = photo(640, 480, 3);
    platform::d3dx::DecodedImage decoded = platform::d3dx::decodeAhead(file.data(), file.size());
    ASSERT_TRUE(decoded.usable);
    EXPECT_EQ(decoded.result, S_OK);
    // 640 × 480 is raised to the powers of two 1024 × 512, and halving 1024 down to 1 gives 11
    // levels.
    ASSERT_EQ(decoded.ready.levels.size(), 11u);
    EXPECT_EQ(decoded.ready.levels[0].width, 1024u);
    EXPECT_EQ(decoded.ready.levels[0].height, 512u);
    EXPECT_EQ(decoded.ready.levels[10].width, 1u);
    EXPECT_EQ(decoded.ready.format, D3DFMT_X8R8G8B8);
    fixtures::SoftDevice soft;
    std::vector<const std::uint8_t*> blocks;
    // Records each level's block before creation so the texture's memory can be matched against it
    // afterwards.
    for (const platform::d3dx::ReadyLevel& level : decoded.ready.levels) blocks.push_back(level.bytes());
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(platform::d3dx::createTextureFromDecoded(soft.device, file.data(), UINT(file.size()), decoded, &texture),
              D3D_OK);
    EXPECT_FALSE(decoded.usable);  // taken
    // The software device took each level's block as it was, rather than a copy.
    for (UINT level = 0; level < blocks.size(); ++level) {
        // Once taken, the decoded level no longer holds its block.
        EXPECT_EQ(decoded.ready.levels[level].texels, nullptr) << "level " << level;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(locked.pBits, blocks[level]) << "level " << level;
        texture->UnlockRect(level);
    }
    texture->Release();
}

TEST(DecodeAhead, RefusesWhatTheLoaderRefuses) {
    fixtures::SoftDevice soft;
    const Bytes file = photo(8, 8, 3);
    platform::d3dx::DecodedImage decoded = platform::d3dx::decodeAhead(file.data(), file.size());
    // A non-null placeholder, so the check below shows that a refused call sets the output to
    // null.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(&soft);
    EXPECT_EQ(platform::d3dx::createTextureFromDecoded(nullptr, file.data(), UINT(file.size()), decoded, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // A zero file size is refused even with a device and a decoded picture.
    EXPECT_EQ(platform::d3dx::createTextureFromDecoded(soft.device, file.data(), 0, decoded, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_FALSE(platform::d3dx::decodeAhead(nullptr, 10).usable);
}

}  // namespace
