// BMP, and DIB (the same without its 14-byte file header: the info header first).
// 1, 4 and 8 bits through a palette, uncompressed or run-length encoded (RLE8, RLE4), 16 (5-5-5
// or bit fields), 24, and 32 (with bit fields; a header of 56 bytes or more, or the alpha bit
// fields compression, may give alpha). Rows bottom-up, or top-down for a negative height.
// Everything becomes X8R8G8B8, or A8R8G8B8 when an alpha mask is given. Embedded JPEG/PNG kinds
// are refused as invalid data. Texels a run-length picture skips take palette entry 0.
//
// BMP is recognised by "BM" and a declared file length within the data; a DIB by a plausible
// info header (a known size, one plane, a known depth and compression). Every offset and size
// that follows is checked against the data before it is read. Our own decoder: stb_image reads
// no run-length BMP and no headerless DIB.
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/file_bytes.h"
#include "platform/d3dx/picture.h"

namespace platform::d3dx {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kAlphaMaskHeaderBytes = 56;  // V3 and later carry an alpha mask
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

struct Header {
    std::uint32_t size;
    std::uint32_t planes;
    std::int64_t width, height;
    unsigned bitCount;
    std::uint32_t compression;
    std::uint32_t coloursUsed;
    std::uint32_t masks[4];  // red, green, blue, alpha
};

bool readHeader(const std::uint8_t* data, size_t size, size_t at, Header& h) {
    if (size < at + 4) return false;
    const std::uint8_t* p = data + at;
    h.size = le32(p);
    std::memset(h.masks, 0, sizeof h.masks);
    if (h.size == kCoreHeaderBytes) {
        if (size < at + kCoreHeaderBytes) return false;
        h.planes = le16(p + 8);
        h.width = le16(p + 4);
        h.height = le16(p + 6);
        h.bitCount = le16(p + 10);
        h.compression = kRgb;
        h.coloursUsed = 0;
        return true;
    }
    if (h.size < kInfoHeaderBytes || h.size > size - at) return false;
    h.planes = le16(p + 12);
    h.width = static_cast<std::int32_t>(le32(p + 4));
    h.height = static_cast<std::int32_t>(le32(p + 8));
    h.bitCount = le16(p + 14);
    h.compression = le32(p + 16);
    h.coloursUsed = le32(p + 32);
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        // Masks follow a 40-byte header, or are part of a longer one.
        size_t maskBytes = h.size >= kAlphaMaskHeaderBytes || h.compression == kAlphaBitFields ? 16 : 12;
        if (size - at < kInfoHeaderBytes + maskBytes) return false;
        for (size_t i = 0; i < maskBytes / 4; ++i) h.masks[i] = le32(p + kInfoHeaderBytes + 4 * i);
    }
    return true;
}

// Expands RLE8 / RLE4 codes into one palette index per texel, rows bottom-up as stored.
// False when the codes run past the data or the picture.
bool expandRunLength(const std::uint8_t* in, size_t size, unsigned bits, UINT width, UINT height,
                     std::vector<std::uint8_t>& indices) {
    size_t at = 0, x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        if (x >= width || y >= height) return false;
        indices[y * width + x++] = index;
        return true;
    };
    while (at + 2 <= size) {
        unsigned count = in[at], value = in[at + 1];
        at += 2;
        if (count) {  // a run: one index, or two alternating nibbles
            for (unsigned i = 0; i < count; ++i) {
                std::uint8_t index = bits == 8 ? value : (i & 1 ? value & 0xF : value >> 4);
                if (!put(index)) return false;
            }
        } else if (value == 0) {  // end of line
            x = 0, ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (at + 2 > size) return false;
            x += in[at], y += in[at + 1];
            at += 2;
            if (x > width || y > height) return false;
        } else {  // `value` literal indices, padded to a 16-bit boundary
            size_t bytes = bits == 8 ? value : (value + 1) / 2;
            if (bytes > size - at) return false;
            for (unsigned i = 0; i < value; ++i) {
                std::uint8_t index = bits == 8 ? in[at + i] : (i & 1 ? in[at + i / 2] & 0xF : in[at + i / 2] >> 4);
                if (!put(index)) return false;
            }
            at += (bytes + 1) & ~size_t{1};
        }
    }
    return false;  // cut off before the end-of-picture code
}

// Decodes the bitmap whose info header starts at `headerAt`; `pixelStart` is the file header's
// offset of the texels, or 0 for a DIB, whose texels follow the header, masks and palette.
HRESULT decodeBitmap(const std::uint8_t* data, size_t size, size_t headerAt, std::uint64_t pixelStart,
                     Picture& picture) {
    Header h;
    if (!readHeader(data, size, headerAt, h)) return D3DXERR_INVALIDDATA;
    bool topDown = h.height < 0;
    std::int64_t height = topDown ? -h.height : h.height;
    if (!pictureSizeAllowed(h.width > 0 ? h.width : 0, height)) return D3DXERR_INVALIDDATA;
    auto width = static_cast<UINT>(h.width);

    bool paletted = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8;
    bool direct = h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32;
    bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
    bool runLength = (h.compression == kRle8 && h.bitCount == 8) || (h.compression == kRle4 && h.bitCount == 4);
    if (!(paletted || direct) || !(h.compression == kRgb || runLength || (fields && direct && h.bitCount != 24)))
        return D3DXERR_INVALIDDATA;
    if (runLength && topDown) return D3DXERR_INVALIDDATA;  // run-length pictures are bottom-up only
    if (h.compression == kRgb) {
        if (h.bitCount == 16) {
            h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
        } else if (h.bitCount == 32) {
            h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
        }
    }
    MaskChannel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    if (!red.contiguous() || !green.contiguous() || !blue.contiguous() || !alpha.contiguous())
        return D3DXERR_INVALIDDATA;

    // The palette: 4-byte entries after an info header, 3-byte ones after a core header.
    size_t entryBytes = h.size == kCoreHeaderBytes ? 3 : 4;
    size_t maskBytes = fields && h.size == kInfoHeaderBytes ? (h.compression == kAlphaBitFields ? 16 : 12) : 0;
    size_t paletteStart = headerAt + h.size + maskBytes;
    size_t paletteEntries = 0;
    if (paletted) {
        paletteEntries = size_t{1} << h.bitCount;
        if (h.coloursUsed && h.coloursUsed < paletteEntries) paletteEntries = h.coloursUsed;
        if (paletteStart + paletteEntries * entryBytes > size) return D3DXERR_INVALIDDATA;
    }
    if (pixelStart == 0) {
        // A DIB's texels follow its palette; a direct-colour one may still list colours to use.
        std::uint64_t listed = paletted ? paletteEntries : std::uint64_t{h.coloursUsed};
        pixelStart = paletteStart + listed * entryBytes;
    }

    std::uint64_t rowBytes = (std::uint64_t{width} * h.bitCount + 31) / 32 * 4;
    if (pixelStart > size || (!runLength && rowBytes * height > size - pixelStart)) return D3DXERR_INVALIDDATA;

    std::vector<std::uint8_t> indices;
    if (runLength) {
        try {
            indices.assign(size_t{width} * height, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (!expandRunLength(data + pixelStart, size - pixelStart, h.bitCount, width, static_cast<UINT>(height),
                             indices))
            return D3DXERR_INVALIDDATA;
    }

    D3DFORMAT format = h.masks[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!allocatePicture(picture, width, static_cast<UINT>(height), format)) return E_OUTOFMEMORY;

    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* in = runLength ? nullptr : data + pixelStart + row * rowBytes;
        std::uint8_t* out = picture.pixels.data() + (topDown ? row : height - 1 - row) * picture.pitch;
        for (UINT x = 0; x < width; ++x, out += 4) {
            if (paletted) {
                size_t index;
                if (runLength) {
                    index = indices[row * width + x];
                } else {
                    unsigned perByte = 8 / h.bitCount;
                    unsigned shift = 8 - h.bitCount * (1 + x % perByte);
                    index = (in[x / perByte] >> shift) & ((1u << h.bitCount) - 1);
                }
                if (index >= paletteEntries) index = 0;
                const std::uint8_t* entry = data + paletteStart + index * entryBytes;
                out[0] = entry[0], out[1] = entry[1], out[2] = entry[2], out[3] = 0xFF;
            } else if (h.bitCount == 24) {
                const std::uint8_t* t = in + 3 * size_t{x};
                out[0] = t[0], out[1] = t[1], out[2] = t[2], out[3] = 0xFF;
            } else {
                std::uint32_t t = h.bitCount == 16 ? le16(in + 2 * size_t{x}) : le32(in + 4 * size_t{x});
                out[0] = blue(t), out[1] = green(t), out[2] = red(t);
                out[3] = alpha.mask ? alpha(t) : 0xFF;
            }
        }
    }
    return S_OK;
}

}  // namespace

HRESULT decodeBmp(const std::uint8_t* data, size_t size, Picture& picture) {
    if (size < kFileHeaderBytes || data[0] != 'B' || data[1] != 'M' || le32(data + 2) > size) return S_FALSE;
    std::uint64_t pixelStart = le32(data + 10);
    if (pixelStart == 0) return D3DXERR_INVALIDDATA;  // 0 would read as a DIB's "after the palette"
    return decodeBitmap(data, size, kFileHeaderBytes, pixelStart, picture);
}

HRESULT decodeDib(const std::uint8_t* data, size_t size, Picture& picture) {
    Header h;
    if (!readHeader(data, size, 0, h)) return S_FALSE;
    static const std::uint32_t knownSizes[] = {
        kCoreHeaderBytes, kInfoHeaderBytes, 52, kAlphaMaskHeaderBytes, 64, 108, 124};
    bool knownSize = false;
    for (std::uint32_t known : knownSizes) knownSize |= h.size == known;
    bool knownDepth = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 || h.bitCount == 24 ||
                      h.bitCount == 32;
    bool knownCompression = h.compression == kRgb || h.compression == kRle8 || h.compression == kRle4 ||
                            h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (!knownSize || h.planes != 1 || !knownDepth || !knownCompression || h.width <= 0 || h.height == 0)
        return S_FALSE;
    return decodeBitmap(data, size, 0, 0, picture);
}

}  // namespace platform::d3dx
