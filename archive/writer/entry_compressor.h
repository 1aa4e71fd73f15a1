// Compresses entries into the packed streams the unpacker reads. One compressor holds the
// whole stream of a solid archive (or one entry), so matches can reach back into earlier
// entries, and it mirrors every piece of state the unpacker carries between blocks and
// entries: old distances, the previous code lengths, the audio predictors and channel, and
// the tables in force.
//
// Blocks: the input is taken in segments. A cheap sketch of each (byte counts, repeats seen
// by a probe) decides what is tried in full: bytes that code well as literals are parsed as
// LZ and, where that does poorly, tried as audio; media (high byte entropy) are tried as audio
// after a screen of the channel counts on the first bytes, and parsed only where the probe saw
// repeats worth it, else coded as literals. The cheapest wins. A segment joins the open block
// when one shared table costs less than a new one, otherwise it starts a new block.
#pragma once

#include "archive/writer/audio_encoder.h"
#include "archive/writer/bit_writer.h"
#include "archive/writer/lz_parser.h"
#include "archive/writer/lz_tokens.h"
#include "archive/writer/segment_sketch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The stretch of the stream the compressor looks at. After require(from, to), base()[pos] is
// the stream's byte at pos for every pos in [from, to); `from` never goes back between calls.
// A stream read in pieces thus keeps only a window and a little look-ahead in memory.
class StreamWindow {
public:
    virtual ~StreamWindow() = default;
    virtual uint32_t size() const = 0;
    virtual bool require(uint32_t from, uint32_t to) = 0;  // false: the input failed
    virtual const uint8_t* base() const = 0;
};

class EntryCompressor {
public:
    // Takes packed bytes as they are made; false stops the compression.
    using Sink = std::function<bool(const uint8_t* bytes, size_t n)>;

    // stream: every byte that passes through the unpacker's window, entries back to back.
    // level: 1 (fastest) to 5 (best).
    EntryCompressor(const uint8_t* stream, uint32_t size, int level);
    EntryCompressor(StreamWindow& stream, int level);
    ~EntryCompressor();

    // Packs stream[begin, end) as one entry. solid: the unpacker goes on from the previous
    // entry compressed by this object (the entry's solid flag); otherwise it starts afresh.
    // trailerSafe: end the stream with bits whose decoding at the entry's end is harmless,
    // for streams that will be padded (enciphered ones).
    std::vector<uint8_t> compress(uint32_t begin, uint32_t end, bool solid, bool trailerSafe);
    // The same, handing the packed bytes to `sink` in pieces. False when the sink refused or
    // the stream could not be read.
    bool compress(uint32_t begin, uint32_t end, bool solid, bool trailerSafe, const Sink& sink);

private:
    struct Block;
    struct Tables;
    struct AudioTrial;

    void startEntry(bool solid);
    uint32_t addSegment(uint32_t begin, uint32_t end, uint32_t entryEnd);
    std::unique_ptr<Block> parseLz(LzParser& parser, uint32_t begin, uint32_t end, uint32_t entryEnd, uint32_t& stop);
    std::unique_ptr<Block> literalBlock(uint32_t begin, uint32_t end, const SegmentSketch& sketch);
    bool tryAudio(uint32_t begin, uint32_t end, uint64_t toBeat, AudioTrial& best);
    std::unique_ptr<Block> takeAudio(AudioTrial& trial);
    void spellOut(Block& block);
    void emitBlock(Block& block);
    void writeTrailer();

    std::unique_ptr<StreamWindow> ownWindow_;  // the whole stream in memory, when given so
    StreamWindow& window_;
    const uint8_t* stream_;
    LzParser parser_;
    LzParser nearParser_;  // for media with a few near repeats
    RepeatProbe probe_;

    // Unpacker state as of the last decision (segments already assigned to blocks).
    LzModel lz_;
    LzModel lzBefore_;  // as it was before the segment being decided
    AudioState audio_;
    // Unpacker state as of the last emitted bit.
    uint8_t previousLengths_[archive::format::kMaxTableSize] = {};
    std::unique_ptr<Tables> inForce_;  // tables the unpacker holds, or none yet

    std::unique_ptr<Block> open_;
    BitWriter* out_ = nullptr;
    uint32_t minPos_ = 0;
    bool firstTables_ = false;  // the next tables open the entry: no switch symbol before them
};
