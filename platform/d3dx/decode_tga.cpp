// Truevision TGA: true-colour (15/16, 24, 32 bits), grey (8 bits, or 16 with alpha) and
// colour-mapped (8- or 16-bit indices into 15/16-, 24- or 32-bit entries), each plain or
// run-length encoded, with either vertical origin and either horizontal direction.
//   true-colour / colour map   X8R8G8B8; A8R8G8B8 when the descriptor gives alpha bits
//   grey 8 / grey + alpha 16   L8 / A8L8
// The format has no signature: it is recognised by a plausible header (a known image type, a
// colour map where the type needs one, a depth that fits the type, a non-empty size, no
// interleaving) whose ID field and colour map lie within the data.
//
// Our own decoder rather than stb_image's: stb treats an invalid header as "not TGA" and a
// broken one alike, and gives neither grey-with-alpha nor the descriptor's alpha rule; the
// format is small enough that reading it here keeps every bound check in view.
#include <cstring>

#include "platform/d3dx/file_bytes.h"
#include "platform/d3dx/picture.h"

namespace platform::d3dx {
namespace {

constexpr size_t kHeaderBytes = 18;
constexpr unsigned kColourMapped = 1, kTrueColour = 2, kGrey = 3, kRunLength = 8;

struct Header {
    unsigned idLength, mapType, imageType, mapFirst, mapLength, mapEntryBits;
    unsigned width, height, depth, descriptor;
};

Header readHeader(const std::uint8_t* p) {
    return {p[0], p[1], p[2], le16(p + 3), le16(p + 5), p[7], le16(p + 12), le16(p + 14), p[16], p[17]};
}

bool plausible(const Header& h, size_t size) {
    unsigned base = h.imageType & ~kRunLength;
    if (h.imageType != base && h.imageType != (base | kRunLength)) return false;
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0) || (h.descriptor & 0x0F) > 8)
        return false;
    bool depthFits = false;
    switch (base) {
        case kColourMapped:
            depthFits =
                h.mapType == 1 && (h.depth == 8 || h.depth == 16) &&
                (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32) &&
                h.mapLength > 0;
            break;
        case kTrueColour: depthFits = h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32; break;
        case kGrey: depthFits = h.depth == 8 || h.depth == 16; break;
        default: return false;
    }
    if (!depthFits) return false;
    std::uint64_t mapBytes = h.mapType ? std::uint64_t{h.mapLength} * ((h.mapEntryBits + 7) / 8) : 0;
    return kHeaderBytes + h.idLength + mapBytes <= size;
}

// A 15/16-, 24- or 32-bit colour (B, G, R, A little-endian) as B, G, R, A bytes.
void readColour(const std::uint8_t* in, unsigned bits, bool alphaBit, std::uint8_t* out) {
    if (bits <= 16) {
        std::uint32_t v = le16(in);
        auto widen = [](std::uint32_t five) { return static_cast<std::uint8_t>(five << 3 | five >> 2); };
        out[0] = widen(v & 31), out[1] = widen(v >> 5 & 31), out[2] = widen(v >> 10 & 31);
        out[3] = alphaBit ? (v & 0x8000 ? 0xFF : 0) : 0xFF;
    } else {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        out[3] = bits == 32 ? in[3] : 0xFF;
    }
}

}  // namespace

HRESULT decodeTga(const std::uint8_t* data, size_t size, Picture& picture) {
    if (size < kHeaderBytes) return S_FALSE;
    Header h = readHeader(data);
    if (!plausible(h, size)) return S_FALSE;

    unsigned base = h.imageType & ~kRunLength;
    bool runLength = h.imageType & kRunLength;
    unsigned alphaBits = h.descriptor & 0x0F;
    bool fromRight = h.descriptor & 0x10, fromTop = h.descriptor & 0x20;
    unsigned texelBytes = (h.depth + 7) / 8;
    const std::uint8_t* map = data + kHeaderBytes + h.idLength;
    unsigned mapEntryBytes = (h.mapEntryBits + 7) / 8;
    size_t pixelStart = kHeaderBytes + h.idLength + (h.mapType ? size_t{h.mapLength} * mapEntryBytes : 0);

    D3DFORMAT format;
    if (base == kGrey)
        format = h.depth == 16 ? D3DFMT_A8L8 : D3DFMT_L8;
    else
        format = alphaBits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    unsigned colourBits = base == kColourMapped ? h.mapEntryBits : h.depth;
    bool alphaBit = alphaBits && colourBits <= 16;

    if (!pictureSizeAllowed(h.width, h.height)) return D3DXERR_INVALIDDATA;
    std::uint64_t texels = std::uint64_t{h.width} * h.height;
    if (!runLength && texels * texelBytes > size - pixelStart) return D3DXERR_INVALIDDATA;
    // A packet of 1 + texelBytes bytes gives at most 128 texels: a short file cannot hold more.
    if (runLength && texels > (size - pixelStart) / (1 + texelBytes) * 128) return D3DXERR_INVALIDDATA;
    if (!allocatePicture(picture, h.width, h.height, format)) return E_OUTOFMEMORY;
    unsigned outBytes = format == D3DFMT_L8 ? 1 : format == D3DFMT_A8L8 ? 2 : 4;

    // Texels in file order; a run-length packet repeats one stored texel, a raw one lists them.
    // Packets may run on from one row into the next.
    const std::uint8_t* in = data + pixelStart;
    size_t left = size - pixelStart;
    unsigned packetLeft = 0;
    bool repeating = false;
    const std::uint8_t* texel = nullptr;
    auto take = [&]() -> const std::uint8_t* {
        if (left < texelBytes) return nullptr;
        const std::uint8_t* at = in;
        in += texelBytes, left -= texelBytes;
        return at;
    };
    auto next = [&]() -> const std::uint8_t* {
        if (!runLength) return take();
        if (packetLeft == 0) {
            if (left == 0) return nullptr;
            repeating = *in & 0x80;
            packetLeft = (*in & 0x7F) + 1u;
            ++in, --left;
            if (repeating && !(texel = take())) return nullptr;
        }
        --packetLeft;
        return repeating ? texel : (texel = take());
    };
    for (UINT row = 0; row < h.height; ++row) {
        UINT y = fromTop ? row : h.height - 1 - row;
        std::uint8_t* line = picture.pixels.data() + y * picture.pitch;
        for (UINT column = 0; column < h.width; ++column) {
            const std::uint8_t* t = next();
            bool valid = t != nullptr;
            UINT x = fromRight ? h.width - 1 - column : column;
            std::uint8_t* out = line + size_t{x} * outBytes;
            if (!valid) {
            } else if (base == kGrey) {
                out[0] = t[0];
                if (outBytes == 2) out[1] = t[1];
            } else if (base == kColourMapped) {
                std::uint32_t index = h.depth == 16 ? le16(t) : t[0];
                valid = index >= h.mapFirst && index - h.mapFirst < h.mapLength;
                if (valid) readColour(map + size_t{index - h.mapFirst} * mapEntryBytes, h.mapEntryBits, alphaBit, out);
            } else {
                readColour(t, h.depth, alphaBit, out);
            }
            if (!valid) {
                picture = {};
                return D3DXERR_INVALIDDATA;
            }
            if (format == D3DFMT_X8R8G8B8) out[3] = 0xFF;
        }
    }
    return S_OK;
}

}  // namespace platform::d3dx
