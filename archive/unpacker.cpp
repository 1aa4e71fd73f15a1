// The unpacker's main loop, its input refills and its delivery out of the window.
//
// The loop keeps the bit cursor, the write position and the counters in locals and writes
// them back only around the calls that use the Unpacker (tables, refills, deliveries):
// window stores through a byte pointer would otherwise force every field to be reloaded.
#include "archive/unpacker.h"

#include "archive/crc32.h"

#include <algorithm>
#include <cstring>

using namespace archive::format;

namespace {

// A main-loop step refills when the cursor stands past this byte (8162): its read-ahead of
// 30 bytes covers the longest step (kMaxStepBits) with room to spare.
constexpr int kStepReadAhead = 30;
constexpr int kStepRefillAt = Unpacker::kInputSize - kStepReadAhead;
static_assert(Unpacker::readFits(kStepRefillAt, kMaxStepBits));

// The most bytes a step moves the cursor on, rounded up (7 bits into a byte plus 51 read).
constexpr int kMaxStepAdvance = (7 + kMaxStepBits + 7) / 8;  // 8
// An audio step reads one code of at most 15 bits: k of them move the cursor at most
// (7 + 15k) / 8 bytes, never more than 2k, so step k of a run still starts at or before the
// refill point when the run takes one step per two bytes of room.
constexpr int kMaxAudioStepAdvance = 2;
static_assert(kMaxCodeLength <= 2 * 8 - 1 && 3 * kMaxCodeLength + 7 <= 64);
// The audio run's 8-byte loads start at most 8 bytes past a code that starts at or before the
// refill point.
static_assert(kStepRefillAt + 16 <= Unpacker::kInputSize + Unpacker::kInputSlack);

// Deliver once fewer than this many window positions (270) are free ahead of the oldest
// undelivered byte. Above kMaxStepOutput, so no step reaches an undelivered byte and a full
// window is never mistaken for an empty one (writePos == flushPos); ten to spare.
constexpr uint32_t kFlushBelow = kMaxStepOutput + 10;
static_assert(kFlushBelow > kMaxStepOutput);

constexpr int kRefillShift = Unpacker::kRefillShift;  // 8160

// The codes of an audio run, read from a 64-bit register with the valid bits at the top. A
// refill ORs in the bytes after the valid ones, loaded from where the last refill stopped, so
// a code waits on the one before it for a shift (and every third code an OR), not for a
// memory load: after a refill at least 56 bits are valid, three codes of at most 15 bits each.
// Only the low six bits of `count` are kept exact (a code takes away its whole table entry).
class AudioCodes {
public:
    AudioCodes(const Unpacker& u, uint32_t bitPos) : bytes_(u.inputBuffer), quick_(u.audioQuick), tables_(u.audioTables) {
        next_ = bytes_ + (bitPos >> 3) + 7;
        bits_ = load(bytes_ + (bitPos >> 3)) << (bitPos & 7);
        count_ = 56 - (bitPos & 7);
    }

    void refill() {
        bits_ |= load(next_) >> (count_ & 63);
        next_ += (63 - (count_ & 63)) >> 3;
        count_ |= 56;
    }

    bool decode(int channel, uint32_t& q) {
        q = quick_[channel][bits_ >> (64 - DecodeTable::kQuickBits)];
        if (q == 0) [[unlikely]] {
            uint32_t length;
            const uint32_t s = search(tables_[channel], uint32_t(bits_ >> 48), length);
            q = s << 24 | length;
            if (s > 255) {
                newTables = s == kSymAudioNewTables;
                consume(length);
                return false;
            }
        }
        consume(q);
        return true;
    }

    uint32_t position() const { return uint32_t(next_ - bytes_) * 8 - (count_ & 63); }

    bool newTables = false;

private:
    static uint64_t load(const unsigned char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return __builtin_bswap64(w);
    }
    // searchSymbol's result, without a call (which would make the run keep its values in
    // memory): the smallest L in 1..14 with the peek below lengthLimits[L], else 15. A short
    // loop, not searchSymbol's halving search inlined: at each of the run's code sites that
    // made the whole run a third slower.
    static uint32_t search(const DecodeTable& table, uint32_t bits, uint32_t& length) {
        const uint32_t v = bits & 0xFFFE;
        uint32_t len = 1;
        while (len < 15 && v >= table.lengthLimits[len]) ++len;
        length = len;
        uint32_t index = table.firstPositions[len] + ((v - table.lengthLimits[len - 1]) >> (16 - len));
        if (index >= table.symbolCount) index = 0;
        return table.symbols[index];
    }
    void consume(uint32_t q) {  // q's low six bits: the code length
        bits_ <<= q & 63;
        count_ -= q;
    }

    const unsigned char* bytes_;
    const uint32_t (*quick_)[1 << DecodeTable::kQuickBits];
    const DecodeTable* tables_;
    const unsigned char* next_;  // the first byte not yet in bits_ (as counted)
    uint64_t bits_;
    uint32_t count_;
};

// The audio run, compiled twice: the codes' variable shifts are on their chain, and the shift
// instructions that take the count from any register (BMI2) are one operation where the
// classic ones are two; chosen at run time.
int audioRunPlain(Unpacker& u, int n, unsigned char* out, AudioCodes& src) {
    return archive::audio::decodeRunWith(u.predictors, u.channelCount, u.currentChannel, u.channelDelta, n, out,
                                         u.audioScratch, src, archive::audio::errorKernels());
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("bmi,bmi2"))) int audioRunShifts(Unpacker& u, int n, unsigned char* out, AudioCodes& src) {
    return archive::audio::decodeRunWith(u.predictors, u.channelCount, u.currentChannel, u.channelDelta, n, out,
                                         u.audioScratch, src, archive::audio::errorKernels());
}

bool hasShiftsByRegister() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
}
#else
int audioRunShifts(Unpacker& u, int n, unsigned char* out, AudioCodes& src) { return audioRunPlain(u, n, out, src); }
bool hasShiftsByRegister() { return false; }
#endif

}  // namespace

void refillInput(Unpacker& u) {
    std::memmove(u.inputBuffer, u.inputBuffer + kRefillShift, Unpacker::kOverlap);
    u.input.inputPos -= kRefillShift;
    const bool wasFull = u.validEnd >= Unpacker::kInputSize;
    const int count = u.readInput(u.inputContext, u.inputBuffer + Unpacker::kOverlap, kRefillShift);
    u.inputEnd = count > 0 ? count + Unpacker::kOverlap : u.input.inputPos;
    // After a short read the stream has ended; whatever follows in the buffer is stale.
    u.validEnd = wasFull ? Unpacker::kOverlap + std::max(count, 0) : std::max(u.validEnd - kRefillShift, 0);
}

void resetUnpacker(Unpacker& u, bool solid) {
    u.input = {u.inputBuffer, 0, 0};
    if (solid) return;
    u.currentChannel = 0;
    u.channelDelta = 0;
    std::memset(u.predictors, 0, sizeof u.predictors);
    std::memset(u.oldDistances, 0, sizeof u.oldDistances);
    u.oldDistanceCount = 0;
    u.lastDistance = u.lastLength = 0;
    std::memset(u.previousLengths, 0, sizeof u.previousLengths);
    u.writePos = u.flushPos = 0;
    if (!u.windowZero) std::memset(u.slidingWindow, 0, kWindowSize);
}

void flushWindow(Unpacker& u) {
    if (!u.outputBlock) return;
    const uint32_t pending = (u.writePos - u.flushPos) & kWindowMask;
    if (uint64_t(*u.deliveredSize) + pending > u.unpSize) {
        u.remaining = -1;  // refused whole: the entry ends short and fails its check
        return;
    }
    unsigned char* out = u.outputBlock + *u.deliveredSize;
    auto deliver = [&](unsigned char* to, const unsigned char* from, uint32_t n) {
        std::memcpy(to, from, n);
        u.deliveredCrc = crc32Update(u.deliveredCrc, from, n);
    };
    if (u.writePos >= u.flushPos) {
        deliver(out, u.slidingWindow + u.flushPos, pending);
    } else {
        const uint32_t head = kWindowSize - u.flushPos;
        deliver(out, u.slidingWindow + u.flushPos, head);
        deliver(out + head, u.slidingWindow, u.writePos);
    }
    *u.deliveredSize += pending;
}

void unpackEntry(Unpacker& u, bool solid, uint32_t unpSize) {
    resetUnpacker(u, solid);
    u.windowZero = false;  // this entry writes it
    u.unpSize = unpSize;
    u.deliveredCrc = 0xFFFFFFFFu;
    const int count = u.readInput(u.inputContext, u.inputBuffer, Unpacker::kInputSize);
    u.inputEnd = count;
    u.validEnd = std::max(count, 0);
    u.input.inputPos = 0;
    if (!solid) readCodeTables(u);
    u.remaining = int64_t(unpSize) - 1;

    unsigned char* const window = u.slidingWindow;
    BitCursor in;
    int validEnd;
    uint32_t writePos, flushPos;
    int64_t remaining;
    auto load = [&] {
        // Spelled out so the compiler sees the buffer at a fixed offset from u and can address
        // it from u and the position alone, sparing a register in the loop.
        in = {u.inputBuffer, u.input.inputPos, u.input.inputBit};
        validEnd = u.validEnd;
        writePos = u.writePos;
        flushPos = u.flushPos;
        remaining = u.remaining;
    };
    auto store = [&] {
        u.input = in;
        u.writePos = writePos;
        u.flushPos = flushPos;
        u.remaining = remaining;
    };
    // Copies a match through the window, byte by byte in effect: a distance shorter than the
    // length repeats the last `distance` bytes.
    auto copyMatch = [&](uint32_t length, uint32_t distance) {
        u.oldDistances[u.oldDistanceCount & 3] = distance;
        u.oldDistanceCount++;
        u.lastDistance = distance;
        u.lastLength = length;
        remaining -= length;
        uint32_t dst = writePos;
        uint32_t src = (dst - distance) & kWindowMask;
        if (dst + length <= kWindowSize && src + length <= kWindowSize) {
            unsigned char* to = window + dst;
            const unsigned char* from = window + src;
            // With source and destination 8 or more apart, an 8-byte piece reads only finished
            // bytes; the last piece may overlap the one before it (same bytes again). Never past
            // the match: the bytes beyond are the window's oldest history.
            if (distance >= 8 && length >= 8) {
                uint32_t i = 0;
                for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
                if (i < length) std::memcpy(to + length - 8, from + length - 8, 8);
            } else if (distance >= 8 && length >= 4) {
                uint32_t head, tail;
                std::memcpy(&head, from, 4);
                std::memcpy(&tail, from + length - 4, 4);
                std::memcpy(to, &head, 4);
                std::memcpy(to + length - 4, &tail, 4);
            } else {
                for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
            }
            writePos = dst + length;
            return;
        }
        for (uint32_t i = 0; i < length; ++i) {
            window[dst] = window[src];
            dst = (dst + 1) & kWindowMask;
            src = (src + 1) & kWindowMask;
        }
        writePos = dst;
    };

    // One LZ step; false when it read new tables (the cursor moved, the mode may change).
    auto lzStep = [&]() -> bool {
        const uint32_t s = in.decodeSymbol(u.literalTable);
        if (s < 256) {
            window[writePos++] = static_cast<unsigned char>(s);
            remaining--;
        } else if (s >= kSymMatch) {
            const uint32_t c = s - kSymMatch;
            uint32_t length = lengthBase[c] + kMatchMinLength + in.readBits(lengthExtraBits[c]);
            const uint32_t d = in.decodeSymbol(u.distanceTable);
            const uint32_t distance = distanceBase[d] + 1 + in.readBits(distanceExtraBits[d]);
            if (distance >= kSecondBonusFrom) length++;
            if (distance >= kBonusFrom) length++;
            copyMatch(length, distance);
        } else if (s == kSymNewTables) {
            store();
            readCodeTables(u);
            load();
            return false;
        } else if (s == kSymRepeatLast) {
            copyMatch(u.lastLength, u.lastDistance);
        } else if (s < kSymShortMatch) {
            const uint32_t distance = u.oldDistances[(u.oldDistanceCount - (s - 256)) & 3];
            const uint32_t r = in.decodeSymbol(u.repeatTable);
            uint32_t length = lengthBase[r] + kRepeatMinLength + in.readBits(lengthExtraBits[r]);
            if (distance >= kSecondBonusFrom) length++;
            if (distance >= kBonusFrom) length++;
            if (distance >= kRepeatBonusFrom) length++;
            copyMatch(length, distance);
        } else {
            const uint32_t c = s - kSymShortMatch;
            const uint32_t distance = shortDistanceBase[c] + 1 + in.readBits(shortDistanceExtraBits[c]);
            copyMatch(kShortMatchLength, distance);
        }
        return true;
    };
    // A run of audio bytes, up to a table change: at most `steps` codes, and never across the
    // end of the window.
    auto audioRun = [&](int steps) -> bool {
        const int n = static_cast<int>(
            std::min<int64_t>({steps, remaining + 1, archive::audio::kMaxRun, kWindowSize - writePos}));
        AudioCodes src(u, uint32_t(in.inputPos) * 8 + uint32_t(in.inputBit));
        static const bool shiftsByRegister = hasShiftsByRegister();
        const int count = shiftsByRegister ? audioRunShifts(u, n, window + writePos, src)
                                           : audioRunPlain(u, n, window + writePos, src);
        const uint32_t bitPos = src.position();
        in.inputPos = static_cast<int>(bitPos >> 3);
        in.inputBit = static_cast<int>(bitPos & 7);
        writePos += static_cast<uint32_t>(count);
        remaining -= count;
        if (!src.newTables) return true;
        store();
        readCodeTables(u);
        load();
        return false;
    };

    load();
    while (remaining >= 0) {
        writePos &= kWindowMask;
        if (in.inputPos > kStepRefillAt) {
            store();
            refillInput(u);
            load();
        }
        if (in.inputPos > validEnd) break;  // ran out of input: the entry ends short
        if (((flushPos - writePos) & kWindowMask) < kFlushBelow && flushPos != writePos) {
            store();
            flushWindow(u);
            u.flushPos = u.writePos;
            load();
        }

        // The checks above cannot fire again for a while: a step moves the cursor at most
        // kMaxStepAdvance bytes and writes at most kMaxStepOutput. Run that many steps without
        // them (each starts at or before the refill point, and they leave a free position).
        const uint32_t free = flushPos == writePos ? kWindowSize : (flushPos - writePos) & kWindowMask;
        const int inputRoom = std::min(kStepRefillAt, validEnd) - in.inputPos;
        if (u.audioMode) {
            // An audio step reads one code and writes one byte.
            audioRun(1 + std::min(inputRoom / kMaxAudioStepAdvance, static_cast<int>(free - kFlushBelow)));
            continue;
        }
        int steps = 1 + std::min(inputRoom / kMaxStepAdvance, static_cast<int>((free - kFlushBelow) / kMaxStepOutput));
        while (steps-- > 0 && remaining >= 0 && lzStep()) writePos &= kWindowMask;
    }
    writePos &= kWindowMask;
    store();
    readTablesAtEnd(u);
    flushWindow(u);
    u.flushPos = u.writePos;
}
