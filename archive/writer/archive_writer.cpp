// Container of the packer: signature, main header, one file header and data area per entry,
// end-of-archive block. Header check values are the low 16 bits of the CRC-32 of the header
// from its type byte on.
#include "archive/writer/archive_writer.h"

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/writer/entry_compressor.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr uint8_t kTypeMain = 0x73;
constexpr uint8_t kTypeFile = 0x74;
constexpr uint8_t kTypeEndOfArchive = 0x7B;
// kMainSolid goes into the main header and the rest into file headers, where kHasData and
// kFileWindow1M are set on every entry.
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileWindow1M = 0x0080;
constexpr uint16_t kHasData = 0x8000;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kVersion = 20;
// The method byte is this plus the compression level, so level 0 gives the stored method and level
// 3 gives 0x33.
constexpr uint8_t kMethodStored = 0x30;
// The fixed part as fileHeader lays it out is 2 check + 1 type + 2 flags + 2 size + 4 packed + 4
// unpacked + 1 host + 4 CRC + 4 time + 1 version + 1 method + 2 name length + 4 attributes, which
// is 32 bytes, and the name follows it.
constexpr size_t kFileHeaderBytes = 32;

// Writes little-endian, so 0x1234 is pushed as 0x34 and then 0x12; bits above 16 are dropped.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// Fills in the check value of the header that starts at `start`.
void sealHeader(std::vector<uint8_t>& v, size_t start) {
    // The CRC runs from start + 2 to the vector's end and skips the check field itself, so the
    // header must be complete before sealing.
    const uint32_t crc = ~crc32Update(0xFFFFFFFFu, v.data() + start + 2, v.size() - start - 2);
    v[start] = static_cast<uint8_t>(crc);
    v[start + 1] = static_cast<uint8_t>(crc >> 8);
}

constexpr size_t kChunkBytes = 64 * 1024;  // input read and output written at a time
// The compressor's window onto the stream: a window's reach back, a segment and its
// look-ahead, and room to read ahead in large pieces.
constexpr size_t kWindowBytes = 4u << 20;

// An entry's data on its way to the sink: enciphered in 16-byte blocks when there is a
// password, the last block padded with zeros.
class DataWriter {
public:
    // A new cipher is keyed for each DataWriter, and so for each entry's data; without a password
    // put passes bytes straight through.
    DataWriter(PackSink& sink, const std::string& password) : sink_(sink) {
        if (!password.empty()) {
            cipher_ = std::make_unique<ArchiveCipher>();
            setCipherPassword(*cipher_, password.c_str());
        }
    }

    // With a cipher, bytes collect in scratch_ and each whole 16-byte run is enciphered and
    // written, leaving fewer than 16 waiting; putting 20 bytes writes 16 and keeps 4.
    bool put(const uint8_t* bytes, size_t n, std::string& error) {
        if (!cipher_) {
            written_ += n;
            return sink_.write(bytes, n, error);
        }
        while (n > 0) {
            // Fewer than 16 bytes wait between rounds, so each round takes at least kChunkBytes -
            // 15 bytes.
            const size_t take = std::min(n, sizeof scratch_ - pending_);
            std::memcpy(scratch_ + pending_, bytes, take);
            pending_ += take;
            bytes += take;
            n -= take;
            if (!sealBlocks(pending_ & ~size_t(15), error)) return false;
        }
        return true;
    }

    // Call this once after the last put. In the example the 4 waiting bytes become one zero-padded
    // block, so written() reaches 32 for 20 input bytes.
    bool finish(std::string& error) {
        if (!cipher_ || pending_ == 0) return true;
        const size_t padded = (pending_ + 15) & ~size_t(15);
        std::memset(scratch_ + pending_, 0, padded - pending_);
        return sealBlocks(padded, error);
    }

    // This is the entry's packed size, padding included.
    uint64_t written() const { return written_; }

private:
    // Enciphers and writes scratch_[0, n) and keeps what is left after it.
    bool sealBlocks(size_t n, std::string& error) {
        if (n == 0) return true;
        for (size_t i = 0; i < n; i += 16) encryptBlock(*cipher_, scratch_ + i);
        if (!sink_.write(scratch_, n, error)) return false;
        written_ += n;
        // Moves the leftover partial block to the front; n is always a multiple of 16 no larger
        // than pending_.
        std::memmove(scratch_, scratch_ + n, pending_ > n ? pending_ - n : 0);
        pending_ = pending_ > n ? pending_ - n : 0;
        return true;
    }

    PackSink& sink_;
    std::unique_ptr<ArchiveCipher> cipher_;
    uint8_t scratch_[kChunkBytes];
    size_t pending_ = 0;
    uint64_t written_ = 0;
};

// The entries' bytes back to back, read in order; notes each entry's CRC as it passes.
class SourceStream {
public:
    // An entry's CRC stays 0 until its last byte has been read.
    SourceStream(const std::vector<const PackSource*>& sources) : sources_(sources), crcs_(sources.size(), 0) {}

    // One read may span entries. The next source is opened only when the previous one is used up,
    // and its finish runs right after its last byte, so longer input fails here.
    bool read(uint8_t* bytes, size_t n, std::string& error) {
        while (n > 0) {
            if (!reader_) {
                if (next_ >= sources_.size()) {
                    error = "internal error: read past the stream";
                    return false;
                }
                reader_ = sources_[next_]->open(error);
                if (!reader_) return false;
                left_ = sources_[next_]->size;
                crc_ = 0xFFFFFFFFu;
            }
            // The take is capped at what remains of this entry; a zero-size entry takes nothing
            // and closes at once with CRC 0.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(n, left_));
            if (take > 0) {
                if (!reader_->read(bytes, take, error)) return false;
                crc_ = crc32Update(crc_, bytes, take);
                bytes += take;
                n -= take;
                left_ -= take;
            }
            if (left_ == 0) {
                if (!reader_->finish(error)) return false;
                reader_.reset();
                crcs_[next_++] = ~crc_;
            }
        }
        return true;
    }

    // CRC of entry i, once all of it has been read.
    uint32_t crc(size_t i) const { return crcs_[i]; }

private:
    std::vector<const PackSource*> sources_;
    std::vector<uint32_t> crcs_;
    std::unique_ptr<PackReader> reader_;
    size_t next_ = 0;
    uint64_t left_ = 0;
    uint32_t crc_ = 0;
};

// The window only moves forward: require drops bytes before `from` and refills as far as the
// buffer allows, so one read serves many segments. Errors go to the shared string because require
// can only return false.
class BufferedWindow : public StreamWindow {
public:
    BufferedWindow(SourceStream& source, uint32_t size, std::string& error)
        : source_(source), size_(size), buffer_(std::min<size_t>(size, kWindowBytes)), error_(error) {}

    uint32_t size() const override { return size_; }
    // The pointer is offset by start_, so base()[p] addresses stream position p for p in [start_,
    // end_).
    const uint8_t* base() const override { return buffer_.data() - start_; }

    bool require(uint32_t from, uint32_t to) override {
        if (to <= end_) return true;
        // `from` may not go back behind discarded bytes. EntryCompressor asks for 1 MiB behind
        // plus a 32 KiB segment and look-ahead, well within kWindowBytes.
        if (from < start_ || to - from > buffer_.size()) {
            error_ = "internal error: the packer's window cannot hold what it needs";
            return false;
        }
        std::memmove(buffer_.data(), buffer_.data() + (from - start_), end_ - from);
        start_ = from;
        // Fill reaches at least `to`, so after success every byte up to `to` has passed through
        // the source. A 10 MiB stream with start_ at 2 MiB fills to 6 MiB.
        const uint32_t fill = static_cast<uint32_t>(std::min<uint64_t>(size_, uint64_t(start_) + buffer_.size()));
        if (!source_.read(buffer_.data() + (end_ - start_), fill - end_, error_)) return false;
        end_ = fill;
        return true;
    }

private:
    SourceStream& source_;
    uint32_t size_;
    std::vector<uint8_t> buffer_;
    uint32_t start_ = 0, end_ = 0;  // stream positions held: [start_, end_)
    std::string& error_;
};

// The result is always kFileHeaderBytes plus the name's length, which is the size of the
// placeholder packArchive reserves. Both sizes are cut to 32 bits, and packArchive checks them
// first.
std::vector<uint8_t> fileHeader(const PackSource& e, uint16_t flags, uint64_t packedSize, uint32_t crc,
                                uint8_t method) {
    std::vector<uint8_t> h;
    put16(h, 0);
    h.push_back(kTypeFile);
    put16(h, flags);
    put16(h, static_cast<uint32_t>(kFileHeaderBytes + e.name.size()));
    put32(h, static_cast<uint32_t>(packedSize));
    put32(h, static_cast<uint32_t>(e.size));
    h.push_back(kHostUnix);
    put32(h, crc);
    put32(h, e.fileTime);
    h.push_back(kVersion);
    h.push_back(method);
    put16(h, static_cast<uint32_t>(e.name.size()));
    put32(h, e.attributes);
    h.insert(h.end(), e.name.begin(), e.name.end());
    sealHeader(h, 0);
    return h;
}

// Copies the entry as it is; returns its CRC.
bool storeEntry(const PackSource& e, DataWriter& out, uint32_t& crc, std::string& error) {
    // This opens a reader of its own, so an entry whose compression was abandoned is read again
    // from its start.
    std::unique_ptr<PackReader> reader = e.open(error);
    if (!reader) return false;
    // A zero-size entry skips the loop and ends with CRC 0 and no data.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(e.size, kChunkBytes)));
    uint32_t c = 0xFFFFFFFFu;
    for (uint64_t left = e.size; left > 0;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        if (!reader->read(chunk.data(), take, error)) return false;
        c = crc32Update(c, chunk.data(), take);
        if (!out.put(chunk.data(), take, error)) return false;
        left -= take;
    }
    crc = ~c;
    // The reader's finish rejects input longer than e.size, and the writer's flushes the last
    // padded block.
    return reader->finish(error) && out.finish(error);
}

// Refers to the vector without owning it and trusts callers to stay within its size, as PackReader
// requires.
class MemoryReader : public PackReader {
public:
    explicit MemoryReader(const std::vector<uint8_t>& data) : data_(data) {}
    bool read(uint8_t* bytes, size_t n, std::string&) override {
        std::memcpy(bytes, data_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool finish(std::string&) override { return true; }

private:
    const std::vector<uint8_t>& data_;
    size_t at_ = 0;
};

class VectorSink : public PackSink {
public:
    // Clears the vector at once, so the archive replaces whatever it held.
    explicit VectorSink(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
    bool write(const uint8_t* bytes, size_t n, std::string&) override {
        out_.insert(out_.end(), bytes, bytes + n);
        return true;
    }
    bool patch(uint64_t offset, const uint8_t* bytes, size_t n, std::string&) override {
        std::memcpy(out_.data() + offset, bytes, n);
        return true;
    }
    bool truncate(uint64_t offset, std::string&) override {
        out_.resize(offset);
        return true;
    }
    uint64_t size() const override { return out_.size(); }

private:
    std::vector<uint8_t>& out_;
};

}  // namespace

// Local time goes into (year - 80) from bit 25, month in bits 21-24, day 16-20, hour 11-15, minute
// 5-10 and halved seconds 0-4, so 37 seconds are stored as 18.
uint32_t dosTime(int64_t unixTime) {
    const time_t t = static_cast<time_t>(unixTime);
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01
    return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 | uint32_t(tm.tm_mday) << 16 |
           uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
}

bool packArchive(const std::vector<PackEntry>& entries, const PackOptions& options, std::vector<uint8_t>& archive,
                 std::string& error) {
    // Each entry becomes a PackSource whose open makes a MemoryReader, so both overloads share one
    // writer; the captured pointer outlives the call.
    std::vector<PackSource> sources;
    sources.reserve(entries.size());
    for (const PackEntry& e : entries) {
        PackSource s{e.name, e.data.size(), e.fileTime, e.attributes, nullptr};
        const std::vector<uint8_t>* data = &e.data;
        s.open = [data](std::string&) { return std::make_unique<MemoryReader>(*data); };
        sources.push_back(std::move(s));
    }
    VectorSink sink(archive);
    return packArchive(sources, options, sink, error);
}

bool packArchive(const std::vector<PackSource>& entries, const PackOptions& options, PackSink& sink,
                 std::string& error) {
    // Everything is checked before the first write, so a rejected call leaves the sink untouched.
    if (options.level < 0 || options.level > 5) {
        error = "compression level must be 0 to 5";
        return false;
    }
    // The password is passed as a C string, where a zero byte would cut it short.
    if (options.password.size() > 255 || options.password.find('\0') != std::string::npos) {
        error = "password must be at most 255 bytes, without zero bytes";
        return false;
    }
    uint64_t streamSize = 0;
    for (const PackSource& e : entries) {
        // 65503 is 0xFFFF - 32, so the header size field (32 plus the name length) still fits 16
        // bits.
        if (e.name.empty() || e.name.size() > 0xFFFF - kFileHeaderBytes) {
            error = "entry name must be 1 to 65503 bytes: '" + e.name.substr(0, 64) + "'";
            return false;
        }
        if (e.size > 0xFFFFFFF0u) {
            error = "entry too large for the format: '" + e.name + "'";
            return false;
        }
        streamSize += e.size;
    }
    const bool compress = options.level > 0;
    // Solid compression addresses the whole stream with 32-bit window positions, so the total must
    // fit.
    if (options.solid && compress && streamSize > 0xFFFFFFF0u) {
        error = "solid archive too large for the format (4 GiB in all)";
        return false;
    }
    const bool encrypt = !options.password.empty();
    const uint8_t method = static_cast<uint8_t>(kMethodStored + options.level);

    static const uint8_t kSignature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // The main header follows the seven signature bytes, hence sealing from 7; its size 13 is 2
    // check + 1 type + 2 flags + 2 size + 2 + 4.
    std::vector<uint8_t> head(kSignature, kSignature + 7);
    put16(head, 0);
    head.push_back(kTypeMain);
    put16(head, options.solid ? kMainSolid : 0);
    put16(head, 13);
    put16(head, 0);
    put32(head, 0);
    sealHeader(head, 7);
    if (!sink.write(head.data(), head.size(), error)) return false;

    // Solid: one stream through the window, empty entries stored outside it.
    std::vector<const PackSource*> inStream;
    // Zero-size entries stay out of the stream and take the stored path.
    if (options.solid && compress)
        for (const PackSource& e : entries)
            if (e.size > 0) inStream.push_back(&e);
    SourceStream solidSource(inStream);
    // The window spans the total so that positions run across entry boundaries; without solid it
    // has size 0 and goes unused.
    BufferedWindow solidWindow(solidSource, static_cast<uint32_t>(options.solid ? streamSize : 0), error);
    std::unique_ptr<EntryCompressor> solidCompressor;
    if (!inStream.empty()) solidCompressor = std::make_unique<EntryCompressor>(solidWindow, options.level);
    // These advance only in the solid branch, which runs for exactly the entries in inStream, so
    // solidIndex stays their index there.
    uint32_t solidBegin = 0;
    size_t solidIndex = 0;

    for (const PackSource& e : entries) {
        const uint64_t headerAt = sink.size();
        // Zeros of the header's final length hold its place until sizes and CRC are known.
        const std::vector<uint8_t> placeholder(kFileHeaderBytes + e.name.size(), 0);
        if (!sink.write(placeholder.data(), placeholder.size(), error)) return false;
        const uint64_t dataAt = sink.size();

        uint8_t entryMethod = kMethodStored;
        bool entrySolid = false;
        uint32_t crc = 0;
        uint64_t packedSize = 0;
        bool stored = true;
        // Solid entries are always kept compressed; only the first starts with fresh state.
        if (compress && e.size > 0 && solidCompressor) {
            const uint32_t end = solidBegin + static_cast<uint32_t>(e.size);
            // Each entry gets a fresh DataWriter, so its enciphered data ends on its own 16-byte
            // boundary.
            DataWriter out(sink, options.password);
            // trailerSafe is passed as encrypt, so the trailing symbol is written exactly when
            // zero padding follows.
            const bool ok =
                solidCompressor->compress(solidBegin, end, solidIndex > 0, encrypt,
                                          [&](const uint8_t* bytes, size_t n) { return out.put(bytes, n, error); });
            if (!ok || !out.finish(error)) return false;
            // The CRC is ready because compress's last require reached at least end, which read
            // every byte of the entry.
            crc = solidSource.crc(solidIndex);
            packedSize = out.written();
            entryMethod = method;
            entrySolid = solidIndex > 0;
            ++solidIndex;
            solidBegin = end;
            stored = false;
        } else if (compress && e.size > 0) {
            // Compressed unless that is no smaller than stored; the count stops it early.
            SourceStream source({&e});
            BufferedWindow window(source, static_cast<uint32_t>(e.size), error);
            EntryCompressor compressor(window, options.level);
            DataWriter out(sink, options.password);
            uint64_t raw = 0;
            bool tooBig = false, sinkOk = true;
            const bool ok = compressor.compress(0, static_cast<uint32_t>(e.size), false, encrypt,
                                                [&](const uint8_t* bytes, size_t n) {
                                                    raw += n;
                                                    // Counts packed bytes before enciphering. A 100-byte
                                                    // entry whose output reaches 100 bytes sets tooBig,
                                                    // and the false return stops compress.
                                                    if (raw >= e.size) return !(tooBig = true);
                                                    return sinkOk = out.put(bytes, n, error);
                                                });
            if (ok) {
                if (!out.finish(error)) return false;
                crc = source.crc(0);
                packedSize = out.written();
                entryMethod = method;
                stored = false;
            } else if (!tooBig || !sinkOk) {
                return false;
            } else if (!sink.truncate(dataAt, error)) {
                return false;
            }
        }
        if (stored) {
            DataWriter out(sink, options.password);
            if (!storeEntry(e, out, crc, error)) return false;
            packedSize = out.written();
        }
        // The header's packed-size field holds 32 bits, and compressed output is not capped by the
        // entry's size.
        if (packedSize > 0xFFFFFFFFu) {
            error = "entry too large for the format once packed: '" + e.name + "'";
            return false;
        }

        // The solid flag goes only on compressed solid entries after the first.
        uint16_t flags = kHasData | kFileWindow1M;
        if (encrypt) flags |= kFileEncrypted;
        if (entrySolid) flags |= kFileSolid;
        const std::vector<uint8_t> header = fileHeader(e, flags, packedSize, crc, entryMethod);
        if (!sink.patch(headerAt, header.data(), header.size(), error)) return false;
    }

    // The end block is 2 check + 1 type + 2 flags + 2 size, hence the size 7.
    std::vector<uint8_t> tail;
    put16(tail, 0);
    tail.push_back(kTypeEndOfArchive);
    put16(tail, 0x4000);
    put16(tail, 7);
    sealHeader(tail, 0);
    return sink.write(tail.data(), tail.size(), error);
}
