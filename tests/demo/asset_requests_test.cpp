// The asset requests read and decode ahead on other threads; everything the set-up shows must be
// what the requests made one after the other show. Each case runs both ways, each in a fresh
// process (the texture cache and the once-only archive line are process-wide), and compares one
// transcript: what was thrown, standard error, every device call in order, and the texels of
// every texture the requests gave. Labelled threads: the TSan tree runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/writer/archive_writer.h"
#include "assets/data_password.h"
#include "assets/texture_cache.h"
#include "demo/asset_requests.h"
#include "music/music_player.h"
#include "platform/sound/sound_control.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "render/gdevice.h"
#include "tests/assets/asset_dir.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/music/ogg_fixture.h"
#include "tests/support/in_child.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Assets = std::map<std::string, Bytes>;

const char* const kTextureNames[] = {"tolvane.jpg", "tolvane2.jpg", "tolvane3.jpg", "tolvane4.jpg",
                                     "glowie.jpg",  "crack.jpg",    "noe_kult.png", "tolvanelogo.png"};

// A photograph with detail in every block and level, told apart by its seed.
Bytes photo(int width, int height, int seed) {
    return fixtures::jpeg(width, height, 3, [=](int x, int y, std::uint8_t* out) {
        out[0] = std::uint8_t(x * 3 + seed * 40);
        out[1] = std::uint8_t(y * 5 + x * seed);
        out[2] = std::uint8_t((x ^ y) + seed);
    });
}

Bytes picture(int side, int seed) {
    fixtures::PngLayout layout;
    layout.width = layout.height = side;
    layout.colourType = 6;  // RGBA
    for (int i = 0; i < side * side; ++i)
        layout.samples.insert(layout.samples.end(),
                              {std::uint8_t(i * seed), std::uint8_t(i >> 2), 90, std::uint8_t(255 - i)});
    return fixtures::png(layout);
}

const Bytes& music() {
    static const Bytes ogg = ogg_fixture::encode(ogg_fixture::steppedTone(1), 2);
    return ogg;
}

const Assets& everyAsset() {
    static const Assets assets = {
        {"tolvane.ogg", music()},
        {"tolvane.jpg", photo(640, 480, 1)},
        {"tolvane2.jpg", photo(320, 200, 2)},
        {"tolvane3.jpg", photo(100, 60, 3)},
        {"tolvane4.jpg", photo(64, 64, 4)},
        {"glowie.jpg", photo(128, 128, 5)},
        {"crack.jpg", photo(300, 30, 6)},
        {"noe_kult.png", picture(64, 7)},
        {"tolvanelogo.png", picture(32, 9)},
    };
    return assets;
}

void put(const std::filesystem::path& path, const Bytes& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Entries stored, enciphered with `password`; `level` 1 and up compresses them.
Bytes archive(const Assets& assets, const std::string& password, int level = 0) {
    std::vector<PackEntry> entries;
    for (const auto& [name, bytes] : assets) entries.push_back({name, bytes});
    PackOptions options;
    options.level = level;
    options.password = password;
    Bytes packed;
    std::string error;
    EXPECT_TRUE(packArchive(entries, options, packed, error)) << error;
    return packed;
}

// What the set-up shows: its failure, its lines on standard error, the device calls in order,
// then each texture's levels as texels (or "null"), in the order of kTextureNames.
std::string transcript(const std::function<void(MusicPlayer&, SceneTextures&, TextureCache&)>& request,
                       const D3DCAPS9* caps) {
    namespace sound = platform::sound;
    sound::chooseBackend(sound::BackendChoice::stepped);
    sound::stepped::reset();
    fixtures::SoftDevice soft(640, 480);
    if (caps) platform::soft::setCaps(soft.device, *caps);
    gDevice = soft.device;
    std::ostringstream out;
    {
        TextureCache cache;
        MusicPlayer player(nullptr);
        SceneTextures textures{};
        platform::soft::setTracing(soft.device, true);
        ::testing::internal::CaptureStderr();
        try {
            request(player, textures, cache);
            out << "set up\n";
        } catch (const char* text) {
            out << "threw " << text << "\n";
        }
        out << ::testing::internal::GetCapturedStderr();
        for (const std::string& call : platform::soft::traceText(soft.device)) out << call << "\n";
        platform::soft::setTracing(soft.device, false);
        // Which request got which texture, as the position of the name that made it.
        std::map<IDirect3DTexture9*, int> made;
        for (int i = 0; i < 8; ++i)
            if (cache.contains(kTextureNames[i])) made[cache.get(kTextureNames[i], soft.device)] = i;
        auto which = [&](IDirect3DTexture9* texture) { return texture ? made.at(texture) : -1; };
        for (IDirect3DTexture9* texture : textures.photoTextures) out << "photo " << which(texture) << "\n";
        out << "glow " << which(textures.glowTexture) << " title " << which(textures.titleTexture) << "\n";
        for (const char* name : kTextureNames) {
            out << name << ":";
            if (!cache.contains(name)) {
                out << " null\n";
                continue;
            }
            IDirect3DTexture9* texture = cache.get(name, soft.device);
            for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
                D3DSURFACE_DESC desc = fixtures::levelDesc(texture, level);
                D3DLOCKED_RECT rect{};
                if (FAILED(texture->LockRect(level, &rect, nullptr, 0))) {
                    out << " unlockable";
                    continue;
                }
                std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the rows (unpadded)
                for (UINT y = 0; y < desc.Height; ++y)
                    for (int x = 0; x < rect.Pitch; ++x)
                        hash = (hash ^ static_cast<const std::uint8_t*>(rect.pBits)[y * rect.Pitch + x]) *
                               1099511628211ull;
                texture->UnlockRect(level);
                out << " " << desc.Width << "x" << desc.Height << "/" << desc.Format << "#" << std::hex << hash
                    << std::dec;
            }
            out << "\n";
        }
    }
    gDevice = nullptr;
    return out.str();
}

// The requests one after the other, as the set-up made them before reading ahead.
void oneAfterAnother(MusicPlayer& player, SceneTextures& textures, TextureCache& cache) {
    player.open("tolvane.ogg", 0.0f);
    const char* const photographs[8] = {"tolvane.jpg",  "tolvane2.jpg", "tolvane3.jpg", "tolvane.jpg",
                                        "tolvane4.jpg", "tolvane.jpg",  "tolvane.jpg",  "tolvane3.jpg"};
    for (int i = 0; i < 8; ++i) textures.photoTextures[i] = cache.get(photographs[i], gDevice);
    textures.glowTexture = cache.get("glowie.jpg", gDevice);
    cache.get("crack.jpg", gDevice);
    textures.titleTexture = cache.get("noe_kult.png", gDevice);
    cache.get("tolvanelogo.png", gDevice);
}

void readingAhead(MusicPlayer& player, SceneTextures& textures, TextureCache& cache) {
    requestAssets(player, textures, cache);
}

struct Case {
    const char* name;
    std::function<void()> lay;   // puts data.dat and data/ in place
    const char* expected;        // a line the transcript must hold
    bool smallTextures = false;  // the device takes 256 texels a side at most
};

class AssetRequests : public fixtures::AssetDir, public ::testing::WithParamInterface<Case> {};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"archive", [] { put("data.dat", archive(everyAsset(), dataPassword(), 3)); }, "set up"},
    {"loose_files_without_archive",
     [] {
         for (const auto& [name, bytes] : everyAsset()) put("data/" + name, bytes);
     },
     "set up"},
    {"missing_and_loose_only",
     [] {
         Assets packed = everyAsset();
         packed.erase("tolvane.jpg");  // nowhere: asked for four times, said four times
         packed.erase("crack.jpg");    // loose only
         put("data/crack.jpg", everyAsset().at("crack.jpg"));
         put("data.dat", archive(packed, dataPassword()));
     },
     "data.dat: 'tolvane.jpg' not read: no such entry, and no loose file either"},
    {"broken_pictures",
     [] {
         Assets assets = everyAsset();
         assets["tolvane2.jpg"].resize(300);  // cut short
         assets["noe_kult.png"] = Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
         assets["tolvane3.jpg"] = everyAsset().at("noe_kult.png");  // a PNG by another name
         put("data.dat", archive(assets, dataPassword()));
     },
     "tolvane2.jpg: null"},
    {"wrong_password_with_loose_files",
     [] {
         Assets loose = everyAsset();
         loose.erase("glowie.jpg");
         for (const auto& [name, bytes] : loose) put("data/" + name, bytes);
         put("data.dat", archive(everyAsset(), std::string(dataPassword()) + "x"));
     },
     "data.dat: 'glowie.jpg' not read:"},
    {"archive_is_a_folder",
     [] {
         std::filesystem::create_directory("data.dat");
         for (const auto& [name, bytes] : everyAsset()) put("data/" + name, bytes);
     },
     "'data.dat' is a directory, not a regular file: not read"},
    {"missing_music",
     [] {
         Assets assets = everyAsset();
         assets.erase("tolvane.ogg");
         put("data.dat", archive(assets, dataPassword()));
     },
     "threw Couldn't load audiofile"},
    {"music_not_ogg",
     [] {
         Assets assets = everyAsset();
         assets["tolvane.ogg"] = assets["tolvane.jpg"];
         put("data.dat", archive(assets, dataPassword()));
     },
     "threw File not a OGG bitstream"},
    // The pictures decoded ahead for a larger texture than this device makes: decoded again.
    {"device_with_small_textures", [] { put("data.dat", archive(everyAsset(), dataPassword())); },
     "tolvane.jpg: 256x256", true},
};

TEST_P(AssetRequests, ShowTheSameAsRequestsOneAfterAnother) {
    const Case& c = GetParam();
    c.lay();
    D3DCAPS9 caps = platform::soft::defaultCaps();
    caps.MaxTextureWidth = caps.MaxTextureHeight = 256;
    const D3DCAPS9* capsInForce = c.smallTextures ? &caps : nullptr;
    auto inFreshProcess = [&](void (*request)(MusicPlayer&, SceneTextures&, TextureCache&)) {
        return fixtures::inChild([&] { return transcript(request, capsInForce); }, 60);
    };
    const std::optional<std::string> before = inFreshProcess(oneAfterAnother);
    const std::optional<std::string> now = inFreshProcess(readingAhead);
    ASSERT_TRUE(before && now) << "a set-up did not finish";
    EXPECT_NE(before->find(c.expected), std::string::npos) << *before;
    EXPECT_EQ(*now, *before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetRequests, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
