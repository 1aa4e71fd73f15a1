// The texture cache over loose files and the software device.
#include <png.h>

#include <string>

#include "assets/texture_cache.h"
#include "tests/assets/asset_dir.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

std::vector<std::uint8_t> greyPng(int side) {
    fixtures::PngLayout layout;
    layout.width = layout.height = side;
    layout.samples.assign(size_t(side) * side, 50);
    return fixtures::png(layout);
}

int createdTextures(IDirect3DDevice9* device) {
    int count = 0;
    for (const platform::soft::TraceRecord& r : platform::soft::trace(device)) count += r.call == "CreateTexture";
    return count;
}

class TextureCacheTest : public fixtures::AssetDir {
protected:
    fixtures::SoftDevice soft;
    TextureCache cache;
};

TEST_F(TextureCacheTest, RepeatedRequestsReadTheAssetOnce) {
    write("data/tolvane.jpg",
          fixtures::jpeg(64, 32, 3, [](int x, int, std::uint8_t* o) { o[0] = o[1] = o[2] = std::uint8_t(x); }));
    platform::soft::setTracing(soft.device, true);
    IDirect3DTexture9* first = cache.get("tolvane.jpg", soft.device);
    ASSERT_NE(first, nullptr);
    // Gone from disk: later requests must not need it.
    std::filesystem::remove("data/tolvane.jpg");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.get("tolvane.jpg", soft.device), first);
    EXPECT_EQ(createdTextures(soft.device), 1);
}

TEST_F(TextureCacheTest, MissingNameIsTriedAgainEachTime) {
    EXPECT_EQ(cache.get("late.png", soft.device), nullptr);
    EXPECT_EQ(cache.get("late.png", soft.device), nullptr);
    writeLoose("broken.png", "not an image");
    EXPECT_EQ(cache.get("broken.png", soft.device), nullptr);
    write("data/late.png", greyPng(4));
    write("data/broken.png", greyPng(2));
    EXPECT_NE(cache.get("late.png", soft.device), nullptr);
    EXPECT_NE(cache.get("broken.png", soft.device), nullptr);
}

TEST_F(TextureCacheTest, NamesAreExactBytes) {
    write("data/Logo.png", greyPng(2));
    write("data/logo.png", greyPng(4));
    IDirect3DTexture9* upper = cache.get("Logo.png", soft.device);
    IDirect3DTexture9* lower = cache.get("logo.png", soft.device);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(fixtures::levelDesc(upper, 0).Width, 2u);
    EXPECT_EQ(fixtures::levelDesc(lower, 0).Width, 4u);
    EXPECT_EQ(cache.get("LOGO.png", soft.device), nullptr);
    IDirect3DTexture9* dotted = cache.get("./logo.png", soft.device);  // same file, another name
    EXPECT_NE(dotted, nullptr);
    EXPECT_NE(dotted, lower);
}

TEST_F(TextureCacheTest, ImageKindComesFromTheBytesNotTheName) {
    fixtures::PngLayout layout;
    layout.width = layout.height = 2;
    layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    layout.samples.assign(16, 128);
    write("data/logo.jpg", fixtures::png(layout));
    IDirect3DTexture9* texture = cache.get("logo.jpg", soft.device);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(fixtures::levelDesc(texture, 0).Format, D3DFMT_A8R8G8B8);
}

TEST_F(TextureCacheTest, TextureStaysValidAmongManyOthers) {
    write("data/keep.png", greyPng(8));
    IDirect3DTexture9* kept = cache.get("keep.png", soft.device);
    ASSERT_NE(kept, nullptr);
    for (int i = 0; i < 40; ++i) {
        std::string name = "other" + std::to_string(i) + ".png";
        if (i % 2) write("data/" + name, greyPng(2));
        cache.get(name, soft.device);
    }
    EXPECT_EQ(cache.get("keep.png", soft.device), kept);
    EXPECT_EQ(fixtures::levelDesc(kept, 0).Width, 8u);
}

// Destroying the cache drops exactly its own reference to each texture: with one extra
// reference of ours, each Release of ours is then the last.
TEST_F(TextureCacheTest, EachTextureReleasedOnceWhenTheCacheEnds) {
    write("data/a.png", greyPng(2));
    write("data/b.png", greyPng(4));
    auto* own = new TextureCache;
    IDirect3DTexture9* a = own->get("a.png", soft.device);
    IDirect3DTexture9* b = own->get("b.png", soft.device);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    own->get("a.png", soft.device);
    a->AddRef();
    b->AddRef();
    delete own;
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
}

// The process-wide cache at exit, after the device's owner has let go: the textures keep the
// device alive until they go, and go without use-after-free (ASan) or leak (LeakSanitizer
// turns either into a non-zero exit).
TEST_F(TextureCacheTest, ProcessCacheReleasesAtExitAfterTheDeviceOwner) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write("data/a.png", greyPng(2));
    write("data/b.jpg", fixtures::jpeg(8, 8, 1, [](int, int, std::uint8_t* o) { o[0] = 9; }));
    EXPECT_EXIT(
        {
            IDirect3D9* d3d = soft.d3d;
            IDirect3DDevice9* device = soft.device;
            d3d->AddRef();
            device->AddRef();
            bool loaded = TextureCache::load("a.png", device) && TextureCache::load("b.jpg", device) &&
                          TextureCache::load("a.png", device) == TextureCache::load("a.png", device);
            // Everything but the cache lets go of the device, the fixture's holder included.
            soft.device->Release();
            soft.d3d->Release();
            soft.device = nullptr;
            soft.d3d = nullptr;
            device->Release();
            d3d->Release();
            std::exit(loaded ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
