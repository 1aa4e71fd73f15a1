// Portable pixmaps: binary (P6) and plain-text (P3) PPM, and their grey kin P5 and P2, with any
// maximum sample value from 1 to 65535 (two big-endian bytes per binary sample above 255).
// Colour becomes X8R8G8B8, grey L8, samples scaled to 0..255 and rounded.
//
// Recognised by "P3", "P6", "P2" or "P5" followed by white space. Our own decoder: stb_image
// reads neither the text kinds nor samples above 255.
#include "platform/d3dx/picture.h"

namespace platform::d3dx {
namespace {

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the next decimal number, passing white space and '#' comments before it. False at the
// end of the data, on anything else (a number must end in white space, a comment or the end),
// or past `limit`.
bool readNumber(const std::uint8_t* data, size_t size, size_t& at, std::uint32_t limit, std::uint32_t& value) {
    for (;;) {
        while (at < size && isSpace(data[at])) ++at;
        if (at < size && data[at] == '#') {
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
            continue;
        }
        break;
    }
    if (at >= size || data[at] < '0' || data[at] > '9') return false;
    std::uint64_t v = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        v = v * 10 + (data[at++] - '0');
        if (v > limit) return false;
    }
    value = static_cast<std::uint32_t>(v);
    return at == size || isSpace(data[at]) || data[at] == '#';
}

}  // namespace

HRESULT decodePpm(const std::uint8_t* data, size_t size, Picture& picture) {
    if (size < 3 || data[0] != 'P' || !isSpace(data[2])) return S_FALSE;
    char kind = static_cast<char>(data[1]);
    if (kind != '2' && kind != '3' && kind != '5' && kind != '6') return S_FALSE;
    bool binary = kind == '5' || kind == '6';
    unsigned channels = kind == '3' || kind == '6' ? 3 : 1;

    size_t at = 2;
    std::uint32_t width, height, maxValue;
    if (!readNumber(data, size, at, kMaxPictureSide, width) || !readNumber(data, size, at, kMaxPictureSide, height) ||
        !readNumber(data, size, at, 65535, maxValue) || maxValue == 0 || !pictureSizeAllowed(width, height))
        return D3DXERR_INVALIDDATA;
    // One white-space byte separates the header from binary samples.
    if (at >= size || !isSpace(data[at])) return D3DXERR_INVALIDDATA;
    ++at;
    unsigned sampleBytes = maxValue > 255 ? 2 : 1;
    std::uint64_t samples = std::uint64_t{width} * height * channels;
    if (binary && samples * sampleBytes > size - at) return D3DXERR_INVALIDDATA;
    // A text sample takes a digit and a separator at least (the last one no separator).
    if (!binary && samples > (size - at + 1) / 2) return D3DXERR_INVALIDDATA;

    if (!allocatePicture(picture, width, height, channels == 3 ? D3DFMT_X8R8G8B8 : D3DFMT_L8)) return E_OUTOFMEMORY;
    auto scale = [maxValue](std::uint32_t v) {
        if (v > maxValue) v = maxValue;
        return static_cast<std::uint8_t>((v * 255u + maxValue / 2) / maxValue);
    };
    const std::uint8_t* in = data + at;
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* out = picture.pixels.data() + y * picture.pitch;
        for (UINT x = 0; x < width; ++x) {
            std::uint8_t value[3];
            for (unsigned c = 0; c < channels; ++c) {
                std::uint32_t v;
                if (binary) {
                    v = sampleBytes == 2 ? (in[0] << 8 | in[1]) : in[0];
                    in += sampleBytes;
                } else if (!readNumber(data, size, at, 65535, v)) {
                    picture = {};
                    return D3DXERR_INVALIDDATA;
                }
                value[c] = scale(v);
            }
            if (channels == 1) {
                *out++ = value[0];
            } else {
                out[0] = value[2], out[1] = value[1], out[2] = value[0], out[3] = 0xFF;
                out += 4;
            }
        }
    }
    return S_OK;
}

}  // namespace platform::d3dx
