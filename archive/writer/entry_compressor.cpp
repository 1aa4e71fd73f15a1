// Segments, blocks and their emission.
#include "archive/writer/entry_compressor.h"

#include "archive/writer/bit_writer.h"
#include "archive/writer/huffman_lengths.h"
#include "archive/writer/table_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace archive::format;

namespace {

constexpr uint32_t kSegmentBytes = 32 * 1024;
constexpr size_t kMaxBlockTokens = 256 * 1024;  // bounds memory; a table costs ~100 bytes
constexpr uint64_t kSwitchBits = 10;            // the table-change symbol, roughly
// A segment's parse reads past its end by at most a match and a lazy look (2 x 260 bytes
// and a hash's four).
constexpr uint32_t kLookAhead = 1024;
constexpr size_t kSinkBytes = 64 * 1024;  // packed bytes handed on at a time

// Audio is tried where bytes alone leave more than this share (in %) of the raw bits.
constexpr uint64_t kAudioGate = 55;
// A segment's first kScreenBytes per channel, coded with each channel count, rank the counts:
// those that beat the same bytes as literals by kScreenGain % and come within kScreenSlack %
// of the best are coded to the end.
constexpr uint32_t kScreenBytes = 1024;
constexpr uint64_t kScreenSlack = 3;
constexpr uint64_t kScreenGain = 2;
// The probe's repeats each cost a match's symbols, about kRepeatCostBits; what they save
// guesses what a parse would make of a media segment. The parse runs where the guess saves at
// least 1 / kRepeatsWorthParsing of the literals (JPEG files gain a percent or two from their
// headers and near repeats), and either repeats cover 1 / kManyRepeats of the bytes (the probe
// knows only the latest place a group was, the parse the longest match: a steady tone repeats
// a period back and further) or the guess less (100 - kLzHope) % beats the best so far.
constexpr uint64_t kRepeatCostBits = 20;
constexpr uint32_t kManyRepeats = 8;
constexpr uint64_t kRepeatsWorthParsing = 200;
constexpr uint64_t kLzHope = 90;
// Fewer repeats, worth at least 1 / kRepeatsWorthNearParse of the literals (an Ogg file's page
// headers, a JPEG file's markers), get a quick parse: matches up to 64 KiB back, a short chain.
constexpr uint64_t kRepeatsWorthNearParse = 1000;
constexpr LzParseLevel kNearParse = {4, 32, false, 16};

class MemoryWindow : public StreamWindow {
public:
    MemoryWindow(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    uint32_t size() const override { return size_; }
    bool require(uint32_t, uint32_t) override { return true; }
    const uint8_t* base() const override { return data_; }

private:
    const uint8_t* data_;
    uint32_t size_;
};

struct LzFreqs {
    uint32_t literal[kLiteralSymbols] = {};
    uint32_t distance[kDistanceSymbols] = {};
    uint32_t repeat[kRepeatSymbols] = {};

    void count(const LzToken& t) {
        literal[t.symbol]++;
        if (t.symbol >= kSymMatch)
            distance[t.second]++;
        else if (t.symbol >= kSymOldDistance && t.symbol < kSymShortMatch)
            repeat[t.second]++;
    }
    void add(const LzFreqs& o) {
        for (int i = 0; i < kLiteralSymbols; ++i) literal[i] += o.literal[i];
        for (int i = 0; i < kDistanceSymbols; ++i) distance[i] += o.distance[i];
        for (int i = 0; i < kRepeatSymbols; ++i) repeat[i] += o.repeat[i];
    }
};

// Code lengths of one LZ block, laid out as the table: literals, distances, repeats.
std::vector<uint8_t> lzLengths(LzFreqs f) {
    // Symbol 269 always gets a code, so the block can hand over to new tables, and so does
    // some other symbol, so the stream can end with a harmless one.
    bool any = false;
    for (int s = 0; s < kLiteralSymbols; ++s) any = any || (s != kSymNewTables && f.literal[s]);
    if (!any) f.literal[0] = 1;
    f.literal[kSymNewTables] = std::max<uint32_t>(f.literal[kSymNewTables], 1);
    std::vector<uint8_t> all;
    for (auto part : {std::make_pair(f.literal, kLiteralSymbols), std::make_pair(f.distance, kDistanceSymbols),
                      std::make_pair(f.repeat, kRepeatSymbols)}) {
        const std::vector<uint8_t> l = buildCodeLengths(part.first, part.second);
        all.insert(all.end(), l.begin(), l.end());
    }
    return all;
}

uint64_t lzBits(const LzFreqs& f, const std::vector<uint8_t>& lengths) {
    return codedBits(f.literal, lengths.data(), kLiteralSymbols) +
           codedBits(f.distance, lengths.data() + kLiteralSymbols, kDistanceSymbols) +
           codedBits(f.repeat, lengths.data() + kLiteralSymbols + kDistanceSymbols, kRepeatSymbols);
}

// Every audio table codes 256 (hand-over) and at least one byte value.
std::vector<uint8_t> audioLengths(const AudioFreqs& f, int channels) {
    std::vector<uint8_t> all;
    for (int c = 0; c < channels; ++c) {
        uint32_t freqs[kAudioSymbols];
        std::memcpy(freqs, f[c], sizeof freqs);
        freqs[kSymAudioNewTables] = std::max<uint32_t>(freqs[kSymAudioNewTables], 1);
        bool any = false;
        for (int s = 0; s < 256; ++s) any = any || freqs[s];
        if (!any) freqs[0] = 1;
        const std::vector<uint8_t> l = buildCodeLengths(freqs, kAudioSymbols);
        all.insert(all.end(), l.begin(), l.end());
    }
    return all;
}

// Order-0 entropy of counts that add up to at most kMaxChannels * kScreenBytes, in bits.
double entropyBits(const uint32_t* counts, int n) {
    static const std::vector<double> nLogN = [] {
        std::vector<double> t(kMaxChannels * kScreenBytes + 1, 0.0);
        for (uint32_t i = 1; i < t.size(); ++i) t[i] = i * std::log2(double(i));
        return t;
    }();
    uint32_t total = 0, used = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        total += counts[i];
        used += counts[i] != 0;
        sum += nLogN[counts[i]];
    }
    // Counts from a few thousand bytes look less even than the source they come from, the
    // more so the more symbols they spread over; (used - 1) / 2 ln 2 makes up for it.
    return nLogN[total] - sum + (used > 0 ? (used - 1) * 0.7213475 : 0);
}

}  // namespace

// One channel count tried on a segment: the unpacker's audio state after it and what it cost.
struct EntryCompressor::AudioTrial {
    int channels = 0;
    int startChannel = 0;
    AudioState state;
    AudioFreqs freqs = {};
    std::vector<uint8_t> symbols;
    uint64_t bits = 0;
};

struct EntryCompressor::Tables {
    bool audio = false;
    int channels = 0;
    std::vector<uint8_t> lengths;  // the whole table, as written
    std::vector<uint16_t> codes;   // canonical codes, same layout
    int endChannel = 0;            // audio channel whose table decodes the next symbol
};

struct EntryCompressor::Block {
    bool audio = false;
    int channels = 0;
    std::vector<LzToken> tokens;
    // Or, for literals alone, the stream's bytes [runBegin, runEnd) instead of tokens: they
    // stay in the window until the block is written (a block spans far less than a window).
    bool literalRun = false;
    uint32_t runBegin = 0, runEnd = 0;
    LzFreqs lzFreqs;
    std::vector<uint8_t> audioSymbols;
    int startChannel = 0;  // channel of the first audio symbol
    AudioFreqs audioFreqs = {};
    uint64_t bits = 0;  // estimated cost with its own tables
    uint64_t extraBits = 0;
    int endChannel = 0;

    size_t tokenCount() const { return literalRun ? runEnd - runBegin : tokens.size(); }
};

EntryCompressor::EntryCompressor(const uint8_t* stream, uint32_t size, int level)
    : ownWindow_(std::make_unique<MemoryWindow>(stream, size)),
      window_(*ownWindow_),
      stream_(stream),
      parser_(stream, size, parseLevel(level)),
      nearParser_(stream, size, kNearParse) {}

EntryCompressor::EntryCompressor(StreamWindow& stream, int level)
    : window_(stream),
      stream_(stream.base()),
      parser_(stream.base(), stream.size(), parseLevel(level)),
      nearParser_(stream.base(), stream.size(), kNearParse) {}

EntryCompressor::~EntryCompressor() = default;

void EntryCompressor::startEntry(bool solid) {
    if (!solid) {
        lz_ = LzModel{};
        audio_ = AudioState{};
        std::memset(previousLengths_, 0, sizeof previousLengths_);
    }
    firstTables_ = !solid || !inForce_;
}

std::vector<uint8_t> EntryCompressor::compress(uint32_t begin, uint32_t end, bool solid, bool trailerSafe) {
    std::vector<uint8_t> packed;
    compress(begin, end, solid, trailerSafe, [&](const uint8_t* bytes, size_t n) {
        packed.insert(packed.end(), bytes, bytes + n);
        return true;
    });
    return packed;
}

bool EntryCompressor::compress(uint32_t begin, uint32_t end, bool solid, bool trailerSafe, const Sink& sink) {
    BitWriter out;
    out_ = &out;
    startEntry(solid);
    minPos_ = solid ? 0 : begin;
    bool ok = true;
    auto handOn = [&] {
        ok = sink(out.bytes().data(), out.bytes().size());
        out.bytes().clear();
    };
    for (uint32_t pos = begin; ok && pos < end;) {
        // Matches reach back at most a window; the parser may catch up on a window's positions.
        const uint32_t segEnd = std::min(end, pos + kSegmentBytes);
        const uint32_t from = pos > (1u << 20) ? pos - (1u << 20) : 0;
        const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(window_.size(), uint64_t(segEnd) + kLookAhead));
        if (!window_.require(from, to)) {
            ok = false;
            break;
        }
        stream_ = window_.base();
        parser_.rebase(stream_);
        nearParser_.rebase(stream_);
        pos = addSegment(pos, segEnd, end);
        if (out.bytes().size() >= kSinkBytes) handOn();
    }
    if (ok) {
        if (!open_ && firstTables_) open_ = std::make_unique<Block>();  // tables are mandatory
        if (open_) emitBlock(*open_);
        if (trailerSafe) writeTrailer();
        out.flush();
        handOn();
    }
    open_.reset();
    out_ = nullptr;
    return ok;
}

uint32_t EntryCompressor::addSegment(uint32_t begin, uint32_t segEnd, uint32_t entryEnd) {
    lzBefore_ = lz_;
    SegmentSketch sketch;
    probe_.scan(stream_, begin, segEnd, window_.size(), minPos_, sketch);
    const uint64_t literals = literalBits(sketch);
    const uint64_t raw = 8ull * (segEnd - begin);

    std::unique_ptr<Block> seg;
    uint32_t stop = segEnd;
    if (literals * 100 <= raw * kAudioGate) {
        // Compressible as bytes (text, code, tables): the full parse, and audio only where it
        // still leaves more than the gate, as sound with a skewed spectrum can.
        seg = parseLz(parser_, begin, segEnd, entryEnd, stop);
        if (seg->bits * 100 > raw * kAudioGate) {
            AudioTrial audio;
            if (tryAudio(begin, stop, seg->bits, audio)) seg = takeAudio(audio);
        }
    } else {
        // Media: audio where the predictor pays, the full parse only where the probe saw
        // repeats worth more than what is on the table already.
        const uint64_t perByte16 = (literals * 16) / std::max<uint32_t>(sketch.bytes, 1);
        const uint64_t saved = (uint64_t(sketch.repeatBytes) * perByte16) / 16;
        const uint64_t matchCost = uint64_t(sketch.repeats) * kRepeatCostBits;
        const uint64_t lzGuess = literals - std::min(literals, saved > matchCost ? saved - matchCost : 0);
        seg = literalBlock(begin, segEnd, sketch);
        AudioTrial audio;
        bool haveAudio = tryAudio(begin, segEnd, seg->bits, audio);
        const uint64_t bestSoFar = haveAudio ? audio.bits : seg->bits;
        const bool manyRepeats = sketch.repeatBytes * kManyRepeats >= sketch.bytes;
        const uint64_t gain = literals - lzGuess;
        LzParser* parser = nullptr;
        if (gain * kRepeatsWorthParsing >= literals && (manyRepeats || lzGuess * kLzHope < bestSoFar * 100))
            parser = &parser_;
        else if (gain * kRepeatsWorthNearParse >= literals && lzGuess < bestSoFar)
            parser = &nearParser_;
        if (parser) {
            uint32_t lzStop = segEnd;
            std::unique_ptr<Block> lz = parseLz(*parser, begin, segEnd, entryEnd, lzStop);
            if (lz->bits < (haveAudio ? audio.bits : seg->bits)) {
                seg = std::move(lz);
                stop = lzStop;
                haveAudio = false;
            } else {
                lz_ = lzBefore_;
            }
        }
        if (haveAudio && audio.bits < seg->bits) seg = takeAudio(audio);
    }
    if (open_ && open_->audio == seg->audio && open_->channels == seg->channels &&
        open_->tokenCount() + seg->tokenCount() <= kMaxBlockTokens &&
        open_->audioSymbols.size() + seg->audioSymbols.size() <= 4 * kMaxBlockTokens) {
        uint64_t merged;
        if (seg->audio) {
            AudioFreqs f;
            for (int c = 0; c < kMaxChannels; ++c)
                for (int s = 0; s < kAudioSymbols; ++s) f[c][s] = open_->audioFreqs[c][s] + seg->audioFreqs[c][s];
            merged = audioBlockBits(f, seg->channels);
        } else {
            LzFreqs f = open_->lzFreqs;
            f.add(seg->lzFreqs);
            const std::vector<uint8_t> l = lzLengths(f);
            merged = lzBits(f, l) + open_->extraBits + seg->extraBits +
                     codeTablesBits(l.data(), kLzTableSize, previousLengths_);
        }
        if (merged <= open_->bits + seg->bits + kSwitchBits) {
            Block& b = *open_;
            if (b.literalRun && seg->literalRun) {
                b.runEnd = seg->runEnd;
            } else {
                spellOut(b);
                spellOut(*seg);
                b.tokens.insert(b.tokens.end(), seg->tokens.begin(), seg->tokens.end());
            }
            b.lzFreqs.add(seg->lzFreqs);
            b.audioSymbols.insert(b.audioSymbols.end(), seg->audioSymbols.begin(), seg->audioSymbols.end());
            for (int c = 0; c < kMaxChannels; ++c)
                for (int s = 0; s < kAudioSymbols; ++s) b.audioFreqs[c][s] += seg->audioFreqs[c][s];
            b.extraBits += seg->extraBits;
            b.bits = merged;
            b.endChannel = seg->endChannel;
            return stop;
        }
    }
    if (open_) emitBlock(*open_);
    open_ = std::move(seg);
    return stop;
}

std::unique_ptr<EntryCompressor::Block> EntryCompressor::parseLz(LzParser& parser, uint32_t begin, uint32_t segEnd,
                                                                 uint32_t entryEnd, uint32_t& stop) {
    auto seg = std::make_unique<Block>();
    lz_ = lzBefore_;
    stop = parser.parse(begin, segEnd, entryEnd, minPos_, lz_, seg->tokens);
    for (const LzToken& t : seg->tokens) {
        seg->lzFreqs.count(t);
        seg->extraBits += t.lengthBits + t.distanceBits;
    }
    const std::vector<uint8_t> lengths = lzLengths(seg->lzFreqs);
    seg->bits =
        lzBits(seg->lzFreqs, lengths) + seg->extraBits + codeTablesBits(lengths.data(), kLzTableSize, previousLengths_);
    return seg;
}

// Literals only: what the parse finds in bytes without repeats, without its search.
std::unique_ptr<EntryCompressor::Block> EntryCompressor::literalBlock(uint32_t begin, uint32_t end,
                                                                      const SegmentSketch& sketch) {
    auto seg = std::make_unique<Block>();
    seg->literalRun = true;
    seg->runBegin = begin;
    seg->runEnd = end;
    std::memcpy(seg->lzFreqs.literal, sketch.histogram, sizeof sketch.histogram);
    const std::vector<uint8_t> lengths = lzLengths(seg->lzFreqs);
    seg->bits = lzBits(seg->lzFreqs, lengths) + codeTablesBits(lengths.data(), kLzTableSize, previousLengths_);
    return seg;
}

// A literal run as tokens, to join a block of tokens.
void EntryCompressor::spellOut(Block& block) {
    if (!block.literalRun) return;
    block.tokens.reserve(block.tokens.size() + block.runEnd - block.runBegin);
    for (uint32_t pos = block.runBegin; pos < block.runEnd; ++pos) block.tokens.push_back(literalToken(stream_[pos]));
    block.literalRun = false;
}

// Codes the segment's first bytes with every channel count, then goes on to the end with the
// counts that look best. True with the cheapest in `best` when it costs less than `toBeat`.
bool EntryCompressor::tryAudio(uint32_t begin, uint32_t end, uint64_t toBeat, AudioTrial& best) {
    const uint32_t n = end - begin;
    const uint8_t* bytes = stream_ + begin;
    AudioTrial trials[kMaxChannels];
    uint32_t head[kMaxChannels];
    double perByte[kMaxChannels];  // screened bits per byte
    bool worth[kMaxChannels];      // beats literals on the screen
    double bestPerByte = 1e300;
    for (int ch = 1; ch <= kMaxChannels; ++ch) {
        AudioTrial& t = trials[ch - 1];
        t.channels = ch;
        t.state = audio_;
        const bool continues = open_ && open_->audio && open_->channels == ch;
        if (!continues && t.state.currentChannel >= ch) t.state.currentChannel = 0;
        t.startChannel = t.state.currentChannel;
        t.symbols.reserve(n);
        // The same number of bytes per channel for every count, so small-sample effects
        // weigh alike; the bytes themselves, split the same way, are what audio must beat.
        head[ch - 1] = std::min(n, ch * kScreenBytes);
        encodeAudio(bytes, head[ch - 1], ch, t.state, t.freqs, &t.symbols);
        uint32_t plain[kMaxChannels][256] = {};
        for (uint32_t i = 0, c = t.startChannel; i < head[ch - 1]; ++i, c = c + 1 == uint32_t(ch) ? 0 : c + 1)
            plain[c][bytes[i]]++;
        double coded = 0, literal = 0;
        for (int c = 0; c < ch; ++c) {
            coded += entropyBits(t.freqs[c], kAudioSymbols);
            literal += entropyBits(plain[c], 256);
        }
        perByte[ch - 1] = coded / std::max(head[ch - 1], 1u);
        worth[ch - 1] = coded * 100 <= literal * (100 - kScreenGain);
        if (worth[ch - 1]) bestPerByte = std::min(bestPerByte, perByte[ch - 1]);
    }

    AudioTrial* winner = nullptr;
    for (AudioTrial& t : trials) {
        const int i = t.channels - 1;
        if (!worth[i] || perByte[i] * 100 > bestPerByte * (100 + kScreenSlack)) continue;
        encodeAudio(bytes + head[i], n - head[i], t.channels, t.state, t.freqs, &t.symbols);
        t.bits = audioBlockBits(t.freqs, t.channels);
        if (!winner || t.bits < winner->bits) winner = &t;
    }
    if (!winner || winner->bits >= toBeat) return false;
    best = std::move(*winner);
    return true;
}

std::unique_ptr<EntryCompressor::Block> EntryCompressor::takeAudio(AudioTrial& trial) {
    lz_ = lzBefore_;  // audio blocks leave the match memory alone
    audio_ = trial.state;
    auto seg = std::make_unique<Block>();
    seg->audio = true;
    seg->channels = trial.channels;
    seg->startChannel = trial.startChannel;
    std::memcpy(seg->audioFreqs, trial.freqs, sizeof trial.freqs);
    seg->audioSymbols = std::move(trial.symbols);
    seg->endChannel = audio_.currentChannel;
    seg->bits = trial.bits;
    return seg;
}

void EntryCompressor::emitBlock(Block& block) {
    BitWriter& out = *out_;
    auto tables = std::make_unique<Tables>();
    tables->audio = block.audio;
    tables->channels = block.channels;
    tables->lengths = block.audio ? audioLengths(block.audioFreqs, block.channels) : lzLengths(block.lzFreqs);
    // Each sub-table (literals, distances, repeats; one per audio channel) is its own code.
    const std::vector<int> parts = block.audio ? std::vector<int>(block.channels, kAudioSymbols)
                                               : std::vector<int>{kLiteralSymbols, kDistanceSymbols, kRepeatSymbols};
    for (size_t at = 0; int n : parts) {
        const std::vector<uint16_t> c = canonicalCodes(tables->lengths.data() + at, n);
        tables->codes.insert(tables->codes.end(), c.begin(), c.end());
        at += n;
    }
    tables->endChannel = block.endChannel;

    if (!firstTables_) {
        const Tables& t = *inForce_;
        const size_t s = t.audio ? size_t(kAudioSymbols) * t.endChannel + kSymAudioNewTables : size_t(kSymNewTables);
        out.putBits(t.codes[s], t.lengths[s]);
    }
    firstTables_ = false;
    writeCodeTables(out, block.audio, block.channels, tables->lengths.data(), static_cast<int>(tables->lengths.size()),
                    previousLengths_);

    const uint8_t* len = tables->lengths.data();
    const uint16_t* code = tables->codes.data();
    if (block.audio) {
        int ch = block.startChannel;
        for (uint8_t sym : block.audioSymbols) {
            const size_t s = size_t(kAudioSymbols) * ch + sym;
            out.putBits(code[s], len[s]);
            if (++ch == block.channels) ch = 0;
        }
    } else if (block.literalRun) {
        for (uint32_t pos = block.runBegin; pos < block.runEnd; ++pos)
            out.putBits(code[stream_[pos]], len[stream_[pos]]);
    } else {
        constexpr int kDist = kLiteralSymbols, kRep = kLiteralSymbols + kDistanceSymbols;
        for (const LzToken& t : block.tokens) {
            out.putBits(code[t.symbol], len[t.symbol]);
            if (t.symbol >= kSymMatch) {
                out.putBits(t.lengthExtra, t.lengthBits);
                out.putBits(code[kDist + t.second], len[kDist + t.second]);
                out.putBits(t.distanceExtra, t.distanceBits);
            } else if (t.symbol >= kSymOldDistance && t.symbol < kSymShortMatch) {
                out.putBits(code[kRep + t.second], len[kRep + t.second]);
                out.putBits(t.lengthExtra, t.lengthBits);
            } else if (t.symbol >= kSymShortMatch) {
                out.putBits(t.distanceExtra, t.distanceBits);
            }
        }
    }
    inForce_ = std::move(tables);
}

// After the last symbol the unpacker may decode one more from whatever follows, and would
// read new tables if that were the table-change symbol; padding that starts with another
// symbol's code makes it harmless.
void EntryCompressor::writeTrailer() {
    const Tables& t = *inForce_;
    const size_t first = t.audio ? size_t(kAudioSymbols) * t.endChannel : 0;
    const size_t count = t.audio ? 256 : kLiteralSymbols;
    const size_t avoid = t.audio ? first + kSymAudioNewTables : kSymNewTables;
    for (size_t s = first; s < first + count; ++s)
        if (s != avoid && t.lengths[s]) {
            out_->putBits(t.codes[s], t.lengths[s]);
            return;
        }
}
