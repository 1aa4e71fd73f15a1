// The whole demo as the entry point drives it: set-up with its asset requests, frames on the music
// clock of the stepped sound backend, teardown. The archive is the test's own (a map of names to
// bytes put in the archive reader's place, counting every extraction; the set-up reads ahead on
// two threads, so it is asked from both), and every test runs in a fresh process, since the
// texture cache is process-wide and keeps what it loaded.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/asset_file.h"
#include "demo/demo.h"
#include "platform/sound/sound_control.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "render/gdevice.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/music/ogg_fixture.h"
#include "tests/music/sleep_gate.h"
#include "tests/support/soft_device_fixture.h"

namespace {

std::map<std::string, std::vector<std::uint8_t>> archiveEntries;
std::mutex extractionsLock;
std::vector<std::string> extractions;  // every name asked of the archive, as asked

// Every name asked of the archive, in name order (the reading ahead takes them in any order).
std::vector<std::string> extracted() {
    std::lock_guard<std::mutex> hold(extractionsLock);
    std::vector<std::string> names = extractions;
    std::sort(names.begin(), names.end());
    return names;
}

// The archive reader's stand-in: entries come from archiveEntries.
int extractFromMap(unsigned char** data, uint32_t* size, const char* name, const char*, const char*,
                   ArchiveFailure* why) {
    {
        std::lock_guard<std::mutex> hold(extractionsLock);
        extractions.push_back(name);
    }
    *data = nullptr;
    *size = 0;
    auto found = archiveEntries.find(name);
    *why = found == archiveEntries.end() ? ArchiveFailure::noSuchEntry : ArchiveFailure::none;
    if (found == archiveEntries.end()) return 0;
    *data = static_cast<unsigned char*>(std::malloc(found->second.size() + 1));
    std::memcpy(*data, found->second.data(), found->second.size());
    *size = static_cast<uint32_t>(found->second.size());
    return 1;
}

std::vector<std::uint8_t> uniformJpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return fixtures::jpeg(64, 48, 3, [=](int, int, std::uint8_t* out) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
    });
}

// Magenta over cyan: the title card's top and bottom can be told apart.
std::vector<std::uint8_t> titlePng() {
    fixtures::PngLayout layout;
    layout.width = 64;
    layout.height = 48;
    layout.colourType = 2;  // RGB
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool top = y < 24;
            layout.samples.insert(layout.samples.end(),
                                  {std::uint8_t(top ? 255 : 0), std::uint8_t(top ? 0 : 255), 255});
        }
    return fixtures::png(layout);
}

// In name order.
const char* const allAssets[] = {"crack.jpg",    "glowie.jpg",   "noe_kult.png", "tolvane.jpg",    "tolvane.ogg",
                                 "tolvane2.jpg", "tolvane3.jpg", "tolvane4.jpg", "tolvanelogo.png"};

class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        archiveEntries = {
            {"tolvane.ogg", ogg_fixture::toneOgg(2)},
            {"tolvane.jpg", uniformJpeg(200, 30, 30)},
            {"tolvane2.jpg", uniformJpeg(30, 200, 30)},
            {"tolvane3.jpg", uniformJpeg(30, 30, 200)},
            {"tolvane4.jpg", uniformJpeg(200, 200, 30)},
            {"glowie.jpg", uniformJpeg(128, 128, 128)},
            {"crack.jpg", uniformJpeg(90, 90, 90)},
            {"noe_kult.png", titlePng()},
            {"tolvanelogo.png", titlePng()},
        };
        extractions.clear();
        setArchiveEntryReader(extractFromMap);
    }
    void TearDown() override { setArchiveEntryReader(nullptr); }

    // Runs `body` in a new process of this program; the test fails when any check there does,
    // and shows that check's message.
    static void inFreshProcess(const std::function<void()>& body) {
        EXPECT_EXIT(runAndExit(body), ::testing::ExitedWithCode(0), "");
    }

    // In the new process: the checks' failures go to standard error, where the parent shows them.
    [[noreturn]] static void runAndExit(const std::function<void()>& body) {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            body();
        }
        bool failed = false;
        for (int i = 0; i < results.size(); ++i) {
            const auto& result = results.GetTestPartResult(i);
            if (!result.failed()) continue;
            failed = true;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                         result.message());
        }
        std::exit(failed ? 1 : 0);
    }
};

// A software device as gDevice, the stepped sound backend with the music thread held at its
// sleeps, and the demo on top; everything released in reverse at the end.
class Stage {
public:
    Stage() {
        namespace sound = platform::sound;
        sound::chooseBackend(sound::BackendChoice::stepped);
        sound::stepped::reset();
        sleep_gate::install();
        holder = std::make_unique<fixtures::SoftDevice>(640, 480);
        direct3d = holder->d3d;
        device = holder->device;
        gDevice = device;
    }
    ~Stage() {
        sleep_gate::open();
        demo.reset();
        sleep_gate::uninstall();
        EXPECT_EQ(platform::sound::stepped::liveObjects(), 0u);
        holder.reset();
        gDevice = nullptr;
    }

    // The demo set-up; returns its failure text, or "" once the music thread plays.
    std::string setUp(float startSeconds = 0.0f) {
        try {
            demo = std::make_unique<Demo>(nullptr, startSeconds);
        } catch (const char* text) {
            return text;
        }
        EXPECT_TRUE(sleep_gate::waitForSleeps(1));
        sleeps = 1;
        return "";
    }

    // Moves the play cursor on until the music clock reads `seconds`, refilling the ring on the
    // way as the music thread would every 100 ms.
    void playUntil(double seconds) {
        const auto target = static_cast<std::uint64_t>(std::llround(seconds * 44100));
        while (played < target) {
            const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(40000, target - played));
            platform::sound::stepped::advance(frames);
            played += frames;
            sleep_gate::letOneGo();
            EXPECT_TRUE(sleep_gate::waitForSleeps(++sleeps));
        }
    }

    // One frame at the current clock; returns its status line.
    std::string frame() {
        ::testing::internal::CaptureStdout();
        demo->frame();
        return ::testing::internal::GetCapturedStdout();
    }

    std::vector<std::uint32_t> pixels(const char* name) {
        std::vector<std::uint32_t> out = holder->pixels();
        if (const char* directory = std::getenv("DEMO_FRAME_DIR")) {
            // Kept as raw X8R8G8B8 with its size in the name; the scene tests write PNGs.
            std::string path = std::string(directory) + "/" + name + ".640x480.bgra";
            if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
                std::fwrite(out.data(), 4, out.size(), file);
                std::fclose(file);
            }
        }
        return out;
    }

    std::unique_ptr<fixtures::SoftDevice> holder;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Demo> demo;
    std::uint64_t played = 0;
    unsigned sleeps = 0;
};

bool near(std::uint32_t pixel, std::uint32_t rgb, int tolerance = 12) {
    for (int shift : {0, 8, 16}) {
        const int got = (pixel >> shift) & 0xFF, want = (rgb >> shift) & 0xFF;
        if (std::abs(got - want) > tolerance) return false;
    }
    return true;
}

TEST_F(DemoRun, TwelveRequestsReadEachAssetOnce) {
    inFreshProcess([] {
        Stage stage;
        ASSERT_EQ(stage.setUp(), "");
        EXPECT_EQ(extracted(), std::vector<std::string>(std::begin(allAssets), std::end(allAssets)));
        const SceneTextures& t = stage.demo->sceneData().textures;
        const auto& photo = t.photoTextures;
        for (auto* texture : photo) EXPECT_NE(texture, nullptr);
        EXPECT_TRUE(photo[0] == photo[3] && photo[0] == photo[5] && photo[0] == photo[6]);
        EXPECT_EQ(photo[2], photo[7]);
        std::set<IDirect3DTexture9*> distinct{photo[0], photo[1], photo[2], photo[4], t.glowTexture, t.titleTexture};
        EXPECT_EQ(distinct.size(), 6u);
        EXPECT_EQ(distinct.count(nullptr), 0u);
    });
}

TEST_F(DemoRun, SetUpBuildsTheQuadAndTheFixedStateAfterTheTextures) {
    inFreshProcess([] {
        Stage stage;
        platform::soft::setTracing(stage.device, true);
        ASSERT_EQ(stage.setUp(), "");
        const auto records = platform::soft::trace(stage.device);
        // Everything after the last texture call: the mesh, then the fixed state, in order.
        auto lastTexture = std::find_if(records.rbegin(), records.rend(), [](const platform::soft::TraceRecord& r) {
            return r.call.find("Texture") != std::string::npos && r.call != "SetTextureStageState";
        });
        ASSERT_NE(lastTexture, records.rend()) << "no texture was made";
        std::vector<std::string> tail;
        for (auto it = lastTexture.base(); it != records.end(); ++it) tail.push_back(it->text());
        ASSERT_EQ(tail.size(), 13u) << ::testing::PrintToString(tail);
        std::vector<std::string> meshCalls;  // names only: sizes and contents are the mesh tests'
        for (int i = 0; i < 6; ++i) meshCalls.push_back(tail[i].substr(0, tail[i].find('(')));
        EXPECT_EQ(meshCalls,
                  (std::vector<std::string>{"CreateIndexBuffer", "IndexBuffer.Lock", "IndexBuffer.Unlock",
                                            "CreateVertexBuffer", "VertexBuffer.Lock", "VertexBuffer.Unlock"}));
        const std::vector<std::string> fixedState(tail.begin() + 6, tail.end());
        EXPECT_EQ(fixedState, (std::vector<std::string>{"SetSamplerState(0,5,2)", "SetSamplerState(0,6,2)",
                                                        "SetSamplerState(0,7,1)", "SetTextureStageState(0,1,4)",
                                                        "SetTextureStageState(0,4,4)", "SetRenderState(143,1)",
                                                        "SetRenderState(22,3)"}));
    });
}

TEST_F(DemoRun, MissingMusicEndsTheSetUpBeforeAnyTextureRequest) {
    archiveEntries.erase("tolvane.ogg");
    inFreshProcess([] {
        Stage stage;
        platform::soft::setTracing(stage.device, true);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(stage.setUp(), "Couldn't load audiofile");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::count(extractions.begin(), extractions.end(), "tolvane.ogg") == 1);
        // Pictures read ahead meanwhile are dropped unused: no texture made, nothing said of them.
        for (const auto& record : platform::soft::trace(stage.device)) EXPECT_NE(record.call, "CreateTexture");
        for (const char* name : allAssets) {
            if (std::string(name) != "tolvane.ogg") {
                EXPECT_EQ(said.find(name), std::string::npos) << said;
            }
        }
    });
}

TEST_F(DemoRun, RunsTheScheduleOnTheMusicClock) {
    inFreshProcess([] {
        Stage stage;
        ASSERT_EQ(stage.setUp(), "");

        // Before the cursor has moved the clock reads 0: beat 0, the title card.
        EXPECT_EQ(stage.frame(), "0.000000 0 0.000000    \r");

        struct Moment {
            double time;
            int scene;
            const char* name;
            int x, y;
            std::uint32_t colour;  // what the viewer sees there
        } moments[] = {
            {0.0, 0, "title_top", 320, 100, 0xFF00FF},
            {0.0, 0, "title_bottom", 320, 380, 0x00FFFF},
            {12.767, 1, "zoom_halfway", 320, 240, 0x671010},  // red photo at depth 51, half fogged
            {12.767, 1, "zoom_halfway_corner", 5, 5, 0x000000},
            {15.2, 2, "slideshow_beat32", 5, 5, 0xC81E1E},      // entry 0 "tolvane.jpg", filling the screen
            {15.5, 2, "slideshow_beat33", 320, 240, 0x1EC81E},  // entry 1 "tolvane2.jpg"
            {16.4, 2, "slideshow_beat35", 320, 240, 0xC81E1E},  // entry 3 "tolvane.jpg" again
            {16.9, 2, "slideshow_beat36", 634, 474, 0xC8C81E},  // entry 4 "tolvane4.jpg"
        };
        for (const auto& m : moments) {
            SCOPED_TRACE(m.name);
            stage.playUntil(m.time);
            stage.frame();
            EXPECT_EQ(stage.demo->schedule().sceneIndex, m.scene);
            const std::uint32_t pixel = stage.pixels(m.name)[m.y * 640 + m.x];
            EXPECT_TRUE(near(pixel, m.colour)) << std::hex << pixel;
        }

        // The music (2 s) ended long ago; the clock runs on over silence into the tunnel.
        stage.playUntil(48.01);
        float time = 0, position = 0;
        int beat = -1;
        const std::string status = stage.frame();
        ASSERT_EQ(std::sscanf(status.c_str(), "%f %d %f", &time, &beat, &position), 3) << status;
        EXPECT_NEAR(time, 48.01, 1e-4);
        EXPECT_EQ(beat, 104);
        EXPECT_EQ(stage.demo->schedule().sceneIndex, 3);
        const auto tunnel = stage.pixels("tunnel_start");
        EXPECT_GT(std::count_if(tunnel.begin(), tunnel.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }), 0);
    });
}

// Begun at a music time: the clock starts there, the first frames show that time's scene as a
// play from the start would (the tunnel lit, so the title card's state was caught up), and the
// sound is the music from there on, or silence from a time past its end (the 2 s tone here).
TEST_F(DemoRun, StartsAtTheGivenMusicTime) {
    struct Case {
        float start;
        int scene;
        bool sound;
    };
    for (const Case c : {Case{1.0f, 0, true}, Case{50.0f, 3, false}, Case{2.5f, 0, false}}) {
        SCOPED_TRACE(c.start);
        inFreshProcess([c] {
            Stage stage;
            static std::vector<std::uint8_t> heard;
            heard.clear();
            platform::sound::stepped::setSink(
                [](void*, const std::uint8_t* pcm, std::size_t bytes) { heard.insert(heard.end(), pcm, pcm + bytes); },
                nullptr);
            ASSERT_EQ(stage.setUp(c.start), "");
            stage.playUntil(0.5);
            const std::string status = stage.frame();
            float time = 0;
            ASSERT_EQ(std::sscanf(status.c_str(), "%f", &time), 1) << status;
            EXPECT_NEAR(time, c.start + 0.5f, 1e-4);
            EXPECT_EQ(stage.demo->schedule().sceneIndex, c.scene);
            const auto frame = stage.pixels("started");
            const auto lit =
                std::count_if(frame.begin(), frame.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; });
            EXPECT_GT(lit, 640 * 480 / 50) << "a dark frame";
            ASSERT_EQ(heard.size(), 22050u * 4);
            const bool sound = std::any_of(heard.begin(), heard.end(), [](std::uint8_t b) { return b != 0; });
            EXPECT_EQ(sound, c.sound);
            platform::sound::stepped::setSink(nullptr, nullptr);
        });
    }
}

TEST_F(DemoRun, MissingGlowAndTitlePicturesDrawUntextured) {
    archiveEntries.erase("glowie.jpg");
    archiveEntries.erase("noe_kult.png");
    inFreshProcess([] {
        Stage stage;
        ASSERT_EQ(stage.setUp(), "");
        EXPECT_EQ(extracted(), std::vector<std::string>(std::begin(allAssets), std::end(allAssets)));
        EXPECT_EQ(stage.demo->sceneData().textures.glowTexture, nullptr);
        EXPECT_EQ(stage.demo->sceneData().textures.titleTexture, nullptr);

        auto white = [](const std::vector<std::uint32_t>& frame) {
            return std::count_if(frame.begin(), frame.end(),
                                 [](std::uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
        };
        stage.frame();
        EXPECT_EQ(white(stage.pixels("untextured_title")), 640 * 480);
        // Tunnel, local time 13.9: the nearest square covers the view, unfogged, the rest are behind.
        stage.playUntil(48.0 + 13.9);
        stage.frame();
        EXPECT_EQ(stage.demo->schedule().sceneIndex, 3);
        EXPECT_EQ(white(stage.pixels("untextured_tunnel")), 640 * 480);
    });
}

}  // namespace
