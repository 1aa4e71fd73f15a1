// The unpacker's main loop, its input refills and its delivery out of the window.
#include "archive/unpacker.h"

#include <algorithm>
#include <cstring>

using namespace archive_format;

namespace {

// Refill margins: a main-loop step reads at most 58 bits (symbol, length bits, distance
// symbol, distance bits) and peeks two bytes beyond, so 8162 + 7 + 2 stays inside the buffer.
constexpr int kStepRefillAt = 8162;
constexpr int kRefillShift = Unpacker::kInputSize - Unpacker::kOverlap;  // 8160

// Copies one match through the window, byte by byte in effect: a distance shorter than the
// length repeats the last `distance` bytes.
inline void copyMatch(Unpacker& u, uint32_t length, uint32_t distance) {
  u.oldDistances[u.oldDistanceCount & 3] = distance;
  u.oldDistanceCount++;
  u.lastDistance = distance;
  u.lastLength = length;
  u.remaining -= length;

  unsigned char* w = u.slidingWindow;
  uint32_t dst = u.writePos;
  uint32_t src = (dst - distance) & kWindowMask;
  if (dst + length <= kWindowSize && src + length <= kWindowSize) {
    if (distance >= 8 && src < dst) {
      // Far enough apart that eight bytes at a time read only finished bytes.
      uint32_t i = 0;
      for (; i + 8 <= length; i += 8) std::memcpy(w + dst + i, w + src + i, 8);
      for (; i < length; ++i) w[dst + i] = w[src + i];
    } else {
      for (uint32_t i = 0; i < length; ++i) w[dst + i] = w[src + i];
    }
    u.writePos = (dst + length) & kWindowMask;
    return;
  }
  for (uint32_t i = 0; i < length; ++i) {
    w[dst] = w[src];
    dst = (dst + 1) & kWindowMask;
    src = (src + 1) & kWindowMask;
  }
  u.writePos = dst;
}

inline bool inputOverrun(const Unpacker& u) {
  return int64_t(u.inputPos) * 8 + u.inputBit > int64_t(u.validEnd) * 8;
}

// One LZ symbol; returns false when the step read new tables.
inline void lzStep(Unpacker& u) {
  const uint32_t s = decodeSymbol(u, u.literalTable);
  if (s < 256) {
    u.slidingWindow[u.writePos++] = static_cast<unsigned char>(s);
    u.remaining--;
  } else if (s >= kSymMatch) {
    const uint32_t c = s - kSymMatch;
    uint32_t length = lengthBase[c] + 3 + readBits(u, lengthExtraBits[c]);
    const uint32_t d = decodeSymbol(u, u.distanceTable);
    const uint32_t distance = distanceBase[d] + 1 + readBits(u, distanceExtraBits[d]);
    if (distance >= 0x40000) length++;
    if (distance >= 0x2000) length++;
    copyMatch(u, length, distance);
  } else if (s == kSymNewTables) {
    readCodeTables(u);
  } else if (s == kSymRepeatLast) {
    copyMatch(u, u.lastLength, u.lastDistance);
  } else if (s < kSymShortMatch) {
    const uint32_t distance = u.oldDistances[(u.oldDistanceCount - (s - 256)) & 3];
    const uint32_t r = decodeSymbol(u, u.repeatTable);
    uint32_t length = lengthBase[r] + 2 + readBits(u, lengthExtraBits[r]);
    if (distance >= 0x40000) length++;
    if (distance >= 0x2000) length++;
    if (distance >= 0x101) length++;
    copyMatch(u, length, distance);
  } else {
    const uint32_t c = s - kSymShortMatch;
    const uint32_t distance = shortDistanceBase[c] + 1 + readBits(u, shortDistanceExtraBits[c]);
    copyMatch(u, 2, distance);
  }
}

inline void audioStep(Unpacker& u) {
  const uint32_t s = decodeSymbol(u, u.audioTables[u.currentChannel]);
  if (s == kSymAudioNewTables) {
    readCodeTables(u);
    return;
  }
  u.slidingWindow[u.writePos++] =
      decodeAudioByte(u.predictors[u.currentChannel], u.channelDelta, s);
  if (++u.currentChannel == u.channelCount) u.currentChannel = 0;
  u.remaining--;
}

}  // namespace

void refillInput(Unpacker& u) {
  std::memmove(u.inputBuffer, u.inputBuffer + kRefillShift, Unpacker::kOverlap);
  u.inputPos -= kRefillShift;
  const bool wasFull = u.validEnd >= Unpacker::kInputSize;
  const int count = u.readInput(u.inputContext, u.inputBuffer + Unpacker::kOverlap, kRefillShift);
  u.inputEnd = count > 0 ? count + Unpacker::kOverlap : u.inputPos;
  // After a short read the stream has ended; whatever follows in the buffer is stale.
  u.validEnd = wasFull ? Unpacker::kOverlap + std::max(count, 0)
                       : std::max(u.validEnd - kRefillShift, 0);
}

void resetUnpacker(Unpacker& u, bool solid) {
  u.inputPos = u.inputBit = 0;
  if (solid) return;
  u.currentChannel = 0;
  u.channelDelta = 0;
  std::memset(u.predictors, 0, sizeof u.predictors);
  std::memset(u.oldDistances, 0, sizeof u.oldDistances);
  u.oldDistanceCount = 0;
  u.lastDistance = u.lastLength = 0;
  std::memset(u.previousLengths, 0, sizeof u.previousLengths);
  u.writePos = u.flushPos = 0;
  std::memset(u.slidingWindow, 0, kWindowSize);
}

void flushWindow(Unpacker& u) {
  if (!u.outputBlock) return;
  const uint32_t pending = (u.writePos - u.flushPos) & kWindowMask;
  if (uint64_t(*u.deliveredSize) + pending > u.unpSize) {
    u.remaining = -1;  // refused whole: the entry ends short and fails its check
    return;
  }
  unsigned char* out = u.outputBlock + *u.deliveredSize;
  if (u.writePos >= u.flushPos) {
    std::memcpy(out, u.slidingWindow + u.flushPos, pending);
  } else {
    const uint32_t head = kWindowSize - u.flushPos;
    std::memcpy(out, u.slidingWindow + u.flushPos, head);
    std::memcpy(out + head, u.slidingWindow, u.writePos);
  }
  *u.deliveredSize += pending;
}

void unpackEntry(Unpacker& u, bool solid, uint32_t unpSize) {
  resetUnpacker(u, solid);
  u.unpSize = unpSize;
  const int count = u.readInput(u.inputContext, u.inputBuffer, Unpacker::kInputSize);
  u.inputEnd = count;
  u.validEnd = std::max(count, 0);
  u.inputPos = 0;
  if (!solid) readCodeTables(u);
  u.remaining = int64_t(unpSize) - 1;

  while (u.remaining >= 0) {
    u.writePos &= kWindowMask;
    if (u.inputPos > kStepRefillAt) refillInput(u);
    if (inputOverrun(u)) break;  // ran out of input: the result is short
    // Deliver before fewer than 270 free positions remain ahead of the oldest undelivered
    // byte; no step writes more than 260 bytes.
    if (((u.flushPos - u.writePos) & kWindowMask) < 270 && u.flushPos != u.writePos) {
      flushWindow(u);
      u.flushPos = u.writePos;
    }
    if (u.audioMode)
      audioStep(u);
    else
      lzStep(u);
  }
  u.writePos &= kWindowMask;
  readTablesAtEnd(u);
  flushWindow(u);
  u.flushPos = u.writePos;
}
