// Hand-made packed streams for the unpacker. Tables are written in the plainest form: all 19
// code-length symbols get length 5 (so each is its own 5-bit value), then one symbol per
// table position. Symbols are then written with the canonical codes of those lengths.
#pragma once

#include "archive/format_tables.h"
#include "archive/unpacker.h"
#include "archive/writer/bit_writer.h"
#include "archive/writer/huffman_lengths.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

class HandStream {
public:
    static constexpr int kLit = 0, kDist = archive::format::kLiteralSymbols,
                         kRep = archive::format::kLiteralSymbols + archive::format::kDistanceSymbols;

    // LZ tables from {table position: length}; delta: write each as a difference from `prev_`.
    void lzTables(const std::map<int, int>& lengths, bool delta = false) {
        writeTables(false, 1, lengths, archive::format::kLzTableSize, delta);
    }
    void audioTables(int channels, const std::map<int, int>& lengths) {
        writeTables(true, channels, lengths, archive::format::kAudioSymbols * channels, false);
    }

    // A symbol of the sub-table starting at `base` (kLit, kDist, kRep, or 257 * channel).
    void sym(int symbol, int base = kLit) {
        const int at = base + symbol;
        w_.putBits(codes_[at], lengths_[at]);
    }
    void bits(uint32_t value, int n) { w_.putBits(value, n); }

    std::vector<uint8_t> bytes() {
        BitWriter copy = w_;
        copy.flush();
        return copy.bytes();
    }

private:
    void writeTables(bool audio, int channels, const std::map<int, int>& lengths, int size, bool delta) {
        std::vector<uint8_t> l(archive::format::kMaxTableSize, 0);
        for (auto [pos, len] : lengths) l[pos] = static_cast<uint8_t>(len);
        w_.putBits(audio, 1);
        w_.putBits(delta, 1);
        if (audio) w_.putBits(channels - 1, 2);
        for (int i = 0; i < 19; ++i) w_.putBits(5, 4);
        for (int i = 0; i < size; ++i) w_.putBits((l[i] - (delta ? prev_[i] : 0)) & 15, 5);
        lengths_ = l;
        codes_.assign(archive::format::kMaxTableSize, 0);
        const std::vector<int> parts =
            audio ? std::vector<int>(channels, archive::format::kAudioSymbols)
                  : std::vector<int>{kDist, archive::format::kDistanceSymbols, archive::format::kRepeatSymbols};
        for (int at = 0; int n : parts) {
            const std::vector<uint16_t> c = canonicalCodes(l.data() + at, n);
            std::copy(c.begin(), c.end(), codes_.begin() + at);
            at += n;
        }
        prev_ = l;
        for (int i = size; i < archive::format::kMaxTableSize; ++i) prev_[i] = 0;
    }

    BitWriter w_;
    std::vector<uint8_t> lengths_, prev_ = std::vector<uint8_t>(archive::format::kMaxTableSize);
    std::vector<uint16_t> codes_;
};

// Runs the unpacker over packed entries in turn (solid after the first when asked).
class UnpackerRun {
public:
    UnpackerRun() : u_(std::make_unique<Unpacker>()), window_(archive::format::kWindowSize) {
        std::memset(u_.get(), 0, sizeof(Unpacker));
        u_->slidingWindow = window_.data();
        u_->readInput = [](void* c, unsigned char* d, int n) {
            auto* self = static_cast<UnpackerRun*>(c);
            const size_t k = std::min<size_t>(n, self->input_.size() - self->at_);
            std::memcpy(d, self->input_.data() + self->at_, k);
            self->at_ += k;
            return static_cast<int>(k);
        };
        u_->inputContext = this;
    }

    // Returns the delivered bytes (fewer than unpSize when decoding ended short or a delivery
    // was refused).
    std::vector<uint8_t> entry(const std::vector<uint8_t>& packed, uint32_t unpSize, bool solid = false) {
        input_ = packed;
        at_ = 0;
        std::vector<uint8_t> out(unpSize + 1);
        uint32_t delivered = 0;
        u_->outputBlock = out.data();
        u_->deliveredSize = &delivered;
        unpackEntry(*u_, solid, unpSize);
        out.resize(delivered);
        return out;
    }

    Unpacker& state() { return *u_; }

private:
    std::unique_ptr<Unpacker> u_;
    std::vector<uint8_t> window_;
    std::vector<uint8_t> input_;
    size_t at_ = 0;
};
