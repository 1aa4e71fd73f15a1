// The packer: writes version-20 archives that the reader (archive/archive.h) and genuine
// readers extract. Entries are stored, or compressed by the LZ/Huffman method with audio
// blocks where they pay; optionally enciphered with a password; optionally solid (one
// compressed stream across all entries, so later entries refer back to earlier ones).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
  std::string name;            // stored as given, byte for byte
  std::vector<uint8_t> data;
  uint32_t fileTime = 0;       // MS-DOS date and time
  uint32_t attributes = 0100644;
};

struct PackOptions {
  int level = 3;               // 0 store, 1 fastest .. 5 best
  bool solid = false;
  std::string password;        // empty: no encryption; at most 255 bytes
};

// Builds the whole archive in `archive`. Returns false with a message in `error` when the
// entries or options cannot be written (a name too long, too much data, a bad level).
bool packArchive(const std::vector<PackEntry>& entries, const PackOptions& options,
                 std::vector<uint8_t>& archive, std::string& error);

// MS-DOS date and time of a Unix time stamp, in local time.
uint32_t dosTime(int64_t unixTime);
