// Texel layouts, little-endian as Direct3D stores them:
//   L8 = luminance; A8L8 = L in the low byte, A in the high; L16 = 16-bit luminance;
//   X8R8G8B8 / A8R8G8B8 = B, G, R, X/A bytes; A16B16G16R16 = R, G, B, A 16-bit words.
#include "platform/soft/pixel_formats.h"

#include <cstring>

namespace platform::soft {

int bytesPerTexel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_L8: return 1;
        case D3DFMT_A8L8:
        case D3DFMT_L16: return 2;
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8R8G8B8: return 4;
        case D3DFMT_A16B16G16R16: return 8;
        default: return 0;
    }
}

bool formatHasAlpha(D3DFORMAT format) {
    return format == D3DFMT_A8L8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_A16B16G16R16;
}

namespace {

std::uint32_t grey(std::uint32_t alpha, std::uint32_t l) { return alpha << 24 | l << 16 | l << 8 | l; }

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// 16-bit to 8-bit with rounding: 65535 -> 255, 32768 -> 128.
std::uint32_t narrow(std::uint16_t v) { return (static_cast<std::uint32_t>(v) * 255u + 32767u) / 65535u; }

}  // namespace

void convertRowToArgb(D3DFORMAT format, const std::uint8_t* s, std::uint32_t* d, int count) {
    switch (format) {
        case D3DFMT_L8:
            for (int i = 0; i < count; ++i) d[i] = grey(255, s[i]);
            break;
        case D3DFMT_A8L8:
            for (int i = 0; i < count; ++i) d[i] = grey(s[2 * i + 1], s[2 * i]);
            break;
        case D3DFMT_L16:
            for (int i = 0; i < count; ++i) d[i] = grey(255, narrow(word(s + 2 * i)));
            break;
        case D3DFMT_X8R8G8B8:
            std::memcpy(d, s, static_cast<std::size_t>(count) * 4);
            for (int i = 0; i < count; ++i) d[i] |= 0xFF000000u;
            break;
        case D3DFMT_A8R8G8B8: std::memcpy(d, s, static_cast<std::size_t>(count) * 4); break;
        case D3DFMT_A16B16G16R16:
            for (int i = 0; i < count; ++i) {
                const std::uint8_t* t = s + 8 * i;
                d[i] =
                    narrow(word(t + 6)) << 24 | narrow(word(t)) << 16 | narrow(word(t + 2)) << 8 | narrow(word(t + 4));
            }
            break;
        default:
            for (int i = 0; i < count; ++i) d[i] = 0xFF000000u;
            break;
    }
}

}  // namespace platform::soft
