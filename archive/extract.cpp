// Extraction by name: opens the archive, walks its blocks from the first, finds the entry,
// reads it (stored, or through the unpacker; deciphered when encrypted), checks its CRC-32
// and hands it over. Every call is complete in itself and owns all its state (ArchiveReader,
// with the unpacker and its window): nothing is cached between calls, nothing is shared
// between calls on different threads.
//
// Untrusted input: every header field is checked against the bytes actually read and the
// file's size before it is used, and an entry's size must be one its packed data could
// produce, so no archive can make the reader allocate far beyond the file.
#include "archive/archive.h"

#include "archive/crc32.h"
#include "archive/entry_names.h"
#include "archive/format_tables.h"
#include "archive/open_regular.h"
#include "archive/packed_input.h"
#include "archive/unpacker.h"

#include <sys/types.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kSignatureBytes = 7;
constexpr unsigned char kSignature[kSignatureBytes] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr unsigned char kAltSignature[kSignatureBytes] = {'Q', 'u', 'o', 'b', 'i', 'x', '!'};
constexpr int kMainHeaderBytes = 13;
constexpr int kBlockHeadBytes = 7;                 // CRC, type, flags, size: every block
constexpr int kPackSizeEnd = kBlockHeadBytes + 4;  // then packSize, when data follows
constexpr int kFileHeaderBytes = 32;
constexpr int kMaxEntryName = 259;
constexpr size_t kTextBytes = 256;                           // the wanted name and the password are shorter
constexpr uint8_t kOldestVersion = 13, kNewestVersion = 20;  // unpVersion accepted

constexpr uint8_t kTypeFile = 0x74;
constexpr uint8_t kTypeEnd = 0x77;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kHasData = 0x8000;
constexpr uint8_t kMethodStored = 0x30;

// Each decoding step uses at least one input bit (a code is 1 bit or longer) and writes at
// most kMaxStepOutput bytes, and a valid entry reads none of its bits from beyond its packed
// data: no valid entry is larger than this (plus a step's worth of slack).
constexpr uint64_t kMaxBytesPerPackedByte = uint64_t(archive::format::kMaxStepOutput) * 8;
constexpr uint64_t kMaxBytesOfLastStep = archive::format::kMaxStepOutput;

struct MainHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
};

struct FileHeader {
    uint16_t headCrc;
    uint8_t headType;
    uint16_t headFlags;
    uint16_t headSize;
    uint32_t packSize;
    uint32_t unpSize;
    uint8_t hostOs;
    uint32_t fileCrc;
    uint32_t fileTime;
    uint8_t unpVersion;
    uint8_t method;
    uint16_t nameSize;
    uint32_t fileAttributes;
};

struct ArchiveReader {
    PackedInput in;  // the archive file, and the current entry's packed data
    int64_t fileSize;
    const char* wantedName;
    char passwordBuffer[kTextBytes];  // empty: no decryption
    MainHeader mainHeader;
    FileHeader fileHeader;
    char entryName[kMaxEntryName + 1];
    int64_t blockStart;    // file offset of the header being read
    int64_t nextBlockPos;  // file offset of the next block
    bool nameMatched;
    unsigned char* outputBlock;
    uint32_t* deliveredSize;
    Unpacker unpacker;
    ArchiveFailure failure;  // why the scan stopped short
};

bool fail(ArchiveReader& r, ArchiveFailure why) {
    r.failure = why;
    return false;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool seekTo(ArchiveReader& r, int64_t pos) { return fseeko(r.in.file, static_cast<off_t>(pos), SEEK_SET) == 0; }

enum class Walk { Entry, End };

// Walks from the current position to the next file header and reads it and its name.
// Stops (End) at the end of the file, at a damaged or cut-short header, at a block that
// would not move forward, and at an end-of-archive block.
Walk findFileHeader(ArchiveReader& r) {
    for (;;) {
        r.blockStart = ftello(r.in.file);
        unsigned char b[kFileHeaderBytes];
        const size_t got = fread(b, 1, sizeof b, r.in.file);
        if (r.blockStart < 0 || got < kBlockHeadBytes) return Walk::End;
        FileHeader& h = r.fileHeader;
        h.headCrc = le16(b);
        h.headType = b[2];
        h.headFlags = le16(b + 3);
        h.headSize = le16(b + 5);
        if (h.headSize < kBlockHeadBytes) return Walk::End;
        const bool hasData = (h.headFlags & kHasData) != 0;
        if ((hasData || h.headType == kTypeFile) && got < kPackSizeEnd) return Walk::End;
        h.packSize = got >= kPackSizeEnd ? le32(b + kBlockHeadBytes) : 0;
        r.nextBlockPos = r.blockStart + h.headSize + (hasData ? int64_t(h.packSize) : 0);
        if (r.nextBlockPos <= r.blockStart) return Walk::End;
        if (h.headType == kTypeEnd) return Walk::End;
        if (h.headType != kTypeFile) {
            if (!seekTo(r, r.nextBlockPos)) return Walk::End;
            continue;
        }
        if (got < kFileHeaderBytes || h.headSize < kFileHeaderBytes) return Walk::End;
        h.unpSize = le32(b + 11);
        h.hostOs = b[15];
        h.fileCrc = le32(b + 16);
        h.fileTime = le32(b + 20);
        h.unpVersion = b[24];
        h.method = b[25];
        h.nameSize = le16(b + 26);
        h.fileAttributes = le32(b + 28);
        if (h.nameSize > h.headSize - kFileHeaderBytes) return Walk::End;  // name outside its header
        const size_t nameBytes = h.nameSize < kMaxEntryName ? h.nameSize : kMaxEntryName;
        if (fread(r.entryName, 1, nameBytes, r.in.file) != nameBytes) return Walk::End;
        r.entryName[nameBytes] = 0;
        return Walk::Entry;
    }
}

// A stored entry. Enciphered data is read as whole 16-byte blocks; the last block is
// deciphered whole and then cut to unpSize.
void readStoredEntry(ArchiveReader& r) {
    const uint32_t size = r.fileHeader.unpSize;
    const bool blocks = r.in.decryptVersion >= kCipherVersion;
    const uint32_t whole = blocks ? size & ~15u : size;
    uint32_t got = readPackedFully(r.in, r.outputBlock, whole);
    if (got == whole && whole < size) {
        unsigned char last[16] = {};
        const uint32_t tail = static_cast<uint32_t>(readPacked(r.in, last, 16));
        const uint32_t wanted = size - whole;
        std::memcpy(r.outputBlock + whole, last, tail < wanted ? tail : wanted);
        got += tail < wanted ? tail : wanted;
    }
    *r.deliveredSize = got;
}

// Sizes the wanted entry claims must fit the file and be producible from its packed data.
bool entrySizesPlausible(const ArchiveReader& r) {
    const FileHeader& h = r.fileHeader;
    if (r.blockStart + h.headSize + int64_t(h.packSize) > r.fileSize) return false;
    if (h.method == kMethodStored) return h.unpSize <= h.packSize;
    return h.unpSize <= uint64_t(h.packSize) * kMaxBytesPerPackedByte + kMaxBytesOfLastStep;
}

bool processEntry(ArchiveReader& r) {
    const FileHeader& h = r.fileHeader;
    if (h.unpVersion < kOldestVersion || h.unpVersion > kNewestVersion)
        return fail(r, ArchiveFailure::unsupportedVersion);
    const bool encrypted = r.passwordBuffer[0] != 0 && (h.headFlags & kFileEncrypted);
    r.in.decryptVersion = encrypted ? h.unpVersion : 0;
    if (encrypted) setCipherPassword(r.in.cipher, r.passwordBuffer);
    r.in.packedLeft = h.packSize;
    // The packed data follows the whole header, past any optional fields after the name.
    if (!seekTo(r, r.blockStart + h.headSize)) return fail(r, ArchiveFailure::damagedData);

    uint32_t crc;
    if (h.method == kMethodStored) {
        // Stored bytes bypass the window, so one before the wanted entry needs no reading.
        if (!r.outputBlock) return true;
        readStoredEntry(r);
        crc = crc32Update(0xFFFFFFFFu, r.outputBlock, *r.deliveredSize);
    } else {
        Unpacker& u = r.unpacker;
        u.outputBlock = r.outputBlock;
        u.deliveredSize = r.deliveredSize;
        unpackEntry(u, (h.headFlags & kFileSolid) != 0, h.unpSize);
        crc = u.deliveredCrc;  // over exactly the delivered bytes
    }
    if (!r.outputBlock) return true;
    if (*r.deliveredSize == h.unpSize && ~crc == h.fileCrc) return true;
    // Wrong bytes out of an encrypted entry: a wrong password and damage look the same.
    return fail(
        r, (h.headFlags & kFileEncrypted) ? ArchiveFailure::wrongPasswordOrDamagedData : ArchiveFailure::damagedData);
}

// Reads the signature and the main header. A file with neither signature is refused here:
// whatever follows is not an archive of this format.
bool checkArchiveSignature(ArchiveReader& r) {
    unsigned char sig[kSignatureBytes];
    if (fread(sig, 1, sizeof sig, r.in.file) != sizeof sig) return false;
    if (std::memcmp(sig, kSignature, sizeof sig) != 0 && std::memcmp(sig, kAltSignature, sizeof sig) != 0) return false;
    unsigned char m[kMainHeaderBytes];
    if (fread(m, 1, sizeof m, r.in.file) != sizeof m) return false;
    r.mainHeader = {le16(m), m[2], le16(m + 3), le16(m + 5)};
    return r.mainHeader.headSize >= kMainHeaderBytes;
}

bool scan(ArchiveReader& r) {
    r.nameMatched = false;
    if (!checkArchiveSignature(r)) return fail(r, ArchiveFailure::notAnArchive);
    const bool solidArchive = (r.mainHeader.headFlags & kMainSolid) != 0;

    Unpacker& u = r.unpacker;
    std::memset(&u, 0, sizeof u);
    u.slidingWindow = static_cast<unsigned char*>(std::calloc(archive::format::kWindowSize, 1));
    if (!u.slidingWindow) return fail(r, ArchiveFailure::outOfMemory);
    u.windowZero = true;
    u.readInput = readPackedInput;
    u.inputContext = &r.in;

    if (!seekTo(r, kSignatureBytes + int64_t(r.mainHeader.headSize))) return fail(r, ArchiveFailure::damagedData);
    for (;;) {
        if (findFileHeader(r) != Walk::Entry) return fail(r, ArchiveFailure::noSuchEntry);
        r.nameMatched = entryNamesEqual(r.wantedName, r.entryName);
        if (r.nameMatched) {
            if (!entrySizesPlausible(r)) return fail(r, ArchiveFailure::damagedData);
            // One byte at least, so an empty entry still gets a block of its own.
            r.outputBlock = static_cast<unsigned char*>(std::malloc(r.fileHeader.unpSize + size_t(1)));
            if (!r.outputBlock) return fail(r, ArchiveFailure::outOfMemory);
            *r.deliveredSize = 0;
        }
        if (solidArchive || r.nameMatched) {
            if (!processEntry(r)) return false;
        }
        if (r.nameMatched) return true;
        if (!seekTo(r, r.nextBlockPos)) return fail(r, ArchiveFailure::damagedData);
    }
}

}  // namespace

const char* describeArchiveFailure(ArchiveFailure why) {
    switch (why) {
        case ArchiveFailure::none: return "no failure";
        case ArchiveFailure::noArchiveFile: return "no such file";
        case ArchiveFailure::unreadableFile: return "unreadable file";
        case ArchiveFailure::notAnArchive: return "not an archive";
        case ArchiveFailure::noSuchEntry: return "no such entry";
        case ArchiveFailure::unsupportedVersion: return "unsupported version";
        case ArchiveFailure::wrongPasswordOrDamagedData: return "wrong password or damaged data";
        case ArchiveFailure::damagedData: return "damaged data";
        case ArchiveFailure::outOfMemory: return "out of memory";
        case ArchiveFailure::invalidRequest: return "invalid request";
    }
    return "unknown failure";
}

int extractArchiveEntry(unsigned char** data, uint32_t* size, const char* name, const char* archivePath,
                        const char* password) {
    return extractArchiveEntryWithReason(data, size, name, archivePath, password, nullptr);
}

int extractArchiveEntryWithReason(unsigned char** data, uint32_t* size, const char* name, const char* archivePath,
                                  const char* password, ArchiveFailure* why) {
    ArchiveFailure ignored;
    ArchiveFailure& failure = why ? *why : ignored;
    failure = ArchiveFailure::invalidRequest;
    if (!data || !size) return 0;
    *data = nullptr;
    *size = 0;
    if (!name || !archivePath || std::strlen(name) >= kTextBytes) return 0;
    if (password && std::strlen(password) >= kTextBytes) return 0;

    // This call's own state (zeroed): calls on other threads share nothing with it.
    failure = ArchiveFailure::outOfMemory;
    const std::unique_ptr<ArchiveReader> reader(new (std::nothrow) ArchiveReader());
    if (!reader) return 0;
    ArchiveReader& r = *reader;
    r.wantedName = name;
    if (password) std::strcpy(r.passwordBuffer, password);
    r.deliveredSize = size;

    bool ok = false;
    const char* refusedKind = nullptr;
    r.in.file = openRegularFile(archivePath, &refusedKind);  // a FIFO or device would block the open
    r.failure =
        !r.in.file && !refusedKind && errno == ENOENT ? ArchiveFailure::noArchiveFile : ArchiveFailure::unreadableFile;
    if (r.in.file && fseeko(r.in.file, 0, SEEK_END) == 0) {
        r.fileSize = ftello(r.in.file);
        if (r.fileSize >= 0 && seekTo(r, 0)) ok = scan(r);
    }
    failure = ok ? ArchiveFailure::none : r.failure;

    std::memset(r.passwordBuffer, 0, sizeof r.passwordBuffer);
    std::memset(&r.in.cipher, 0, sizeof r.in.cipher);
    if (r.in.file) std::fclose(r.in.file);
    std::free(r.unpacker.slidingWindow);

    if (!ok) {
        std::free(r.outputBlock);
        *size = 0;
        return 0;
    }
    *data = r.outputBlock;
    return 1;
}
