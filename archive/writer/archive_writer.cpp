// Container of the packer: signature, main header, one file header and data area per entry,
// end-of-archive block. Header check values are the low 16 bits of the CRC-32 of the header
// from its type byte on.
#include "archive/writer/archive_writer.h"

#include "archive/cipher.h"
#include "archive/crc32.h"
#include "archive/writer/entry_compressor.h"

#include <ctime>
#include <memory>

namespace {

constexpr uint8_t kTypeMain = 0x73;
constexpr uint8_t kTypeFile = 0x74;
constexpr uint8_t kTypeEndOfArchive = 0x7B;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileWindow1M = 0x0080;
constexpr uint16_t kHasData = 0x8000;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kVersion = 20;
constexpr uint8_t kMethodStored = 0x30;
constexpr size_t kFileHeaderBytes = 32;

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
  const uint32_t crc = ~crc32Update(0xFFFFFFFFu, v.data() + start + 2, v.size() - start - 2);
  v[start] = static_cast<uint8_t>(crc);
  v[start + 1] = static_cast<uint8_t>(crc >> 8);
}

struct PackedEntry {
  std::vector<uint8_t> packed;
  uint8_t method = kMethodStored;
  bool solid = false;
};

void encipher(std::vector<uint8_t>& data, const std::string& password) {
  data.resize((data.size() + 15) & ~size_t(15), 0);
  ArchiveCipher cipher;
  setCipherPassword(cipher, password.c_str());
  for (size_t i = 0; i < data.size(); i += 16) encryptBlock(cipher, data.data() + i);
}

}  // namespace

uint32_t dosTime(int64_t unixTime) {
  const time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01
  return uint32_t(tm.tm_year - 80) << 25 | uint32_t(tm.tm_mon + 1) << 21 |
         uint32_t(tm.tm_mday) << 16 | uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 |
         uint32_t(tm.tm_sec / 2);
}

bool packArchive(const std::vector<PackEntry>& entries, const PackOptions& options,
                 std::vector<uint8_t>& archive, std::string& error) {
  if (options.level < 0 || options.level > 5) {
    error = "compression level must be 0 to 5";
    return false;
  }
  if (options.password.size() > 255 || options.password.find('\0') != std::string::npos) {
    error = "password must be at most 255 bytes, without zero bytes";
    return false;
  }
  uint64_t streamSize = 0;
  for (const PackEntry& e : entries) {
    if (e.name.empty() || e.name.size() > 0xFFFF - kFileHeaderBytes) {
      error = "entry name must be 1 to 65503 bytes: '" + e.name.substr(0, 64) + "'";
      return false;
    }
    if (e.data.size() > 0xFFFFFFF0u) {
      error = "entry too large for the format: '" + e.name + "'";
      return false;
    }
    streamSize += e.data.size();
  }
  const bool compress = options.level > 0;
  if (options.solid && compress && streamSize > 0xFFFFFFF0u) {
    error = "solid archive too large for the format (4 GiB in all)";
    return false;
  }
  const bool encrypt = !options.password.empty();
  const uint8_t method = static_cast<uint8_t>(kMethodStored + options.level);

  // Solid: one stream through the window, empty entries stored outside it.
  std::vector<PackedEntry> packed(entries.size());
  if (options.solid && compress) {
    std::vector<uint8_t> stream;
    stream.reserve(streamSize);
    for (const PackEntry& e : entries) stream.insert(stream.end(), e.data.begin(), e.data.end());
    EntryCompressor compressor(stream.data(), static_cast<uint32_t>(stream.size()), options.level);
    uint32_t begin = 0;
    bool first = true;
    for (size_t i = 0; i < entries.size(); ++i) {
      const uint32_t end = begin + static_cast<uint32_t>(entries[i].data.size());
      if (end > begin) {
        packed[i].packed = compressor.compress(begin, end, !first, encrypt);
        packed[i].method = method;
        packed[i].solid = !first;
        first = false;
      }
      begin = end;
    }
  } else if (compress) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::vector<uint8_t>& d = entries[i].data;
      if (d.empty()) continue;
      EntryCompressor compressor(d.data(), static_cast<uint32_t>(d.size()), options.level);
      std::vector<uint8_t> p = compressor.compress(0, static_cast<uint32_t>(d.size()), false, encrypt);
      if (p.size() < d.size()) {  // otherwise stored is smaller
        packed[i].packed = std::move(p);
        packed[i].method = method;
      }
    }
  }

  static const uint8_t kSignature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  archive.assign(kSignature, kSignature + 7);
  size_t start = archive.size();
  put16(archive, 0);
  archive.push_back(kTypeMain);
  put16(archive, options.solid ? kMainSolid : 0);
  put16(archive, 13);
  put16(archive, 0);
  put32(archive, 0);
  sealHeader(archive, start);

  for (size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& e = entries[i];
    PackedEntry& p = packed[i];
    if (p.method == kMethodStored) p.packed = e.data;
    if (encrypt) encipher(p.packed, options.password);
    uint16_t flags = kHasData | kFileWindow1M;
    if (encrypt) flags |= kFileEncrypted;
    if (p.solid) flags |= kFileSolid;

    start = archive.size();
    put16(archive, 0);
    archive.push_back(kTypeFile);
    put16(archive, flags);
    put16(archive, static_cast<uint32_t>(kFileHeaderBytes + e.name.size()));
    put32(archive, static_cast<uint32_t>(p.packed.size()));
    put32(archive, static_cast<uint32_t>(e.data.size()));
    archive.push_back(kHostUnix);
    put32(archive, ~crc32Update(0xFFFFFFFFu, e.data.data(), e.data.size()));
    put32(archive, e.fileTime);
    archive.push_back(kVersion);
    archive.push_back(p.method);
    put16(archive, static_cast<uint32_t>(e.name.size()));
    put32(archive, e.attributes);
    archive.insert(archive.end(), e.name.begin(), e.name.end());
    sealHeader(archive, start);
    archive.insert(archive.end(), p.packed.begin(), p.packed.end());
    std::vector<uint8_t>().swap(p.packed);
  }

  start = archive.size();
  put16(archive, 0);
  archive.push_back(kTypeEndOfArchive);
  put16(archive, 0x4000);
  put16(archive, 7);
  sealHeader(archive, start);
  return true;
}
