// Reading the generated files back with the same libraries the demo uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    double seconds() const { return channels ? static_cast<double>(samples.size()) / channels / rate : 0.0; }
    std::vector<float> mono() const;
};

// False with *error when the file is not an Ogg Vorbis stream or fails to decode.
bool decodeOgg(const std::string& path, Pcm* pcm, std::string* error);

struct Picture {
    int width = 0, height = 0;
    int components = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    bool hasAlphaChannel = false;
    std::vector<uint8_t> pixels;  // rows top to bottom, `components` bytes per pixel
};

bool decodeJpeg(const std::string& path, Picture* out, std::string* error);
// 8-bit PNGs as stored: colour type decides components; palettes are refused.
bool decodePng(const std::string& path, Picture* out, std::string* error);

std::vector<uint8_t> readFile(const std::string& path);

}  // namespace content
