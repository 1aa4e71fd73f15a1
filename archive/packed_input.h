// The packed data of the entry being read: the archive file positioned at it, how much of it
// is left, and the cipher it passes through. Every packed byte, of stored and compressed
// entries alike, is read through readPacked.
#pragma once

#include "archive/cipher.h"

#include <cstdint>
#include <cstdio>

struct PackedInput {
    FILE* file;           // null: no archive open
    uint32_t packedLeft;  // packed bytes of the current entry not yet read
    int decryptVersion;   // unpVersion when the entry is deciphered, else 0
    ArchiveCipher cipher;
};

// Entries of this version on are deciphered by 16-byte blocks.
constexpr int kCipherVersion = 20;

// Reads up to `count` bytes of the current entry's packed data into `destination`, limited
// to what is left of it and deciphered when the entry is encrypted. Decryption works on
// whole 16-byte blocks within `count`. Returns the number read; 0 when no archive is open.
int readPacked(PackedInput& in, unsigned char* destination, int count);

// Reads `count` bytes in pieces readPacked can take; returns the number obtained.
uint32_t readPackedFully(PackedInput& in, unsigned char* destination, uint32_t count);

// readPacked for the unpacker: `context` is the PackedInput.
int readPackedInput(void* context, unsigned char* destination, int count);
