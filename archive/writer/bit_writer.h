// Bit output in the order the unpacker reads: most significant bit of each byte first.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
public:
    // value: its low n bits (n from 0 to 32) are written, highest first.
    // Whole bytes wait in the accumulator until there are four.
    void putBits(uint32_t value, int n) {
        if (n == 0) return;
        acc_ = (acc_ << n) | (uint64_t(value) & ((uint64_t(1) << n) - 1));
        count_ += n;
        if (count_ >= 32) {
            count_ -= 32;
            const uint32_t word = static_cast<uint32_t>(acc_ >> count_);
            const uint8_t four[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                     static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            bytes_.insert(bytes_.end(), four, four + 4);
        }
    }

    // Writes out what waits, the last byte padded with zero bits.
    void flush() {
        while (count_ >= 8) {
            count_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
        if (count_ > 0) {
            bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
            count_ = 0;
        }
    }

    uint64_t bitCount() const { return uint64_t(bytes_.size()) * 8 + count_; }
    // The whole bytes written so far, but for up to three still in the accumulator.
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;  // pending bits in the low `count_` bits (fewer than 32 between calls)
    int count_ = 0;
};
