// What the image decoders share for reading their files: little-endian fields, and colour
// channels given by bit masks (BMP bitfields, DDS uncompressed layouts). The callers check that
// the bytes are there before reading them.
#pragma once

#include <cstdint>

namespace platform::d3dx {

inline std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// One colour channel given by a mask: where it sits and how to scale it to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::uint32_t max = 0;

    explicit MaskChannel(std::uint32_t m) : mask(m) {
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    std::uint8_t operator()(std::uint32_t texel) const {
        if (!max) return 0;
        return static_cast<std::uint8_t>(std::uint64_t{(texel & mask) >> shift} * 255u / max);
    }
    // Only masks of adjacent bits describe a channel.
    bool contiguous() const { return !max || (max & (max + 1)) == 0; }
};

}  // namespace platform::d3dx
