// The packer: writes version-20 archives that the reader (archive/archive.h) and genuine
// readers extract. Entries are stored, or compressed by the LZ/Huffman method with audio
// blocks where they pay; optionally enciphered with a password; optionally solid (one
// compressed stream across all entries, so later entries refer back to earlier ones).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PackEntry {
    std::string name;  // stored as given, byte for byte
    std::vector<uint8_t> data;
    uint32_t fileTime = 0;  // MS-DOS date and time
    uint32_t attributes = 0100644;
};

struct PackOptions {
    int level = 3;  // 0 store, 1 fastest .. 5 best
    bool solid = false;
    std::string password;  // empty: no encryption; at most 255 bytes
};

// Builds the whole archive in `archive`. Returns false with a message in `error` when the
// entries or options cannot be written (a name too long, too much data, a bad level).
bool packArchive(const std::vector<PackEntry>& entries, const PackOptions& options, std::vector<uint8_t>& archive,
                 std::string& error);

// One entry's bytes, read front to back. An entry may be opened twice: a compressed entry
// that turns out no smaller than stored is read again to be stored.
class PackReader {
public:
    virtual ~PackReader() = default;
    // Fills bytes[0, n) with the entry's next n bytes; n never goes past the entry's size.
    virtual bool read(uint8_t* bytes, size_t n, std::string& error) = 0;
    // After the entry's last byte: fails when the input holds more than its given size.
    virtual bool finish(std::string& error) = 0;
};

struct PackSource {
    std::string name;
    uint64_t size = 0;  // exactly the bytes its reader gives
    uint32_t fileTime = 0;
    uint32_t attributes = 0100644;
    std::function<std::unique_ptr<PackReader>(std::string& error)> open;  // null: failed
};

// Takes the archive front to back. A file header is written before its data with the sizes
// and check values left open, and patched once the data is through.
class PackSink {
public:
    virtual ~PackSink() = default;
    virtual bool write(const uint8_t* bytes, size_t n, std::string& error) = 0;
    virtual bool patch(uint64_t offset, const uint8_t* bytes, size_t n, std::string& error) = 0;
    // Drops everything from `offset` on; writing goes on there.
    virtual bool truncate(uint64_t offset, std::string& error) = 0;
    virtual uint64_t size() const = 0;
};

// Streams the archive into `sink`, holding a window of the input and never the whole of it:
// the same bytes as the in-memory packArchive for the same entries and options.
bool packArchive(const std::vector<PackSource>& sources, const PackOptions& options, PackSink& sink,
                 std::string& error);

// MS-DOS date and time of a Unix time stamp, in local time.
uint32_t dosTime(int64_t unixTime);
