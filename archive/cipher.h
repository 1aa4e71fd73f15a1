// The archive block cipher (entries of version 20 with header flag 0x0004): 16-byte blocks,
// 32 rounds over four little-endian words, a substitution table shuffled by the password,
// and four key words that every block moves on with its enciphered bytes. Blocks of one
// entry must pass through exactly once and in order; the next entry starts again from
// setCipherPassword.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArchiveCipher {
    uint32_t cipherKey[4];          // K0..K3
    unsigned char substTable[256];  // a permutation of 0..255
};

// password: zero-terminated, shorter than 256 bytes (longer ones are cut to 255).
void setCipherPassword(ArchiveCipher& cipher, const char* password);
void decryptBlock(ArchiveCipher& cipher, unsigned char* block);
// decryptBlock over `count` consecutive blocks, several at a time: each block's key depends
// only on the enciphered bytes before it, so the blocks' rounds can overlap.
void decryptBlocks(ArchiveCipher& cipher, unsigned char* blocks, size_t count);
void encryptBlock(ArchiveCipher& cipher, unsigned char* block);
void updateCipherKey(ArchiveCipher& cipher, const unsigned char* block);
uint32_t substWord(const ArchiveCipher& cipher, uint32_t t);
