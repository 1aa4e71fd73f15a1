// CRC-32 tables built at compile time; the update runs eight bytes per step (slicing by
// eight) because every extracted entry is checked whole and entries run to many MiB.
#include "archive/crc32.h"

#include <array>

namespace {

using Slices = std::array<std::array<uint32_t, 256>, 8>;

constexpr Slices makeSlices() {
    Slices s{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        s[0][i] = c;
    }
    // slice k advances a byte that sits k positions further from the end of the group
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) s[k][i] = (s[k - 1][i] >> 8) ^ s[0][s[k - 1][i] & 0xFF];
    return s;
}

constexpr Slices kSlices = makeSlices();
static_assert(kSlices[0][1] == 0x77073096u, "reflected CRC-32 table");

}  // namespace

const uint32_t crc32Table[256] = {
#define ROW(i) kSlices[0][i], kSlices[0][i + 1], kSlices[0][i + 2], kSlices[0][i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t count) {
    const auto& t = kSlices;
    while (count >= 8) {
        uint32_t lo =
            crc ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][bytes[4]] ^
              t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    while (count--) crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}
