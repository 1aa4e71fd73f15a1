// Reading an entry's packed bytes, deciphered by whole blocks as they arrive.
#include "archive/packed_input.h"

int readPacked(PackedInput& in, unsigned char* destination, int count) {
    if (count <= 0 || !in.file) return 0;
    const uint32_t want = uint32_t(count) < in.packedLeft ? uint32_t(count) : in.packedLeft;
    const size_t got = fread(destination, 1, want, in.file);
    in.packedLeft -= static_cast<uint32_t>(got);
    if (in.decryptVersion >= kCipherVersion) {
        // Whole blocks only, within the destination; a short read's last block is deciphered
        // whole when it fits (its tail is stale, and the entry fails its check anyway).
        size_t blocks = (got + 15) / 16;
        if (blocks * 16 > size_t(count)) blocks = size_t(count) / 16;
        decryptBlocks(in.cipher, destination, blocks);
    }
    return static_cast<int>(got);
}

uint32_t readPackedFully(PackedInput& in, unsigned char* destination, uint32_t count) {
    constexpr uint32_t kPiece = 1u << 20;  // well within readPacked's int count
    uint32_t done = 0;
    while (done < count) {
        const uint32_t want = count - done < kPiece ? count - done : kPiece;
        const int got = readPacked(in, destination + done, static_cast<int>(want));
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < want) break;
    }
    return done;
}

int readPackedInput(void* context, unsigned char* destination, int count) {
    return readPacked(*static_cast<PackedInput*>(context), destination, count);
}
