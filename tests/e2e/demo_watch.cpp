/*
 * Watches the demo from outside: reference pictures are read from PNG, screenshots are scored
 * against them by mean channel difference, and the music clock is polled from the console status
 * lines the child process writes. waitForMusicTime polls musicTime over the growing output.
 */
#include "tests/e2e/demo_watch.h"

#include <png.h>

#include <chrono>
#include <cstdlib>
#include <thread>

Picture loadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // On a failed read the size stays 0 × 0 even though rgb was already sized.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

double difference(const Screenshot& shot, const Picture& picture) {
    double sum = 0;
    long count = 0;
    // Every second pixel, skipping a 20-pixel border; screen 800 wide against picture 640 maps x
    // 400 to 320.
    for (int y = 20; y < shot.height - 20; y += 2)
        for (int x = 20; x < shot.width - 20; x += 2) {
            const std::uint32_t s = shot.at(x, y);
            const std::uint8_t* p = picture.at(x * picture.width / shot.width, y * picture.height / shot.height);
            sum += std::abs(int(s >> 16 & 255) - p[0]) + std::abs(int(s >> 8 & 255) - p[1]) +
                   std::abs(int(s & 255) - p[2]);
            count += 3;
        }
    return count ? sum / count : 1e9;
}

double musicTime(const std::string& console) {
    const size_t end = console.rfind('\r');
    // The text after the last carriage return may be a half-written line, so the complete line
    // before it is parsed.
    if (end == std::string::npos) return -1;
    const size_t start = console.rfind('\r', end - 1);
    return std::atof(console.substr(start == std::string::npos ? 0 : start + 1).c_str());
}

double waitForMusicTime(ChildProcess& demo, double seconds, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(timeoutSeconds * 1000));
    double t = -1;
    // Ends early if the demo exits, returning the last reading, possibly -1.
    while (std::chrono::steady_clock::now() < deadline && demo.running()) {
        t = musicTime(demo.standardOutput());
        if (t >= seconds) return t;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return t;
}
