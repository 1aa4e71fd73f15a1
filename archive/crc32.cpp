// CRC-32 tables built at compile time; the update runs eight bytes per step (slicing by
// eight) because every extracted entry is checked whole and entries run to many MiB.
#include "archive/crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_CRC_X86 1
#endif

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

uint32_t crc32UpdateTable(uint32_t crc, const unsigned char* bytes, size_t count) {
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

#if ARCHIVE_CRC_X86

namespace {

// Folding with carry-less multiplies: the remainder of a long message is that of a short one
// with the same remainder, so four 128-bit lanes are carried along, each multiplied by x^512
// (mod P) and the next 64 bytes added, then folded into one, cut down to 32 bits and reduced
// exactly (Barrett). Constants are powers of x modulo P in the reflected bit order.
constexpr uint64_t kFold4Low = 0x154442BD4, kFold4High = 0x1C6E41596;  // x^(4*128+32), x^(4*128-32)
constexpr uint64_t kFold1Low = 0x1751997D0, kFold1High = 0x0CCAA009E;  // x^(128+32), x^(128-32)
constexpr uint64_t kFold64 = 0x163CD6124;                               // x^64
constexpr uint64_t kPoly = 0x1DB710641, kMu = 0x1F7011641;              // P and floor(x^64 / P)

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// count at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Fold(uint32_t crc, const unsigned char* bytes, size_t count) {
    auto load = [](const unsigned char* p) __attribute__((target("pclmul,sse4.1"))) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    const __m128i k4 = _mm_set_epi64x(int64_t(kFold4High), int64_t(kFold4Low));
    for (; count >= 64; bytes += 64, count -= 64) {
        x0 = fold(x0, k4, load(bytes));
        x1 = fold(x1, k4, load(bytes + 16));
        x2 = fold(x2, k4, load(bytes + 32));
        x3 = fold(x3, k4, load(bytes + 48));
    }
    const __m128i k1 = _mm_set_epi64x(int64_t(kFold1High), int64_t(kFold1Low));
    __m128i x = fold(fold(fold(x0, k1, x1), k1, x2), k1, x3);
    for (; count >= 16; bytes += 16, count -= 16) x = fold(x, k1, load(bytes));
    // 128 bits to 64, to 32, then the remainder.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k1, 0x10), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, int64_t(kFold64)), 0x00),
                      _mm_srli_si128(x, 4));
    const __m128i poly = _mm_set_epi64x(int64_t(kMu), int64_t(kPoly));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10), mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool detectFold() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

}  // namespace

bool crc32FoldAvailable() {
    static const bool available = detectFold();
    return available;
}

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t count) {
    if (count >= 64 && crc32FoldAvailable()) {
        const size_t whole = count & ~size_t(15);
        crc = crc32Fold(crc, bytes, whole);
        bytes += whole;
        count -= whole;
    }
    return crc32UpdateTable(crc, bytes, count);
}

#else

bool crc32FoldAvailable() { return false; }

uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t count) {
    return crc32UpdateTable(crc, bytes, count);
}

#endif
