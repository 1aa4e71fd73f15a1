// MusicPlayer::fill: PCM for the ring, decoded while more than decodeReserve bytes remain, then
// silence once the stream has ended (or when none is open).
#include <cstdio>
#include <cstring>

#include "music/music_player.h"

int MusicPlayer::fill(char* buffer, int length) {
    int produced = 0;
    while (length - produced > decodeReserve) {
        char* unfilled = buffer + produced;
        const int wanted = length - produced;
        const long delivered = streamOpen ? decode(unfilled, wanted) : 0;
        if (delivered == 0) {
            std::memset(unfilled, 0, static_cast<std::size_t>(wanted));
            produced += wanted;
            break;
        }
        if (delivered < 0) {
            std::fputs("error in bitstream\n", stdout);
            continue;
        }
        produced += static_cast<int>(delivered);
    }
    if (silent) std::memset(buffer, 0, static_cast<std::size_t>(produced));
    return produced;
}
