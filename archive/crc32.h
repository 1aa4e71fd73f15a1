// CRC-32 with the reflected polynomial 0xEDB88320, as the archive format uses it: for entry
// checks (start 0xFFFFFFFF, complement the result) and inside the cipher's key schedule.
// crc32Update applies no initial or final inversion itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry i: i shifted right eight times, each shift followed by xor 0xEDB88320 when the bit
// shifted out was 1.
extern const uint32_t crc32Table[256];

// Long runs go by carry-less multiplies where the processor has them (crc32FoldAvailable).
uint32_t crc32Update(uint32_t crc, const unsigned char* bytes, size_t count);
uint32_t crc32UpdateTable(uint32_t crc, const unsigned char* bytes, size_t count);  // tables only
bool crc32FoldAvailable();
