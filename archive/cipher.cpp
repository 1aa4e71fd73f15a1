// Block cipher of encrypted entries. Both directions fold the enciphered bytes into the key,
// so a block can only be undone with the key state its predecessors left.
#include "archive/cipher.h"

#include "archive/cipher_wide.h"
#include "archive/crc32.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr unsigned char initialSubstTable[256] = {
    0xD7, 0x13, 0x95, 0x23, 0x49, 0xC5, 0xC0, 0xCD, 0xF9, 0x1C, 0x10, 0x77, 0x30, 0xDD, 0x02, 0x2A, 0xE8, 0x01, 0xB1,
    0xE9, 0x0E, 0x58, 0xDB, 0x19, 0xDF, 0xC3, 0xF4, 0x5A, 0x57, 0xEF, 0x99, 0x89, 0xFF, 0xC7, 0x93, 0x46, 0x5C, 0x42,
    0xF6, 0x0D, 0xD8, 0x28, 0x3E, 0x1D, 0xD9, 0xE6, 0x56, 0x06, 0x47, 0x18, 0xAB, 0xC4, 0x65, 0x71, 0xDA, 0x7B, 0x5D,
    0x5B, 0xA3, 0xB2, 0xCA, 0x43, 0x2C, 0xEB, 0x6B, 0xFA, 0x4B, 0xEA, 0x31, 0xA7, 0x7D, 0xD3, 0x53, 0x72, 0x9D, 0x90,
    0x20, 0xC1, 0x8F, 0x24, 0x9E, 0x7C, 0xF7, 0xBB, 0x59, 0xD6, 0x8D, 0x2F, 0x79, 0xE4, 0x3D, 0x82, 0xD5, 0xC2, 0xAE,
    0xFB, 0x61, 0x6E, 0x36, 0xE5, 0x73, 0x39, 0x98, 0x5E, 0x69, 0xF3, 0xD4, 0x37, 0xD1, 0xF5, 0x3F, 0x0B, 0xA4, 0xC8,
    0x1F, 0x9C, 0x51, 0xB0, 0xE3, 0x15, 0x4C, 0x63, 0x8B, 0xBC, 0x7F, 0x11, 0xF8, 0x33, 0xCF, 0x78, 0xBD, 0xD2, 0x08,
    0xE2, 0x29, 0x48, 0xB7, 0xCB, 0x87, 0xA5, 0xA6, 0x3C, 0x62, 0x07, 0x7A, 0x26, 0x9B, 0xAA, 0x45, 0xAC, 0xFC, 0xEE,
    0x27, 0x86, 0x3B, 0x80, 0xEC, 0x1B, 0xF0, 0x50, 0x83, 0x03, 0x55, 0xCE, 0x91, 0x4F, 0x9A, 0x8E, 0x9F, 0xDC, 0xC9,
    0x85, 0x4A, 0x40, 0x14, 0x81, 0xE0, 0xB9, 0x8A, 0x67, 0xAD, 0xB6, 0x2B, 0x22, 0xFE, 0x52, 0xC6, 0x97, 0xE7, 0xB4,
    0x3A, 0x0A, 0x76, 0x1A, 0x66, 0x0C, 0x32, 0x84, 0x16, 0xBF, 0x88, 0x6F, 0xA2, 0xB3, 0x2D, 0x04, 0x94, 0x6C, 0xA1,
    0x38, 0x4E, 0x7E, 0xF2, 0xDE, 0x0F, 0xAF, 0x92, 0x17, 0x21, 0xF1, 0xB5, 0xBE, 0x4D, 0xE1, 0x00, 0x2E, 0xA9, 0xBA,
    0x44, 0x5F, 0xED, 0x41, 0x35, 0xD0, 0xFD, 0xA8, 0x09, 0x12, 0x64, 0x34, 0x74, 0xB8, 0xA0, 0x60, 0x6D, 0x25, 0x1E,
    0x6A, 0x8C, 0x68, 0x96, 0x05, 0xCC, 0x75, 0x70, 0x54,
};

// Start words of the key. These are the ones genuine archives are enciphered with.
constexpr uint32_t kStartKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t loadWord(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeWord(unsigned char* p, uint32_t w) {
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

inline uint32_t substitute(const unsigned char* s, uint32_t t) {
    return uint32_t(s[t & 0xFF]) | uint32_t(s[(t >> 8) & 0xFF]) << 8 | uint32_t(s[(t >> 16) & 0xFF]) << 16 |
           uint32_t(s[t >> 24]) << 24;
}

// The rounds of both directions; only the order of the round keys differs.
void runRounds(ArchiveCipher& cipher, unsigned char* block, bool decrypt) {
    const uint32_t* k = cipher.cipherKey;
    const unsigned char* s = cipher.substTable;
    uint32_t a = loadWord(block) ^ k[0], b = loadWord(block + 4) ^ k[1];
    uint32_t c = loadWord(block + 8) ^ k[2], d = loadWord(block + 12) ^ k[3];
    for (int step = 0; step < 32; ++step) {
        const uint32_t key = k[(decrypt ? 31 - step : step) & 3];
        uint32_t t = (c + rol(d, 11)) ^ key;
        const uint32_t ta = a ^ substitute(s, t);
        t = (d ^ rol(c, 17)) + key;
        const uint32_t tb = b ^ substitute(s, t);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    storeWord(block, c ^ k[0]);
    storeWord(block + 4, d ^ k[1]);
    storeWord(block + 8, a ^ k[2]);
    storeWord(block + 12, b ^ k[3]);
}

// The substitution spread over words: byte i of the result is column i's entry, so a
// substituted word is four look-ups and three ORs.
struct WordTables {
    uint32_t column[4][256];
    explicit WordTables(const unsigned char* s) {
        for (int x = 0; x < 256; ++x)
            for (int i = 0; i < 4; ++i) column[i][x] = uint32_t(s[x]) << (8 * i);
    }
    uint32_t operator()(uint32_t t) const {
        return column[0][t & 0xFF] | column[1][(t >> 8) & 0xFF] | column[2][(t >> 16) & 0xFF] | column[3][t >> 24];
    }
};

// kLanes blocks deciphered side by side, each with its own key words (four measured best:
// the rounds are bound by look-ups, and more lanes only spill).
constexpr int kLanes = 4;
void decryptLanes(const WordTables& sub, const uint32_t (*keys)[4], unsigned char* blocks) {
    uint32_t a[kLanes], b[kLanes], c[kLanes], d[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        const unsigned char* p = blocks + 16 * j;
        a[j] = loadWord(p) ^ keys[j][0];
        b[j] = loadWord(p + 4) ^ keys[j][1];
        c[j] = loadWord(p + 8) ^ keys[j][2];
        d[j] = loadWord(p + 12) ^ keys[j][3];
    }
    for (int r = 31; r >= 0; --r) {
        for (int j = 0; j < kLanes; ++j) {
            const uint32_t key = keys[j][r & 3];
            const uint32_t ta = a[j] ^ sub((c[j] + rol(d[j], 11)) ^ key);
            const uint32_t tb = b[j] ^ sub((d[j] ^ rol(c[j], 17)) + key);
            a[j] = c[j];
            b[j] = d[j];
            c[j] = ta;
            d[j] = tb;
        }
    }
    for (int j = 0; j < kLanes; ++j) {
        unsigned char* p = blocks + 16 * j;
        storeWord(p, c[j] ^ keys[j][0]);
        storeWord(p + 4, d[j] ^ keys[j][1]);
        storeWord(p + 8, a[j] ^ keys[j][2]);
        storeWord(p + 12, b[j] ^ keys[j][3]);
    }
}

}  // namespace

void archive::cipher::decryptBlocksWith(Path path, ArchiveCipher& cipher, unsigned char* blocks, size_t count) {
    if (!pathAvailable(path)) path = fastestPath();
    if (path == Path::Scalar || count < 4) {  // a few blocks cost less one by one than a padded group
        for (; count > 0; --count, blocks += 16) decryptBlock(cipher, blocks);
        return;
    }
    if (path == Path::Avx2 || path == Path::Avx512) {
        const size_t lanes = size_t(laneCount(path)), groups = count / lanes;
        decryptWide(path, cipher.substTable, cipher.cipherKey, blocks, groups);
        blocks += 16 * lanes * groups;
        count -= lanes * groups;
        if (count > 0) {
            // The rest as one more group, padded: the key moves by the real blocks only.
            unsigned char group[16 * 16] = {};
            std::memcpy(group, blocks, 16 * count);
            uint32_t key[4];
            std::memcpy(key, cipher.cipherKey, sizeof key);
            decryptWide(path, cipher.substTable, key, group, 1);
            for (size_t j = 0; j < count; ++j) updateCipherKey(cipher, blocks + 16 * j);
            std::memcpy(blocks, group, 16 * count);
        }
        return;
    }
    const WordTables sub(cipher.substTable);
    for (; count >= kLanes; count -= kLanes, blocks += 16 * kLanes) {
        uint32_t keys[kLanes][4];
        for (int j = 0; j < kLanes; ++j) {
            std::memcpy(keys[j], cipher.cipherKey, sizeof keys[j]);
            updateCipherKey(cipher, blocks + 16 * j);  // from the enciphered bytes
        }
        decryptLanes(sub, keys, blocks);
    }
    for (; count > 0; --count, blocks += 16) decryptBlock(cipher, blocks);
}

void decryptBlocks(ArchiveCipher& cipher, unsigned char* blocks, size_t count) {
    static const archive::cipher::Path fastest = archive::cipher::fastestPath();
    archive::cipher::decryptBlocksWith(fastest, cipher, blocks, count);
}

uint32_t substWord(const ArchiveCipher& cipher, uint32_t t) { return substitute(cipher.substTable, t); }

void updateCipherKey(ArchiveCipher& cipher, const unsigned char* block) {
    for (int i = 0; i < 16; i += 4)
        for (int j = 0; j < 4; ++j) cipher.cipherKey[j] ^= crc32Table[block[i + j]];
}

void decryptBlock(ArchiveCipher& cipher, unsigned char* block) {
    unsigned char input[16];
    std::memcpy(input, block, 16);
    runRounds(cipher, block, true);
    updateCipherKey(cipher, input);
}

void encryptBlock(ArchiveCipher& cipher, unsigned char* block) {
    runRounds(cipher, block, false);
    updateCipherKey(cipher, block);
}

namespace {

// The state a password sets up: some hundred thousand swaps in the table.
void setUpCipher(ArchiveCipher& cipher, const char* password) {
    std::memcpy(cipher.cipherKey, kStartKey, sizeof kStartKey);
    // Work buffer: the password zero-padded; 256 bytes so the pair P[i+1] and the last
    // 16-byte block both stay inside it for any password of up to 255 bytes.
    unsigned char p[256] = {};
    size_t n = std::strlen(password);
    if (n > 255) n = 255;
    std::memcpy(p, password, n);
    std::memcpy(cipher.substTable, initialSubstTable, 256);

    for (unsigned j = 0; j < 256; ++j)
        for (size_t i = 0; i < n; i += 2) {
            const unsigned n2 = crc32Table[(p[i + 1] + j) & 0xFF] & 0xFF;
            unsigned n1 = crc32Table[(p[i] - j) & 0xFF] & 0xFF;
            for (unsigned k = 1; n1 != n2; n1 = (n1 + 1) & 0xFF, ++k) {
                unsigned char& x = cipher.substTable[n1];
                unsigned char& y = cipher.substTable[(n1 + i + k) & 0xFF];
                const unsigned char t = x;
                x = y;
                y = t;
            }
        }
    for (size_t i = 0; i < n; i += 16) encryptBlock(cipher, p + i);
}

}  // namespace

void setCipherPassword(ArchiveCipher& cipher, const char* password) {
    // Every encrypted entry starts from its password's state, and a program reading its own
    // archive opens entry after entry with one password: the last state made is kept.
    struct Last {
        std::mutex lock;
        std::string password;
        ArchiveCipher state;
        bool made = false;
    };
    static Last& last = *new Last;  // never destroyed: a thread may open an entry as the program ends
    const std::string_view wanted(password, strnlen(password, 255));
    {
        std::lock_guard<std::mutex> lock(last.lock);
        if (last.made && wanted == last.password) {
            cipher = last.state;
            return;
        }
    }
    setUpCipher(cipher, password);
    std::lock_guard<std::mutex> lock(last.lock);
    last.password.assign(wanted);
    last.state = cipher;
    last.made = true;
}
