// DirectDraw surfaces: the first (or only) surface of a 2-D texture or cube map, with the mip
// levels the file brings.
//   uncompressed RGB(A) by bit masks, 8 to 32 bits    X8R8G8B8, or A8R8G8B8 with an alpha mask
//   luminance 8 / 16 bits, luminance + alpha 8 + 8    L8 / L16 / A8L8
//   alpha only, 8 bits                                A8R8G8B8, black
//   A16B16G16R16 (its format number as the code)      A16B16G16R16
//   DXT1 to DXT5                                      A8R8G8B8 (DXT1 X8R8G8B8 without 1-bit alpha)
// Block-compressed files are always decoded: textures are made in whole-channel formats only.
// DXT2 and DXT4 are read as DXT3 and DXT5: their colours stay premultiplied. Volume textures,
// palettes, floating-point and DX10-header files are refused as invalid data. Our own decoder:
// neither libjpeg/libpng nor stb_image reads this format.
//
// Recognised by "DDS " and at least 128 bytes (the magic and the 124-byte header); every level's
// size is checked against the data before it is read.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/d3dx/file_bytes.h"
#include "platform/d3dx/picture.h"

namespace platform::d3dx {
namespace {

constexpr size_t kHeaderEnd = 128;
constexpr std::uint32_t kMipMapCountFlag = 0x20000;
constexpr std::uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;
constexpr std::uint32_t kVolume = 0x200000;
constexpr std::uint32_t kA16B16G16R16Code = 36;
constexpr unsigned kMaxLevels = 32;

constexpr std::uint32_t fourCc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

enum class Kind { Masks, Luminance, LuminanceAlpha, Luminance16, AlphaOnly, Wide, Dxt1, Dxt3, Dxt5 };

struct Layout {
    Kind kind;
    D3DFORMAT format;
    unsigned bits;           // per texel, or per block for the compressed kinds
    std::uint32_t masks[4];  // red, green, blue, alpha
};

bool compressed(Kind kind) { return kind == Kind::Dxt1 || kind == Kind::Dxt3 || kind == Kind::Dxt5; }

bool readLayout(const std::uint8_t* pf, Layout& layout) {
    std::uint32_t flags = le32(pf + 4), code = le32(pf + 8), bits = le32(pf + 12);
    std::memset(layout.masks, 0, sizeof layout.masks);
    if (flags & kFourCc) {
        if (code == fourCc("DXT1"))
            layout = {Kind::Dxt1, D3DFMT_A8R8G8B8, 64, {}};
        else if (code == fourCc("DXT2") || code == fourCc("DXT3"))
            layout = {Kind::Dxt3, D3DFMT_A8R8G8B8, 128, {}};
        else if (code == fourCc("DXT4") || code == fourCc("DXT5"))
            layout = {Kind::Dxt5, D3DFMT_A8R8G8B8, 128, {}};
        else if (code == kA16B16G16R16Code)
            layout = {Kind::Wide, D3DFMT_A16B16G16R16, 64, {}};
        else
            return false;
        return true;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    for (int i = 0; i < 4; ++i) layout.masks[i] = le32(pf + 16 + 4 * i);
    if (!(flags & kAlphaPixels)) layout.masks[3] = 0;
    layout.bits = bits;
    if (flags & kRgb) {
        layout.kind = Kind::Masks;
        layout.format = layout.masks[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        for (std::uint32_t mask : layout.masks)
            if (!MaskChannel(mask).contiguous() || (bits < 32 && (mask >> bits))) return false;
        return true;
    }
    if (flags & kLuminance) {
        if (bits == 8 && layout.masks[0] == 0xFF && !layout.masks[3])
            layout.kind = Kind::Luminance, layout.format = D3DFMT_L8;
        else if (bits == 16 && layout.masks[0] == 0xFF && layout.masks[3] == 0xFF00)
            layout.kind = Kind::LuminanceAlpha, layout.format = D3DFMT_A8L8;
        else if (bits == 16 && layout.masks[0] == 0xFFFF && !layout.masks[3])
            layout.kind = Kind::Luminance16, layout.format = D3DFMT_L16;
        else
            return false;
        return true;
    }
    if ((flags & kAlphaOnly) && bits == 8) {
        layout.kind = Kind::AlphaOnly, layout.format = D3DFMT_A8R8G8B8;
        return true;
    }
    return false;
}

// Bytes one level of width × height takes in the file.
std::uint64_t levelBytes(const Layout& layout, UINT width, UINT height) {
    if (compressed(layout.kind)) return std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * (layout.bits / 8);
    return (std::uint64_t{width} * layout.bits + 7) / 8 * height;
}

void colour565(std::uint32_t v, int* out) {
    out[2] = (v >> 11 & 31) << 3 | (v >> 11 & 31) >> 2;
    out[1] = (v >> 5 & 63) << 2 | (v >> 5 & 63) >> 4;
    out[0] = (v & 31) << 3 | (v & 31) >> 2;
}

// One 4 × 4 block into B, G, R, A texels (a clipped block writes only what lies inside).
void decodeBlock(Kind kind, const std::uint8_t* block, std::uint8_t* out, size_t pitch, UINT w, UINT h) {
    std::uint8_t alpha[16];
    std::fill(alpha, alpha + 16, 0xFF);
    const std::uint8_t* colourBlock = block;
    if (kind == Kind::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            unsigned a = block[i / 2] >> (4 * (i & 1)) & 0xF;
            alpha[i] = static_cast<std::uint8_t>(a << 4 | a);
        }
        colourBlock = block + 8;
    } else if (kind == Kind::Dxt5) {
        int a[8] = {block[0], block[1]};
        if (a[0] > a[1]) {
            for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
        } else {
            for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
            a[6] = 0, a[7] = 255;
        }
        std::uint64_t indices = 0;
        for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
        for (int i = 0; i < 16; ++i) alpha[i] = static_cast<std::uint8_t>(a[indices >> (3 * i) & 7]);
        colourBlock = block + 8;
    }
    std::uint32_t c0 = le16(colourBlock), c1 = le16(colourBlock + 2), indices = le32(colourBlock + 4);
    int colours[4][4];  // B, G, R, A
    colour565(c0, colours[0]);
    colour565(c1, colours[1]);
    colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
    bool fourColours = c0 > c1 || kind != Kind::Dxt1;
    for (int c = 0; c < 3; ++c) {
        if (fourColours) {
            colours[2][c] = (2 * colours[0][c] + colours[1][c] + 1) / 3;
            colours[3][c] = (colours[0][c] + 2 * colours[1][c] + 1) / 3;
        } else {
            colours[2][c] = (colours[0][c] + colours[1][c]) / 2;
            colours[3][c] = 0;
        }
    }
    if (!fourColours) colours[3][3] = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            unsigned i = y * 4 + x;
            const int* c = colours[indices >> (2 * i) & 3];
            std::uint8_t* t = out + y * pitch + 4 * x;
            t[0] = static_cast<std::uint8_t>(c[0]), t[1] = static_cast<std::uint8_t>(c[1]);
            t[2] = static_cast<std::uint8_t>(c[2]);
            t[3] = static_cast<std::uint8_t>(c[3] * alpha[i] / 255);
        }
}

void decodeLevel(const Layout& layout, const std::uint8_t* in, Picture& level) {
    UINT width = level.width, height = level.height;
    if (compressed(layout.kind)) {
        size_t blockBytes = layout.bits / 8;
        for (UINT by = 0; by < height; by += 4)
            for (UINT bx = 0; bx < width; bx += 4, in += blockBytes)
                decodeBlock(layout.kind, in, level.pixels.data() + by * level.pitch + size_t{bx} * 4, level.pitch,
                            std::min<UINT>(4, width - bx), std::min<UINT>(4, height - by));
        return;
    }
    size_t rowBytes = (size_t{width} * layout.bits + 7) / 8;
    unsigned texelBytes = layout.bits / 8;
    MaskChannel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]), alpha(layout.masks[3]);
    for (UINT y = 0; y < height; ++y, in += rowBytes) {
        std::uint8_t* out = level.pixels.data() + y * level.pitch;
        if (layout.kind != Kind::Masks && layout.kind != Kind::AlphaOnly) {
            std::memcpy(out, in, rowBytes);  // stored as the picture's own format
            continue;
        }
        for (UINT x = 0; x < width; ++x, out += 4) {
            const std::uint8_t* p = in + size_t{x} * texelBytes;
            std::uint32_t t = 0;
            for (unsigned b = 0; b < texelBytes; ++b) t |= std::uint32_t{p[b]} << (8 * b);
            if (layout.kind == Kind::AlphaOnly) {
                out[0] = out[1] = out[2] = 0, out[3] = static_cast<std::uint8_t>(t);
            } else {
                out[0] = blue(t), out[1] = green(t), out[2] = red(t);
                out[3] = alpha.mask ? alpha(t) : 0xFF;
            }
        }
    }
}

}  // namespace

HRESULT decodeDds(const std::uint8_t* data, size_t size, Picture& picture) {
    if (size < kHeaderEnd || std::memcmp(data, "DDS ", 4) != 0) return S_FALSE;
    const std::uint8_t* header = data + 4;
    std::uint32_t flags = le32(header + 4);
    UINT height = le32(header + 8), width = le32(header + 12);
    std::uint32_t mipCount = le32(header + 24);
    std::uint32_t caps2 = le32(header + 108);
    if (le32(header) != 124 || le32(header + 72) != 32 || (caps2 & kVolume)) return D3DXERR_INVALIDDATA;
    Layout layout;
    if (!readLayout(header + 72, layout) || !pictureSizeAllowed(width, height)) return D3DXERR_INVALIDDATA;

    unsigned fullChain = 1;
    for (UINT side = std::max(width, height); side > 1; side >>= 1) ++fullChain;
    unsigned levels = (flags & kMipMapCountFlag) && mipCount > 1 ? std::min({mipCount, fullChain, kMaxLevels}) : 1;

    // Every level must be there before any memory is taken.
    std::uint64_t needed = 0;
    for (unsigned i = 0; i < levels; ++i)
        needed += levelBytes(layout, std::max(1u, width >> i), std::max(1u, height >> i));
    if (needed > size - kHeaderEnd) return D3DXERR_INVALIDDATA;
    if (layout.kind == Kind::Dxt1) {
        // DXT1 has alpha only where a block uses its transparent colour.
        layout.format = D3DFMT_X8R8G8B8;
        const std::uint8_t* in = data + kHeaderEnd;
        for (std::uint64_t at = 0; at + 8 <= needed; at += 8) {
            std::uint32_t c0 = le16(in + at), c1 = le16(in + at + 2), indices = le32(in + at + 4);
            if (c0 > c1) continue;
            for (int i = 0; i < 16; ++i)
                if ((indices >> (2 * i) & 3) == 3) layout.format = D3DFMT_A8R8G8B8;
        }
    }

    const std::uint8_t* in = data + kHeaderEnd;
    Picture top;
    if (!allocatePicture(top, width, height, layout.format)) return E_OUTOFMEMORY;
    try {
        top.lowerLevels.resize(levels - 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (unsigned i = 0; i < levels; ++i) {
        UINT w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        Picture& level = i == 0 ? top : top.lowerLevels[i - 1];
        if (i > 0 && !allocatePicture(level, w, h, layout.format)) return E_OUTOFMEMORY;
        decodeLevel(layout, in, level);
        in += levelBytes(layout, w, h);
    }
    picture = std::move(top);
    return S_OK;
}

}  // namespace platform::d3dx
