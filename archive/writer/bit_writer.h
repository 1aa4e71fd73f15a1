// Bit output in the order the unpacker reads: most significant bit of each byte first.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
public:
    // value: its low n bits (n from 0 to 32) are written, highest first.
    void putBits(uint32_t value, int n) {
        if (n == 0) return;
        acc_ = (acc_ << n) | (uint64_t(value) & ((uint64_t(1) << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
    }

    // Pads the last byte with zero bits.
    void flush() {
        if (count_ > 0) putBits(0, 8 - count_);
    }

    uint64_t bitCount() const { return uint64_t(bytes_.size()) * 8 + count_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t acc_ = 0;  // pending bits in the low `count_` bits (fewer than 8 between calls)
    int count_ = 0;
};
