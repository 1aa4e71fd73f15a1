// Assets by name, read whole into memory: first the entry of the archive "data.dat" (with the
// data password, see data_password.h), failing that the loose file "data/" + name, both relative
// to the current directory.
//
// openAssetFile(name) gives a new MemoryFile, or null when neither source supplies the asset (or a
// loose file cannot be read whole). The caller owns it and ends with closeAssetFile.
//
// The four stream operations behave like fread, fseek, fclose and ftell over the bytes in memory
// and have exactly vorbisfile's ov_callbacks signatures (read, seek, close, tell), so they can be
// handed to the decoder directly with the MemoryFile as its data source:
//   readAssetFile   copies whole elements only; a partial element at the end is never copied
//   seekAssetFile   origin 0/1/2 = set/current/end; no range test, never fails; an unknown origin
//                   leaves the position alone; the position keeps the low 32 bits
//   closeAssetFile  frees the bytes and the record; null is allowed; always 0
//   tellAssetFile   the position (may lie past the end after a seek); 0 for null
// None of them takes a lock: a MemoryFile belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive.h"

struct MemoryFile {
    uint32_t size;        // bytes in data
    unsigned char* data;  // the whole asset, malloc'ed, owned by the record
    uint32_t position;    // offset of the next byte to read; may exceed size after a seek
};

MemoryFile* openAssetFile(const char* name);

// openAssetFile in two halves, so that assets can be read on other threads ahead of their use
// while what is said about them still comes where the asset is used: readAssetFileAhead reads
// (any thread, several at once: the archive reader keeps no state between calls; a stand-in put
// in with setArchiveEntryReader must allow that too) and keeps the lines openAssetFile would print;
// reportAssetFileAhead prints them, where openAssetFile would have. The two in a row, the file
// then taken from `file`, are openAssetFile.
struct AssetFileAhead {
    MemoryFile* file = nullptr;         // as openAssetFile gives it; closed with the record if still here
    const char* archiveKind = nullptr;  // "data.dat" is no regular file: said once per process
    std::string lines;                  // everything else to say, in order

    AssetFileAhead() = default;
    AssetFileAhead(AssetFileAhead&& other) noexcept;
    AssetFileAhead& operator=(AssetFileAhead&& other) noexcept;
    ~AssetFileAhead();
};
AssetFileAhead readAssetFileAhead(const char* name);
void reportAssetFileAhead(const AssetFileAhead& ahead);

// The archive reader openAssetFile asks first: extractArchiveEntryWithReason (archive/archive.h),
// with its signature and contract, unless a test puts a stand-in there. Null restores the real
// reader. Set it while no asset is being opened.
//
// When "data.dat" is there but does not supply an asset, openAssetFile says why in one line on
// standard error (naming the archive, the asset and the reason, never the password): for every
// reason but a missing entry, and for a missing entry only when the loose file is missing too.
// Without any "data.dat" it says nothing: loose files alone are a normal set-up.
using ArchiveEntryReader = int (*)(unsigned char** data, uint32_t* size, const char* name, const char* archivePath,
                                   const char* password, ArchiveFailure* why);
void setArchiveEntryReader(ArchiveEntryReader reader);

size_t readAssetFile(void* destination, size_t elementSize, size_t count, void* file);
int seekAssetFile(void* file, int64_t offset, int origin);  // int64_t is ogg_int64_t
int closeAssetFile(void* file);
long tellAssetFile(void* file);
