// The whole demo from the build tree, in real time, in a private X server: each scene shows on
// screen when the music clock says it should, the console carries the status line, Escape ends it.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <regex>
#include <thread>

#include "tests/e2e/demo_watch.h"
#include "tests/e2e/reference_music.h"
#include "tests/e2e/x_session.h"

namespace {

const std::string buildDir = DEMO_BUILD_DIR;

// A 4:3 desktop: the picture fills it exactly, scaled by 1.25.
constexpr int screenWidth = 800;
constexpr int screenHeight = 600;

Picture loadJpeg(const std::string& path) {
    Picture picture;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return picture;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.rgb[static_cast<size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return picture;
}

bool dark(std::uint32_t pixel) { return (pixel >> 16 & 255) < 24 && (pixel >> 8 & 255) < 24 && (pixel & 255) < 24; }

double darkShare(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    long darkCount = 0, count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++count) darkCount += dark(shot.at(x, y));
    return count ? double(darkCount) / count : 1;
}

TEST(DemoE2E, EachSceneShowsOnTimeThenEscapeEndsWithZero) {
    const Picture title = loadPng(buildDir + "/data/noe_kult.png");
    std::vector<Picture> photos;
    for (const char* name : {"tolvane.jpg", "tolvane2.jpg", "tolvane3.jpg", "tolvane4.jpg"})
        photos.push_back(loadJpeg(buildDir + "/data/" + name));
    ASSERT_EQ(title.width, 640);
    for (const Picture& photo : photos) ASSERT_EQ(photo.width, 640);

    XSession x(screenWidth, screenHeight);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(buildDir + "/demo", {}, buildDir,
                      {"DISPLAY=" + x.displayName(), "SDL_AUDIODRIVER=dummy", "DEMO_MESSAGEBOX=stderr"});
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();

    // Title card: the picture over the whole screen.
    ASSERT_GE(waitForMusicTime(demo, 3.0, 3.0 + 40), 3.0) << demo.standardError();
    Screenshot shot = x.capture();
    shot.savePpm("demo-title.ppm");
    EXPECT_LT(difference(shot, title), 12.0);

    // Photo zoom: the photograph small and spinning in the middle of a black screen.
    const double zoomTime = waitForMusicTime(demo, 13.8, 13.8 + 40);
    ASSERT_GE(zoomTime, 13.8);
    shot = x.capture();
    shot.savePpm("demo-zoom.ppm");
    ASSERT_LT(zoomTime, 14.5) << "the machine is too slow to catch the zoom";
    EXPECT_GT(darkShare(shot, 0, 0, screenWidth, screenHeight), 0.75);
    // About 30 pixels wide by now, lit through thinning fog.
    EXPECT_LT(darkShare(shot, 300, 200, 500, 400), 0.995) << "nothing in the middle";

    // Slideshow: a photograph filling the screen, one of the four.
    ASSERT_GE(waitForMusicTime(demo, 20.0, 20.0 + 40), 20.0);
    shot = x.capture();
    shot.savePpm("demo-slideshow.ppm");
    double nearest = 1e9;
    for (const Picture& photo : photos) nearest = std::min(nearest, difference(shot, photo));
    EXPECT_LT(nearest, 12.0);
    EXPECT_LT(darkShare(shot, 0, 0, screenWidth, screenHeight), 0.2);

    // Glow tunnel: blue light on black, no photograph.
    ASSERT_GE(waitForMusicTime(demo, 52.0, 52.0 + 40), 52.0);
    shot = x.capture();
    shot.savePpm("demo-tunnel.ppm");
    double red = 0, blue = 0;
    for (std::uint32_t p : shot.pixels) red += p >> 16 & 255, blue += p & 255;
    EXPECT_GT(blue, red * 1.2);
    EXPECT_GT(darkShare(shot, 0, 0, screenWidth, screenHeight), 0.1);
    EXPECT_LT(darkShare(shot, 0, 0, screenWidth, screenHeight), 0.95);
    for (const Picture& photo : photos) EXPECT_GT(difference(shot, photo), 20.0);

    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();

    // The console: one status line per frame, each ended by four blanks and a carriage return.
    const std::string console = demo.standardOutput();
    const std::regex statusLine(R"(\d+\.\d{6} \d+ \d+\.\d{6}    )");
    size_t lines = 0, start = 0;
    for (size_t end; (end = console.find('\r', start)) != std::string::npos; start = end + 1, ++lines)
        ASSERT_TRUE(std::regex_match(console.substr(start, end - start), statusLine))
            << console.substr(start, end - start);
    EXPECT_GT(lines, 100u);
    EXPECT_EQ(console.find('\n'), std::string::npos);
}

// What the real sound path plays (ring, SDL's callback, the device), caught with SDL's disk
// audio driver: silence until playback starts, then the music to the sample.
TEST(DemoE2E, SoundDevicePlaysTheMusicExactly) {
    const std::string played = std::filesystem::absolute("played.raw").string();
    XSession x(640, 480);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(buildDir + "/demo", {}, buildDir,
                      {"DISPLAY=" + x.displayName(), "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played,
                       "DEMO_MESSAGEBOX=stderr"});
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    ASSERT_GE(waitForMusicTime(demo, 4.0, 4.0 + 40), 4.0) << demo.standardError();
    ASSERT_TRUE(x.pressKey("Escape"));
    ASSERT_EQ(demo.wait(20), 0) << demo.standardError();

    std::vector<std::int16_t> device;
    {
        std::ifstream in(played, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        device.resize(bytes.size() / 2);
        std::memcpy(device.data(), bytes.data(), device.size() * 2);
    }
    const std::vector<std::int16_t> music = decodeReferenceMusic(buildDir + "/data/tolvane.ogg");
    const size_t decoded = std::min(music.size(), device.size());
    std::filesystem::remove(played);

    // Line the two up at their first sound, then every sample must agree.
    auto firstSound = [](const std::vector<std::int16_t>& samples, size_t count) {
        size_t i = 0;
        while (i < count && samples[i] == 0) ++i;
        return i & ~size_t{1};  // a whole stereo frame
    };
    const size_t musicStart = firstSound(music, decoded);
    const size_t deviceStart = firstSound(device, device.size());
    ASSERT_GE(deviceStart, musicStart);
    const size_t offset = deviceStart - musicStart;
    // Escape releases the music's buffer a moment before the device closes: a period the device
    // takes in between is silence, rightly, and is not compared.
    size_t deviceEnd = device.size();
    while (deviceEnd > deviceStart && device[deviceEnd - 1] == 0) --deviceEnd;
    deviceEnd = std::min(device.size(), (deviceEnd + 1) & ~size_t{1});
    const size_t compared = std::min(decoded, deviceEnd - offset);
    ASSERT_GT(compared, 3u * 44100 * 2) << "less than 3 s of sound was played";
    size_t firstDifference = compared;
    for (size_t i = 0; i < compared; ++i)
        if (device[offset + i] != music[i]) {
            firstDifference = i;
            break;
        }
    auto around = [](const std::vector<std::int16_t>& samples, size_t at) {
        std::string text;
        for (size_t i = at; i < std::min(samples.size(), at + 8); ++i) text += " " + std::to_string(samples[i]);
        return text;
    };
    EXPECT_EQ(firstDifference, compared)
        << "first differing sample frame " << firstDifference / 2 << " of " << compared / 2 << "; device:"
        << around(device, offset + firstDifference) << "; music:" << around(music, firstDifference);
    EXPECT_LT(offset / 2, 44100u) << "playback began more than a second after the device opened";
}

}  // namespace
