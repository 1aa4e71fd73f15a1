// Cipher and CRC-32 properties.
#include "archive/cipher.h"
#include "archive/cipher_wide.h"
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The carry-less multiply path against the tables, for every length around its steps (64 bytes
// and more, then 16 at a time, the rest by table) from any start value.
TEST(Crc32, FoldingMatchesTables) {
    if (!crc32FoldAvailable()) GTEST_SKIP() << "this processor lacks the instructions";
    std::vector<unsigned char> bytes(1100);
    uint32_t seed = 3;
    for (unsigned char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    for (size_t n = 0; n <= 1030; ++n) {
        const uint32_t start = n % 3 == 0 ? 0xFFFFFFFFu : seed * uint32_t(n + 1);
        ASSERT_EQ(crc32Update(start, bytes.data() + n % 7, n), crc32UpdateTable(start, bytes.data() + n % 7, n)) << n;
    }
}

TEST(Crc32, StandardCheckValueAndChaining) {
    const std::string s = "123456789";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    EXPECT_EQ(~crc32Update(0xFFFFFFFFu, p, s.size()), 0xCBF43926u);
    // any split gives the same register: the eight-byte steps and the tail agree
    std::string long_(1000, 'x');
    for (size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<char>(i * 7 + i / 13);
    const auto* q = reinterpret_cast<const unsigned char*>(long_.data());
    const uint32_t whole = crc32Update(0xFFFFFFFFu, q, long_.size());
    for (size_t split : {0, 1, 7, 8, 9, 333, 999, 1000})
        EXPECT_EQ(crc32Update(crc32Update(0xFFFFFFFFu, q, split), q + split, long_.size() - split), whole) << split;
    EXPECT_EQ(crc32Table[1], 0x77073096u);
    EXPECT_EQ(crc32Table[255], 0x2D02EF8Du);
}

TEST(Cipher, EncryptThenDecryptRestoresBlockAndKeyState) {
    for (const char* password : {"p", "plimsorvat", "sixteen-bytes-pw", "seventeen-bytes-p"}) {
        ArchiveCipher enc, dec;
        setCipherPassword(enc, password);
        setCipherPassword(dec, password);
        unsigned char chain[64];
        for (int i = 0; i < 64; ++i) chain[i] = static_cast<unsigned char>(i * 37 + 1);
        unsigned char work[64];
        std::memcpy(work, chain, 64);
        for (int b = 0; b < 4; ++b) encryptBlock(enc, work + 16 * b);
        EXPECT_NE(std::memcmp(work, chain, 64), 0);
        for (int b = 0; b < 4; ++b) decryptBlock(dec, work + 16 * b);
        EXPECT_EQ(std::memcmp(work, chain, 64), 0) << password;
        EXPECT_EQ(std::memcmp(enc.cipherKey, dec.cipherKey, sizeof enc.cipherKey), 0);
    }
}

TEST(Cipher, KeyMovesByColumnXorOfTheBlock) {
    ArchiveCipher c;
    setCipherPassword(c, "plimsorvat");
    const ArchiveCipher start = c;
    // each column XORs to zero: the key stays, so deciphering twice gives the same bytes
    unsigned char once[16] = {}, twice[16] = {};
    decryptBlock(c, once);
    EXPECT_EQ(std::memcmp(c.cipherKey, start.cipherKey, 16), 0);
    decryptBlock(c, twice);
    EXPECT_EQ(std::memcmp(once, twice, 16), 0);

    unsigned char block[16] = {1, 0, 0, 0, 1};  // column 0 cancels, so still no change
    updateCipherKey(c, block);
    EXPECT_EQ(std::memcmp(c.cipherKey, start.cipherKey, 16), 0);
    block[4] = 0;  // column 0 now XORs to 1
    updateCipherKey(c, block);
    EXPECT_EQ(c.cipherKey[0], start.cipherKey[0] ^ crc32Table[1]);
    EXPECT_EQ(c.cipherKey[1], start.cipherKey[1]);
}

TEST(Cipher, SubstitutionTableStaysAPermutation) {
    for (const char* password : {"a", "password", "plimsorvat", "\xff\xfe\x01"}) {
        ArchiveCipher c;
        setCipherPassword(c, password);
        bool seen[256] = {};
        for (unsigned char v : c.substTable) seen[v] = true;
        for (bool s : seen) EXPECT_TRUE(s) << password;
        EXPECT_EQ(substWord(c, 0x00010203u), uint32_t(c.substTable[3]) | uint32_t(c.substTable[2]) << 8 |
                                                 uint32_t(c.substTable[1]) << 16 | uint32_t(c.substTable[0]) << 24);
    }
}

// Every way of deciphering a run agrees with decryptBlock block by block, bytes and key, for
// runs around each path's step (tails of every size) at any alignment, and when the run comes
// in pieces. Paths this processor lacks fall back to another one (still compared).
TEST(Cipher, BatchedDecipheringMatchesBlockByBlock) {
    using archive::cipher::Path;
    std::vector<unsigned char> plain(16 * 300 + 3);
    uint32_t seed = 12345;
    for (auto& b : plain) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 23);
    }
    const size_t blockCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 48, 63, 64, 65, 100, 255, 300};
    for (const Path path : {Path::Scalar, Path::ScalarLanes, Path::Avx2, Path::Avx512}) {
        for (const char* password : {"plimsorvat", "x", "\xff\x80 seventeen bytes"}) {
            for (const size_t blocks : blockCounts) {
                for (const size_t offset : {0, 1, 3}) {
                    const unsigned char* input = plain.data() + offset;
                    ArchiveCipher expected, actual;
                    setCipherPassword(expected, password);
                    setCipherPassword(actual, password);
                    std::vector<unsigned char> want(input, input + 16 * blocks), got = want;
                    for (size_t b = 0; b < blocks; ++b) decryptBlock(expected, want.data() + 16 * b);
                    archive::cipher::decryptBlocksWith(path, actual, got.data(), blocks);
                    EXPECT_EQ(got, want) << int(path) << " " << password << " " << blocks << " " << offset;
                    EXPECT_EQ(std::memcmp(actual.cipherKey, expected.cipherKey, 16), 0) << int(path) << " " << blocks;
                }
            }
            // in pieces of uneven size, the way reads arrive
            ArchiveCipher expected, actual;
            setCipherPassword(expected, password);
            setCipherPassword(actual, password);
            std::vector<unsigned char> want(plain.begin(), plain.begin() + 16 * 300), got = want;
            for (size_t b = 0; b < 300; ++b) decryptBlock(expected, want.data() + 16 * b);
            size_t done = 0;
            for (const size_t piece : {5, 16, 33, 1, 100, 64, 81}) {
                archive::cipher::decryptBlocksWith(path, actual, got.data() + 16 * done, piece);
                done += piece;
            }
            ASSERT_EQ(done, 300u);
            EXPECT_EQ(got, want) << int(path) << " " << password << " in pieces";
        }
    }
}

}  // namespace
