// Decipherment with AVX2 or AVX-512 (with the byte permutes), one block per 32-bit lane.
//
// A group's blocks are loaded as they lie and transposed in 4x4 steps within each 128-bit lane,
// so one register holds word W0 of every block, the next W1, and so on; the key words go
// through the same transpose, so lane i always pairs a block with its own key. Only functions
// marked with a target attribute use the wide instructions, and only after the processor was
// checked; no vector lives in memory the compiler would have to align (all loads and stores
// are unaligned), which keeps the code safe where the stack is only 16-byte aligned.
#include "archive/cipher_wide.h"

#include "archive/crc32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_CIPHER_X86 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics fill unused operands with a deliberately undefined value that it
// then reports as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace archive::cipher {

namespace {

#if ARCHIVE_CIPHER_X86

// The key words before each of `n` blocks, and the key after them. The key moves by the CRC
// table entry of each column's XOR (the table is linear), four look-ups a block.
void keysFor(uint32_t* cipherKey, const unsigned char* blocks, int n, uint32_t (*keys)[4]) {
    uint32_t k0 = cipherKey[0], k1 = cipherKey[1], k2 = cipherKey[2], k3 = cipherKey[3];
    for (int j = 0; j < n; ++j, blocks += 16) {
        keys[j][0] = k0;
        keys[j][1] = k1;
        keys[j][2] = k2;
        keys[j][3] = k3;
        uint32_t w[4];
        std::memcpy(w, blocks, 16);
        const uint32_t x = w[0] ^ w[1] ^ w[2] ^ w[3];  // byte i: column i's XOR, on any byte order
        unsigned char col[4];
        std::memcpy(col, &x, 4);
        k0 ^= crc32Table[col[0]];
        k1 ^= crc32Table[col[1]];
        k2 ^= crc32Table[col[2]];
        k3 ^= crc32Table[col[3]];
    }
    cipherKey[0] = k0;
    cipherKey[1] = k1;
    cipherKey[2] = k2;
    cipherKey[3] = k3;
}

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool detectAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

const bool kHasAvx2 = detectAvx2();
const bool kHasAvx512 = detectAvx512();

#define AVX2_FUNCTION __attribute__((target("avx2")))
#define AVX512_FUNCTION __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

// AVX2: eight blocks. A 256-entry byte look-up is two sets of eight shuffles, one for each half
// of the table, selected by bit 7 of the index. Within a half, shuffle r sees the index minus
// 16r: its bit 7 is clear (the shuffle yields a byte) exactly for rows r up to the index's own,
// so the shuffled tables hold each row XORed with the one before and the XOR of all of them
// telescopes to the wanted entry.
struct Avx2Ops {
    unsigned char lo[8][32], hi[8][32];  // each row twice, once per 128-bit lane

    explicit Avx2Ops(const unsigned char* s) {
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 32; ++i) {
                lo[r][i] = s[16 * r + i % 16] ^ (r > 0 ? s[16 * (r - 1) + i % 16] : 0);
                hi[r][i] = s[128 + 16 * r + i % 16] ^ (r > 0 ? s[128 + 16 * (r - 1) + i % 16] : 0);
            }
    }
    AVX2_FUNCTION static __m256i row(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    AVX2_FUNCTION __m256i xor_(__m256i x, __m256i y) const { return _mm256_xor_si256(x, y); }
    AVX2_FUNCTION __m256i add(__m256i x, __m256i y) const { return _mm256_add_epi32(x, y); }
    AVX2_FUNCTION __m256i rol(__m256i x, int n) const {
        return _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - n));
    }
    AVX2_FUNCTION __m256i subst(__m256i x) const {
        const __m256i sixteen = _mm256_set1_epi8(16);
        __m256i i = _mm256_and_si256(x, _mm256_set1_epi8(0x7F));
        __m256i l = _mm256_shuffle_epi8(row(lo[0]), i), h = _mm256_shuffle_epi8(row(hi[0]), i);
        for (int r = 1; r < 8; ++r) {
            i = _mm256_sub_epi8(i, sixteen);
            l = _mm256_xor_si256(l, _mm256_shuffle_epi8(row(lo[r]), i));
            h = _mm256_xor_si256(h, _mm256_shuffle_epi8(row(hi[r]), i));
        }
        return _mm256_blendv_epi8(l, h, x);
    }
};

// The rounds, written once for both widths (a macro, as each needs its own target).
#define DEFINE_ROUNDS(FUNCTION, V, Ops)                                                                     \
    FUNCTION inline void step(const Ops& ops, V key, V& a, V& b, V& c, V& d) {                             \
        const V ta = ops.xor_(a, ops.subst(ops.xor_(ops.add(c, ops.rol(d, 11)), key)));                   \
        const V tb = ops.xor_(b, ops.subst(ops.add(ops.xor_(d, ops.rol(c, 17)), key)));                   \
        a = c;                                                                                             \
        b = d;                                                                                             \
        c = ta;                                                                                            \
        d = tb;                                                                                            \
    }                                                                                                      \
    /* Rounds 31 down to 0; round r takes key word r & 3. */                                               \
    FUNCTION inline void rounds(const Ops& ops, const V* k, V& a, V& b, V& c, V& d) {                      \
        for (int q = 0; q < 8; ++q) {                                                                      \
            step(ops, k[3], a, b, c, d);                                                                   \
            step(ops, k[2], a, b, c, d);                                                                   \
            step(ops, k[1], a, b, c, d);                                                                   \
            step(ops, k[0], a, b, c, d);                                                                   \
        }                                                                                                  \
    }

DEFINE_ROUNDS(AVX2_FUNCTION, __m256i, Avx2Ops)

AVX2_FUNCTION inline void transpose(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3) {
    const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
    const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
    r0 = _mm256_unpacklo_epi64(t0, t2);
    r1 = _mm256_unpackhi_epi64(t0, t2);
    r2 = _mm256_unpacklo_epi64(t1, t3);
    r3 = _mm256_unpackhi_epi64(t1, t3);
}

AVX2_FUNCTION inline void load4(const void* p, __m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3) {
    const __m256i* v = static_cast<const __m256i*>(p);
    r0 = _mm256_loadu_si256(v);
    r1 = _mm256_loadu_si256(v + 1);
    r2 = _mm256_loadu_si256(v + 2);
    r3 = _mm256_loadu_si256(v + 3);
    transpose(r0, r1, r2, r3);
}

AVX2_FUNCTION void decryptAvx2(const unsigned char* s, uint32_t* cipherKey, unsigned char* blocks, size_t groups) {
    const Avx2Ops ops(s);
    for (; groups > 0; --groups, blocks += 8 * 16) {
        uint32_t keys[8][4];
        keysFor(cipherKey, blocks, 8, keys);
        __m256i k[4], a, b, c, d;
        load4(keys, k[0], k[1], k[2], k[3]);
        load4(blocks, a, b, c, d);
        a = _mm256_xor_si256(a, k[0]);
        b = _mm256_xor_si256(b, k[1]);
        c = _mm256_xor_si256(c, k[2]);
        d = _mm256_xor_si256(d, k[3]);
        rounds(ops, k, a, b, c, d);
        __m256i w0 = _mm256_xor_si256(c, k[0]), w1 = _mm256_xor_si256(d, k[1]);
        __m256i w2 = _mm256_xor_si256(a, k[2]), w3 = _mm256_xor_si256(b, k[3]);
        transpose(w0, w1, w2, w3);
        __m256i* out = reinterpret_cast<__m256i*>(blocks);
        _mm256_storeu_si256(out, w0);
        _mm256_storeu_si256(out + 1, w1);
        _mm256_storeu_si256(out + 2, w2);
        _mm256_storeu_si256(out + 3, w3);
    }
}

// AVX-512: sixteen blocks. Each permute looks up 128 table bytes by the index's low seven bits;
// bit 7 picks between the two halves.
struct Avx512Ops {
    __m512i t0, t1, t2, t3;

    AVX512_FUNCTION explicit Avx512Ops(const unsigned char* s)
        : t0(_mm512_loadu_si512(s)), t1(_mm512_loadu_si512(s + 64)), t2(_mm512_loadu_si512(s + 128)),
          t3(_mm512_loadu_si512(s + 192)) {}
    AVX512_FUNCTION __m512i xor_(__m512i x, __m512i y) const { return _mm512_xor_si512(x, y); }
    AVX512_FUNCTION __m512i add(__m512i x, __m512i y) const { return _mm512_add_epi32(x, y); }
    AVX512_FUNCTION __m512i rol(__m512i x, int n) const {
        return n == 11 ? _mm512_rol_epi32(x, 11) : _mm512_rol_epi32(x, 17);
    }
    AVX512_FUNCTION __m512i subst(__m512i x) const {
        const __m512i l = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i h = _mm512_permutex2var_epi8(t2, x, t3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), l, h);
    }
};

DEFINE_ROUNDS(AVX512_FUNCTION, __m512i, Avx512Ops)

AVX512_FUNCTION inline void transpose(__m512i& r0, __m512i& r1, __m512i& r2, __m512i& r3) {
    const __m512i t0 = _mm512_unpacklo_epi32(r0, r1), t1 = _mm512_unpackhi_epi32(r0, r1);
    const __m512i t2 = _mm512_unpacklo_epi32(r2, r3), t3 = _mm512_unpackhi_epi32(r2, r3);
    r0 = _mm512_unpacklo_epi64(t0, t2);
    r1 = _mm512_unpackhi_epi64(t0, t2);
    r2 = _mm512_unpacklo_epi64(t1, t3);
    r3 = _mm512_unpackhi_epi64(t1, t3);
}

AVX512_FUNCTION inline void load4(const unsigned char* p, __m512i& r0, __m512i& r1, __m512i& r2, __m512i& r3) {
    r0 = _mm512_loadu_si512(p);
    r1 = _mm512_loadu_si512(p + 64);
    r2 = _mm512_loadu_si512(p + 128);
    r3 = _mm512_loadu_si512(p + 192);
    transpose(r0, r1, r2, r3);
}

// One group's state and keys: the words of its sixteen blocks, a register each.
struct Group512 {
    __m512i k[4], a, b, c, d;
};

AVX512_FUNCTION inline void startGroup(const unsigned char* blocks, const uint32_t (*keys)[4], Group512& g) {
    load4(reinterpret_cast<const unsigned char*>(keys), g.k[0], g.k[1], g.k[2], g.k[3]);
    load4(blocks, g.a, g.b, g.c, g.d);
    g.a = _mm512_xor_si512(g.a, g.k[0]);
    g.b = _mm512_xor_si512(g.b, g.k[1]);
    g.c = _mm512_xor_si512(g.c, g.k[2]);
    g.d = _mm512_xor_si512(g.d, g.k[3]);
}

AVX512_FUNCTION inline void finishGroup(const Group512& g, unsigned char* blocks) {
    __m512i w0 = _mm512_xor_si512(g.c, g.k[0]), w1 = _mm512_xor_si512(g.d, g.k[1]);
    __m512i w2 = _mm512_xor_si512(g.a, g.k[2]), w3 = _mm512_xor_si512(g.b, g.k[3]);
    transpose(w0, w1, w2, w3);
    _mm512_storeu_si512(blocks, w0);
    _mm512_storeu_si512(blocks + 64, w1);
    _mm512_storeu_si512(blocks + 128, w2);
    _mm512_storeu_si512(blocks + 192, w3);
}

AVX512_FUNCTION void decryptAvx512(const unsigned char* s, uint32_t* cipherKey, unsigned char* blocks,
                                   size_t groups) {
    const Avx512Ops ops(s);
    // Two groups at a time: each group's 32 rounds are one chain of dependent steps, whose
    // waits the other group's steps fill.
    for (; groups >= 2; groups -= 2, blocks += 2 * 16 * 16) {
        uint32_t keys[32][4];
        keysFor(cipherKey, blocks, 32, keys);
        Group512 x, y;
        startGroup(blocks, keys, x);
        startGroup(blocks + 256, keys + 16, y);
        for (int q = 0; q < 8; ++q)
            for (int w = 3; w >= 0; --w) {
                step(ops, x.k[w], x.a, x.b, x.c, x.d);
                step(ops, y.k[w], y.a, y.b, y.c, y.d);
            }
        finishGroup(x, blocks);
        finishGroup(y, blocks + 256);
    }
    for (; groups > 0; --groups, blocks += 16 * 16) {
        uint32_t keys[16][4];
        keysFor(cipherKey, blocks, 16, keys);
        __m512i k[4], a, b, c, d;
        load4(reinterpret_cast<const unsigned char*>(keys), k[0], k[1], k[2], k[3]);
        load4(blocks, a, b, c, d);
        a = _mm512_xor_si512(a, k[0]);
        b = _mm512_xor_si512(b, k[1]);
        c = _mm512_xor_si512(c, k[2]);
        d = _mm512_xor_si512(d, k[3]);
        rounds(ops, k, a, b, c, d);
        __m512i w0 = _mm512_xor_si512(c, k[0]), w1 = _mm512_xor_si512(d, k[1]);
        __m512i w2 = _mm512_xor_si512(a, k[2]), w3 = _mm512_xor_si512(b, k[3]);
        transpose(w0, w1, w2, w3);
        _mm512_storeu_si512(blocks, w0);
        _mm512_storeu_si512(blocks + 64, w1);
        _mm512_storeu_si512(blocks + 128, w2);
        _mm512_storeu_si512(blocks + 192, w3);
    }
}

#undef DEFINE_ROUNDS
#undef AVX2_FUNCTION
#undef AVX512_FUNCTION

#else

constexpr bool kHasAvx2 = false;
constexpr bool kHasAvx512 = false;

#endif

}  // namespace

bool pathAvailable(Path path) {
    switch (path) {
        case Path::Scalar:
        case Path::ScalarLanes: return true;
        case Path::Avx2: return kHasAvx2;
        case Path::Avx512: return kHasAvx512;
    }
    return false;
}

Path fastestPath() { return kHasAvx512 ? Path::Avx512 : kHasAvx2 ? Path::Avx2 : Path::ScalarLanes; }

int laneCount(Path path) { return path == Path::Avx512 ? 16 : path == Path::Avx2 ? 8 : 4; }

void decryptWide(Path path, const unsigned char* substTable, uint32_t* cipherKey, unsigned char* blocks,
                 size_t groups) {
    // Another path, or a processor without it: the caller's own loop does the work.
#if ARCHIVE_CIPHER_X86
    if (path == Path::Avx512 && kHasAvx512) return decryptAvx512(substTable, cipherKey, blocks, groups);
    if (path == Path::Avx2 && kHasAvx2) return decryptAvx2(substTable, cipherKey, blocks, groups);
#endif
    (void)substTable, (void)cipherKey, (void)blocks, (void)groups;
}

}  // namespace archive::cipher
