// The file formats a capture writes itself: PNG frames and a WAV of the sound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// X8R8G8B8 rows (pitchBytes apart) to packed RGB, each pixel repeated scale × scale times.
void toRgb(const std::uint32_t* pixels, int width, int height, int pitchBytes, unsigned scale,
           std::vector<std::uint8_t>& rgb);

// Writes packed RGB as an 8-bit PNG (fast compression: a capture writes thousands); false on any error.
bool writePng(const std::string& path, const std::uint8_t* rgb, int width, int height);

// A 44100 Hz 16-bit stereo WAV written as the sound arrives; sizes are filled in by close().
class WavWriter {
public:
    bool open(const std::string& path);
    bool append(const std::uint8_t* pcm, std::size_t bytes);
    bool close();
    ~WavWriter();

private:
    std::FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
};
