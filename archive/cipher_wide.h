// Wide decipherment: many blocks' rounds side by side in vector registers, one block per
// 32-bit lane, on processors that have the instructions (checked once at run time). The key
// words of each block come from the serial key update beforehand, so the lanes are
// independent; the arithmetic is decryptBlock's.
#pragma once

#include "archive/cipher.h"

#include <cstddef>
#include <cstdint>

namespace archive::cipher {

// What deciphers a run of blocks. Scalar is decryptBlock block by block; ScalarLanes runs four
// blocks' rounds interleaved in general registers; Avx2 takes eight blocks per step (the byte
// substitution by shuffles), Avx512 sixteen (by two-table byte permutes).
enum class Path { Scalar, ScalarLanes, Avx2, Avx512 };

bool pathAvailable(Path path);
Path fastestPath();

// Blocks per step of a wide path (8 or 16).
int laneCount(Path path);

// Deciphers `groups` times laneCount(path) consecutive blocks in place with a wide path and
// moves cipherKey on past them, as decryptBlock on each would.
void decryptWide(Path path, const unsigned char* substTable, uint32_t* cipherKey, unsigned char* blocks,
                 size_t groups);

// decryptBlocks by the given path (the fastest available one when this one is not); any
// blocks short of a whole step go by the narrower paths.
void decryptBlocksWith(Path path, ArchiveCipher& cipher, unsigned char* blocks, size_t count);

}  // namespace archive::cipher
